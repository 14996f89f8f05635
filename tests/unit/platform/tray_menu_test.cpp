/*
 * Checks how a tray menu is built from the tray's own entries and those the app gives. trayMenu
 * returns three linked results: the entries to show, a map from id to the item that entry runs,
 * and the next free id. That id goes through nextGivenId into the next build, so a new menu does
 * not reuse the ids of the one before it. Label escaping and the tooltip text are checked as well.
 */
#include "platform/tray_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace nurisol {
namespace {

// The two flags are enabled and separator, in the order of the entry's fields.
const DBusMenuEntry kSeparator{kTraySeparator, "", true, true};
const DBusMenuEntry kQuit{kTrayQuit, "끝내기 (알림도 멈춤)"};

// What the app gives while notifications are on: a submenu of choices.
std::vector<MenuItem> muteMenu() {
  // The separator inside the submenu is there to show that it takes an id like its neighbours,
  // though it runs nothing.
  return {
      submenuItem("알림 끄기", {commandItem("1시간", "mute-hour"), commandItem("8시간", "mute-8h"),
                                separatorItem(), commandItem("다시 켤 때까지", "mute-always")})};
}

// Lists the top level only; the children of a submenu have to be compared on their own.
std::vector<std::string> labels(const std::vector<DBusMenuEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) out.push_back(entry.separator ? "-" : entry.label);
  return out;
}

// With nothing given the menu is the tray's own, as it always was.
TEST(TrayMenuTest, WithoutGivenEntriesTheMenuIsTheTraysOwn) {
  // No given entries means no second separator, and nextId comes back unchanged because no id was
  // used up.
  TrayMenu plain = trayMenu("누리솔", 0, {}, kTrayFirstGivenId);
  EXPECT_EQ(plain.entries,
            (std::vector<DBusMenuEntry>{{kTrayShowWindow, "누리솔 창 보이기"}, kSeparator, kQuit}));
  EXPECT_TRUE(plain.commands.empty());
  EXPECT_EQ(plain.nextId, kTrayFirstGivenId);

  // A count above zero adds a disabled line in second place, which moves what follows by one.
  // Given entries therefore start at index 3 here and at index 2 when nothing is unread.
  TrayMenu unread = trayMenu("누리솔", 3, {}, kTrayFirstGivenId);
  EXPECT_EQ(unread.entries,
            (std::vector<DBusMenuEntry>{{kTrayShowWindow, "누리솔 창 보이기"},
                                        {kTrayUnreadLine, "읽지 않은 메시지 3개", false},
                                        kSeparator,
                                        kQuit}));
}

// The given entries go between separators before quit; a submenu holds its entries, numbered in
// the order shown, and each command entry is known by its id.
TEST(TrayMenuTest, GivenEntriesAndTheirSubmenuComeBeforeQuit) {
  // The submenu takes 100 before its children take 101 to 104, so the next free id is 105.
  TrayMenu menu = trayMenu("누리솔", 2, muteMenu(), 100);
  EXPECT_EQ(labels(menu.entries),
            (std::vector<std::string>{"누리솔 창 보이기", "읽지 않은 메시지 2개", "-", "알림 끄기",
                                      "-", "끝내기 (알림도 멈춤)"}));
  const DBusMenuEntry& submenu = menu.entries[3];
  EXPECT_EQ(submenu.id, 100);
  EXPECT_TRUE(submenu.submenu);
  EXPECT_EQ(submenu.children,
            (std::vector<DBusMenuEntry>{
                {101, "1시간"}, {102, "8시간"}, {103, "", true, true}, {104, "다시 켤 때까지"}}));
  // This separator has a fixed id of its own and uses none of the given numbers.
  EXPECT_EQ(menu.entries[4].id, kTrayGivenSeparator);
  EXPECT_EQ(menu.nextId, 105);

  // Comparing the whole map also proves what is absent: 100, the submenu, and 103, the separator.
  std::map<int32_t, std::string> commands;
  for (const auto& [id, item] : menu.commands) commands[id] = item.command;
  EXPECT_EQ(commands, (std::map<int32_t, std::string>{
                          {101, "mute-hour"}, {102, "mute-8h"}, {104, "mute-always"}}));
}

