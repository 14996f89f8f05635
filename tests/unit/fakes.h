// In-memory stand-ins for the platform, for driving the components and AppDel without a
// display.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/platform.h"

namespace nurisol::fakes {

// A fake of a facility whose header says main thread only checks it as the platform does:
// every existing test then enforces the contract.
class MainThreadOnly {
 public:
  // Keeps a reference, so the queue must outlive each fake built on it.
  explicit MainThreadOnly(const MainQueue& queue) : queue(queue) {}

 protected:
  // Const, so that const overrides such as `zoom` and `isVisible` can check too.
  void check(const char* operation) const { requireMainThread(queue, operation); }
  // Visible to derived fakes because FakeShell hands the same queue to the views and windows it
  // makes.
  const MainQueue& queue;
};

// The thread that made it is the main thread, and it says so truthfully. Work posted from the
// main thread with `runInline` runs at once; anything else waits until the main thread drains
// the queue, as the real loop would run it.
class FakeQueue : public MainQueue {
 public:
  // Inline work runs before the lock is taken, so it may post again without deadlocking. It also
  // overtakes work that is already queued. Otherwise the work joins the end of `ready`, and the
  // notification wakes a main thread waiting in `offMain`.
  void post(std::function<void()> work) override {
    if (runInline && isMainThread()) return work();
    std::lock_guard lock(mutex);
    ready.push_back(std::move(work));
    wake.notify_all();
  }
  // No time passes here: the delay is stored beside the work, and nothing in this class moves it
  // to `ready`. A test inspects the delay and calls the function itself.
  void after(std::chrono::milliseconds delay, std::function<void()> work) override {
    std::lock_guard lock(mutex);
    delayed.push_back({delay, std::move(work)});
  }
  bool isMainThread() const override { return std::this_thread::get_id() == mainThread; }

  // Runs queued work, including work queued while running, until none is left.
  void drain() {
    while (auto work = next(false)) work();
  }
  // Runs `body` on a thread of its own (as the poll thread) while this thread serves the
  // queue, and returns what it returned.
  template <class F>
  auto offMain(F body) {
    // Tells the serving loop that the worker will give no more results; `next` reads it while
    // holding the mutex.
    std::atomic<bool> done{false};
    // Optional, so the body's result type needs no default constructor. The body must return a
    // value, since an optional of void does not compile.
    std::optional<decltype(body())> result;
    // The result is stored before `done` is set, and `done` is set under the mutex. Without that
    // lock the notification could fall between the main thread's test of the condition and its
    // sleep, and `offMain` would wait forever. An exception leaving the body ends the program, as
    // in any std::thread.
    std::thread worker([&] {
      result.emplace(body());
      std::lock_guard lock(mutex);
      done = true;
      wake.notify_all();
    });
    while (auto work = next(true, &done)) work();
    // The loop above ends once `ready` is empty and `done` is set. Joining comes before `result`
    // is read, and the drain then runs anything queued since the loop's last look.
    worker.join();
    drain();
    return std::move(*result);
  }

  // Off by default, so even work posted from the main thread waits for `drain` and a test can look
  // at the state in between.
  bool runInline = false;
  std::deque<std::function<void()>> ready;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed;

