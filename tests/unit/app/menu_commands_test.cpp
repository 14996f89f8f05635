#include "app/menu_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "app/main_menu.h"
#include "app_harness.h"
#include "scratch_dir.h"
#include "web/menus.h"

namespace nurisol {
namespace {

// One character, counted in characters: the menu bar's keys are single keys with Ctrl.
bool isOneCharacter(std::string_view key) {
  if (key.empty()) return false;
  auto lead = static_cast<unsigned char>(key[0]);
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 4;
  return key.size() == length;
}

TEST(MenuCommandsTest, IdsAreUniqueAndKeysAreSingleAndUnshared) {
  std::set<std::string_view> ids, keys;
  for (const auto& command : menuCommands()) {
    EXPECT_FALSE(command.id.empty());
    EXPECT_TRUE(ids.insert(command.id).second) << "twice: " << command.id;
    if (command.key.empty()) continue;
    EXPECT_TRUE(isOneCharacter(command.key)) << command.id << ": " << command.key;
    EXPECT_TRUE(keys.insert(command.key).second) << "a key for two commands: " << command.key;
  }
}

// Every entry of the bar names a row, and every row but the page's entries has an entry:
// a command no list left out is a dead entry or a command no one can choose.
TEST(MenuCommandsTest, TheBarShowsEveryRowOnce) {
  std::map<std::string, int> inBar;
  for (const auto& menu : mainMenuBar("누리솔", "1.0", false))
    for (const auto& item : menu.items)
      if (item.kind == MenuItem::Command) {
        ++inBar[item.command];
        const MenuCommand* row = findMenuCommand(item.command);
        ASSERT_NE(row, nullptr) << item.command;
        EXPECT_EQ(item.key, row->key) << item.command;
        EXPECT_FALSE(item.title.empty()) << item.command;
      }
  for (const auto& command : menuCommands()) {
    int expected = command.menu == MenuPlace::PageMenus ? 0 : 1;
    EXPECT_EQ(inBar[std::string(command.id)], expected) << command.id;
  }
}

TEST(MenuCommandsTest, PageEntriesNameTheRowThatRunsThem) {
  auto menus = parsePageMenus(Json::parse(R"([{"t":"대화","items":[{"t":"새 대화","id":"new"}]}])")
                                  .get<std::vector<Json>>());
  const MenuCommand* row = findMenuCommand(menus.at(0).items.at(0).command);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->runs(AppCommand::RunPageEntry));
  EXPECT_EQ(&menuCommandFor(AppCommand::RunPageEntry), row);
}

// Everything the platform can do itself is on the menus, once.
TEST(MenuCommandsTest, EveryPlatformCommandHasOneRow) {
  std::map<PlatformCommand, int> rows;
  for (const auto& command : menuCommands())
    if (auto* platform = std::get_if<PlatformCommand>(&command.run)) ++rows[*platform];
  for (auto command = PlatformCommand::Undo; command <= PlatformCommand::CloseWindow;
       command = static_cast<PlatformCommand>(static_cast<int>(command) + 1))
    EXPECT_EQ(rows[command], 1) << "platform command " << static_cast<int>(command);
}

// The platform offers one action per row: its own commands it runs, the others reach the app.
TEST(MenuCommandsTest, EachRowIsOneActionTheRightSideRuns) {
  auto actions = commandActions();
  auto rows = menuCommands();
  ASSERT_EQ(actions.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(actions[i].id, rows[i].id);
    std::optional<PlatformCommand> platform;
    if (auto* own = std::get_if<PlatformCommand>(&rows[i].run)) platform = *own;
    EXPECT_EQ(actions[i].platform, platform) << rows[i].id;
    EXPECT_EQ(actions[i].takesArgument, rows[i].runs(AppCommand::RunPageEntry)) << rows[i].id;
    EXPECT_EQ(actions[i].checkable, rows[i].has(kCheckMark)) << rows[i].id;
    EXPECT_EQ(actions[i].appFirst, rows[i].has(kAppFirst)) << rows[i].id;
  }
}

// AppDel gives the platform the table's actions from the start (other programs can run the
// platform's, such as quit); its own run only once it has launched.
TEST(MenuCommandsTest, TheAppOffersTheTablesActionsAndRunsItsOwnOnceLaunched) {
  testing_support::ScratchDir dir("menu-before-launch");
  fakes::AppHarness h;
  h.config.autostartFile = (dir / "autostart" / "kr.nurisol.Desktop.desktop").string();
  EXPECT_EQ(h.menus.commands, commandActions());
  ASSERT_TRUE(h.menus.handler);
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
  std::function<void(fakes::AppHarness&)> before;
  std::optional<std::string> argument;
  std::function<bool(fakes::AppHarness&)> done;
};

std::map<AppCommand, AppCommandCase> appCommandCases() {
  using H = fakes::AppHarness;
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
       {[pageMenu](H& h) { h.shell.webViewEvents->didReceiveScriptMessage(pageMenu); }, "n",
        [](H& h) { return h.mainView().scripts == std::vector<std::string>{menuRunScript("n")}; }}},
  };
}

// Every row the application runs does something when chosen: none is dead.
TEST(MenuCommandsTest, EveryApplicationCommandDoesItsWork) {
  auto cases = appCommandCases();
  for (const auto& command : menuCommands()) {
    auto* run = std::get_if<AppCommand>(&command.run);
    if (!run) continue;
    auto known = cases.find(*run);
    ASSERT_NE(known, cases.end()) << "no check for " << command.id;
    const auto& [before, argument, done] = known->second;
    testing_support::ScratchDir dir("menu-command");
    fakes::AppHarness h;
    h.config.autostartFile = (dir / "autostart" / "kr.nurisol.Desktop.desktop").string();
    h.config.executable = "/opt/누리솔.app/nurisol";
    h.del.applicationDidFinishLaunching();
    before(h);
    EXPECT_FALSE(done(h)) << command.id << " before it ran";
    h.menus.handler(std::string(command.id), argument);
    EXPECT_TRUE(done(h)) << command.id;
    cases.erase(known);
  }
  for (const auto& [command, unused] : cases)
    ADD_FAILURE() << "no row runs application command " << static_cast<int>(command);
}

}  // namespace
}  // namespace nurisol