// Lines that only inform, disabled entries and submenus run nothing; check marks are shown.
TEST(TrayMenuTest, OnlyEnabledCommandsRunAndCheckMarksAreShown) {
  MenuItem disabled = commandItem("8시간", "mute-8h");
  disabled.enabled = false;
  MenuItem checked = commandItem("로그인할 때 저절로 켜기", "autostart");
  checked.checkable = true;
  checked.checked = true;
  MenuItem withArgument = commandItem("60분", "mute");
  withArgument.argument = "60";
  // Each given item takes an id whether or not it runs anything: 7000 is the information line,
  // 7001 unmute, 7002 the disabled entry, 7003 the checked one and 7004 the one with an argument.
  TrayMenu menu = trayMenu("누리솔", 0,
                           {infoItem("알림 꺼짐 · 오후 3:40까지"),
                            commandItem("알림 켜기", "unmute"), disabled, checked, withArgument},
                           7000);
  // Two entries and a closing separator with quit surround the five given ones: 2 + 5 + 2 = 9. A
  // wrong size stops the test before the indexing below can run past the end.
  ASSERT_EQ(menu.entries.size(), 9u);
  EXPECT_EQ(menu.entries[2], (DBusMenuEntry{7000, "알림 꺼짐 · 오후 3:40까지", false}));
  EXPECT_EQ(menu.entries[4], (DBusMenuEntry{7002, "8시간", false}));
  EXPECT_EQ(menu.entries[5].checked, std::optional<bool>(true));
  // An entry that cannot be checked has no value here, which differs from false, a mark that is
  // off.
  EXPECT_EQ(menu.entries[3].checked, std::nullopt);
  // Three commands, all found below, leave no room for 7000 or 7002.
  ASSERT_EQ(menu.commands.size(), 3u);
  EXPECT_EQ(menu.commands.at(7001), commandItem("알림 켜기", "unmute"));
  EXPECT_EQ(menu.commands.at(7003), checked);
  EXPECT_EQ(menu.commands.at(7004), withArgument) << "the argument goes with the command";
}

TEST(TrayMenuTest, UnderscoresAreShownNotTakenForMnemonics) {
  // A single underscore in a D-Bus menu label marks a mnemonic, so each one is doubled. Pairs are
  // not taken as already escaped: two underscores become four.
  const std::pair<const char*, const char*> cases[] = {
      {"알림 끄기", "알림 끄기"}, {"a_b", "a__b"}, {"__", "____"}, {"_", "__"}, {"", ""}};
  for (const auto& [text, label] : cases) EXPECT_EQ(dbusMenuLabel(text), label) << text;
  // The app's name is escaped as well as the given titles, so callers pass both as plain text.
  TrayMenu menu = trayMenu("my_app", 0, {commandItem("x_y", "x")}, 100);
  EXPECT_EQ(menu.entries[0].label, "my__app 창 보이기");
  EXPECT_EQ(menu.entries[2].label, "x__y");
}

// New entries start after the old ones' ids, and start over long before int32 runs out.
TEST(TrayMenuTest, NewEntriesGetIdsTheOldOnesDidNotHave) {
  // INT32_MAX / 2 is the last value carried on from; one more starts over. Negative values and the
  // fixed separator id are not carried on from either.
  const std::pair<int32_t, int32_t> cases[] = {
      {kTrayFirstGivenId, kTrayFirstGivenId},
      {105, 105},
      {1'000'000, 1'000'000},
      {INT32_MAX / 2, INT32_MAX / 2},
      {INT32_MAX / 2 + 1, kTrayFirstGivenId},
      {INT32_MAX, kTrayFirstGivenId},
      {kTrayGivenSeparator, kTrayFirstGivenId},
      {-5, kTrayFirstGivenId},
  };
  for (const auto& [previous, next] : cases) EXPECT_EQ(nextGivenId(previous), next) << previous;
  TrayMenu first = trayMenu("누리솔", 0, muteMenu(), kTrayFirstGivenId);
  TrayMenu second =
      trayMenu("누리솔", 0, {commandItem("알림 켜기", "unmute")}, nextGivenId(first.nextId));
  // With shared ids, a click that still names an entry of the old menu would find a command of the
  // new one.
  for (const auto& [id, item] : second.commands) EXPECT_FALSE(first.commands.contains(id)) << id;
}

TEST(TrayMenuTest, TheToolTipSaysTheCountAndWhetherNotificationsAreOff) {
  // The count comes first and a newline is added only between two parts, so an empty muted text
  // leaves no trailing break. A negative count is treated like zero.
  const std::tuple<int64_t, std::optional<std::string>, std::string> cases[] = {
      {0, std::nullopt, ""},
      {3, std::nullopt, "읽지 않은 메시지 3개"},
      {0, "알림 꺼짐 · 오후 3:40까지", "알림 꺼짐 · 오후 3:40까지"},
      {3, "알림 꺼짐", "읽지 않은 메시지 3개\n알림 꺼짐"},
      {-2, "알림 꺼짐", "알림 꺼짐"},
      {3, "", "읽지 않은 메시지 3개"},
  };
  for (const auto& [unread, muted, text] : cases)
    EXPECT_EQ(trayToolTipText(unread, muted), text) << unread << " " << muted.value_or("(on)");
}

}  // namespace
}  // namespace nurisol
