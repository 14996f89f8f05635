// Self-update: the manifest check and the installer that hands over to the replacement script.
#pragma once

#include <string>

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

class Updater {
 public:
  Updater(const Config& config, UpdateFacilities facilities, UpdaterHost& host);

  // `quiet` shows nothing unless there is an update. One check at a time: while a check's
  // request is out, another joins it (its answer is shown once, as to a loud check if any
  // joined check was loud), and while a check's offer is open, a check does nothing. In the
  // package channel a newer build is only announced (the system's package manager installs
  // it): one button, nothing downloaded.
  void checkUpdate(bool quiet);
  // Downloads, checks and unpacks the archive, then hands over; at most one at a time. Refuses
  // in the package channel.
  void doUpdate(const Manifest& manifest);

 private:
  void finishUpdate(const std::string& failure);

  const Config& config;
  UpdateFacilities platform;
  UpdaterHost& host;
  // Main thread only.
  bool checking = false;     // a check's request is out
  bool loudWaiting = false;  // a loud check joined the one that is out
  bool offering = false;     // a check's offer is open
  bool updating = false;
};

}  // namespace nurisol
