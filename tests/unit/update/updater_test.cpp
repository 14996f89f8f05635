// The update check and the start of an installation, through fakes.
#include "update/updater.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "fakes/fake_platform.h"
#include "scratch_dir.h"
#include "update/installer_plan.h"

namespace nurisol {
namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;

struct FakeUpdaterHost : UpdaterHost {
  void setMainTitle(const std::string& title) override { titles.push_back(title); }
  void quitForHandover() override { ++quits; }
  std::vector<std::string> titles;
  int quits = 0;
};

Config updateConfig(const fs::path& tempDir) {
  Config config = makeConfig({"2.1", 57}, {"example.com", "https://example.com"});
  config.updateTempDir = tempDir.string();
  return config;
}

struct Updates : fakes::FakePlatform {
  void manifest(const std::string& body) { http.script.push_back({200, body, ""}); }
  ScratchDir tmp{"updates"};
  Config config = updateConfig(tmp.path());
  FakeUpdaterHost host;
  Updater updater{config, {queue, http, threads, workspace}, host};
};

// Keeps every request out until the test answers it.
struct HeldHttp : HttpClient {
  void get(const HttpRequest& request, std::function<void(HttpResponse)> completion) override {
    requests.push_back(request);
    waiting.push_back(std::move(completion));
  }
  void answer(const std::string& body) {  // the oldest request still out
    auto completion = std::move(waiting.front());
    waiting.pop_front();
    completion({200, body, ""});
  }
  std::vector<HttpRequest> requests;
  std::deque<std::function<void(HttpResponse)>> waiting;
};

struct HeldUpdates : fakes::FakePlatform {
  explicit HeldUpdates(const fs::path& tempDir = "/nonexistent-tmp")
      : config(updateConfig(tempDir)) {}
  HeldHttp held;
  Config config;
  FakeUpdaterHost host;
  Clock::time_point now{};  // the page's check limit runs on this
  Updater updater{config, {queue, held, threads, workspace}, host, [this] { return now; }};
};

std::vector<fs::path> entries(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path());
  return found;
}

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
  EXPECT_EQ(u.http.requests[1].bodyLimit, size_t{512} << 20);
  ASSERT_TRUE(u.http.requests[1].saveTo.has_value());
  const fs::path& saved = *u.http.requests[1].saveTo;
  EXPECT_EQ(saved.filename(), "download");
  EXPECT_EQ(saved.parent_path().parent_path(), fs::path(u.config.updateTempDir));
  EXPECT_TRUE(saved.parent_path().filename().string().starts_with("nurisol-update-"));
  EXPECT_EQ(u.host.titles, std::vector<std::string>{"누리솔 — 새 판 받는 중…"});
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

// The client reports a body past the manifest's cap as too large: that, not a lost connection,
// is what the user reads.
TEST(UpdateCheckTest, AManifestOverItsSizeCapIsReportedAsTooLarge) {
  for (bool quiet : {false, true}) {
    Updates u;
    u.http.script.push_back({0, "", "받는 내용이 너무 커요 (65536바이트 넘음)", true});
    u.updater.checkUpdate(quiet);
    if (quiet) {
      EXPECT_TRUE(u.workspace.alerts.empty());
      continue;
    }
    ASSERT_EQ(u.workspace.alerts.size(), 1u);
    EXPECT_EQ(u.workspace.alerts[0].first, "업데이트 확인 실패");
    EXPECT_EQ(u.workspace.alerts[0].second,
              "받은 업데이트 정보가 너무 커요. 사이트에 문제가 있는 것 같아요.");
  }
  // A connection that broke is still a connection failure.
  Updates u;
  u.http.script.push_back({0, "", "연결이 끊겼어요", false});
  u.updater.checkUpdate(false);
  ASSERT_EQ(u.workspace.alerts.size(), 1u);
  EXPECT_EQ(u.workspace.alerts[0].second,
            "사이트에 연결하지 못했어요. 인터넷을 확인해 주세요.\n연결이 끊겼어요");
}

