/*
 * Reserves a free path for each download in `running`, and releases it when the finish or failure
 * callback names that path.
 */
#include "downloads/downloads.h"

#include "downloads/names.h"

namespace nurisol {

std::filesystem::path Downloads::downloadDestination(const std::string& suggestedName) {
  auto taken = [this](const std::filesystem::path& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link also counts as taken.
    return running.contains(path) ||
           std::filesystem::exists(std::filesystem::symlink_status(path, ec));
  };
  auto path = freeDownloadPath(workspace.downloadsFolder(), safeDownloadName(suggestedName), taken);
  running.insert(path);
  return path;
}

void Downloads::downloadDidFinish(const std::optional<std::filesystem::path>& file) {
  if (file) running.erase(*file);
  if (file)
    workspace.revealFile(*file);
  else
    workspace.openFolder(workspace.downloadsFolder());
}

void Downloads::downloadDidFail(const std::optional<std::filesystem::path>& file, bool created,
                                const std::string& errorDescription) {
  // erase comes before the `created` test, so the name is released either way; a path not reserved
  // here is never deleted.
  if (file && running.erase(*file) && created) {
    std::error_code ec;
    std::filesystem::remove(*file, ec);
  }
  workspace.alert("파일을 못 받았어요", errorDescription);
}

}  // namespace nurisol
