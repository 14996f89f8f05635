/*
 * Builds the URLs for the update check and download, and turns a check's response into an outcome,
 * an alert and, for a newer build, the manifest. answerCheck parses the body through readManifest,
 * compares its build with the running one and picks the alert. No state is kept here: the caller
 * passes in the time, the body and any transfer error.
 */
#include "update/manifest.h"

#include "base/loose_json.h"

namespace nurisol {

int64_t timeParameter(std::chrono::system_clock::time_point now) {
  // floor, not truncation toward zero: a clock before 1970 still gives whole seconds down.
  return std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
}

std::string manifestUrl(const std::string& site, int64_t seconds) {
  return site + "/talk/app/nurisol-linux.json?t=" + std::to_string(seconds);
}

std::string archiveUrl(const std::string& site, int64_t seconds) {
  return site + "/talk/app/nurisol-linux.zip?t=" + std::to_string(seconds);
}

std::optional<Manifest> readManifest(const std::optional<std::string>& body) {
  if (!body) return std::nullopt;
  auto object = decodeObject(*body);
  if (!object) return std::nullopt;
  Manifest m;
  // Without a usable build the manifest counts as build 0, so a loud check from build 41 reports
  // up to date, not a failure.
  m.build = readInt(*object, "build").value_or(0);
  m.name = readString(*object, "name").value_or("?");
  m.notes = readString(*object, "notes").value_or("");
  m.sig = readString(*object, "sig").value_or("");
  return m;
}

// The install button must stay first: the updater installs when the chosen index is 0.
AlertText offerAlert(const Config& config, const Manifest& manifest) {
  return {config.NAME + " 새 판 " + manifest.name + " 이 있어요 (지금 " + config.VER + ")",
          manifest.notes + "\n\n[지금 업데이트] 를 누르면 받아서 바꿔 깔고 다시 켜요.",
          {kInstallNowButton, "나중에"}};
}

AlertText packageNoticeAlert(const Config& config, const Manifest& manifest) {
  return {config.NAME + " 새 판 " + manifest.name + " 이 있어요 (지금 " + config.VER + ")",
          manifest.notes +
              "\n\n시스템에 깔린 앱이라 스스로 바꿔 깔지 않아요. 소프트웨어 업데이트(또는 apt)로 "
              "새 판을 받아 주세요.",
          {kOkButton}};
}

AlertText upToDateAlert(const Config& config) {
  return {"최신 판이에요",
          "지금 판 " + config.VER + " (" + std::to_string(config.BUILD) +
              ") 이 가장 새 판이에요.\n대화 화면은 사이트에서 바로 새것으로 열려요.",
          {}};
}

AlertText checkFailureAlert(const std::optional<std::string>& transferError) {
  return {"업데이트 확인 실패",
          "사이트에 연결하지 못했어요. 인터넷을 확인해 주세요.\n" + transferError.value_or(""),
          {}};
}

AlertText manifestTooLargeAlert() {
  return {
      "업데이트 확인 실패", "받은 업데이트 정보가 너무 커요. 사이트에 문제가 있는 것 같아요.", {}};
}

CheckAnswer answerOversizedManifest(bool quiet) {
  if (quiet) return {};
  return {CheckOutcome::Failure, manifestTooLargeAlert(), {}};
}

CheckAnswer answerCheck(const Config& config, const std::optional<std::string>& body,
                        const std::optional<std::string>& transferError, bool quiet) {
  // A body that parses decides the answer even if the transfer also reported an error.
  auto manifest = readManifest(body);
  if (!manifest) {
    if (quiet) return {};
    return {CheckOutcome::Failure, checkFailureAlert(transferError), {}};
  }
  // Tested before the plain newer-build case, which would offer a packaged app an installation.
  if (manifest->build > config.BUILD && config.channel == Channel::Package)
    return {CheckOutcome::Notice, packageNoticeAlert(config, *manifest), *manifest};
  if (manifest->build > config.BUILD)
    return {CheckOutcome::Offer, offerAlert(config, *manifest), *manifest};
  // Comes after both newer-build cases, so a quiet check from build 41 still announces 42 but
  // stays silent for 41 or 40.
  if (quiet) return {};
  return {CheckOutcome::UpToDate, upToDateAlert(config), {}};
}

}  // namespace nurisol
