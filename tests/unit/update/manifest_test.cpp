/*
 * Follows an update manifest from its address to the text a user reads. A body, or none, is read
 * loosely into a Manifest, and answerCheck weighs it against the build in the config and picks an
 * outcome with its alert. A quiet check and the package channel change that choice, so the later
 * tables vary both. Alerts are compared whole, so a changed word or line break in them has to be
 * changed here too.
 */
#include "update/manifest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace nurisol {
namespace {

using namespace std::chrono_literals;

// The default 10 leaves room on both sides: the tables use builds 3, 10 and 11 as older, same and
// newer. The "1.3" turns up in the alerts as the current version.
Config checkConfig(int64_t build = 10) {
  Config c = makeConfig({"1.3", build}, {"nurisol.kr", "https://nurisol.kr"});
  return c;
}

TEST(ManifestTest, UrlsCarryThePlatformNamesAndTheTimeInWholeSeconds) {
  using std::chrono::system_clock;
  const std::pair<system_clock::time_point, int64_t> times[] = {
      {system_clock::time_point{}, 0},
      {system_clock::time_point{1700000000s + 999ms}, 1700000000},
      {system_clock::time_point{1700000001s}, 1700000001},
  };
  // The fraction is cut, not rounded: 1700000000.999 s still gives 1700000000.
  for (const auto& [now, seconds] : times) EXPECT_EQ(timeParameter(now), seconds);
  EXPECT_EQ(manifestUrl("https://nurisol.kr", 1700000000),
            "https://nurisol.kr/talk/app/nurisol-linux.json?t=1700000000");
  EXPECT_EQ(archiveUrl("https://localhost:8443", 42),
            "https://localhost:8443/talk/app/nurisol-linux.zip?t=42");
}

TEST(ManifestTest, ReadsLooselyAndFailsOnlyWithoutAJsonObject) {
  // A nullopt result means there was no whole JSON object: no body, cut-off text, or valid JSON of
  // another type. Within an object a missing or mistyped field falls back to its default without
  // failing the rest. Fractions are cut toward zero, so -2.5 gives -2 where rounding down would
  // give -3.
  const std::pair<std::optional<std::string>, std::optional<Manifest>> cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"<html><body>404 Not Found</body></html>", std::nullopt},
      {R"([{"build": 12}])", std::nullopt},
      {R"("build")", std::nullopt},
      {"12", std::nullopt},
      {R"({"build": 12)", std::nullopt},
      {"{}", Manifest{0, "?", "", ""}},
      {R"({"build": 12, "name": "1.4", "notes": "고침", "sig": "c2ln", "x": 1})",
       Manifest{12, "1.4", "고침", "c2ln"}},
      {R"({"build": "12"})", Manifest{0, "?", "", ""}},  // digits in a string are no number
      {R"({"build": 12.9})", Manifest{12, "?", "", ""}},
      {R"({"build": -2.5})", Manifest{-2, "?", "", ""}},
      {R"({"build": true})", Manifest{1, "?", "", ""}},
      {R"({"build": null, "name": 14, "notes": ["a"], "sig": 5})", Manifest{0, "?", "", ""}},
  };
  for (const auto& [body, expected] : cases)
    EXPECT_EQ(readManifest(body), expected) << body.value_or("(no body)");
}

