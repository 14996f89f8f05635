#include "platform/gtk/dbus_notification_center.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "base/app_id.h"

namespace nurisol::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

struct PendingPost {
  DBusNotificationCenter* center;
  uint64_t serial;
};

struct CapabilitiesQuery {
  DBusNotificationCenter* center;
  std::string owner;
};

std::string fileUri(const std::string& path) {
  if (path.empty()) return "";
  g_autofree gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  return uri ? uri : "";
}

// The server is gone (or never was): the post can wait for the next one.
bool noServer(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
}

}  // namespace

GVariant* notificationHints(const NotificationRequest& request, const std::string& iconUri) {
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(kAppId));
  // The icon theme may not know our icon: servers that show images show the file itself.
  if (!iconUri.empty())
    g_variant_builder_add(&hints, "{sv}", "image-path", g_variant_new_string(iconUri.c_str()));
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(request.urgent ? 2 : 1));
  switch (request.sound) {
    case NotificationSound::Silent:
      g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
      break;
    case NotificationSound::Default:
      g_variant_builder_add(&hints, "{sv}", "sound-name",
                            g_variant_new_string("message-new-instant"));
      break;
    case NotificationSound::Critical:
      g_variant_builder_add(&hints, "{sv}", "sound-name",
                            g_variant_new_string("phone-incoming-call"));
      break;
  }
  if (!request.urgent)
    g_variant_builder_add(&hints, "{sv}", "category", g_variant_new_string("im.received"));
  return g_variant_builder_end(&hints);
}

DBusNotificationCenter::DBusNotificationCenter(GDBusConnection* bus, MainQueue& queue,
                                               std::string appName, const std::string& iconFile)
    : bus(bus), queue(queue), appName(std::move(appName)), iconUri(fileUri(iconFile)) {
  if (!bus) return;
  for (const char* signal : {"NotificationClosed", "ActionInvoked", "ActivationToken"})
    subscriptions.push_back(
        g_dbus_connection_signal_subscribe(bus, nullptr, kInterface, signal, kPath, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, onSignal, this, nullptr));
  nameWatch = g_bus_watch_name_on_connection(bus, kService, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                             onOwnerChanged, onOwnerVanished, this, nullptr);
}

DBusNotificationCenter::~DBusNotificationCenter() {
  if (nameWatch) g_bus_unwatch_name(nameWatch);
  for (guint id : subscriptions) g_dbus_connection_signal_unsubscribe(bus, id);
}

// Freedesktop servers have no permission step.
void DBusNotificationCenter::requestAuthorization() {
  requireMainThread(queue, "requestAuthorization");
}

// Both handlers are called from GDBus signals, which arrive on the main thread.
void DBusNotificationCenter::setResponseHandler(std::function<void(const UserInfo&)> handler) {
  requireMainThread(queue, "setResponseHandler");
  responseHandler = std::move(handler);
}

void DBusNotificationCenter::setActivationTokenHandler(
    std::function<void(const std::string&)> handler) {
  requireMainThread(queue, "setActivationTokenHandler");
  tokenHandler = std::move(handler);
}

// Every call comes on the main thread, where the registry lives and GDBus replies arrive.
// Each still waits its turn on the queue, so a completion never runs inside its caller and
// posts, removals and listings keep the order they were made in.
void DBusNotificationCenter::post(const NotificationRequest& request) {
  requireMainThread(queue, "post");
  queue.post([this, request] { postNow(request); });
}

void DBusNotificationCenter::remove(const std::vector<std::string>& identifiers) {
  requireMainThread(queue, "remove");
  queue.post([this, identifiers] { removeNow(identifiers); });
}

void DBusNotificationCenter::getDelivered(
    std::function<void(std::vector<DeliveredNotification>)> done) {
  requireMainThread(queue, "getDelivered");
  queue.post([this, done = std::move(done)] {
    std::vector<DeliveredNotification> list;
    // Posts waiting for a server count as delivered: they will be, unless removed first.
    for (const auto& entry : delivered)
      list.push_back({entry.request.identifier, entry.request.thread, entry.request.userInfo});
    done(std::move(list));
  });
}

