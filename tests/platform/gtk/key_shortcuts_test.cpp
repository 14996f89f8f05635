// The menu keys of the app's command table as the shortcut code turns them into accelerators.
#include "platform/gtk/key_shortcuts.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/menu_commands.h"

namespace nurisol::gtk {
namespace {

// Every key of the table is an accelerator GTK reads, with Ctrl, and Shift exactly when the key
// is an upper-case letter; no two commands answer to the same keys.
TEST(KeyShortcutsTest, EveryMenuKeyIsAnAcceleratorOfItsOwn) {
  std::map<std::string, std::string_view> owner;
  int keys = 0;
  for (const auto& command : menuCommands()) {
    if (command.key.empty()) continue;
    ++keys;
    auto accels = acceleratorsFor(std::string(command.key));
    ASSERT_FALSE(accels.empty()) << command.id << ": " << command.key;
    bool upper =
        command.key.size() == 1 && std::isupper(static_cast<unsigned char>(command.key[0]));
    for (const auto& accel : accels) {
      guint key = 0;
      GdkModifierType mods{};
      ASSERT_TRUE(gtk_accelerator_parse(accel.c_str(), &key, &mods)) << accel;
      EXPECT_NE(key, 0u) << accel;
      EXPECT_TRUE(mods & GDK_CONTROL_MASK) << accel;
      EXPECT_EQ((mods & GDK_SHIFT_MASK) != 0, upper) << accel;
      g_autofree gchar* name = gtk_accelerator_name(key, mods);
      auto [at, fresh] = owner.emplace(name, command.id);
      EXPECT_TRUE(fresh) << name << " for " << at->second << " and " << command.id;
    }
  }
  EXPECT_GT(keys, 10);  // the table was read
}

TEST(KeyShortcutsTest, PlusAlsoAnswersWithoutShiftAndUpperCaseAddsShift) {
  EXPECT_EQ(acceleratorsFor("+"), (std::vector<std::string>{"<Control>plus", "<Control>equal"}));
  EXPECT_EQ(acceleratorsFor("Z"), std::vector<std::string>{"<Control><Shift>z"});
  EXPECT_TRUE(acceleratorsFor("").empty());
}

}  // namespace
}  // namespace nurisol::gtk