TEST(UpdateCheckTest, ChecksWhileOneIsOutJoinItAndAreAnsweredOnce) {
  const std::vector<bool> thirtyLoud(30, false);
  struct Case {
    const char* what;
    std::vector<bool> quiet;  // the checks, every one while the first is out
    const char* body;
    const char* alertTitle;  // nullptr: no alert
    bool offer;
  };
  const Case cases[] = {
      {"30 loud, nothing new", thirtyLoud, R"({"build":57})", "최신 판이에요", false},
      {"30 loud, a newer build", thirtyLoud, R"({"build":58})", nullptr, true},
      {"quiet joined by loud", {true, false}, R"({"build":57})", "최신 판이에요", false},
      {"loud joined by quiet", {false, true}, "<html>점검</html>", "업데이트 확인 실패", false},
      {"quiet only", {true, true, true}, R"({"build":57})", nullptr, false},
  };
  for (const auto& c : cases) {
    HeldUpdates u;
    for (bool quiet : c.quiet) u.updater.checkUpdate(quiet);
    ASSERT_EQ(u.held.requests.size(), 1u) << c.what;
    u.held.answer(c.body);
    EXPECT_EQ(u.workspace.alerts.size(), c.alertTitle ? 1u : 0u) << c.what;
    if (c.alertTitle && !u.workspace.alerts.empty()) {
      EXPECT_EQ(u.workspace.alerts[0].first, c.alertTitle) << c.what;
    }
    EXPECT_EQ(u.workspace.choices.size(), c.offer ? 1u : 0u) << c.what;
    if (c.offer) continue;
    // Once answered, the next check asks again, and only as loudly as it is itself; an alert
    // on screen must be answered first.
    if (c.alertTitle) {
      u.updater.checkUpdate(true);
      EXPECT_EQ(u.held.requests.size(), 1u) << c.what;
      u.workspace.pendingAlert();
    }
    u.updater.checkUpdate(true);
    ASSERT_EQ(u.held.requests.size(), 2u) << c.what;
    u.held.answer(R"({"build":57})");
    EXPECT_EQ(u.workspace.alerts.size(), c.alertTitle ? 1u : 0u) << c.what;
  }
}

TEST(UpdateCheckTest, AChecksOfferOnScreenAnswersEveryCheckUntilItCloses) {
  HeldUpdates u;
  u.updater.checkUpdate(true);
  u.held.answer(R"({"build":58,"name":"2.2"})");
  ASSERT_EQ(u.workspace.choices.size(), 1u);
  for (int i = 0; i < 30; ++i) u.updater.checkUpdate(i % 2 == 0);
  EXPECT_EQ(u.held.requests.size(), 1u);
  EXPECT_EQ(u.workspace.choices.size(), 1u);
  EXPECT_TRUE(u.workspace.alerts.empty());

  for (int closedWith : {-1, 1}) {  // closed without a button, then "나중에"
    u.workspace.pendingChoice(closedWith);
    u.updater.checkUpdate(false);
    u.updater.checkUpdate(false);
    u.held.answer(R"({"build":58,"name":"2.2"})");
  }
  EXPECT_EQ(u.held.requests.size(), 3u);
  EXPECT_EQ(u.workspace.choices.size(), 3u);
  EXPECT_TRUE(u.held.waiting.empty());
}

// Every answer a check shows is a dialog: while one is open no check asks again, or each
// answer would put another on top. The launch's and the page's checks are dropped; the one the
// user asked for from the menu runs, once, after the dialog is answered.
TEST(UpdateCheckTest, NoCheckAsksWhileAnUpdateDialogIsOpen) {
  struct Case {
    const char* what;
    const char* body;
    Channel channel;
    bool alert;  // an alert; otherwise a choice
  };
  const Case cases[] = {
      {"up to date", R"({"build":57})", Channel::Folder, true},
      {"failure", "<html>점검</html>", Channel::Folder, true},
      {"offer", R"({"build":58,"name":"2.2","sig":"c2ln"})", Channel::Folder, false},
      {"notice", R"({"build":58,"name":"2.2"})", Channel::Package, false},
  };
  for (const auto& c : cases) {
    HeldUpdates u;
    u.config.channel = c.channel;
    u.updater.checkUpdate(false);
    u.held.answer(c.body);
    ASSERT_EQ(u.workspace.alerts.size() + u.workspace.choices.size(), 1u) << c.what;
    u.now += std::chrono::hours(1);  // the page's limit plays no part here
    for (int i = 0; i < 3; ++i) {
      u.updater.checkUpdate(true);
      u.updater.checkUpdateForPage();
      u.updater.checkUpdate(false);
    }
    EXPECT_EQ(u.held.requests.size(), 1u) << c.what;
    EXPECT_EQ(u.workspace.alerts.size() + u.workspace.choices.size(), 1u) << c.what;

    if (c.alert)
      u.workspace.pendingAlert();
    else
      u.workspace.pendingChoice(-1);
    ASSERT_EQ(u.held.requests.size(), 2u) << c.what << ": the menu's check, once";
    u.held.answer(R"({"build":57})");
    ASSERT_EQ(u.workspace.alerts.size(), c.alert ? 2u : 1u) << c.what;
    EXPECT_EQ(u.workspace.alerts.back().first, "최신 판이에요") << c.what;  // a loud answer
    u.workspace.pendingAlert();
    EXPECT_EQ(u.held.requests.size(), 2u) << c.what << ": nothing else waited";
    EXPECT_TRUE(u.held.waiting.empty()) << c.what;
  }
}

