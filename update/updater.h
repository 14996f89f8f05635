// Self-update: the manifest check and the installer that hands over to the replacement script.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/config.h"
#include "platform/http_client.h"
#include "platform/main_queue.h"
#include "platform/threads.h"
#include "platform/workspace.h"
#include "update/manifest.h"

namespace nurisol {

// What the updater needs from the application. Each is called on the main thread.
class UpdaterHost {
 public:
  virtual ~UpdaterHost() = default;
  // The main window's title: the progress title during an installation, NAME otherwise.
  virtual void setMainTitle(const std::string& title) = 0;
  // The replacement script has started: quit so that it can swap the app folders.
  virtual void quitForHandover() = 0;
};

struct UpdateFacilities {
  MainQueue& queue;
  HttpClient& http;
  Threads& threads;
  Workspace& workspace;
};

// How often the page may start an update check.
inline constexpr std::chrono::seconds kPageCheckInterval{60};

class Updater {
 public:
  Updater(const Config& config, UpdateFacilities facilities, UpdaterHost& host,
          ClockReader clock = Clock::now);

  // The check after launch (`quiet`: shows nothing unless there is an update) or the one the
  // user asks for from the menu (loud). One check at a time: while a check's request is out,
  // another joins it (its answer is shown once, as to a loud check if any joined check was
  // loud). While an update dialog is open (an offer, a notice, an alert, or an installation
  // under way) a quiet check does nothing and a loud one waits until the dialog is answered:
  // each answer would be another dialog on top. In the package channel a newer build is
  // only announced (the system's package manager installs it): one button, nothing
  // downloaded.
  void checkUpdate(bool quiet);
  // A loud check the page asks for: nothing while an update dialog is open, and at most one
  // each kPageCheckInterval, so a page that keeps asking cannot pile up requests or dialogs.
  void checkUpdateForPage();
  // Downloads, checks and unpacks the archive, then hands over; at most one at a time. Refuses
  // in the package channel.
  void doUpdate(const Manifest& manifest);

 private:
  void askManifest();
  void answerManifest(const HttpResponse& response);
  bool dialogUp() const;
  void showAlert(const AlertText& alert);
  void dialogAnswered();
  void finishUpdate(const std::string& failure);

  const Config& config;
  UpdateFacilities platform;
  UpdaterHost& host;
  ClockReader clock;  // what the page's check limit is timed with
  // Main thread only.
  bool checking = false;     // a check's request is out
  bool loudWaiting = false;  // a loud check joined the one that is out
  bool dialogOpen = false;   // an offer, notice or alert of the updater is on screen
  bool menuWaiting = false;  // a loud check waits for the open dialog to be answered
  bool updating = false;     // an installation is under way (its progress is on screen)
  std::optional<Clock::time_point> lastPageCheck;
};

}  // namespace nurisol
