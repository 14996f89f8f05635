// The update check and the installer's steps that talk to the user and the network; the file
// work itself runs on a thread of its own.
#include "update/updater.h"

#include <unistd.h>

#include <optional>

#include "base/process.h"
#include "update/installer_plan.h"
#include "update/manifest.h"

namespace nurisol {
namespace {

constexpr std::chrono::seconds kManifestLimit{15};
// The archive has no limit of its own; this only ends a transfer that hangs for good.
constexpr std::chrono::seconds kArchiveLimit{1800};
// Far above any real manifest or app archive; a larger body is a failure.
constexpr size_t kManifestBodyLimit = 64 << 10;
constexpr size_t kArchiveBodyLimit = size_t{512} << 20;

int64_t now() { return timeParameter(std::chrono::system_clock::now()); }

}  // namespace

Updater::Updater(const Config& config, UpdateFacilities facilities, UpdaterHost& host)
    : config(config), platform(facilities), host(host) {}

void Updater::checkUpdate(bool quiet) {
  requireMainThread(platform.queue, "checkUpdate");
  if (offering) return;
  loudWaiting = loudWaiting || !quiet;
  if (checking) return;
  checking = true;
  HttpRequest request{manifestUrl(config.SITE, now()), "", kManifestLimit, kManifestBodyLimit,
                      std::nullopt};
  platform.http.get(request, [this](HttpResponse response) {
    // The answer to every check that joined this request.
    bool quietOnly = !loudWaiting;
    checking = loudWaiting = false;
    std::optional<std::string> body;
    if (response.status != 0) body = response.body;
    std::optional<std::string> error;
    if (!response.error.empty()) error = response.error;
    CheckAnswer answer = response.tooLarge ? answerOversizedManifest(quietOnly)
                                           : answerCheck(config, body, error, quietOnly);
    switch (answer.outcome) {
      case CheckOutcome::Nothing:
        return;
      case CheckOutcome::Offer:
        offering = true;
        return platform.workspace.choose(answer.alert, [this, manifest = answer.manifest](int b) {
          offering = false;
          if (b == 0) doUpdate(manifest);
        });
      case CheckOutcome::Notice:
        offering = true;
        return platform.workspace.choose(answer.alert, [this](int) { offering = false; });
      case CheckOutcome::UpToDate:
      case CheckOutcome::Failure:
        return platform.workspace.alert(answer.alert.title, answer.alert.message);
    }
  });
}

void Updater::doUpdate(const Manifest& manifest) {
  requireMainThread(platform.queue, "doUpdate");
  // The system's package manager owns a packaged app's files.
  if (updating || config.channel == Channel::Package) return;
  updating = true;
  // A fresh folder each time; a failed attempt has removed its own.
  std::optional<WorkFolder> made = makeWorkFolder(config.updateTempDir, config.NAME);
  if (!made) return finishUpdate(kUnpackStartReason);
  WorkFolder work = *made;
  host.setMainTitle(progressTitle(config.NAME));
  // Saved straight to disk: the archive never sits in memory whole.
  HttpRequest request{archiveUrl(config.SITE, now()), "", kArchiveLimit, kArchiveBodyLimit,
                      work.folder / "download"};
  platform.http.get(request, [this, work, signature = manifest.sig,
                              build = manifest.build](HttpResponse response) {
    // Checking and unpacking the archive block: they run off the main thread.
    workThenReply<std::string>(
        platform.threads, platform.queue,
        [this, work, signature, build, response = std::move(response)] {
          InstallInputs inputs{work,
                               std::nullopt,
                               std::nullopt,
                               signature,
                               config.updatePublicKey,
                               config.executable,
                               config.NAME,
                               getpid(),
                               config.BUILD,
                               build};
          if (!response.error.empty()) inputs.transferError = response.error;
          if (response.status != 0) inputs.downloaded = work.folder / "download";
          Handover handover = prepareHandover(inputs);
          if (handover.failure.empty() && !startDetachedProcess(handover.command))
            handover.failure = kScriptStartReason;
          if (!handover.failure.empty()) removeWorkFolder(work);
          return handover.failure;
        },
        [this](std::string failure) { finishUpdate(failure); });
  });
}

// On the main thread: quit so the script can swap the folders, or report why not.
void Updater::finishUpdate(const std::string& failure) {
  requireMainThread(platform.queue, "finishUpdate");
  if (failure.empty()) return host.quitForHandover();
  updating = false;
  host.setMainTitle(config.NAME);
  AlertText alert = installFailureAlert(failure);
  platform.workspace.alert(alert.title, alert.message);
}

}  // namespace nurisol
