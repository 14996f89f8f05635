/*
 * Records what would be opened or asked and leaves each dialog unanswered. The text of a dialog
 * goes into a growing list, its callback into one slot per kind of dialog; a test reads the text,
 * then calls the slot to let the asking code continue.
 */
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/main_thread_only.h"
#include "platform/workspace.h"

namespace nurisol::fakes {

class FakeWorkspace : public Workspace, MainThreadOnly {
 public:
  using MainThreadOnly::MainThreadOnly;
  void openURL(const std::string& url) override {
    check("openURL");
    opened.push_back(url);
  }
  void revealFile(const std::filesystem::path& file) override {
    check("revealFile");
    revealed.push_back(file);
  }
  void openFolder(const std::filesystem::path& folder) override {
    check("openFolder");
    folders.push_back(folder);
  }
  std::filesystem::path downloadsFolder() const override {
    check("downloadsFolder");
    return downloads;
  }
  using Workspace::alert;
  // This override would hide the base class's other alert overloads without the using-declaration
  // above it, and calls with just a title and a message rely on that.
  void alert(const std::string& title, const std::string& message,
             std::function<void()> dismissed) override {
    check("alert");
    alerts.push_back({title, message});
    // A second alert replaces the first one's callback although both texts stay in the list, so a
    // test that needs the first must call it before the next alert.
    pendingAlert = std::move(dismissed);
  }
  void choose(const AlertText& text, std::function<void(int)> chosen) override {
    check("choose");
    choices.push_back(text);
    pendingChoice = std::move(chosen);
  }
  void askText(const AlertText& text, const std::string& initial,
               std::function<void(std::optional<std::string>)> answered) override {
    check("askText");
    questions.push_back({text, initial});
    pendingAnswer = std::move(answered);
  }
  std::vector<std::pair<AlertText, std::string>> questions;
  std::function<void(std::optional<std::string>)> pendingAnswer;
  std::vector<AlertText> choices;
  std::function<void(int)> pendingChoice;
  std::function<void()> pendingAlert;  // the last alert's completion: call it to dismiss it
  std::vector<std::string> opened;
  std::vector<std::filesystem::path> revealed, folders;
  std::filesystem::path downloads = "/nonexistent-downloads";
  std::vector<std::pair<std::string, std::string>> alerts;
};

}  // namespace nurisol::fakes
