/*
 * Stands in for a web page: commands are logged or counted, and queries such as uri, history and
 * capturesMedia answer from public fields that a test sets beforehand. Loading leaves currentUri
 * as it was and calls nothing back, so a test moves the page's state along itself.
 */
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/main_thread_only.h"
#include "platform/web_view.h"

namespace nurisol::fakes {

class FakeWebView : public WebView, MainThreadOnly {
 public:
  using MainThreadOnly::MainThreadOnly;
  void load(const std::string& url, std::chrono::seconds limit) override {
    check("load");
    loads.push_back({url, limit});
  }
  void reload() override {
    check("reload");
    ++reloads;
  }
  void restart(const std::string& url, std::chrono::seconds limit) override {
    check("restart");
    restarts.push_back({url, limit});
  }
  double zoom() const override {
    check("zoom");
    return zoomFactor;
  }
  void setZoom(double factor) override {
    check("setZoom");
    zoomFactor = factor;
  }
  void evaluate(const std::string& script,
                std::function<void(const ScriptResult&)> completion) override {
    check("evaluate");
    scripts.push_back(script);
    // The completion runs before evaluate returns, with whatever nextResult holds at that moment,
    // so a test must set nextResult before the code under test evaluates.
    if (completion) completion(nextResult);
  }
  WebViewSetup setup;
  std::vector<std::pair<std::string, std::chrono::seconds>> loads;
  std::vector<std::pair<std::string, std::chrono::seconds>> restarts;
  int reloads = 0;
  double zoomFactor = 1.0;
  std::string uri() const override {
    check("uri");
    return currentUri;
  }
  void showHtml(const std::string& html) override {
    check("showHtml");
    shownHtml.push_back(html);
  }
  void askToLeave(std::function<void(bool)> answer) override {
    check("askToLeave");
    leaveQuestions.push_back(std::move(answer));
  }
  std::string history() const override {
    check("history");
    return savedHistory;
  }
  void restoreHistory(const std::string& saved) override {
    check("restoreHistory");
    // Kept apart from savedHistory, so restoring does not change what history() returns. Being
    // optional, it also tells a restored empty text from no restore.
    restoredHistory = saved;
  }
  bool capturesMedia() const override {
    check("capturesMedia");
    return capturing;
  }
  ~FakeWebView() override {
    // Members are destroyed after this body, so the hook can still read the view's fields.
    if (onDestroy) onDestroy();
  }
  std::function<void()> onDestroy;
  void endWebProcess() override {
    check("endWebProcess");
    webProcessEnded = true;
  }
  bool webProcessEnded = false;
  std::vector<std::function<void(bool)>> leaveQuestions;  // the page answers when a test says
  std::string savedHistory;
  std::optional<std::string> restoredHistory;
  bool capturing = false;
  std::vector<std::string> shownHtml;
  std::vector<std::string> scripts;
  ScriptResult nextResult;
  std::string currentUri;
};

}  // namespace nurisol::fakes
