// The desktop's do-not-disturb against a private session bus with notification servers that
// have the Inhibited property or lack it, come and go, and change it; and against GNOME's
// show-banners in a memory backend. Conditions are waited for by running the main context.
#define G_SETTINGS_ENABLE_BACKEND
#include "platform/gtk/desktop_do_not_disturb.h"

#include <gio/gsettingsbackend.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/glib_main_queue.h"

namespace nurisol::gtk {
namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

GDBusConnection* connectTo(const char* address) {
  g_autoptr(GError) error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  EXPECT_NE(connection, nullptr) << (error ? error->message : "");
  return connection;
}

// Runs the default main context until `done` holds; false if it never did (a stuck test fails
// instead of hanging).
bool runUntil(const std::function<bool()>& done) {
  gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  guint wake = g_timeout_add(
      50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(wake);
  return done();
}

// RequestName's flags.
constexpr guint32 kAllowReplacement = 1, kReplaceExisting = 2, kDoNotQueue = 4;

// Calls `method` from `from` and runs the main context until the answer is in.
void callAndWait(GDBusConnection* from, const char* destination, const char* path,
                 const char* interface, const char* method) {
  bool answered = false;
  g_dbus_connection_call(
      from, destination, path, interface, method, nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer flag) {
        g_autoptr(GError) error = nullptr;
        g_autoptr(GVariant) reply =
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        EXPECT_NE(reply, nullptr) << error->message;
        *static_cast<bool*>(flag) = true;
      },
      &answered);
  EXPECT_TRUE(runUntil([&] { return answered; }));
}

// A notification server: `inhibited` nullopt is one without the property.
class Server {
 public:
  Server(const char* address, std::optional<bool> inhibited, guint32 nameFlags = kDoNotQueue)
      : connection(connectTo(address)), inhibited(inhibited) {
    std::string xml = std::string("<node><interface name='") + kInterface + "'>" +
                      (inhibited ? "<property name='Inhibited' type='b' access='read'/>" : "") +
                      "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
                      "</interface></node>";
    g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
    static const GDBusInterfaceVTable vtable = [] {
      GDBusInterfaceVTable table{};  // whatever fields this GLib's table has, the rest empty
      table.method_call = onMethod;
      table.get_property = onGetProperty;
      return table;
    }();
    registration = g_dbus_connection_register_object(connection, kPath, node->interfaces[0],
                                                     &vtable, this, nullptr, nullptr);
    filter = g_dbus_connection_add_filter(connection, countReads, this, nullptr);
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", kName, nameFlags), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    guint32 answer = 0;
    if (reply) g_variant_get(reply, "(u)", &answer);
    EXPECT_EQ(answer, 1u) << "the server did not get the name";
  }
  ~Server() {
    g_dbus_connection_remove_filter(connection, filter);
    g_dbus_connection_unregister_object(connection, registration);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);  // the name goes with it
    g_object_unref(connection);
  }

  // The user turned it on or off: the server says so in PropertiesChanged, or only says that
  // it changed, without the value.
  void set(bool value, bool sayValue = true) {
    inhibited = value;
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    const char* invalidated[] = {"Inhibited", nullptr};
    if (sayValue) {
      g_variant_builder_add(&changed, "{sv}", "Inhibited", g_variant_new_boolean(value));
      invalidated[0] = nullptr;
    }
    g_dbus_connection_emit_signal(connection, nullptr, kPath, kProperties, "PropertiesChanged",
                                  g_variant_new("(sa{sv}^as)", kInterface, &changed, invalidated),
                                  nullptr);
  }

  // Whatever the server sent before this returns has been handled by `other` (which runs on
  // this thread's main context) once it returns: messages of one sender arrive in order. A
  // call the object answers on the main context, as it answers Properties.Get, and not Ping,
  // which GDBus answers at once on its own thread.
  void roundTrip(GDBusConnection* other) {
    callAndWait(other, g_dbus_connection_get_unique_name(connection), kPath, kInterface,
                "GetCapabilities");
  }

  std::atomic<int> reads{0};  // Properties.Get of Inhibited, answered or not
  GDBusConnection* connection;

