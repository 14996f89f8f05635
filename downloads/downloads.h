// Downloads land in the Downloads folder under a free name and are shown when done.
#pragma once

#include <set>

#include "platform/download_events.h"
#include "platform/workspace.h"

namespace nurisol {

class Downloads : public DownloadEvents {
 public:
  explicit Downloads(Workspace& workspace) : workspace(workspace) {}
  std::filesystem::path downloadDestination(const std::string& suggestedName) override;
  void downloadDidFinish(const std::optional<std::filesystem::path>& file) override;
  // The name is free again, and what the engine left there half-written goes, so a second try
  // gets the same name. A file the engine never created there is another's, and stays.
  void downloadDidFail(const std::optional<std::filesystem::path>& file, bool created,
                       const std::string& errorDescription) override;
  bool anyRunning() const { return !running.empty(); }

 private:
  Workspace& workspace;
  // Names handed out to downloads still running: two at once must not get the same free name.
  std::set<std::filesystem::path> running;
};

}  // namespace nurisol
