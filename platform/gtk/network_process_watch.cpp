#include "platform/gtk/network_process_watch.h"

#include <csignal>
#include <utility>

#include <glib-unix.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace nurisol::gtk {
namespace {

// How often, and how far apart, the engine is asked for a network process after one ended: it
// takes a moment to notice, and answers for the old one until it does.
constexpr int kTries = 50;
constexpr std::chrono::milliseconds kBetweenTries{200};

// The kernel keeps the first 15 bytes of a program's name.
constexpr std::string_view kNetworkProcess = std::string_view("WebKitNetworkProcess").substr(0, 15);

struct ProcessEntry {
  pid_t pid;
  pid_t parent;
  std::string name;
};

// Every process but zombies, from /proc/PID/stat: "PID (NAME) STATE PARENT ...".
std::vector<ProcessEntry> processes() {
  std::vector<ProcessEntry> all;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string id = entry.path().filename();
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream file(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(file)), {});
    size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size())
      continue;
    char state = stat[close + 2];
    if (state == 'Z' || state == 'X') continue;  // ended, not reaped yet
    pid_t parent = static_cast<pid_t>(std::atol(stat.c_str() + close + 4));
    all.push_back(
        {static_cast<pid_t>(std::stoi(id)), parent, stat.substr(open + 1, close - open - 1)});
  }
  return all;
}

// The processes named `name` below `root`: WebKit's helpers are its children, or sit in its
// sandbox (bwrap) below them.
std::vector<pid_t> descendantsNamed(pid_t root, std::string_view name) {
  auto all = processes();
  std::vector<pid_t> below{root}, found;
  for (size_t i = 0; i < below.size(); ++i)
    for (const auto& process : all)
      if (process.parent == below[i]) {
        below.push_back(process.pid);
        if (process.name == name) found.push_back(process.pid);
      }
  return found;
}

void onAcceptPolicy(GObject* manager, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::function<void(bool)>> done(static_cast<std::function<void(bool)>*>(data));
  GError* error = nullptr;
  webkit_cookie_manager_get_accept_policy_finish(WEBKIT_COOKIE_MANAGER(manager), result, &error);
  (*done)(error == nullptr);
  g_clear_error(&error);
}

}  // namespace

void startNetworkProcess(WebKitNetworkSession* session, std::function<void(bool)> done) {
  webkit_cookie_manager_get_accept_policy(webkit_network_session_get_cookie_manager(session),
                                          nullptr, onAcceptPolicy,
                                          new std::function<void(bool)>(std::move(done)));
}

NetworkProcessWatch::NetworkProcessWatch(WebKitNetworkSession* session, MainQueue& queue,
                                         std::function<void()> ended)
    : session(session), queue(queue), ended(std::move(ended)) {
  requireMainThread(queue, "NetworkProcessWatch");
  findProcess(kTries, [] {});
}

NetworkProcessWatch::~NetworkProcessWatch() {
  for (auto [pid, process] : watched) {
    g_source_remove(process.source);
    close(process.pidfd);
  }
}

// A process that answered runs: it is found among the app's. A watch gone meanwhile does no more.
void NetworkProcessWatch::findProcess(int triesLeft, std::function<void()> then) {
  startNetworkProcess(session, [this, alive = std::weak_ptr<bool>(alive), triesLeft,
                                then = std::move(then)](bool answered) mutable {
    if (alive.expired()) return;
    if (answered && follow()) return then();
    if (triesLeft <= 1) {
      if (!warned) g_warning("WebKit's network process was not found: its end will go unnoticed");
      warned = true;
      return then();
    }
    queue.after(kBetweenTries, [this, alive, triesLeft, then = std::move(then)]() mutable {
      if (!alive.expired()) findProcess(triesLeft - 1, std::move(then));
    });
  });
}

// True when a network process runs and is watched.
bool NetworkProcessWatch::follow() {
  requireMainThread(queue, "NetworkProcessWatch::follow");
  bool any = false;
  for (pid_t pid : descendantsNamed(getpid(), kNetworkProcess)) {
    any = true;
    if (watched.contains(pid)) continue;
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) continue;
    // Readable once the process has ended.
    watched[pid] = {fd, g_unix_fd_add(fd, G_IO_IN, onEnded, this)};
  }
  return any;
}

gboolean NetworkProcessWatch::onEnded(gint fd, GIOCondition, gpointer self) {
  auto* me = static_cast<NetworkProcessWatch*>(self);
  std::erase_if(me->watched, [fd](const auto& entry) { return entry.second.pidfd == fd; });
  close(fd);
  if (me->resting) {
    if (me->watched.empty() && me->restDone) std::exchange(me->restDone, nullptr)();
    return G_SOURCE_REMOVE;
  }
  me->findProcess(kTries, [me] { me->ended(); });
  return G_SOURCE_REMOVE;
}

// WebKit has no way to end its network process while its session lives, and keeps it while any
// session does. It writes the cookies it is given at once, and its cache survives a crash, so a
// termination loses nothing the app has not kept itself (the session cookies, see the engine).
void NetworkProcessWatch::rest(std::function<void()> done) {
  requireMainThread(queue, "NetworkProcessWatch::rest");
  resting = true;
  restDone = std::move(done);
  if (watched.empty()) return std::exchange(restDone, nullptr)();
  for (const auto& [pid, process] : watched)
    syscall(SYS_pidfd_send_signal, process.pidfd, SIGTERM, nullptr, 0);
}

void NetworkProcessWatch::wake(std::function<void()> then) {
  requireMainThread(queue, "NetworkProcessWatch::wake");
  resting = false;
  restDone = nullptr;
  findProcess(kTries, std::move(then));
}

}  // namespace nurisol::gtk
