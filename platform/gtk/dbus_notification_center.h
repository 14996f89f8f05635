// Notifications over org.freedesktop.Notifications, with a registry of what is on screen.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/main_queue.h"
#include "platform/notification_center.h"

namespace nurisol::gtk {

// Notify's hints for a request (a floating a{sv}): the sound as `sound` says, the urgency as
// `urgent` says. `iconUri` may be empty.
GVariant* notificationHints(const NotificationRequest& request, const std::string& iconUri);

class DBusNotificationCenter : public NotificationCenter {
 public:
  // `bus` may be null (no session bus): then nothing is ever shown. `iconFile` is the
  // application's icon, shown with each notification.
  DBusNotificationCenter(GDBusConnection* bus, MainQueue& queue, std::string appName,
                         const std::string& iconFile);
  ~DBusNotificationCenter() override;

  void requestAuthorization() override;
  void setResponseHandler(std::function<void(const UserInfo&)> handler) override;
  void post(const NotificationRequest& request) override;
  void getDelivered(std::function<void(std::vector<DeliveredNotification>)> done) override;
  void remove(const std::vector<std::string>& identifiers) override;

  // Called on the main thread with the token the server hands over for activating our window,
  // just before the response handler of the click it belongs to.
  void setActivationTokenHandler(std::function<void(const std::string&)> handler);
  // As the application ends: closes everything still shown, waiting briefly for posts the
  // server has not answered yet, and sends it all before returning.
  void withdrawAll();

 private:
  // One notification we posted and believe is still shown, or one waiting for a server.
  // Lives on the main thread.
  struct Entry {
    uint64_t serial = 0;    // tells a reply to this post from one to an older post
    uint32_t serverId = 0;  // 0 until the server has answered Notify
    bool waiting = false;   // not sent yet: no server was ready for it
    NotificationRequest request;
    std::string activationToken;  // from the server, for the click that follows
  };

  void postNow(const NotificationRequest& request);
  void send(const Entry& entry, uint32_t replaces);
  void sendWaiting();
  void startServer();
  void actionInvoked(uint32_t serverId);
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
  std::string iconUri;
  std::function<void(const UserInfo&)> responseHandler;
  std::function<void(const std::string&)> tokenHandler;
  std::vector<Entry> delivered;  // in posting order
  uint64_t nextSerial = 1;
  int inFlight = 0;          // Notify calls not answered yet
  bool quitting = false;     // no more posts once withdrawAll ran
  bool starting = false;     // asked the bus to start a server, no answer yet
  std::string serverOwner;   // unique bus name of the notification server, empty when none
  bool serverReady = false;  // its capabilities are known: posts go out at once
  bool bodyMarkup = true;    // most servers parse markup in bodies; asked again per server
  std::vector<guint> subscriptions;
  guint nameWatch = 0;
};

}  // namespace nurisol::gtk