 private:
  static void onMethod(GDBusConnection*, const char*, const char*, const char*, const char*,
                       GVariant*, GDBusMethodInvocation* invocation, gpointer) {
    const char* caps[] = {"body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  }
  static GVariant* onGetProperty(GDBusConnection*, const char*, const char*, const char*,
                                 const char*, GError**, gpointer self) {
    return g_variant_new_boolean(static_cast<Server*>(self)->inhibited.value_or(false));
  }
  // On GDBus's own thread, before the call is answered.
  static GDBusMessage* countReads(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                  gpointer self) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
        g_strcmp0(g_dbus_message_get_interface(message), kProperties) == 0 &&
        g_strcmp0(g_dbus_message_get_member(message), "Get") == 0)
      ++static_cast<Server*>(self)->reads;
    return message;
  }

  std::optional<bool> inhibited;
  guint registration = 0;
  guint filter = 0;
};

class DesktopDoNotDisturbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A warning or a critical from GLib (a server without the property, a missing schema)
    // ends the test.
    oldFatal = g_log_set_always_fatal(
        static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL));
    testBus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(testBus);
    address = g_test_dbus_get_bus_address(testBus);
    appBus = connectTo(address.c_str());
  }
  void TearDown() override {
    watcher.reset();
    g_object_unref(appBus);
    g_test_dbus_down(testBus);
    g_object_unref(testBus);
    g_log_set_always_fatal(oldFatal);
  }

  DesktopDoNotDisturb& watch(GSettingsSchemaSource* schemas = nullptr,
                             GSettingsBackend* backend = nullptr) {
    watcher = std::make_unique<DesktopDoNotDisturb>(appBus, queue, schemas, backend);
    watcher->setChangeHandler([this](bool quiet) { told.push_back(quiet); });
    return *watcher;
  }

  // The watcher has had the server's answer to its reads.
  void answered(Server& server, int reads = 1) {
    ASSERT_TRUE(runUntil([&] { return server.reads >= reads; })) << "the server was never read";
    server.roundTrip(appBus);
  }

  GLogLevelFlags oldFatal{};
  GTestDBus* testBus = nullptr;
  std::string address;
  GDBusConnection* appBus = nullptr;
  GlibMainQueue queue;
  std::unique_ptr<DesktopDoNotDisturb> watcher;
  std::vector<bool> told;  // what the change handler heard
};