// Without a server ready to take it, a post waits, in order, for the next one.
void DBusNotificationCenter::postNow(const NotificationRequest& request) {
  if (!bus || quitting) return;
  uint32_t replaces = 0;
  auto same = std::find_if(delivered.begin(), delivered.end(), [&](const Entry& e) {
    return e.request.identifier == request.identifier;
  });
  if (same != delivered.end()) {
    replaces = same->serverId;
    delivered.erase(same);
  }
  delivered.push_back({nextSerial++, 0, !serverReady, request, ""});
  if (serverReady)
    send(delivered.back(), replaces);
  else if (serverOwner.empty())
    startServer();
}

// Many servers are started by the bus on demand and have no owner until someone asks: ask
// once per post that has to wait. Where none can be started the post just waits.
void DBusNotificationCenter::startServer() {
  if (starting) return;
  starting = true;
  g_dbus_connection_call(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "StartServiceByName", g_variant_new("(su)", kService, 0u), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer self) {
        g_autoptr(GVariant) reply =
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        static_cast<DBusNotificationCenter*>(self)->starting = false;
      },
      this);
}

void DBusNotificationCenter::send(const Entry& entry, uint32_t replaces) {
  const NotificationRequest& request = entry.request;
  g_autofree gchar* escaped = g_markup_escape_text(request.body.c_str(), -1);
  const char* body = bodyMarkup ? escaped : request.body.c_str();
  const char* actions[] = {"default", "열기", nullptr};
  GVariant* params =
      g_variant_new("(susss^as@a{sv}i)", appName.c_str(), replaces, kAppId, request.title.c_str(),
                    body, actions, notificationHints(request, iconUri), -1);
  ++inFlight;
  g_dbus_connection_call(bus, kService, kPath, kInterface, "Notify", params, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, onNotifyReply,
                         new PendingPost{this, entry.serial});
}

void DBusNotificationCenter::sendWaiting() {
  for (auto& entry : delivered)
    if (entry.waiting) {
      entry.waiting = false;
      send(entry, 0);
    }
}

void DBusNotificationCenter::onNotifyReply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingPost> pending(static_cast<PendingPost*>(data));
  auto* me = pending->center;
  --me->inFlight;
  g_autoptr(GError) error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  auto entry = std::find_if(me->delivered.begin(), me->delivered.end(),
                            [&](const Entry& e) { return e.serial == pending->serial; });
  if (!reply) {
    if (entry == me->delivered.end()) return;
    if (!noServer(error)) {  // the server refused: nothing is shown
      me->delivered.erase(entry);
    } else if (me->serverReady) {  // a new server came meanwhile
      me->send(*entry, 0);
    } else {
      entry->waiting = true;
    }
    return;
  }
  guint32 serverId = 0;
  g_variant_get(reply, "(u)", &serverId);
  g_variant_unref(reply);
  if (entry == me->delivered.end())
    me->closeOnServer(serverId);  // withdrawn or replaced before the server answered
  else
    entry->serverId = serverId;
}

void DBusNotificationCenter::removeNow(const std::vector<std::string>& identifiers) {
  for (const auto& identifier : identifiers) {
    auto entry = std::find_if(delivered.begin(), delivered.end(),
                              [&](const Entry& e) { return e.request.identifier == identifier; });
    if (entry == delivered.end()) continue;
    // A post still waiting for its id is closed when the reply comes (it finds no entry);
    // one waiting for a server is simply never sent.
    if (entry->serverId) closeOnServer(entry->serverId);
    delivered.erase(entry);
  }
}

void DBusNotificationCenter::closeOnServer(uint32_t serverId) {
  g_dbus_connection_call(bus, kService, kPath, kInterface, "CloseNotification",
                         g_variant_new("(u)", serverId), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         nullptr, nullptr, nullptr);
}

