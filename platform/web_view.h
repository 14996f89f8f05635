#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace nurisol {

// What a web view is created with. Popups get the same settings and scripts as the main view.
struct WebViewSetup {
  std::string bootstrapScript;  // injected at document start, top frame only
  double zoom = 1.0;
};

// The outcome of evaluating a script: its value as text (nullopt when it has none),
// and the error's description (empty when there was no error).
struct ScriptResult {
  std::optional<std::string> value;
  std::string error;
};

// An embedded web view on the shared persistent network session. Scripts may open windows
// without a gesture, media plays without one, and the page can post to the "native" handler.
// Contract: main thread only. Completions run once, on the main thread.
class WebView {
 public:
  virtual ~WebView() = default;
  // Starts loading `url` with the protocol's default cache policy; a load still unfinished
  // after `limit` is stopped. Nothing reports the outcome.
  virtual void load(const std::string& url, std::chrono::seconds limit) = 0;
  virtual void reload() = 0;
  virtual double zoom() const = 0;
  virtual void setZoom(double factor) = 0;
  virtual void evaluate(const std::string& script,
                        std::function<void(const ScriptResult&)> completion) = 0;
};

}  // namespace nurisol