 private:
  // Takes the oldest work, or returns an empty function when there is none, which is what ends the
  // loops above. Posting an empty function would therefore stop them early too. With `wait` true,
  // `done` must not be null, because the wait condition reads through it. The lock is released on
  // return, before the caller runs the work, so that work can post more.
  std::function<void()> next(bool wait, const std::atomic<bool>* done = nullptr) {
    std::unique_lock lock(mutex);
    if (wait) wake.wait(lock, [&] { return !ready.empty() || *done; });
    if (ready.empty()) return nullptr;
    auto work = std::move(ready.front());
    ready.pop_front();
    return work;
  }
  // Fixed when the queue is constructed, so construct it on the thread that is to act as the main
  // one.
  const std::thread::id mainThread = std::this_thread::get_id();
  std::mutex mutex;
  std::condition_variable wake;
};

class FakeDefaults : public Defaults {
 public:
  // A missing key gives nullopt, while a key stored with an empty string gives that empty string.
  std::optional<std::string> get(const std::string& key) const override {
    auto it = values.find(key);
    return it == values.end() ? std::nullopt : std::optional(it->second);
  }
  void set(const std::string& key, const std::string& value) override { values[key] = value; }
  std::map<std::string, std::string> values;
};

class FakeCookies : public CookieStore, MainThreadOnly {
 public:
  using MainThreadOnly::MainThreadOnly;
  // Answers from `reads` while there are any (nullopt: a read that failed), then `cookies`.
  void getAllCookies(std::function<void(std::optional<std::vector<Cookie>>)> completion) override {
    check("getAllCookies");
    // The completion runs before this call returns, so callers are exercised with an immediate
    // answer.
    if (reads.empty()) return completion(cookies);
    // The read leaves the queue before the completion runs, so a completion that asks again gets
    // the next scripted answer and not the same one.
    auto read = std::move(reads.front());
    reads.pop_front();
    completion(std::move(read));
  }
  std::vector<Cookie> cookies;
  std::deque<std::optional<std::vector<Cookie>>> reads;
};

// Keeps what is "on screen" like a notification server would.
class FakeNotifications : public NotificationCenter, MainThreadOnly {
 public:
  using MainThreadOnly::MainThreadOnly;
  void requestAuthorization() override {
    check("requestAuthorization");
    ++authorizationRequests;
  }
  void setResponseHandler(std::function<void(const UserInfo&)> handler) override {
    check("setResponseHandler");
    responseHandler = std::move(handler);
  }
  // A second post with the same identifier replaces the first on screen but not in the history:
  // posting "a" twice leaves two entries in `posted` and one, the newer, at the end of
  // `delivered`.
  void post(const NotificationRequest& request) override {
    check("post");
    posted.push_back(request);
    std::erase_if(delivered, [&](auto& d) { return d.identifier == request.identifier; });
    delivered.push_back({request.identifier, request.thread, request.userInfo});
  }
  void getDelivered(std::function<void(std::vector<DeliveredNotification>)> done) override {
    check("getDelivered");
    done(delivered);
  }
  // The request is logged even when an identifier matches nothing, so a test can tell a needless
  // removal from none at all.
  void remove(const std::vector<std::string>& identifiers) override {
    check("remove");
    removals.push_back(identifiers);
    for (const auto& id : identifiers)
      std::erase_if(delivered, [&](auto& d) { return d.identifier == id; });
  }
  int authorizationRequests = 0;
  std::function<void(const UserInfo&)> responseHandler;
  std::vector<NotificationRequest> posted;
  std::vector<DeliveredNotification> delivered;
  std::vector<std::vector<std::string>> removals;
};

// Logs each value in call order, repeats included, so a test can check both the latest state and
// how often it was sent.
class FakeDock : public Dock, MainThreadOnly {
 public:
  using MainThreadOnly::MainThreadOnly;
  void setBadgeCount(int64_t count) override {
    check("setBadgeCount");
    counts.push_back(count);
  }
  void setAttention(bool on) override {
    check("setAttention");
    attention.push_back(on);
  }
  std::vector<int64_t> counts;
  std::vector<bool> attention;
};

class FakeTray : public Tray, MainThreadOnly {
 public:
  using MainThreadOnly::MainThreadOnly;
  void setUnread(int64_t count) override {
    check("setUnread");
    counts.push_back(count);
  }
  void setAttention(bool on) override {
    check("setAttention");
    attention.push_back(on);
  }
  // Replaces both handlers together; a test calls `activate` or `quit` to act as the user.
  void setHandlers(std::function<void()> onActivate, std::function<void()> onQuit) override {
    check("setHandlers");
    activate = std::move(onActivate);
    quit = std::move(onQuit);
  }
  std::vector<int64_t> counts;
  std::vector<bool> attention;
  std::function<void()> activate, quit;
};

// Answers requests from a script; when the script runs out it calls `whenDone`. A body for
// `saveTo` goes into that file, as the platform's client does it.
class FakeHttp : public HttpClient, MainThreadOnly {
 public:
  using MainThreadOnly::MainThreadOnly;
  // The request is recorded and `onRequest` runs before the script is looked at, so that hook can
  // still add the response this very request will get.
  void get(const HttpRequest& request, std::function<void(HttpResponse)> completion) override {
    check("get");
    requests.push_back(request);
    if (onRequest) onRequest(request);
    // With no script left, `whenDone` runs first, giving a test the chance to stop a polling loop,
    // and then the caller gets a default-constructed response.
    if (script.empty()) {
      if (whenDone) whenDone();
      return completion({});
    }
    auto response = script.front();
    // Popped before the completion runs, so a follow-up request made inside it takes the next
    // response.
    script.pop_front();
    // Status 0 writes no file and leaves the body in the response. Any other status creates or
    // overwrites the file, even for an empty body, and the caller receives the body as empty.
    if (request.saveTo && response.status != 0) {
      std::ofstream(*request.saveTo, std::ios::binary) << response.body;
      response.body.clear();
    }
    completion(response);
  }
  std::deque<HttpResponse> script;
  std::vector<HttpRequest> requests;
  std::function<void()> whenDone;
  std::function<void(const HttpRequest&)> onRequest;
};

// Starts no thread and never pauses: bodies are kept for the test to run when it likes, and a loop
// that sleeps between rounds runs at full speed with its pauses on record.
class FakeThreads : public Threads {
 public:
  void startDetached(std::function<void()> body) override { started.push_back(std::move(body)); }
  void sleepFor(std::chrono::milliseconds pause) override { sleeps.push_back(pause); }
  std::vector<std::function<void()>> started;
  std::vector<std::chrono::milliseconds> sleeps;
};

class FakeWebView : public WebView, MainThreadOnly {
 public:
  using MainThreadOnly::MainThreadOnly;
  // Recorded without effect: `currentUri` stays as it is until the test changes it.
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
    // Answers before returning, with the same `nextResult` for each script until the test sets
    // another. Callers may pass no completion.
    if (completion) completion(nextResult);
  }
  // Filled in by `createWebView`; a popup's view keeps the default setup.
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
  std::vector<std::string> shownHtml;
  std::vector<std::string> scripts;
  ScriptResult nextResult;
  std::string currentUri;
};

