#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/alert_text.h"

namespace nurisol {

// The desktop around the app: default handlers, the file manager, plain alerts.
// Contract: main thread only; nothing blocks, and only the dialogs' completions report anything.
class Workspace {
 public:
  virtual ~Workspace() = default;
  virtual void openURL(const std::string& url) = 0;
  // Shows the file selected in the file manager; opens its folder when none can select it.
  virtual void revealFile(const std::filesystem::path& file) = 0;
  virtual void openFolder(const std::filesystem::path& folder) = 0;
  virtual std::filesystem::path downloadsFolder() const = 0;
  // A modal alert with one button; returns at once, the alert stays until dismissed.
  void alert(const std::string& title, const std::string& message) { alert(title, message, {}); }
  // The same; `dismissed` (when set) runs once the alert has gone, however it was closed.
  virtual void alert(const std::string& title, const std::string& message,
                     std::function<void()> dismissed) = 0;
  // A modal alert with the given buttons; `chosen` gets the index of the button that ended
  // it, or -1 when it was closed another way.
  virtual void choose(const AlertText& text, std::function<void(int chosen)> chosen) = 0;
  // A modal question with a line of text to fill in, `initial` in it, and the buttons of `text`
  // (the first one answers, the other cancels): `answered` gets the text, or nullopt when it was
  // cancelled or closed.
  virtual void askText(const AlertText& text, const std::string& initial,
                       std::function<void(std::optional<std::string>)> answered) = 0;
};

}  // namespace nurisol
