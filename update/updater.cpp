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

Updater::Updater(const Config& config, UpdateFacilities facilities, UpdaterHost& host,
                 ClockReader clock)
    : config(config), platform(facilities), host(host), clock(std::move(clock)) {}

void Updater::checkUpdate(bool quiet) {
  requireMainThread(platform.queue, "checkUpdate");
  if (dialogUp()) {
    menuWaiting = menuWaiting || !quiet;
    return;
  }
  loudWaiting = loudWaiting || !quiet;
  if (!checking) askManifest();
}

void Updater::checkUpdateForPage() {
  requireMainThread(platform.queue, "checkUpdateForPage");
  if (dialogUp()) return;
  auto at = clock();
  if (lastPageCheck && at - *lastPageCheck < kPageCheckInterval) return;
  lastPageCheck = at;
  loudWaiting = true;
  if (!checking) askManifest();
}

void Updater::askManifest() {
  checking = true;
  HttpRequest request{manifestUrl(config.SITE, now()), "", kManifestLimit, kManifestBodyLimit,
                      std::nullopt};
  platform.http.get(request, [this](HttpResponse response) { answerManifest(response); });
}

// The answer to every check that joined this request.
void Updater::answerManifest(const HttpResponse& response) {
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
      dialogOpen = true;
      return platform.workspace.choose(answer.alert, [this, manifest = answer.manifest](int b) {
        dialogOpen = false;
        if (b == 0) doUpdate(manifest);  // first: its progress keeps a waiting check waiting
        dialogAnswered();
      });
    case CheckOutcome::Notice:
      dialogOpen = true;
      return platform.workspace.choose(answer.alert, [this](int) {
        dialogOpen = false;
        dialogAnswered();
      });
    case CheckOutcome::UpToDate:
    case CheckOutcome::Failure:
      return showAlert(answer.alert);
  }
}

bool Updater::dialogUp() const { return dialogOpen || updating; }

void Updater::showAlert(const AlertText& alert) {
  dialogOpen = true;
  platform.workspace.alert(alert.title, alert.message, [this] {
    dialogOpen = false;
    dialogAnswered();
  });
}

// The check the user asked for while a dialog was open runs once none is.
void Updater::dialogAnswered() {
  requireMainThread(platform.queue, "dialogAnswered");
  if (dialogUp() || !menuWaiting) return;
  menuWaiting = false;
  checkUpdate(false);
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
  showAlert(installFailureAlert(failure));
}

}  // namespace nurisol
