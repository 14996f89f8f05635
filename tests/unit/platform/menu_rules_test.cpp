/*
 * Checks the helpers that work on a menu tree and on a command's argument. One tells whether two
 * menus differ in more than their check marks, one walks the tree, and two deal with arguments:
 * reading a number from text, and finding the type from an action's fields. The sample from
 * appMenu serves both the comparison and the walk, so a change to its entries changes what both
 * tests expect.
 */
#include "platform/menu_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace nurisol {
namespace {

// checkable is set even when the mark is off, so two such entries can differ in checked alone.
MenuItem checkItem(std::string title, std::string command, bool checked) {
  MenuItem item = commandItem(std::move(title), std::move(command));
  item.checkable = true;
  item.checked = checked;
  return item;
}

// The parameters are the parts the cases vary: a mark at the top, a mark in the submenu and a
// title in the submenu. Tests below reach entries by position: items[2] is the submenu, and its
// own items[2] is the mute-always command.
Menu appMenu(bool autostart, bool hourChecked, std::string hourTitle = "1시간") {
  return Menu{"",
              {checkItem("로그인할 때 저절로 켜기", "autostart", autostart), separatorItem(),
               submenuItem("알림 끄기", {infoItem("알림 꺼짐 · 오후 3:40까지"),
                                         checkItem(std::move(hourTitle), "mute-hour", hourChecked),
                                         commandItem("다시 켤 때까지", "mute-always")})}};
}

// Check marks live in the actions' state: a menu that differs only in them is not drawn anew,
// at any depth; any other change inside a submenu draws its menu anew.
TEST(MenuRulesTest, OnlyCheckMarksAtAnyDepthKeepAMenusShape) {
  Menu shown = appMenu(false, false);
  const std::tuple<const char*, Menu, bool> cases[] = {
      {"the same", appMenu(false, false), true},
      {"a check mark in the menu", appMenu(true, false), true},
      {"a check mark in a submenu", appMenu(false, true), true},
      {"an entry's title in a submenu", appMenu(false, false, "2시간"), false},
      {"the menu's title", Menu{"파일", appMenu(false, false).items}, false},
  };
  for (const auto& [what, other, same] : cases) EXPECT_EQ(sameShape(shown, other), same) << what;

  // Each change is made to a new copy of shown, so one difference is tested at a time.
  Menu longer = shown;
  longer.items[2].items.push_back(commandItem("8시간", "mute-8h"));
  EXPECT_FALSE(sameShape(shown, longer)) << "an entry added to a submenu";
  // The title stays the same here, so comparing titles alone would miss that the entry now runs
  // something else.
  Menu command = shown;
  command.items[2].items[2].command = "mute-8h";
  EXPECT_FALSE(sameShape(shown, command)) << "a command changed in a submenu";
}

TEST(MenuRulesTest, EveryEntryIsVisitedASubmenuBeforeItsEntries) {
  std::vector<std::string> seen;
  // A dash stands in for the separator, so that its place in the order is checked too.
  forEachEntry(appMenu(false, false).items, [&](const MenuItem& item) {
    seen.push_back(item.kind == MenuItem::Separator ? "-" : item.title);
  });
  EXPECT_EQ(seen,
            (std::vector<std::string>{"로그인할 때 저절로 켜기", "-", "알림 끄기",
                                      "알림 꺼짐 · 오후 3:40까지", "1시간", "다시 켤 때까지"}));
}

// Only what to_string writes: anything else names no number rather than a wrong one.
TEST(MenuRulesTest, AnIntegerArgumentIsPlainDecimalInRange) {
  // Both ends of the int32 range are read, and one step past either end gives nothing. The last
  // text ends in a letter, not a zero: a parser that stopped at the first non-digit would wrongly
  // return 6.
  const std::tuple<const char*, std::optional<int32_t>> cases[] = {
      {"60", 60},
      {"0", 0},
      {"-1", -1},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"6O", std::nullopt},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(integerArgument(text), number) << text;
}

TEST(MenuRulesTest, TakesArgumentIsShortForATextArgument) {
  // With neither field set the type is None, so an action has to ask for an argument.
  CommandAction plain, page, mute;
  page.takesArgument = true;
  mute.argumentType = ArgumentType::Integer;
  EXPECT_EQ(argumentTypeOf(plain), ArgumentType::None);
  EXPECT_EQ(argumentTypeOf(page), ArgumentType::Text);
  EXPECT_EQ(argumentTypeOf(mute), ArgumentType::Integer);
}

}  // namespace
}  // namespace nurisol