// The progress of an installation is an update dialog too, and so is the alert of its failure.
TEST(UpdateCheckTest, AnInstallationUnderWayHoldsChecksUntilItsFailureIsAnswered) {
  ScratchDir tmp{"held-install"};
  HeldUpdates u(tmp.path());
  u.updater.checkUpdate(true);
  u.held.answer(R"({"build":58,"name":"2.2","sig":"c2ln"})");
  ASSERT_EQ(u.workspace.choices.size(), 1u);
  u.workspace.pendingChoice(0);  // "지금 업데이트"
  ASSERT_EQ(u.held.requests.size(), 2u);
  EXPECT_EQ(u.host.titles, std::vector<std::string>{"누리솔 — 새 판 받는 중…"});
  u.updater.checkUpdate(true);
  u.updater.checkUpdateForPage();
  u.updater.checkUpdate(false);
  EXPECT_EQ(u.held.requests.size(), 2u);

  u.held.answer("<html>502 Bad Gateway</html>");  // the archive, never saved
  ASSERT_EQ(u.threads.started.size(), 1u);
  u.threads.started.back()();
  u.queue.drain();
  ASSERT_EQ(u.workspace.alerts.size(), 1u);
  EXPECT_EQ(u.workspace.alerts[0].first, "업데이트 실패");
  u.updater.checkUpdateForPage();
  EXPECT_EQ(u.held.requests.size(), 2u);
  u.workspace.pendingAlert();
  ASSERT_EQ(u.held.requests.size(), 3u);  // the menu's check
  EXPECT_TRUE(
      u.held.requests[2].url.starts_with("https://example.com/talk/app/nurisol-linux.json?t="));
}

// A page that keeps asking gets one check a minute; the menu's and the launch's are not limited.
TEST(UpdateCheckTest, ThePageStartsAtMostOneCheckAMinute) {
  using std::chrono::seconds;
  HeldUpdates u;
  auto answerAndClose = [&] {
    size_t alerts = u.workspace.alerts.size();
    u.held.answer(R"({"build":57})");
    if (u.workspace.alerts.size() > alerts) u.workspace.pendingAlert();
  };
  struct Step {
    seconds at;
    char who;  // 'p' the page, 'm' the menu, 'l' the launch
    bool asks;
  };
  const Step steps[] = {
      {seconds(0), 'p', true},   {seconds(0), 'p', false},   {seconds(59), 'p', false},
      {seconds(59), 'm', true},  {seconds(59), 'l', true},   {seconds(60), 'p', true},
      {seconds(61), 'p', false}, {seconds(119), 'p', false}, {seconds(120), 'p', true},
      {seconds(500), 'p', true}, {seconds(500), 'm', true},  {seconds(501), 'p', false},
  };
  size_t requests = 0;
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    u.now = Clock::time_point(s.at);
    if (s.who == 'p') u.updater.checkUpdateForPage();
    if (s.who == 'm') u.updater.checkUpdate(false);
    if (s.who == 'l') u.updater.checkUpdate(true);
    if (s.asks) ++requests;
    ASSERT_EQ(u.held.requests.size(), requests) << "step " << i;
    if (s.asks) answerAndClose();
  }
  // The page's checks were loud: each answered with an alert; the launch's stayed quiet.
  EXPECT_EQ(u.workspace.alerts.size(), requests - 1);

  // Asking while a dialog is open starts nothing, so it does not use up the minute either.
  u.now = Clock::time_point(seconds(1000));
  u.updater.checkUpdate(false);
  u.held.answer(R"({"build":57})");
  u.updater.checkUpdateForPage();
  u.workspace.pendingAlert();
  EXPECT_EQ(u.held.requests.size(), requests + 1);
  u.updater.checkUpdateForPage();
  EXPECT_EQ(u.held.requests.size(), requests + 2);

  // A burst while a check is out: one request, one answer.
  u.held.answer(R"({"build":57})");
  u.workspace.pendingAlert();
  u.now += seconds(60);
  for (int i = 0; i < 30; ++i) u.updater.checkUpdateForPage();
  EXPECT_EQ(u.held.requests.size(), requests + 3);
  size_t alerts = u.workspace.alerts.size();
  u.held.answer(R"({"build":57})");
  EXPECT_EQ(u.workspace.alerts.size(), alerts + 1);
}

