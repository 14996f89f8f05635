/*
 * Turns requests to show, list and withdraw notifications into D-Bus calls, and keeps a registry
 * of what was posted. A post adds an entry with server id 0 and sends Notify; the reply then fills
 * in the id, drops the entry, or closes a notification whose entry has gone in the meantime.
 * Signals from the server find entries by that id, to remove them or to pass their user info to
 * the response handler. A change of server clears the entries that have an id and asks the new
 * server whether it parses markup.
 */
#include "platform/gtk/notification_center.h"

#include <algorithm>
#include <memory>

namespace nurisol::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kDesktopEntry = "kr.nurisol.Desktop";

// Builds the hint dictionary for Notify. The result is a floating variant, so the caller must hand
// it to something that takes it over, as the "@a{sv}" in postNow does.
GVariant* hintsFor(const NotificationRequest& request) {
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(kDesktopEntry));
  bool critical = request.sound == NotificationSound::Critical;
  // The value must be a byte variant, the type the notification specification gives this hint; a
  // plain integer would have another type.
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(critical ? 2 : 1));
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
  // A critical request plays the incoming-call sound, so it is not labelled as a received chat
  // message.
  if (!critical)
    g_variant_builder_add(&hints, "{sv}", "category", g_variant_new_string("im.received"));
  return g_variant_builder_end(&hints);
}

// Travels with one Notify call and is freed by onNotifyReply. It holds a serial rather than a
// pointer to the entry, because the vector moves its elements when it grows or loses one.
struct PendingPost {
  DBusNotificationCenter* center;
  uint64_t serial;
};

}  // namespace

DBusNotificationCenter::DBusNotificationCenter(GDBusConnection* bus, MainQueue& queue,
                                               std::string appName, std::string appIcon)
    : bus(bus), queue(queue), appName(std::move(appName)), appIcon(std::move(appIcon)) {
  // Without a bus there are no subscriptions and no watch. postNow then adds no entries, so the
  // other methods find an empty registry and never reach a D-Bus call.
  if (!bus) return;
  // The sender is left null, so these match signals from any connection; onSignal compares the
  // sender with serverOwner.
  for (const char* signal : {"NotificationClosed", "ActionInvoked"})
    subscriptions.push_back(
        g_dbus_connection_signal_subscribe(bus, nullptr, kInterface, signal, kPath, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, onSignal, this, nullptr));
  // The watch reports the current state first, present or absent, and later changes after that.
  // This is how serverOwner gets its first value.
  nameWatch = g_bus_watch_name_on_connection(bus, kService, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                             onOwnerChanged, onOwnerVanished, this, nullptr);
}

DBusNotificationCenter::~DBusNotificationCenter() {
  if (nameWatch) g_bus_unwatch_name(nameWatch);
  for (guint id : subscriptions) g_dbus_connection_signal_unsubscribe(bus, id);
}

void DBusNotificationCenter::setResponseHandler(std::function<void(const UserInfo&)> handler) {
  // The handler is set on the queue's thread, the one where onSignal reads it. The capture is
  // const inside the lambda, so this assignment copies it.
  queue.post([this, handler = std::move(handler)] { responseHandler = handler; });
}

// Every call hops to the main thread, where the registry lives and GDBus replies arrive;
// the one queue keeps posts, removals and listings in the order they were made.
void DBusNotificationCenter::post(const NotificationRequest& request) {
  queue.post([this, request] { postNow(request); });
}

void DBusNotificationCenter::remove(const std::vector<std::string>& identifiers) {
  queue.post([this, identifiers] { removeNow(identifiers); });
}

void DBusNotificationCenter::getDelivered(
    std::function<void(std::vector<DeliveredNotification>)> done) {
  queue.post([this, done = std::move(done)] {
    std::vector<DeliveredNotification> list;
    // Entries still waiting for their server id are listed too.
    for (const auto& entry : delivered) list.push_back(entry.notification);
    done(std::move(list));
  });
}

void DBusNotificationCenter::postNow(const NotificationRequest& request) {
  if (!bus) return;
  // Zero asks the server for a new notification; any other value replaces the one with that id.
  uint32_t replaces = 0;
  auto same = std::find_if(delivered.begin(), delivered.end(), [&](const Entry& e) {
    return e.notification.identifier == request.identifier;
  });
  // The old entry goes and the new one is added at the end, so a replacement counts as the latest.
  // If the old post has no id yet, replaces stays 0 and its late reply finds no entry.
  if (same != delivered.end()) {
    replaces = same->serverId;
    delivered.erase(same);
  }
  Entry entry{nextSerial++, 0, {request.identifier, request.thread, request.userInfo}};
  delivered.push_back(entry);

  // A server that parses markup needs "a < b" sent as "a &lt; b"; one that does not would show the
  // escape literally, so it gets the raw text. Both strings only have to live until g_variant_new
  // has copied them.
  g_autofree gchar* escaped = g_markup_escape_text(request.body.c_str(), -1);
  const char* body = bodyMarkup ? escaped : request.body.c_str();
  // Actions are pairs of key and label. "default" is the key for a click on the notification
  // itself.
  const char* actions[] = {"default", "열기", nullptr};
  GVariant* params = g_variant_new("(susss^as@a{sv}i)", appName.c_str(), replaces, appIcon.c_str(),
                                   request.title.c_str(), body, actions, hintsFor(request), -1);
  // GDBus takes over the floating params and calls onNotifyReply once, on failure as well, so the
  // PendingPost is freed either way. A reply that is not "(u)" arrives as an error.
  g_dbus_connection_call(bus, kService, kPath, kInterface, "Notify", params, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, onNotifyReply,
                         new PendingPost{this, entry.serial});
}

