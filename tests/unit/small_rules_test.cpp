#include <gtest/gtest.h>

#include <map>

#include "app/badge.h"
#include "app/handoff.h"
#include "app/selftest.h"
#include "base/paths.h"
#include "platform/window_frame.h"
#include "web/bootstrap.h"

namespace nurisol {
namespace {

TEST(BadgeTest, CountIsTheUnreadCappedAt99AndNoneBelowOne) {
  const std::pair<int64_t, int64_t> cases[] = {
      {150, 99}, {99, 99}, {98, 98}, {1, 1}, {0, 0}, {-4, 0}, {INT64_MAX, 99}, {INT64_MIN, 0}};
  for (const auto& [unread, shown] : cases) EXPECT_EQ(badgeCount(unread), shown) << unread;
}

// Only a plain launch goes to the running instance: a self-test or the service flag handed over
// would be lost, as GApplication's own remote activation drops them.
TEST(HandoffTest, OnlyAPlainLaunchGoesToTheRunningInstance) {
  EXPECT_TRUE(mayHandOffToRunningInstance({"nurisol"}));
  EXPECT_TRUE(mayHandOffToRunningInstance({}));
  EXPECT_FALSE(mayHandOffToRunningInstance({"nurisol", "--selftest"}));
  EXPECT_FALSE(mayHandOffToRunningInstance({"nurisol", "--gapplication-service"}));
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

// The scripts reach only the service's top documents: another page (a blob, an about:blank
// popup written into, an embedded frame) gets no version, no error list and no bridge, even
// where it inherits the service's origin.
TEST(ScriptsTest, BootstrapAndRelayActOnlyInTheServicesTopDocument) {
  std::string boot = bootstrapScript("2.1", 57, "https://example.com:8443");
  EXPECT_TRUE(
      boot.starts_with("(function () { if (window.top !== window || "
                       "!location.href.startsWith(\"https://example.com:8443/\")) return; "
                       "window.NURISOL_MAC = { ver: '2.1', build: 57 }; window.__errs = [];"))
      << boot;
  EXPECT_NE(boot.find("document.dispatchEvent(new CustomEvent('nurisol-native'"),
            std::string::npos);
  std::string relay = relayScript("https://example.com:8443");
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

  Paths custom = pathsFrom(
      env({{"XDG_CONFIG_HOME", "/p/c"}, {"XDG_DATA_HOME", "relative"}, {"XDG_CACHE_HOME", "/p/k"}}),
      "/home/u");
  EXPECT_EQ(custom.config, "/p/c/nurisol");
  EXPECT_EQ(custom.data, "/home/u/.local/share/nurisol");
  EXPECT_EQ(custom.cache, "/p/k/nurisol");
}

}  // namespace
}  // namespace nurisol
