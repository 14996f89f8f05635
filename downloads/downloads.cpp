// Downloads land in the Downloads folder under a free name and are shown when done.
#include "app/app_del.h"
#include "downloads/names.h"

namespace nurisol {

std::filesystem::path AppDel::downloadDestination(const std::string& suggestedName) {
  auto taken = [](const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
  };
  return freeDownloadPath(platform.workspace.downloadsFolder(), safeDownloadName(suggestedName),
                          taken);
}

void AppDel::downloadDidFinish(const std::optional<std::filesystem::path>& file) {
  if (file)
    platform.workspace.revealFile(*file);
  else
    platform.workspace.openFolder(platform.workspace.downloadsFolder());
}

void AppDel::downloadDidFail(const std::string& errorDescription) {
  platform.workspace.alert("파일을 못 받았어요", errorDescription);
}

}  // namespace nurisol
