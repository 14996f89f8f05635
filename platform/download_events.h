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
  // `file`: where it was being saved, when a place had been chosen.
  virtual void downloadDidFail(const std::optional<std::filesystem::path>& file,
                               const std::string& errorDescription) = 0;
};

}  // namespace nurisol
