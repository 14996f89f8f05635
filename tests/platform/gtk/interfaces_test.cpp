// The D-Bus interfaces the app serves, as compiled in from their introspection files: each reads
// as GDBus reads it when the object is exported, and describes the interface of its name (else
// the object would not be exported, and the tray item would be missing without a word).
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "platform/gtk/interfaces/com.canonical.dbusmenu.xml.h"
#include "platform/gtk/interfaces/org.kde.StatusNotifierItem.xml.h"

namespace nurisol::gtk {
namespace {

TEST(DBusInterfacesTest, EachFileDescribesItsInterface) {
  const std::pair<const char*, const char*> interfaces[] = {
      {embedded::kComCanonicalDbusmenuXml, "com.canonical.dbusmenu"},
      {embedded::kOrgKdeStatusNotifierItemXml, "org.kde.StatusNotifierItem"},
  };
  for (const auto& [introspection, name] : interfaces) {
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, &error);
    ASSERT_NE(node, nullptr) << name << ": " << error->message;
    EXPECT_NE(g_dbus_node_info_lookup_interface(node, name), nullptr) << name;
    g_dbus_node_info_unref(node);
  }
}

}  // namespace
}  // namespace nurisol::gtk
