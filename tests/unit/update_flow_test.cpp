// The update check and the start of an installation, through fakes.
#include <gtest/gtest.h>
#include <unistd.h>

#include "fakes.h"
#include "update/installer_plan.h"
#include "update/updater.h"

namespace nurisol {
namespace {

// Records what the updater asks of its window instead of doing it, so a test can compare the
// titles in the order they were set.
struct FakeUpdaterHost : UpdaterHost {
  void setMainTitle(const std::string& title) override { titles.push_back(title); }
  void quitForHandover() override { ++quits; }
  std::vector<std::string> titles;
  int quits = 0;
};

// Members are built in declaration order: config and host must stay above updater, whose
// initializer uses both. The queue, http, threads and workspace fakes come from the base, which is
// built earlier still.
struct Updates : fakes::FakePlatform {
  void manifest(const std::string& body) { http.script.push_back({200, body, ""}); }
  Config config = makeConfig({"2.1", 57}, {"example.com", "https://example.com"});
  FakeUpdaterHost host;
  Updater updater{config, {queue, http, threads, workspace}, host};
};

// The manifest is the first request and the archive the second, so the request count tells whether
// a button started a download.
TEST(UpdateCheckTest, LoudCheckOffersAndInstallsOnlyOnTheFirstButton) {
  Updates u;  // BUILD is 57
  u.manifest(R"({"build":58,"name":"2.2","notes":"고쳤어요","sig":"c2ln"})");
  u.updater.checkUpdate(false);
  ASSERT_EQ(u.workspace.choices.size(), 1u);
  EXPECT_EQ(u.workspace.choices[0].title, "누리솔 새 판 2.2 이 있어요 (지금 2.1)");
  EXPECT_EQ(u.workspace.choices[0].buttons, (std::vector<std::string>{"지금 업데이트", "나중에"}));

  u.workspace.pendingChoice(1);  // "나중에"
  EXPECT_EQ(u.http.requests.size(), 1u);
  u.workspace.pendingChoice(0);  // "지금 업데이트": the archive is fetched, once
  ASSERT_EQ(u.http.requests.size(), 2u);
  EXPECT_TRUE(
      u.http.requests[1].url.starts_with("https://example.com/talk/app/nurisol-linux.zip?t="));
  // Bodies are capped for their job; the archive goes straight into the working folder.
  EXPECT_EQ(u.http.requests[0].bodyLimit, size_t{64} << 10);
  EXPECT_FALSE(u.http.requests[0].saveTo.has_value());
  // 512 << 20 is 536,870,912 bytes for the archive, against 64 << 10 = 65,536 for the manifest.
  EXPECT_EQ(u.http.requests[1].bodyLimit, size_t{512} << 20);
  EXPECT_EQ(u.http.requests[1].saveTo,
            workFolder(u.config.updateTempDir, getpid(), u.config.NAME).folder / "download");
  EXPECT_EQ(u.host.titles, std::vector<std::string>{"누리솔 — 새 판 받는 중…"});
  u.workspace.pendingChoice(0);  // accepted again while installing: nothing
  EXPECT_EQ(u.http.requests.size(), 2u);
}

// A quiet check swallows both "up to date" and failures; a loud one turns each into a single
// alert.
TEST(UpdateCheckTest, LoudChecksAlwaysAnswerQuietOnesOnlyOffer) {
  struct Case {
    const char* body;
    bool quiet;
    const char* alertTitle;  // nullptr: nothing shown
  };
  // The string "99" is not taken as a number, so that build does not count as newer than 57 and
  // the loud check answers "up to date".
  const Case cases[] = {
      {R"({"build":57})", false, "최신 판이에요"},
      {R"({"build":57})", true, nullptr},
      {"<html>점검</html>", false, "업데이트 확인 실패"},
      {"[1]", false, "업데이트 확인 실패"},
      {"<html>점검</html>", true, nullptr},
      {R"({"build":"99"})", false, "최신 판이에요"},
  };
  // Each case gets its own Updates, since alerts and choices pile up in the fakes.
  for (const auto& c : cases) {
    Updates u;
    u.manifest(c.body);
    u.updater.checkUpdate(c.quiet);
    if (c.alertTitle) {
      ASSERT_EQ(u.workspace.alerts.size(), 1u) << c.body;
      EXPECT_EQ(u.workspace.alerts[0].first, c.alertTitle) << c.body;
    } else {
      EXPECT_TRUE(u.workspace.alerts.empty()) << c.body;
    }
    EXPECT_TRUE(u.workspace.choices.empty()) << c.body;
  }
}

}  // namespace
}  // namespace nurisol