TEST_F(DesktopDoNotDisturbTest, FollowsTheServersInhibitedPropertyWhileRunning) {
  Server server(address.c_str(), false);
  DesktopDoNotDisturb& dnd = watch();
  answered(server);
  EXPECT_FALSE(dnd.quiet());

  server.set(true);
  ASSERT_TRUE(runUntil([&] { return dnd.quiet(); }));
  server.set(true);  // said again: no change
  server.roundTrip(appBus);
  EXPECT_EQ(told, std::vector<bool>{true});

  server.set(false, false);  // changed, value not sent: asked for
  answered(server, 2);
  EXPECT_FALSE(dnd.quiet());
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

TEST_F(DesktopDoNotDisturbTest, AServerThatInhibitsAtStartIsReadThere) {
  Server server(address.c_str(), true);
  DesktopDoNotDisturb& dnd = watch();
  EXPECT_FALSE(dnd.quiet());  // not known until the server answers
  ASSERT_TRUE(runUntil([&] { return dnd.quiet(); }));
  EXPECT_EQ(told, std::vector<bool>{true});
}

// Each server that takes the name is read anew; a server without the property, or no server,
// holds nothing back.
TEST_F(DesktopDoNotDisturbTest, EachNewServerIsReadAnew) {
  struct Step {
    std::optional<bool> inhibited;  // the new server's property; nullopt: it has none
    bool quiet;
  };
  const Step steps[] = {{true, true}, {std::nullopt, false}, {true, true}, {false, false}};
  DesktopDoNotDisturb& dnd = watch();
  std::unique_ptr<Server> server;
  std::vector<bool> expected;
  bool before = false;
  for (const auto& step : steps) {
    std::string label = step.inhibited ? (*step.inhibited ? "true" : "false") : "no property";
    if (server) {
      server.reset();  // the old one goes first: its word goes with it
      ASSERT_TRUE(runUntil([&] { return !dnd.quiet(); })) << label;
      if (before) expected.push_back(false);
    }
    server = std::make_unique<Server>(address.c_str(), step.inhibited);
    answered(*server);
    EXPECT_EQ(dnd.quiet(), step.quiet) << label;
    if (step.quiet) expected.push_back(true);
    EXPECT_EQ(told, expected) << label;
    before = step.quiet;
  }
}

// A server that takes the name over from another is asked at once; lacking the property, it
// holds nothing back, and the one it replaced no longer speaks for the desktop.
TEST_F(DesktopDoNotDisturbTest, AServerTakingOverWithoutThePropertyEndsIt) {
  Server first(address.c_str(), true, kAllowReplacement | kDoNotQueue);
  DesktopDoNotDisturb& dnd = watch();
  ASSERT_TRUE(runUntil([&] { return dnd.quiet(); }));
  Server second(address.c_str(), std::nullopt, kReplaceExisting | kDoNotQueue);
  answered(second);
  EXPECT_FALSE(dnd.quiet());
  first.set(true);
  first.roundTrip(appBus);
  EXPECT_FALSE(dnd.quiet());
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

// Only the server that owns the name speaks for it.
TEST_F(DesktopDoNotDisturbTest, AnotherSendersPropertiesChangedIsIgnored) {
  Server server(address.c_str(), false);
  DesktopDoNotDisturb& dnd = watch();
  answered(server);
  GDBusConnection* stranger = connectTo(address.c_str());
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&changed, "{sv}", "Inhibited", g_variant_new_boolean(TRUE));
  const char* none[] = {nullptr};
  g_dbus_connection_emit_signal(stranger, nullptr, kPath, kProperties, "PropertiesChanged",
                                g_variant_new("(sa{sv}^as)", kInterface, &changed, none), nullptr);
  // Its signal came before its answer to this (GDBus answers Ping on its own thread, in order
  // with what the connection sends).
  callAndWait(appBus, g_dbus_connection_get_unique_name(stranger), "/", "org.freedesktop.DBus.Peer",
              "Ping");
  EXPECT_FALSE(dnd.quiet());
  EXPECT_TRUE(told.empty());

  server.set(true);  // the same signal from the server itself
  EXPECT_TRUE(runUntil([&] { return dnd.quiet(); }));
  g_dbus_connection_close_sync(stranger, nullptr, nullptr);
  g_object_unref(stranger);
}

// GNOME's "do not disturb" is show-banners false; either word makes the desktop quiet.
TEST_F(DesktopDoNotDisturbTest, FollowsGnomesShowBannersAlongWithTheServer) {
  GSettingsSchemaSource* schemas = g_settings_schema_source_get_default();
  g_autoptr(GSettingsSchema) schema =
      schemas ? g_settings_schema_source_lookup(schemas, "org.gnome.desktop.notifications", TRUE)
              : nullptr;
  if (!schema) GTEST_SKIP() << "org.gnome.desktop.notifications is not installed";
  g_autoptr(GSettingsBackend) backend = g_memory_settings_backend_new();
  g_autoptr(GSettings) gnome = g_settings_new_full(schema, backend, nullptr);
  g_settings_set_boolean(gnome, "show-banners", FALSE);  // already on at start
  Server server(address.c_str(), false);

  DesktopDoNotDisturb& dnd = watch(schemas, backend);
  EXPECT_TRUE(dnd.quiet());  // read at once
  answered(server);
  server.set(true);
  server.roundTrip(appBus);
  g_settings_set_boolean(gnome, "show-banners", TRUE);
  g_main_context_iteration(nullptr, FALSE);  // where GSettings tells of changes
  EXPECT_TRUE(dnd.quiet());                  // the server still holds back
  server.set(false);
  ASSERT_TRUE(runUntil([&] { return !dnd.quiet(); }));
  EXPECT_EQ(told, std::vector<bool>{false});

  g_settings_set_boolean(gnome, "show-banners", FALSE);
  ASSERT_TRUE(runUntil([&] { return dnd.quiet(); }));
  g_settings_set_boolean(gnome, "show-banners", TRUE);
  ASSERT_TRUE(runUntil([&] { return !dnd.quiet(); }));
  EXPECT_EQ(told, (std::vector<bool>{false, true, false}));
}

// Without GNOME's schema and without a bus the desktop is simply not quiet.
TEST_F(DesktopDoNotDisturbTest, WithoutSchemaOrBusNothingIsQuiet) {
  DesktopDoNotDisturb dnd(nullptr, queue, nullptr);
  EXPECT_FALSE(dnd.quiet());
  g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(dnd.quiet());
}

}  // namespace
}  // namespace nurisol::gtk