DBusNotificationCenter::Entry* DBusNotificationCenter::findByServerId(uint32_t serverId) {
  auto entry = std::find_if(delivered.begin(), delivered.end(),
                            [&](const Entry& e) { return e.serverId && e.serverId == serverId; });
  return entry == delivered.end() ? nullptr : &*entry;
}

void DBusNotificationCenter::onSignal(GDBusConnection*, const char* sender, const char*,
                                      const char*, const char* signal, GVariant* parameters,
                                      gpointer self) {
  auto* me = static_cast<DBusNotificationCenter*>(self);
  // Only the server we post to may close our notifications or report clicks on them.
  if (me->serverOwner.empty() || me->serverOwner != (sender ? sender : "")) return;
  if (g_str_equal(signal, "NotificationClosed") &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    guint32 id = 0, reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    if (Entry* entry = me->findByServerId(id))
      me->delivered.erase(me->delivered.begin() + (entry - me->delivered.data()));
  } else if (g_str_equal(signal, "ActivationToken") &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    guint32 id = 0;
    const char* token = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &token);
    if (Entry* entry = me->findByServerId(id)) entry->activationToken = token;
  } else if (g_str_equal(signal, "ActionInvoked") &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    guint32 id = 0;
    g_variant_get(parameters, "(us)", &id, nullptr);
    me->actionInvoked(id);  // every action of ours is a click; the key is not looked at
  }
}

// The token goes first, so the window the response shows is activated with it.
void DBusNotificationCenter::actionInvoked(uint32_t serverId) {
  Entry* entry = findByServerId(serverId);
  if (!entry) return;
  std::string token = std::exchange(entry->activationToken, "");
  UserInfo info = entry->request.userInfo;
  if (!token.empty() && tokenHandler) tokenHandler(token);
  if (responseHandler) responseHandler(info);
}

void DBusNotificationCenter::onOwnerChanged(GDBusConnection*, const char*, const char* owner,
                                            gpointer self) {
  static_cast<DBusNotificationCenter*>(self)->serverChanged(owner);
}

void DBusNotificationCenter::onOwnerVanished(GDBusConnection*, const char*, gpointer self) {
  static_cast<DBusNotificationCenter*>(self)->serverChanged("");
}

// A server that went away took its notifications with it; a new one starts empty.
// Posts still waiting for a reply stay: their answer decides. Posts waiting for a server go
// out once the new one has said what it can show.
void DBusNotificationCenter::serverChanged(const std::string& owner) {
  if (owner == serverOwner) return;
  serverOwner = owner;
  serverReady = false;
  std::erase_if(delivered, [](const Entry& e) { return e.serverId != 0; });
  if (!owner.empty()) queryCapabilities();
}

void DBusNotificationCenter::queryCapabilities() {
  g_dbus_connection_call(
      bus, serverOwner.c_str(), kPath, kInterface, "GetCapabilities", nullptr,
      G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<CapabilitiesQuery> query(static_cast<CapabilitiesQuery*>(data));
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        auto* me = query->center;
        g_autoptr(GVariant) owned = reply;
        if (query->owner != me->serverOwner) return;  // that server is gone already
        if (reply) {
          g_autofree const gchar** caps = nullptr;
          g_variant_get(reply, "(^a&s)", &caps);
          me->bodyMarkup = caps && g_strv_contains(caps, "body-markup");
        }
        me->serverReady = true;  // a server that cannot say still gets the posts
        me->sendWaiting();
      },
      new CapabilitiesQuery{this, serverOwner});
}

void DBusNotificationCenter::withdrawAll() {
  requireMainThread(queue, "withdrawAll");
  if (!bus) return;
  quitting = true;
  // Posts the server has not answered are closed by their reply, which finds no entry.
  for (const auto& entry : delivered)
    if (entry.serverId) closeOnServer(entry.serverId);
  delivered.clear();
  gint64 deadline = g_get_monotonic_time() + G_USEC_PER_SEC;
  guint tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (inFlight > 0 && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

}  // namespace nurisol::gtk