void DBusNotificationCenter::onNotifyReply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingPost> pending(static_cast<PendingPost*>(data));
  auto* me = pending->center;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  auto entry = std::find_if(me->delivered.begin(), me->delivered.end(),
                            [&](const Entry& e) { return e.serial == pending->serial; });
  if (!reply) {  // no server, or it refused: nothing is shown
    if (entry != me->delivered.end()) me->delivered.erase(entry);
    return;
  }
  guint32 serverId = 0;
  g_variant_get(reply, "(u)", &serverId);
  g_variant_unref(reply);
  // Example: "a" is posted as serial 1 and again as serial 2 before any reply. The first entry is
  // erased, so when serial 1 gets id 10, that id is closed here; serial 2 gets id 11 and keeps it.
  if (entry == me->delivered.end())
    me->closeOnServer(serverId);  // withdrawn or replaced before the server answered
  else
    entry->serverId = serverId;
}

void DBusNotificationCenter::removeNow(const std::vector<std::string>& identifiers) {
  for (const auto& identifier : identifiers) {
    auto entry = std::find_if(delivered.begin(), delivered.end(), [&](const Entry& e) {
      return e.notification.identifier == identifier;
    });
    // Unknown identifiers, and repeats within the list, are skipped.
    if (entry == delivered.end()) continue;
    // A post still waiting for its id is closed when the reply comes (it finds no entry).
    if (entry->serverId) closeOnServer(entry->serverId);
    // The entry goes at once, so the NotificationClosed signal that follows finds nothing to
    // remove.
    delivered.erase(entry);
  }
}

void DBusNotificationCenter::closeOnServer(uint32_t serverId) {
  // No callback is given, so a failed close goes unnoticed; the registry does not depend on the
  // outcome.
  g_dbus_connection_call(bus, kService, kPath, kInterface, "CloseNotification",
                         g_variant_new("(u)", serverId), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         nullptr, nullptr, nullptr);
}

DBusNotificationCenter::Entry* DBusNotificationCenter::findByServerId(uint32_t serverId) {
  // Id 0 marks entries still waiting, so the first test keeps a signal carrying id 0 from matching
  // one. The returned pointer holds only until the vector next changes.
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
    // Turns the pointer back into an iterator through its index; the third entry gives 2. The
    // entry goes whatever the reason was.
    if (Entry* entry = me->findByServerId(id))
      me->delivered.erase(me->delivered.begin() + (entry - me->delivered.data()));
  } else if (g_str_equal(signal, "ActionInvoked") &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    guint32 id = 0;
    const char* action = nullptr;
    // "&s" borrows the string from parameters, so it must not be freed. The click leaves the entry
    // in place; NotificationClosed is what removes it.
    g_variant_get(parameters, "(u&s)", &id, &action);
    // Every action of ours is a click; the key is not looked at.
    if (Entry* entry = me->findByServerId(id); entry && me->responseHandler)
      me->responseHandler(entry->notification.userInfo);
  }
}

void DBusNotificationCenter::onOwnerChanged(GDBusConnection*, const char*, const char* owner,
                                            gpointer self) {
  static_cast<DBusNotificationCenter*>(self)->serverChanged(owner);
}

void DBusNotificationCenter::onOwnerVanished(GDBusConnection*, const char*, gpointer self) {
  static_cast<DBusNotificationCenter*>(self)->serverChanged("");
}

// A server that went away took its notifications with it; a new one starts empty.
// Posts still waiting for a reply stay: their answer decides.
void DBusNotificationCenter::serverChanged(const std::string& owner) {
  // Without this, a repeated report of the same owner would drop entries that are still on screen.
  if (owner == serverOwner) return;
  serverOwner = owner;
  std::erase_if(delivered, [](const Entry& e) { return e.serverId != 0; });
  // Until the answer comes, and also if the query fails, bodyMarkup keeps its previous value.
  if (!owner.empty()) queryCapabilities();
}

void DBusNotificationCenter::queryCapabilities() {
  g_dbus_connection_call(
      bus, kService, kPath, kInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer self) {
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        if (!reply) return;
        // "^a&s" allocates only the array; its strings belong to reply. So only the array is
        // freed, and the lookup has to come before the unref.
        g_autofree const gchar** caps = nullptr;
        g_variant_get(reply, "(^a&s)", &caps);
        static_cast<DBusNotificationCenter*>(self)->bodyMarkup =
            caps && g_strv_contains(caps, "body-markup");
        g_variant_unref(reply);
      },
      this);
}

}  // namespace nurisol::gtk