class FakeWindow : public Window, MainThreadOnly {
 public:
  using MainThreadOnly::MainThreadOnly;
  // Counts each call, even when the window is already visible, and leaves `minimized` alone; a
  // test sets that flag itself.
  void present() override {
    check("present");
    visible = true;
    ++presents;
  }
  void hide() override {
    check("hide");
    visible = false;
  }
  bool isVisible() const override {
    check("isVisible");
    return visible;
  }
  bool isMinimized() const override {
    check("isMinimized");
    return minimized;
  }
  void setTitle(const std::string& title) override {
    check("setTitle");
    titles.push_back(title);
  }
  std::vector<std::string> titles;
  WindowSetup setup;
  bool visible = false;
  bool minimized = false;
  int presents = 0;
};

class FakeShell : public Shell, MainThreadOnly {
 public:
  using MainThreadOnly::MainThreadOnly;
  // The caller owns the view, and `views` keeps a plain pointer for the test to drive it. That
  // pointer dangles once the caller destroys the view, and the entry is not removed.
  std::unique_ptr<WebView> createWebView(const WebViewSetup& setup) override {
    check("createWebView");
    auto view = std::make_unique<FakeWebView>(queue);
    view->setup = setup;
    // Copied so that `zoom` reports the requested starting factor before any `setZoom` call.
    view->zoomFactor = setup.zoom;
    views.push_back(view.get());
    return view;
  }
  std::unique_ptr<Window> createWindow(const WindowSetup& setup, WebView&, WindowEvents&) override {
    check("createWindow");
    auto window = std::make_unique<FakeWindow>(queue);
    window->setup = setup;
    windows.push_back(window.get());
    return window;
  }
  bool isActive() const override {
    check("isActive");
    return active;
  }
  void setActivationHandler(std::function<void()> handler) override {
    check("setActivationHandler");
    activationHandler = std::move(handler);
  }
  void unhide() override {
    check("unhide");
    ++unhides;
  }
  // Keeps the address alone, so the events object must live as long as a test sends through
  // `webViewEvents`, which is null until this call.
  void setWebViewEvents(WebViewEvents& events) override {
    check("setWebViewEvents");
    webViewEvents = &events;
  }
  void setDownloadEvents(DownloadEvents& events) override {
    check("setDownloadEvents");
    downloadEvents = &events;
  }
  // The popup's window and view join the same lists as the main ones, in order of creation, so
  // with one main window already made the first popup is `windows[1]`. Just the title is recorded
  // in its setup.
  Popup createPopup(WebView&, const std::string& title, WindowEvents&) override {
    check("createPopup");
    auto window = std::make_unique<FakeWindow>(queue);
    window->setup.title = title;
    windows.push_back(window.get());
    auto view = std::make_unique<FakeWebView>(queue);
    views.push_back(view.get());
    return {std::move(window), std::move(view)};
  }
  // Counts the request and returns, so code after a quit still runs in the test.
  void quit() override {
    check("quit");
    ++quits;
  }
  WebViewEvents* webViewEvents = nullptr;
  DownloadEvents* downloadEvents = nullptr;
  bool active = false;
  std::function<void()> activationHandler;
  std::vector<FakeWebView*> views;
  std::vector<FakeWindow*> windows;
  int quits = 0;
  int unhides = 0;
};

