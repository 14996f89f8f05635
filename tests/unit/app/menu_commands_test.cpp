/*
 * Holds the command table to what the menus, the platform and AppDel make of it. The tests walk
 * menuCommands(): menu entries must name its rows, commandActions() must mirror it row by row, and
 * its application commands must have an effect that can be seen. The tests that need a running app
 * use AppHarness and call h.menus.handler with a row's id, as choosing an entry would. A new
 * application command therefore needs a case in appCommandCases() too, or the last test fails.
 */
#include "app/menu_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "app/main_menu.h"
#include "app_harness.h"
#include "platform/menu_rules.h"
#include "scratch_dir.h"
#include "web/menus.h"

namespace nurisol {
namespace {

// One character, counted in characters: the menu bar's keys are single keys with Ctrl.
bool isOneCharacter(std::string_view key) {
  if (key.empty()) return false;
  auto lead = static_cast<unsigned char>(key[0]);
  // The first byte of UTF-8 text gives the character's length: below 0x80 one byte, 110xxxxx two,
  // 1110xxxx three, otherwise four. "r" passes with 1 of 1 byte and "가", which starts with 0xEA,
  // with 3 of 3, while "rr" fails because its size is 2 and its first character takes 1.
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 4;
  return key.size() == length;
}

TEST(MenuCommandsTest, IdsAreUniqueAndKeysAreSingleAndUnshared) {
  std::set<std::string_view> ids, keys;
  for (const auto& command : menuCommands()) {
    EXPECT_FALSE(command.id.empty());
    EXPECT_TRUE(ids.insert(command.id).second) << "twice: " << command.id;
    // Many rows have no key, and their empty strings would count as duplicates of each other. The
    // comparison heeds case, so "z" for undo and "Z" for redo are two keys.
    if (command.key.empty()) continue;
    EXPECT_TRUE(isOneCharacter(command.key)) << command.id << ": " << command.key;
    EXPECT_TRUE(keys.insert(command.key).second) << "a key for two commands: " << command.key;
  }
}

// Every entry of the bar names a row, and every row but the page's entries and the actions for
// other programs has an entry, with notifications on or off: a command no list left out is a
// dead entry or a command no one can choose.
TEST(MenuCommandsTest, TheBarShowsEveryRowOnce) {
  // Counts entries over both bars together, the one with notifications on and the one with them
  // off.
  std::map<std::string, int> inBar;
  // Five accounts are needed to make the bar show the rows from account-1 to account-5; with a
  // single account the submenu offers only adding one.
  for (auto muted : {std::optional<std::string>(), std::optional<std::string>("알림 꺼짐")})
    for (const auto& menu :
         mainMenuBar("누리솔", "1.0", false, muted,
                     accountEntries({{"가", 0}, {"나", 1}, {"다", 0}, {"라", 0}, {"마", 0}}, 0)))
      forEachEntry(menu.items, [&](const MenuItem& item) {
        // Separators, information lines and submenu titles run nothing and so have no row to look
        // up.
        if (item.kind != MenuItem::Command) return;
        ++inBar[item.command];
        const MenuCommand* row = findMenuCommand(item.command);
        ASSERT_NE(row, nullptr) << item.command;
        EXPECT_EQ(item.key, row->key) << item.command;
        // Rows of the account menu carry an argument, except those that show an account by its
        // position: there the id, such as account-2, already says which one.
        EXPECT_EQ(item.argument.has_value(), row->menu == MenuPlace::AccountMenu &&
                                                 !row->runs(AppCommand::ShowAccountAt))
            << item.command;
        EXPECT_FALSE(item.title.empty()) << item.command;
        if (row->menu == MenuPlace::MuteMenu) {
          // A mute row belongs to one state: unmute is marked kWhileMuted and may appear only in
          // the muted bar, mute-hour is not and may appear only in the other.
          EXPECT_EQ(row->has(kWhileMuted), muted.has_value()) << item.command;
        }
      });
  for (const auto& command : menuCommands()) {
    bool once = command.menu == MenuPlace::MuteMenu;  // the mute rows show in one state each
    // With two bars built, reload is expected twice, mute-hour and unmute once each, and a row for
    // page entries or without a menu not at all. The lookup below yields 0 for an id that was not
    // counted, so a missing entry fails as a plain number.
    int expected = command.menu == MenuPlace::PageMenus || command.menu == MenuPlace::NoMenu ? 0
                   : once                                                                   ? 1
                                                                                            : 2;
    EXPECT_EQ(inBar[std::string(command.id)], expected) << command.id;
  }
}

// Notifications on: "알림 끄기" and its four lengths; off: until when, and "알림 켜기".
TEST(MenuCommandsTest, TheMuteEntriesFollowTheState) {
  // No text means that notifications are on; any text given is shown as it is in the information
  // line.
  auto on = muteEntries(std::nullopt);
  ASSERT_EQ(on.size(), 1u);
  EXPECT_EQ(on[0].kind, MenuItem::Submenu);
  EXPECT_EQ(on[0].title, "알림 끄기");
  std::vector<std::pair<std::string, std::string>> choices;
  for (const auto& item : on[0].items) choices.emplace_back(item.title, item.command);
  EXPECT_EQ(choices, (std::vector<std::pair<std::string, std::string>>{
                         {"1시간", "mute-hour"},
                         {"8시간", "mute-8h"},
                         {"내일 아침까지", "mute-morning"},
                         {"다시 켤 때까지", "mute-always"}}));
  auto off = muteEntries("알림 꺼짐 · 오후 3:40까지");
  ASSERT_EQ(off.size(), 2u);
  EXPECT_EQ(off[0].kind, MenuItem::Info);
  EXPECT_EQ(off[0].title, "알림 꺼짐 · 오후 3:40까지");
  EXPECT_EQ(off[1].command, "unmute");
  EXPECT_EQ(off[1].title, "알림 켜기");
}

TEST(MenuCommandsTest, PageEntriesNameTheRowThatRunsThem) {
  auto menus = parsePageMenus(Json::parse(R"([{"t":"대화","items":[{"t":"새 대화","id":"new"}]}])")
                                  .get<std::vector<Json>>());
  const MenuCommand* row = findMenuCommand(menus.at(0).items.at(0).command);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->runs(AppCommand::RunPageEntry));
  // Addresses are compared, so both lookups have to return the row in the table itself and not a
  // copy or a second row for the same command.
  EXPECT_EQ(&menuCommandFor(AppCommand::RunPageEntry), row);
}

// Everything the platform can do itself is on the menus, once.
TEST(MenuCommandsTest, EveryPlatformCommandHasOneRow) {
  std::map<PlatformCommand, int> rows;
  for (const auto& command : menuCommands())
    if (auto* platform = std::get_if<PlatformCommand>(&command.run)) ++rows[*platform];
  // The walk relies on Undo being the first value, CloseWindow the last, and no gaps between them.
  // A platform command added after CloseWindow is not checked until this bound is moved.
  for (auto command = PlatformCommand::Undo; command <= PlatformCommand::CloseWindow;
       command = static_cast<PlatformCommand>(static_cast<int>(command) + 1))
    EXPECT_EQ(rows[command], 1) << "platform command " << static_cast<int>(command);
}

// The platform offers one action per row: its own commands it runs, the others reach the app.
TEST(MenuCommandsTest, EachRowIsOneActionTheRightSideRuns) {
  auto actions = commandActions();
  auto rows = menuCommands();
  // The loop reads both lists by the same index, so a difference in length has to stop the test
  // here.
  ASSERT_EQ(actions.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(actions[i].id, rows[i].id);
    // Stays empty for a row the application runs, which is how an action tells the platform to
    // pass it on.
    std::optional<PlatformCommand> platform;
    if (auto* own = std::get_if<PlatformCommand>(&rows[i].run)) platform = *own;
    EXPECT_EQ(actions[i].platform, platform) << rows[i].id;
    // These four commands are given an account's name as their argument.
    bool named = rows[i].runs(AppCommand::ShowAccount) || rows[i].runs(AppCommand::AddAccount) ||
                 rows[i].runs(AppCommand::RenameAccount) || rows[i].runs(AppCommand::RemoveAccount);
    // MuteMinutes counts as false here; it is told apart by its integer argument type in the next
    // check.
    EXPECT_EQ(actions[i].takesArgument, rows[i].runs(AppCommand::RunPageEntry) || named)
        << rows[i].id;
    EXPECT_EQ(actions[i].argumentType == ArgumentType::Integer,
              rows[i].runs(AppCommand::MuteMinutes))
        << rows[i].id;
    EXPECT_EQ(actions[i].checkable, rows[i].has(kCheckMark)) << rows[i].id;
    EXPECT_EQ(actions[i].appFirst, rows[i].has(kAppFirst)) << rows[i].id;
  }
}

// AppDel gives the platform the table's actions from the start (other programs can run the
// platform's, such as quit); its own run only once it has launched.
TEST(MenuCommandsTest, TheAppOffersTheTablesActionsAndRunsItsOwnOnceLaunched) {
  // Keeps the autostart file that toggle-login would write inside a scratch folder.
  testing_support::ScratchDir dir("menu-before-launch");
  fakes::AppHarness h;
  h.config.autostartFile = (dir / "autostart" / "kr.nurisol.Desktop.desktop").string();
  EXPECT_EQ(h.menus.commands, commandActions());
  ASSERT_TRUE(h.menus.handler);
  // The handler is already set, but before launch both commands must come to nothing: no file, no
  // request and no menu shown.
  h.menus.handler("toggle-login", std::nullopt);
  h.menus.handler("check-update", std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(h.config.autostartFile));
  EXPECT_TRUE(h.http.requests.empty());
  EXPECT_TRUE(h.menus.shown.empty());
  h.del.applicationDidFinishLaunching();
  h.menus.handler("check-update", std::nullopt);
  EXPECT_EQ(h.http.requests.size(), 1u);  // the positive control
}

// What each of the application's commands does, seen from outside AppDel.
struct AppCommandCase {
  // Runs after launch and must leave the app in a state where done is still false, or the case
  // could not show that the command did anything.
  std::function<void(fakes::AppHarness&)> before;
  // Handed to the handler as text, even for MuteMinutes, whose "30" stands for a number.
  std::optional<std::string> argument;
  // Asked twice, once before the command and once after it, so it must only look and change
  // nothing.
  std::function<bool(fakes::AppHarness&)> done;
};

// The tray says notifications are off until a time of day.
bool mutedUntilATime(fakes::AppHarness& h) {
  // The last entry is what the tray shows now, and an empty optional there means notifications are
  // on. The separator in the prefix matters: muting without an end gives just "알림 꺼짐", which must
  // not pass as a time.
  return !h.tray.muted.empty() && h.tray.muted.back() &&
         h.tray.muted.back()->starts_with("알림 꺼짐 · ");
}

// One case per command, not per row: the account-1 to account-5 rows share the one for
// ShowAccountAt. The case for RemoveAccount ends at the choice put to the user and does not look
// at the number of accounts.
std::map<AppCommand, AppCommandCase> appCommandCases() {
  using H = fakes::AppHarness;
  // For commands whose effect is already absent in a freshly launched app.
  auto nothing = [](H&) {};
  std::string pageMenu = R"({"op":"menu","defs":[{"t":"대화","items":[{"t":"새","id":"n"}]}]})";
  return {
      {AppCommand::CheckUpdate,
       {nothing,
        {},
        [](H& h) {
          return !h.http.requests.empty() &&
                 h.http.requests[0].url.starts_with("https://example.com/talk/app/");
        }}},
      {AppCommand::ToggleLogin,
       {nothing, {}, [](H& h) { return std::filesystem::exists(h.config.autostartFile); }}},
      {AppCommand::Reload,
       {[](H& h) { h.mainView().currentUri = "https://example.com/talk/"; },
        {},
        [](H& h) { return h.mainView().reloads == 1; }}},
      {AppCommand::InBrowser,
       {nothing,
        {},
        [](H& h) {
          // The whole list is compared, so opening the page twice would fail as well.
          return h.workspace.opened == std::vector<std::string>{"https://example.com/talk/"};
        }}},
      {AppCommand::ZoomIn, {nothing, {}, [](H& h) { return h.mainView().zoomFactor > 1.0; }}},
      {AppCommand::ZoomOut, {nothing, {}, [](H& h) { return h.mainView().zoomFactor < 1.0; }}},
      {AppCommand::ZoomReset,
       {[](H& h) { h.mainView().zoomFactor = 1.5; },
        {},
        [](H& h) { return h.mainView().zoomFactor == 1.0; }}},
      {AppCommand::ShowMain,
       {[](H& h) { h.window().visible = false; }, {}, [](H& h) { return h.window().visible; }}},
      {AppCommand::RunPageEntry,
       {[pageMenu](H& h) { h.shell.webViewEvents->didReceiveScriptMessage("1", pageMenu); }, "n",
        [](H& h) { return h.mainView().scripts == std::vector<std::string>{menuRunScript("n")}; }}},
      {AppCommand::MuteForAnHour, {nothing, {}, mutedUntilATime}},
      {AppCommand::MuteForEightHours, {nothing, {}, mutedUntilATime}},
      {AppCommand::MuteUntilMorning, {nothing, {}, mutedUntilATime}},
      {AppCommand::MuteMinutes, {nothing, "30", mutedUntilATime}},
      {AppCommand::MuteUntilTurnedOn,
       {nothing, {}, [](H& h) { return h.tray.muted.back() == "알림 꺼짐"; }}},
      {AppCommand::Unmute,
       {[](H& h) { h.menus.handler("mute-always", std::nullopt); },
        {},
        [](H& h) { return h.tray.muted.size() >= 2 && !h.tray.muted.back(); }}},
      // Each of Ctrl+1…Ctrl+5 brings the window back with an account (which one: AccountsTest).
      {AppCommand::ShowAccountAt,
       {[](H& h) {
          // With the account that exists from the start these make five, so each of the five rows
          // finds its account. The window is hidden afterwards because its return is what done
          // looks for.
          for (const char* name : {"가", "나", "다", "라"}) h.menus.handler("account-add", name);
          h.window().visible = false;
        },
        {},
        [](H& h) { return h.window().visible; }}},
      {AppCommand::ShowAccount,
       {[](H& h) {
          // Going back to the first account makes sure that index 1 is not already the shown one
          // when the command runs.
          h.menus.handler("account-add", "회사");
          h.menus.handler("account-1", std::nullopt);
        },
        "회사",
        [](H& h) { return h.del.shownIndex() == 1; }}},
      {AppCommand::AddAccount, {nothing, "개인", [](H& h) { return h.del.accountCount() == 2; }}},
      {AppCommand::RenameAccount,
       {nothing, "집", [](H& h) { return h.del.accountAt(0).entry.name == "집"; }}},
      {AppCommand::RemoveAccount,
       {[](H& h) { h.menus.handler("account-add", "회사"); },
        "회사",
        [](H& h) { return !h.workspace.choices.empty(); }}},
  };
}

// Every row the application runs does something when chosen: none is dead.
TEST(MenuCommandsTest, EveryApplicationCommandDoesItsWork) {
  auto cases = appCommandCases();
  std::set<AppCommand> checked;
  for (const auto& command : menuCommands()) {
    auto* run = std::get_if<AppCommand>(&command.run);
    // Rows the platform runs itself never reach the application and have no case.
    if (!run) continue;
    auto known = cases.find(*run);
    ASSERT_NE(known, cases.end()) << "no check for " << command.id;
    checked.insert(*run);
    const auto& [before, argument, done] = known->second;
    // Each row gets its own folder and app, so that a zoom, a mute or an added account from one
    // row cannot make the next one pass.
    testing_support::ScratchDir dir("menu-command");
    fakes::AppHarness h;
    h.config.autostartFile = (dir / "autostart" / "kr.nurisol.Desktop.desktop").string();
    h.config.executable = "/opt/누리솔.app/nurisol";
    // Has to come before the case's own setup, which uses the window, the view and commands that
    // are ignored until launch.
    h.del.applicationDidFinishLaunching();
    before(h);
    // Without this check a condition that holds from the start would let a dead command pass.
    EXPECT_FALSE(done(h)) << command.id << " before it ran";
    h.menus.handler(std::string(command.id), argument);
    EXPECT_TRUE(done(h)) << command.id;
  }
  // The reverse check: a case left behind after its row was removed from the table is reported
  // too. ADD_FAILURE lets the loop go on, so all such cases are listed in one run.
  for (const auto& [command, unused] : cases)
    if (!checked.contains(command))
      ADD_FAILURE() << "no row runs application command " << static_cast<int>(command);
}

}  // namespace
}  // namespace nurisol