TEST(ManifestTest, CheckAnswersWithTheExactAlerts) {
  // Version and build here come from the config, not the manifest, so the same text fits a
  // manifest with build 3.
  const AlertText upToDate{"최신 판이에요",
                           "지금 판 1.3 (10) 이 가장 새 판이에요.\n"
                           "대화 화면은 사이트에서 바로 새것으로 열려요.",
                           {}};
  // The error text follows the final line break. Without an error the break stays, which is why an
  // HTML page gives exactly this string.
  const AlertText failedFixed{
      "업데이트 확인 실패", "사이트에 연결하지 못했어요. 인터넷을 확인해 주세요.\n", {}};
  const std::vector<std::string> offerButtons{"지금 업데이트", "나중에"};
  struct Case {
    const char* what;
    std::optional<std::string> body;
    std::optional<std::string> error;
    bool quiet;
    CheckOutcome outcome;
    AlertText alert;
  };
  // Quiet silences the up-to-date and failure answers but not an offer. The string "99" reads as
  // build 0, which is below 10, so it counts as up to date although the number 99 would be an
  // offer.
  const Case cases[] = {
      {"same build, loud", R"({"build": 10})", {}, false, CheckOutcome::UpToDate, upToDate},
      {"same build, quiet", R"({"build": 10})", {}, true, CheckOutcome::Nothing, {}},
      {"older build, loud", R"({"build": 3})", {}, false, CheckOutcome::UpToDate, upToDate},
      {"newer build, quiet",
       R"({"build": 11, "name": "1.4", "notes": "빨라졌어요"})",
       {},
       true,
       CheckOutcome::Offer,
       {"누리솔 새 판 1.4 이 있어요 (지금 1.3)",
        "빨라졌어요\n\n[지금 업데이트] 를 누르면 받아서 바꿔 깔고 다시 켜요.", offerButtons}},
      {"newer build without name or notes",
       R"({"build": 11})",
       {},
       false,
       CheckOutcome::Offer,
       {"누리솔 새 판 ? 이 있어요 (지금 1.3)",
        "\n\n[지금 업데이트] 를 누르면 받아서 바꿔 깔고 다시 켜요.", offerButtons}},
      {"build as a string of digits, loud",
       R"({"build": "99"})",
       {},
       false,
       CheckOutcome::UpToDate,
       upToDate},
      {"build as a string of digits, quiet",
       R"({"build": "99"})",
       {},
       true,
       CheckOutcome::Nothing,
       {}},
      {"an HTML error page, loud",
       "<html>404</html>",
       {},
       false,
       CheckOutcome::Failure,
       failedFixed},
      {"an HTML error page, quiet", "<html>404</html>", {}, true, CheckOutcome::Nothing, {}},
      {"a JSON array, loud", "[]", {}, false, CheckOutcome::Failure, failedFixed},
      {"offline, loud",
       {},
       "인터넷 연결이 끊겼어요",
       false,
       CheckOutcome::Failure,
       {"업데이트 확인 실패",
        "사이트에 연결하지 못했어요. 인터넷을 확인해 주세요.\n인터넷 연결이 끊겼어요",
        {}}},
      {"offline, quiet", {}, "인터넷 연결이 끊겼어요", true, CheckOutcome::Nothing, {}},
      {"no body and no error, loud", {}, {}, false, CheckOutcome::Failure, failedFixed},
  };
  for (const auto& c : cases) {
    auto answer = answerCheck(checkConfig(), c.body, c.error, c.quiet);
    EXPECT_EQ(answer.outcome, c.outcome) << c.what;
    EXPECT_EQ(answer.alert, c.alert) << c.what;
  }
}

TEST(ManifestTest, OfferCarriesTheSignatureAndANegativeBuildIsOfferedBuildZero) {
  auto offer = answerCheck(checkConfig(), R"({"build": 11, "sig": "AAAA"})", {}, true);
  EXPECT_EQ(offer.manifest.sig, "AAAA");
  EXPECT_EQ(offer.manifest.build, 11);
  // An object without a build reads as 0, and the comparison is strict: 0 is newer than -1 and
  // gives an offer, but 0 against 0 is up to date.
  EXPECT_EQ(answerCheck(checkConfig(-1), "{}", {}, true).outcome, CheckOutcome::Offer);
  EXPECT_EQ(answerCheck(checkConfig(0), "{}", {}, false).outcome, CheckOutcome::UpToDate);
}

TEST(ManifestTest, ThePackageChannelOnlyAnnouncesANewerBuild) {
  Config package = checkConfig();  // 1.3, build 10
  package.channel = Channel::Package;
  const AlertText notice{"누리솔 새 판 1.4 이 있어요 (지금 1.3)",
                         "빨라졌어요\n\n시스템에 깔린 앱이라 스스로 바꿔 깔지 않아요. "
                         "소프트웨어 업데이트(또는 apt)로 새 판을 받아 주세요.",
                         {"확인"}};
  const std::string newer = R"({"build": 11, "name": "1.4", "notes": "빨라졌어요"})";
  struct Case {
    std::optional<std::string> body;
    bool quiet;
    CheckOutcome outcome;
  };
  const Case cases[] = {
      {newer, true, CheckOutcome::Notice},
      {newer, false, CheckOutcome::Notice},
      {R"({"build": 10})", false, CheckOutcome::UpToDate},
      {R"({"build": 10})", true, CheckOutcome::Nothing},
      {"<html>404</html>", false, CheckOutcome::Failure},
      {"<html>404</html>", true, CheckOutcome::Nothing},
  };
  for (const auto& c : cases) {
    auto answer = answerCheck(package, c.body, {}, c.quiet);
    // The same body goes through the folder channel as a reference, so the table needs no alert
    // texts for the outcomes both channels share.
    auto folder = answerCheck(checkConfig(), c.body, {}, c.quiet);
    // Dereferencing the body relies on each case in this table having one; a case without a body
    // would need value_or here.
    EXPECT_EQ(answer.outcome, c.outcome) << *c.body << c.quiet;
    if (c.outcome == CheckOutcome::Notice) {
      EXPECT_EQ(answer.alert, notice);
      EXPECT_EQ(folder.outcome, CheckOutcome::Offer);
    } else {  // everything but a newer build reads as in the folder channel
      EXPECT_EQ(answer.outcome, folder.outcome) << *c.body << c.quiet;
      EXPECT_EQ(answer.alert, folder.alert) << *c.body << c.quiet;
    }
  }
}

}  // namespace
}  // namespace nurisol
