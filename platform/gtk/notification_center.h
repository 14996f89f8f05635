// Notifications over org.freedesktop.Notifications, with a registry of what is on screen.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/main_queue.h"
#include "platform/notification_center.h"

namespace nurisol::gtk {

class DBusNotificationCenter : public NotificationCenter {
 public:
  // `bus` may be null (no session bus): then nothing is ever shown.
  DBusNotificationCenter(GDBusConnection* bus, MainQueue& queue, std::string appName,
                         std::string appIcon);
  ~DBusNotificationCenter() override;

  void requestAuthorization() override {}  // freedesktop servers have no permission step
  void setResponseHandler(std::function<void(const UserInfo&)> handler) override;
  void post(const NotificationRequest& request) override;
  void getDelivered(std::function<void(std::vector<DeliveredNotification>)> done) override;
  void remove(const std::vector<std::string>& identifiers) override;

 private:
  // One notification we posted and believe is still shown. Lives on the main thread.
  struct Entry {
    uint64_t serial = 0;    // tells a reply to this post from one to an older post
    uint32_t serverId = 0;  // 0 until the server has answered Notify
    DeliveredNotification notification;
  };

  void postNow(const NotificationRequest& request);
  void removeNow(const std::vector<std::string>& identifiers);
  void closeOnServer(uint32_t serverId);
  void queryCapabilities();
  static void onNotifyReply(GObject* bus, GAsyncResult* result, gpointer data);
  static void onSignal(GDBusConnection*, const char* sender, const char* path,
                       const char* interface, const char* signal, GVariant* parameters,
                       gpointer self);
  static void onOwnerChanged(GDBusConnection*, const char* name, const char* owner, gpointer self);
  static void onOwnerVanished(GDBusConnection*, const char* name, gpointer self);
  void serverChanged(const std::string& owner);
  Entry* findByServerId(uint32_t serverId);

  GDBusConnection* bus;
  MainQueue& queue;
  std::string appName;
  std::string appIcon;
  std::function<void(const UserInfo&)> responseHandler;
  std::vector<Entry> delivered;  // in posting order
  uint64_t nextSerial = 1;
  std::string serverOwner;  // unique bus name of the notification server, empty when none
  bool bodyMarkup = true;   // most servers parse markup in bodies; asked again per server
  std::vector<guint> subscriptions;
  guint nameWatch = 0;
};

}  // namespace nurisol::gtk