TEST(UpdateCheckTest, ThePackageChannelAnnouncesANewerBuildAndDownloadsNothing) {
  for (bool quiet : {true, false}) {  // after launch, or from the menu or the page
    Updates u;
    u.config.channel = Channel::Package;
    u.manifest(R"({"build":58,"name":"2.2","notes":"고쳤어요","sig":"c2ln"})");
    u.updater.checkUpdate(quiet);
    ASSERT_EQ(u.workspace.choices.size(), 1u) << quiet;
    EXPECT_EQ(u.workspace.choices[0].title, "누리솔 새 판 2.2 이 있어요 (지금 2.1)");
    EXPECT_NE(u.workspace.choices[0].message.find("소프트웨어 업데이트(또는 apt)"),
              std::string::npos);
    EXPECT_EQ(u.workspace.choices[0].buttons, std::vector<std::string>{"확인"});
    // While it is open, further checks wait; once closed, they ask again.
    u.manifest(R"({"build":58,"name":"2.2"})");
    u.updater.checkUpdate(false);
    EXPECT_EQ(u.http.requests.size(), 1u);
    u.workspace.pendingChoice(0);
    EXPECT_TRUE(u.threads.started.empty());
    EXPECT_TRUE(u.host.titles.empty());
    EXPECT_TRUE(fs::is_empty(u.tmp)) << "no working folder";
    ASSERT_EQ(u.http.requests.size(), 2u) << "the waiting check asks again";
    for (const auto& request : u.http.requests)
      EXPECT_TRUE(request.url.starts_with("https://example.com/talk/app/nurisol-linux.json?t="))
          << "the one button downloads nothing: " << request.url;
    EXPECT_EQ(u.workspace.choices.size(), 2u);
  }
}

const Manifest kNewer{58, "2.2", "고쳤어요", "c2ln"};

TEST(UpdateInstallTest, ThePackageChannelRefusesToInstall) {
  Updates u;
  u.config.channel = Channel::Package;
  u.http.script.push_back({200, "archive bytes", ""});
  u.updater.doUpdate(kNewer);
  EXPECT_TRUE(u.http.requests.empty());
  EXPECT_TRUE(u.threads.started.empty());
  EXPECT_TRUE(u.host.titles.empty());
  EXPECT_TRUE(fs::is_empty(u.tmp));
  EXPECT_EQ(u.host.quits, 0);
}

TEST(UpdateInstallTest, EachAttemptWorksInAFreshPrivateFolderAndAFailedOneLeavesNone) {
  Updates u;
  for (int attempt = 0; attempt < 2; ++attempt) {
    u.http.script.push_back({200, "<html>502 Bad Gateway</html>", ""});
    u.updater.doUpdate(kNewer);
    auto made = entries(u.tmp);
    ASSERT_EQ(made.size(), 1u) << attempt;
    EXPECT_TRUE(made[0].filename().string().starts_with("nurisol-update-")) << made[0];
    EXPECT_TRUE(isPrivateFolder(made[0])) << made[0];
    ASSERT_EQ(u.threads.started.size(), attempt + 1u);
    u.threads.started.back()();
    u.queue.drain();
    EXPECT_TRUE(entries(u.tmp).empty()) << attempt;
    ASSERT_EQ(u.workspace.alerts.size(), attempt + 1u);
    EXPECT_EQ(u.workspace.alerts.back(),
              (std::pair<std::string, std::string>{"업데이트 실패", "받은 파일이 이상해요"}));
    EXPECT_EQ(u.host.titles.back(), "누리솔");
  }
}

TEST(UpdateInstallTest, NoPrivateWorkingFolderStopsBeforeTheDownload) {
  Updates u;
  std::ofstream(u.tmp / "not a folder") << "";
  u.config.updateTempDir = (u.tmp / "not a folder").string();
  u.updater.doUpdate(kNewer);
  EXPECT_TRUE(u.http.requests.empty());
  ASSERT_EQ(u.workspace.alerts.size(), 1u);
  EXPECT_EQ(u.workspace.alerts[0],
            (std::pair<std::string, std::string>{"업데이트 실패", "풀기 실패"}));

  u.config.updateTempDir = (u.tmp / "tmp").string();  // the next attempt may go ahead
  u.updater.doUpdate(kNewer);
  EXPECT_EQ(u.http.requests.size(), 1u);
}

}  // namespace
}  // namespace nurisol
