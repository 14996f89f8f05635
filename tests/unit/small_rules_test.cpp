#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <tuple>

#include "app/app_program.h"
#include "app/badge.h"
#include "app/handoff.h"
#include "app/selftest.h"
#include "base/paths.h"
#include "platform/find_count.h"
#include "platform/window_frame.h"
#include "web/bootstrap.h"

namespace nurisol {
namespace {

TEST(BadgeTest, CountIsTheUnreadCappedAt99AndNoneBelowOne) {
  const std::pair<int64_t, int64_t> cases[] = {
      {150, 99}, {99, 99}, {98, 98}, {1, 1}, {0, 0}, {-4, 0}, {INT64_MAX, 99}, {INT64_MIN, 0}};
  for (const auto& [unread, shown] : cases) EXPECT_EQ(badgeCount(unread), shown) << unread;
}

// The tray says the count in words: the real number, however large, where the badge caps.
TEST(BadgeTest, TraySaysTheUnreadCountUncappedAndNoneBelowOne) {
  const std::pair<int64_t, int64_t> cases[] = {
      {150, 150},    {100, 100}, {99, 99}, {1, 1}, {0, 0}, {-4, 0}, {INT64_MAX, INT64_MAX},
      {INT64_MIN, 0}};
  for (const auto& [unread, said] : cases) EXPECT_EQ(trayCount(unread), said) << unread;
}

// Only a plain launch goes to the running instance: a self-test or the service flag handed over
// would be lost, as GApplication's own remote activation drops them.
TEST(HandoffTest, OnlyAPlainLaunchGoesToTheRunningInstance) {
  EXPECT_TRUE(mayHandOffToRunningInstance({"nurisol"}));
  EXPECT_TRUE(mayHandOffToRunningInstance({}));
  EXPECT_FALSE(mayHandOffToRunningInstance({"nurisol", "--selftest"}));
  EXPECT_FALSE(mayHandOffToRunningInstance({"nurisol", "--gapplication-service"}));
}

// The app is the program beside the launcher, or nothing: never one guessed from the working
// folder when the launcher's own path is unknown.
TEST(AppProgramTest, FoundOnlyBesideTheLaunchersOwnPath) {
  using P = std::optional<std::filesystem::path>;
  const std::tuple<P, std::filesystem::path, const char*> cases[] = {
      {P("/opt/누리솔.app/nurisol"), "/opt/누리솔.app/nurisol-main", nullptr},
      {P("/usr/lib/nurisol/누리솔.app/nurisol"), "/usr/lib/nurisol/누리솔.app/nurisol-main",
       nullptr},
      {std::nullopt, "", "/proc/self/exe: No such file or directory"},
      {P("nurisol"), "", "not absolute"},
      {P(""), "", "not absolute"},
  };
  for (const auto& [launcher, path, problem] : cases) {
    auto found = appProgramBeside(launcher, "No such file or directory");
    EXPECT_EQ(found.path, path) << launcher.value_or("(unknown)");
    if (problem)
      EXPECT_NE(found.problem.find(problem), std::string::npos) << found.problem;
    else
      EXPECT_EQ(found.problem, "");
  }
}

TEST(HandoffTest, StartupTokensBecomePlatformData) {
  std::map<std::string, std::string> vars{{"DESKTOP_STARTUP_ID", "x11-id"},
                                          {"XDG_ACTIVATION_TOKEN", "wl-token"}};
  auto env = [&](const char* name) -> std::optional<std::string> {
    auto found = vars.find(name);
    return found == vars.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
  EXPECT_EQ(activationPlatformData(env),
            (std::map<std::string, std::string>{{"desktop-startup-id", "x11-id"},
                                                {"activation-token", "wl-token"}}));
  vars = {{"DESKTOP_STARTUP_ID", ""}};
  EXPECT_TRUE(activationPlatformData(env).empty());
}

// A script's code on one line, as the tests read it: its comment lines left out, each run of
// white space one space.
std::string codeOf(const std::string& script) {
  std::istringstream lines(script);
  std::string line, code;
  while (std::getline(lines, line)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 2, "//") == 0) continue;
    for (char c : line.substr(start) + ' ')
      if (c != ' ' && c != '\t')
        code += c;
      else if (!code.empty() && code.back() != ' ')
        code += ' ';
  }
  if (!code.empty() && code.back() == ' ') code.pop_back();
  return code;
}

// The scripts reach only the service's top documents: another page (a blob, an about:blank
// popup written into, an embedded frame) gets no version, no error list and no bridge, even
// where it inherits the service's origin.
TEST(ScriptsTest, BootstrapAndRelayActOnlyInTheServicesTopDocument) {
  std::string boot = codeOf(bootstrapScript("2.1", 57, "https://example.com:8443"));
  EXPECT_TRUE(
      boot.starts_with("(function () { if (window.top !== window || "
                       "!location.href.startsWith(\"https://example.com:8443/\")) return; "
                       "window.NURISOL_MAC = { ver: '2.1', build: 57 }; window.__errs = [];"))
      << boot;
  EXPECT_NE(boot.find("document.dispatchEvent(new CustomEvent('nurisol-native'"),
            std::string::npos);
  std::string relay = codeOf(relayScript("https://example.com:8443"));
  // Checked once at injection and again for every message.
  size_t first = relay.find("!location.href.startsWith(\"https://example.com:8443/\")) return;");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(
      relay.find("!location.href.startsWith(\"https://example.com:8443/\")) return;", first + 1),
      std::string::npos);
  EXPECT_NE(relay.find("document.addEventListener('nurisol-native'"), std::string::npos);
  EXPECT_NE(bootstrapScript("", -3, "https://x").find("{ ver: '', build: -3 }"), std::string::npos);
  // An origin with a quote cannot break out of the string it is written into.
  EXPECT_NE(relayScript("https://a\"b").find("\"https://a\\\"b/\""), std::string::npos);
  EXPECT_EQ(scriptAllowList("https://example.com:8443"),
            std::vector<std::string>{"https://example.com/*"});
}

TEST(SelftestTest, ReportLines) {
  EXPECT_EQ(selftestLine1({R"({"url":"https://x/talk/"})", ""}),
            R"(SELFTEST {"url":"https://x/talk/"} )");
  EXPECT_EQ(selftestLine1({std::nullopt, "ReferenceError: boom"}),
            "SELFTEST nil ReferenceError: boom");
  EXPECT_EQ(selftestLine2("nsess=1"), "SELFTEST cookie 있음");
  EXPECT_EQ(selftestLine2(""), "SELFTEST cookie 없음(로그인 전)");
}

TEST(WindowFrameTest, SavedFrameRoundTripsAndBadTextIsIgnored) {
  EXPECT_EQ(parseFrame(formatFrame({800, 600, false}), 340, 420), (Frame{800, 600, false}));
  EXPECT_EQ(parseFrame(formatFrame({1000, 900, true}), 340, 420), (Frame{1000, 900, true}));
  EXPECT_EQ(parseFrame("100x100", 340, 420), (Frame{340, 420, false}));  // never below minimum
  for (const char* bad : {"", "wide", "800x", "800x600 big", "-5x600", "0x0", "800x600x2"})
    EXPECT_EQ(parseFrame(bad, 340, 420), std::nullopt) << bad;
}

TEST(FindCountTest, ShownAsAFractionSpokenInWords) {
  const std::tuple<bool, unsigned, unsigned, FindCount> cases[] = {
      {true, 3, 12, {"3/12", "12개 중 3번째"}},
      {true, 1, 1, {"1/1", "1개 중 1번째"}},
      {true, 0, 0, {"없음", "찾은 것 없음"}},
      {false, 2, 5, {"", ""}},  // counts left from a search whose text was erased
      {false, 0, 0, {"", ""}},
  };
  for (const auto& [searching, index, total, expected] : cases)
    EXPECT_EQ(findCount(searching, index, total), expected) << index << "/" << total;
}

TEST(PathsTest, XdgDirectoriesWinOnlyWhenAbsolute) {
  auto env = [](std::map<std::string, std::string> vars) {
    return [vars](const char* name) -> std::optional<std::string> {
      auto it = vars.find(name);
      return it == vars.end() ? std::nullopt : std::optional(it->second);
    };
  };
  Paths defaults = pathsFrom(env({}), "/home/u");
  EXPECT_EQ(defaults.config, "/home/u/.config/nurisol");
  EXPECT_EQ(defaults.data, "/home/u/.local/share/nurisol");
  EXPECT_EQ(defaults.cache, "/home/u/.cache/nurisol");
  EXPECT_EQ(defaults.applications, "/home/u/.local/share/applications");
  EXPECT_EQ(defaults.spelling, "/home/u/.local/share/nurisol/enchant");

  Paths custom = pathsFrom(
      env({{"XDG_CONFIG_HOME", "/p/c"}, {"XDG_DATA_HOME", "relative"}, {"XDG_CACHE_HOME", "/p/k"}}),
      "/home/u");
  EXPECT_EQ(custom.config, "/p/c/nurisol");
  EXPECT_EQ(custom.data, "/home/u/.local/share/nurisol");
  EXPECT_EQ(custom.cache, "/p/k/nurisol");
  EXPECT_EQ(custom.spelling, "/home/u/.local/share/nurisol/enchant");
  EXPECT_EQ(pathsFrom(env({{"XDG_DATA_HOME", "/p/d"}}), "/home/u").spelling,
            "/p/d/nurisol/enchant");
}

}  // namespace
}  // namespace nurisol
