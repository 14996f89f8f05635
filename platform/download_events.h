#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace nurisol {

// Callbacks for the downloads of every web view, on the main thread.
class DownloadEvents {
 public:
  virtual ~DownloadEvents() = default;
  // Where to save a download the engine suggests this name for; never refused.
  virtual std::filesystem::path downloadDestination(const std::string& suggestedName) = 0;
  virtual void downloadDidFinish(const std::optional<std::filesystem::path>& file) = 0;
  // `file`: where it was to be saved, when a place had been chosen; `created`: the engine said
  // it created the file there (so what is there is this download's).
  virtual void downloadDidFail(const std::optional<std::filesystem::path>& file, bool created,
                               const std::string& errorDescription) = 0;
};

}  // namespace nurisol
