// The update check and launch-at-login as the menu and the page reach them, through fakes.
#include <gtest/gtest.h>

#include <fstream>

#include "fakes.h"
#include "scratch_dir.h"

namespace nurisol {
namespace {

using fakes::Harness;

struct Updates : Harness {
  Updates() { del.applicationDidFinishLaunching(); }
  void manifest(const std::string& body) { http.script.push_back({200, body, ""}); }
};

TEST(UpdateCheckTest, LoudCheckFromTheBridgeOffersAndInstallsOnlyOnTheFirstButton) {
  Updates u;  // BUILD is 57
  u.manifest(R"({"build":58,"name":"2.2","notes":"고쳤어요","sig":"c2ln"})");
  u.del.didReceiveScriptMessage(Json::parse(R"({"op":"update"})"));
  ASSERT_EQ(u.workspace.choices.size(), 1u);
  EXPECT_EQ(u.workspace.choices[0].title, "누리솔 새 판 2.2 이 있어요 (지금 2.1)");
  EXPECT_EQ(u.workspace.choices[0].buttons, (std::vector<std::string>{"지금 업데이트", "나중에"}));

  u.workspace.pendingChoice(1);  // "나중에"
  EXPECT_EQ(u.http.requests.size(), 1u);
  u.workspace.pendingChoice(0);  // "지금 업데이트": the archive is fetched, once
  ASSERT_EQ(u.http.requests.size(), 2u);
  EXPECT_TRUE(
      u.http.requests[1].url.starts_with("https://example.com/talk/app/nurisol-linux.zip?t="));
  EXPECT_EQ(u.shell.windows[0]->titles.back(), "누리솔 — 새 판 받는 중…");
  u.workspace.pendingChoice(0);  // accepted again while installing: nothing
  EXPECT_EQ(u.http.requests.size(), 2u);
}

TEST(UpdateCheckTest, LoudChecksAlwaysAnswerQuietOnesOnlyOffer) {
  struct Case {
    const char* body;
    bool quiet;
    const char* alertTitle;  // nullptr: nothing shown
  };
  const Case cases[] = {
      {R"({"build":57})", false, "최신 판이에요"},
      {R"({"build":57})", true, nullptr},
      {"<html>점검</html>", false, "업데이트 확인 실패"},
      {"[1]", false, "업데이트 확인 실패"},
      {"<html>점검</html>", true, nullptr},
      {R"({"build":"99"})", false, "최신 판이에요"},
  };
  for (const auto& c : cases) {
    Updates u;
    u.manifest(c.body);
    u.del.checkUpdate(c.quiet);
    if (c.alertTitle) {
      ASSERT_EQ(u.workspace.alerts.size(), 1u) << c.body;
      EXPECT_EQ(u.workspace.alerts[0].first, c.alertTitle) << c.body;
    } else {
      EXPECT_TRUE(u.workspace.alerts.empty()) << c.body;
    }
    EXPECT_TRUE(u.workspace.choices.empty()) << c.body;
  }
}

TEST(LoginToggleTest, CheckMarkFollowsTheAutostartEntry) {
  testing_support::ScratchDir dir("login-toggle");
  Harness h;
  h.config.autostartFile = (dir.path() / "autostart" / "kr.nurisol.Desktop.desktop").string();
  h.config.executable = "/opt/누리솔.app/nurisol";
  h.del.applicationDidFinishLaunching();
  auto checked = [&] {
    for (const auto& item : h.menus.shown.back()[0].items)
      if (item.command == "toggle-login") return item.checked;
    ADD_FAILURE() << "no launch-at-login entry";
    return false;
  };
  EXPECT_FALSE(checked());
  h.menus.handler("toggle-login", std::nullopt);
  EXPECT_TRUE(checked());
  EXPECT_TRUE(std::filesystem::exists(h.config.autostartFile));
  h.menus.handler("toggle-login", std::nullopt);
  EXPECT_FALSE(checked());
  EXPECT_FALSE(std::filesystem::exists(h.config.autostartFile));
  EXPECT_TRUE(h.workspace.alerts.empty());
}

TEST(LoginToggleTest, FailureShowsTheErrorAndTheHint) {
  testing_support::ScratchDir dir("login-toggle-fail");
  std::ofstream(dir.path() / "file") << "x";  // a file where the folder should be
  Harness h;
  h.config.autostartFile = (dir.path() / "file" / "kr.nurisol.Desktop.desktop").string();
  h.del.applicationDidFinishLaunching();
  h.menus.handler("toggle-login", std::nullopt);
  ASSERT_EQ(h.workspace.alerts.size(), 1u);
  EXPECT_EQ(h.workspace.alerts[0].first, "설정을 못 바꿨어요");
  EXPECT_TRUE(h.workspace.alerts[0].second.ends_with(
      "\n앱을 「응용 프로그램」 폴더에 넣은 뒤 다시 해 주세요."));
}

}  // namespace
}  // namespace nurisol
