/*
 * Checks how the app's configuration is put together from the info JSON, the site origin and the
 * time scale. Version info and site are read separately, each with fallbacks for unusable input,
 * and makeConfig then joins them into one Config. The delay tests cover the scale factor's parsing
 * and which durations it changes.
 */
#include "base/config.h"

#include <gtest/gtest.h>

namespace nurisol {
namespace {

struct VersionCase {
  const char* name;
  // No value stands for a file that does not exist, as opposed to one with unusable content.
  std::optional<std::string> infoJson;
  std::string ver;
  int64_t build;
};

// The two keys fall back separately: an unusable build gives 0 and leaves the version alone, and
// the reverse. JSON that does not parse loses both, so the 2.0 readable before the break is not
// used. A build must be a string holding one optional sign and ASCII digits only. Beyond the
// 64-bit range it becomes 0 and is not clamped: 9223372036854775807 is kept, one more gives 0.
TEST(VersionInfoTest, ReadsVerAndBuildWithTheirFallbacks) {
  const VersionCase cases[] = {
      {"normal", R"({"CFBundleShortVersionString":"1.4.2","CFBundleVersion":"120"})", "1.4.2", 120},
      {"no file", std::nullopt, "1.0", 0},
      {"broken json", R"({"CFBundleShortVersionString":"2.0",)", "1.0", 0},
      {"top level not an object", R"(["2.0","57"])", "1.0", 0},
      {"keys missing", "{}", "1.0", 0},
      {"numeric values", R"({"CFBundleShortVersionString":2.1,"CFBundleVersion":57})", "1.0", 0},
      {"empty version stays empty", R"({"CFBundleShortVersionString":"","CFBundleVersion":"7"})",
       "", 7},
      {"dotted build", R"({"CFBundleVersion":"1.2.0"})", "1.0", 0},
      {"empty build", R"({"CFBundleVersion":""})", "1.0", 0},
      {"negative build", R"({"CFBundleVersion":"-3"})", "1.0", -3},
      {"plus sign", R"({"CFBundleVersion":"+7"})", "1.0", 7},
      {"leading space", R"({"CFBundleVersion":" 5"})", "1.0", 0},
      {"trailing space", R"({"CFBundleVersion":"5 "})", "1.0", 0},
      {"sign alone", R"({"CFBundleVersion":"-"})", "1.0", 0},
      {"two signs", R"({"CFBundleVersion":"+-5"})", "1.0", 0},
      {"twenty digits", R"({"CFBundleVersion":"12345678901234567890"})", "1.0", 0},
      {"largest", R"({"CFBundleVersion":"9223372036854775807"})", "1.0", INT64_MAX},
      {"one past largest", R"({"CFBundleVersion":"9223372036854775808"})", "1.0", 0},
      {"smallest", R"({"CFBundleVersion":"-9223372036854775808"})", "1.0", INT64_MIN},
      {"non-ASCII digit", R"({"CFBundleVersion":"４２"})", "1.0", 0},
  };
  for (const auto& c : cases) {
    VersionInfo info = readVersionInfo(c.infoJson);
    EXPECT_EQ(info.VER, c.ver) << c.name;
    EXPECT_EQ(info.BUILD, c.build) << c.name;
  }
}

TEST(VersionInfoTest, ChannelIsPackageOnlyWhenInfoJsonSaysExactlySo) {
  const std::pair<std::optional<std::string>, Channel> cases[] = {
      {R"({"CFBundleVersion":"3","NurisolChannel":"package"})", Channel::Package},
      {R"({"NurisolChannel":"folder"})", Channel::Folder},
      {R"({"CFBundleVersion":"3"})", Channel::Folder},  // written before channels existed
      {R"({"NurisolChannel":"Package"})", Channel::Folder},
      {R"({"NurisolChannel":" package"})", Channel::Folder},
      {R"({"NurisolChannel":"apt"})", Channel::Folder},
      {R"({"NurisolChannel":""})", Channel::Folder},
      {R"({"NurisolChannel":true})", Channel::Folder},
      {R"({"NurisolChannel":["package"]})", Channel::Folder},
      {R"({"NurisolChannel":"package",)", Channel::Folder},  // broken file
      {std::nullopt, Channel::Folder},
  };
  for (const auto& [text, channel] : cases) {
    VersionInfo info = readVersionInfo(text);
    EXPECT_EQ(info.channel, channel) << text.value_or("(no file)");
    // The channel must also survive the step into Config, whichever site it is joined with.
    EXPECT_EQ(makeConfig(info, {"h", "https://h"}).channel, channel) << text.value_or("(no file)");
  }
}

TEST(SiteTest, BuiltInHostUnlessAUsableOriginOverridesIt) {
  Site builtIn = siteFor("nurisol.kr", std::nullopt);
  EXPECT_EQ(builtIn.HOST, "nurisol.kr");
  EXPECT_EQ(builtIn.SITE, "https://nurisol.kr");

  // The closing slash is dropped, since paths starting with a slash are appended to SITE. The port
  // stays in SITE but not in HOST.
  Site local = siteFor("nurisol.kr", "https://localhost:8443/");
  EXPECT_EQ(local.HOST, "localhost");
  EXPECT_EQ(local.SITE, "https://localhost:8443");
  // An IPv6 host keeps its brackets, and the colons inside them are not taken for the start of the
  // port.
  EXPECT_EQ(siteFor("nurisol.kr", "https://[::1]:9000").HOST, "[::1]");

  // No scheme, an ftp scheme, a path, a user name, and a host missing without or with a port: each
  // brings back the built-in site and a reason in the third argument.
  for (const char* bad : {"localhost:8443", "ftp://localhost", "https://localhost/talk",
                          "https://user@evil.example", "https://", "https://:8443"}) {
    std::string why;
    Site s = siteFor("nurisol.kr", std::string(bad), &why);
    EXPECT_EQ(s.SITE, "https://nurisol.kr") << bad;
    EXPECT_FALSE(why.empty()) << bad;
  }
}

TEST(ConfigTest, AddressesAreConcatenatedFromSite) {
  Config c = makeConfig({"2.1", 57}, {"localhost", "https://localhost:8443"});
  EXPECT_EQ(c.HOME, "https://localhost:8443/talk/");
  EXPECT_EQ(c.API, "https://localhost:8443/talk/api.php");
  EXPECT_EQ(c.NAME, "누리솔");
  EXPECT_EQ(c.BUILD, 57);
}

// At 0.25 the 8000 ms job delay becomes 2000 ms, while the page load limit stays at 60. A factor
// that is absent, not entirely a number, zero, negative or not finite counts as 1.
TEST(DelaysTest, TimeScaleShortensDelaysButNotNetworkLimits) {
  EXPECT_EQ(Delays::scaled(1.0).deferredJob.count(), 8000);
  EXPECT_EQ(Delays::scaled(0.25).deferredJob.count(), 2000);
  EXPECT_EQ(Delays::scaled(0.25).pageLoadLimit.count(), 60);
  EXPECT_EQ(positiveFactor(std::nullopt), 1.0);
  EXPECT_EQ(positiveFactor("0.1"), 0.1);
  for (const char* bad : {"", "fast", "0", "-1", "nan", "inf", "0.5x"})
    EXPECT_EQ(positiveFactor(std::string(bad)), 1.0) << bad;
}

// Tests run on the defaults, the app on the scaled copy: at scale 1 they must be the same.
TEST(DelaysTest, ScaleOneIsTheDefaultsAndEveryDelayScales) {
  const Delays defaults, one = Delays::scaled(1.0), half = Delays::scaled(0.5);
  using Field = std::chrono::milliseconds Delays::*;
  // The fields are listed by hand, so a new scaled delay is checked only once it is added here.
  // Doubling the halved value compares whole milliseconds, which needs defaults that are even
  // numbers: 8000 gives 4000 and 8000 again.
  for (Field field : {&Delays::deferredJob, &Delays::callWithdrawal, &Delays::spellingRelease}) {
    EXPECT_EQ(one.*field, defaults.*field);
    EXPECT_EQ((half.*field).count() * 2, (defaults.*field).count());
  }
  EXPECT_EQ(one.pageLoadLimit, defaults.pageLoadLimit);
  EXPECT_EQ(half.pageLoadLimit, defaults.pageLoadLimit);
}

}  // namespace
}  // namespace nurisol
