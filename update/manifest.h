// The update check: the published manifest, its URLs and what the user is told about it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/alert_text.h"
#include "base/config.h"

namespace nurisol {

// What the service publishes about its newest Linux build.
struct Manifest {
  int64_t build = 0;
  std::string name = "?";
  std::string notes;
  std::string sig;  // Ed25519 signature of the archive, base64; empty when missing
  bool operator==(const Manifest&) const = default;
};

// Whole seconds since 1970-01-01 00:00 UTC: the "t" that keeps caches out of the way.
int64_t timeParameter(std::chrono::system_clock::time_point now);

// SITE + "/talk/app/nurisol-linux.json?t=" + seconds
std::string manifestUrl(const std::string& site, int64_t seconds);
// SITE + "/talk/app/nurisol-linux.zip?t=" + seconds
std::string archiveUrl(const std::string& site, int64_t seconds);

// The manifest in a response body: nullopt when there is no body, it is not JSON or its top
// level is not an object. Fields that are missing or of another type take their defaults.
std::optional<Manifest> readManifest(const std::optional<std::string>& body);

// What a finished check shows.
enum class CheckOutcome {
  Nothing,   // a quiet check with nothing new, or one that failed
  Offer,     // alert with two buttons; the first one installs `manifest`
  Notice,    // a newer build in the package channel: one button, nothing is installed
  UpToDate,  // plain alert
  Failure,   // plain alert
};

struct CheckAnswer {
  CheckOutcome outcome = CheckOutcome::Nothing;
  AlertText alert;    // empty for Nothing
  Manifest manifest;  // the manifest read, for Offer (its sig goes to the installer)
};

// The answer to a check from its response: the body (nullopt when none arrived), the
// transfer error's description (nullopt when the transfer reported none) and `quiet`.
// A newer build is an Offer in the folder channel and a Notice in the package channel.
CheckAnswer answerCheck(const Config& config, const std::optional<std::string>& body,
                        const std::optional<std::string>& transferError, bool quiet);

// The texts themselves.
AlertText offerAlert(const Config& config, const Manifest& manifest);
// The package channel's word on a newer build: the system's software updater brings it.
AlertText packageNoticeAlert(const Config& config, const Manifest& manifest);
AlertText upToDateAlert(const Config& config);
AlertText checkFailureAlert(const std::optional<std::string>& transferError);
// A manifest past its size cap is no network trouble: it says so instead.
AlertText manifestTooLargeAlert();

// The answer to a check whose manifest was larger than any real one: a failure, shown unless
// quiet.
CheckAnswer answerOversizedManifest(bool quiet);

// The first button of the offer, which starts the installation.
inline constexpr const char* kInstallNowButton = "지금 업데이트";

}  // namespace nurisol