class FakeMenus : public MenuBarView, MainThreadOnly {
 public:
  using MainThreadOnly::MainThreadOnly;
  // Every bar shown is kept, whereas `setCommands` overwrites the earlier commands and handler.
  void show(const MenuBar& bar) override {
    check("show");
    shown.push_back(bar);
  }
  void setCommands(const std::vector<CommandAction>& given, CommandHandler h) override {
    check("setCommands");
    commands = given;
    handler = std::move(h);
  }
  std::vector<MenuBar> shown;
  std::vector<CommandAction> commands;
  CommandHandler handler;
};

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
  // The alert stays open until the test calls `pendingAlert`. A second alert overwrites the first
  // one's completion, though both texts remain in `alerts`.
  void alert(const std::string& title, const std::string& message,
             std::function<void()> dismissed) override {
    check("alert");
    alerts.push_back({title, message});
    pendingAlert = std::move(dismissed);
  }
  // Nothing is chosen here; the test passes an index to `pendingChoice` to answer, and may do so
  // after checking the text.
  void choose(const AlertText& text, std::function<void(int)> chosen) override {
    check("choose");
    choices.push_back(text);
    pendingChoice = std::move(chosen);
  }
  std::vector<AlertText> choices;
  std::function<void(int)> pendingChoice;
  std::function<void()> pendingAlert;  // the last alert's completion: call it to dismiss it
  std::vector<std::string> opened;
  std::vector<std::filesystem::path> revealed, folders;
  std::filesystem::path downloads = "/nonexistent-downloads";
  std::vector<std::pair<std::string, std::string>> alerts;
};

// A complete fake platform; the thread that makes it is its main thread.
struct FakePlatform {
  FakeQueue queue;  // first: the main-thread fakes check against it
  // Members are destroyed in reverse order, so the queue also outlives the fakes that refer to it.
  FakeShell shell{queue};
  FakeDefaults defaults;
  FakeCookies cookies{queue};
  FakeNotifications notifications{queue};
  FakeDock dock{queue};
  FakeTray tray{queue};
  FakeHttp http{queue};
  FakeThreads threads;
  FakeMenus menus{queue};
  FakeWorkspace workspace{queue};
  // Last, because its initialiser names all the fakes above, which must be constructed by then.
  Platform platform{shell, queue, defaults, cookies, notifications, dock,
                    tray,  http,  threads,  menus,   workspace};
};

}  // namespace nurisol::fakes
