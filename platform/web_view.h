#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nurisol {

// What becomes of a navigation or a response.
enum class Policy { Cancel, Allow, Download };

struct NavigationAction {
  // A download, not a page: the engine's action cannot say so for a link's download attribute,
  // the page itself does.
  bool shouldDownload = false;
  std::optional<std::string> url;
  bool hasTargetFrame = true;  // false for a new window
  // Whether the target is a main frame, as far as the engine or the frame itself says; nullopt
  // when nothing says (WebKitGTK's action never does).
  std::optional<bool> targetIsMainFrame;
  bool linkActivated = false;
  bool userGesture = false;  // the user's click or key started it
};

struct Decision {
  Policy policy = Policy::Allow;
  std::optional<std::string> openOutside;  // hand this URL to the default handler
  bool operator==(const Decision&) const = default;
};

// The answer to a page that asks for the camera or microphone.
struct MediaDecision {
  enum Kind { Grant, Ask } kind = Ask;
  std::string question;  // for Ask: what the user is asked
  bool operator==(const MediaDecision&) const = default;
};

// What a web view is created with. Popups get the same settings and scripts as the main view.
struct WebViewSetup {
  // Injected at document start into top frames whose URL matches `scriptAllowList`: the
  // bootstrap into the page's world; the relay and the page's download link script into the
  // world of the "native" and "pageDownloads" handlers, which the page's scripts cannot reach.
  std::string bootstrapScript;
  std::string relayScript;
  std::string pageDownloadScript;
  std::vector<std::string> scriptAllowList;
  // Injected at document start into every embedded frame, whatever its origin, in a world of its
  // own with the "frameLinks" handler: says which links a frame's own click leads within it.
  std::string frameLinkScript;
  double zoom = 1.0;
  // Whose session the view signs in with (cookies, storage), and whose page its bridge speaks
  // for. Popups take their opener's.
  std::string account = "1";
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
  // Ends the view's web process and loads `url` in a new one, for a page that lost its
  // connections; that end is not reported as a crash. Nothing reports the outcome.
  virtual void restart(const std::string& url, std::chrono::seconds limit) = 0;
  virtual double zoom() const = 0;
  virtual void setZoom(double factor) = 0;
  // A null completion ignores the result.
  virtual void evaluate(const std::string& script,
                        std::function<void(const ScriptResult&)> completion) = 0;
  virtual std::string uri() const = 0;
  // Shows a page of our own in place of the current one.
  virtual void showHtml(const std::string& html) = 0;

  // Asks the page whether it may go (its beforeunload), as closing its tab would: false when
  // it wants to stay (an unsent draft) or gives no answer in time. Nothing is shown to the
  // user; the view stays either way.
  virtual void askToLeave(std::function<void(bool mayGo)> answer) = 0;
  // The view's history (back and forward), opaque; a view made later takes it back with
  // `restoreHistory`, before its first load.
  virtual std::string history() const = 0;
  virtual void restoreHistory(const std::string& saved) = 0;
  // The page records from the camera or the microphone, or shares the screen.
  virtual bool capturesMedia() const = 0;
  // Ends the view's web process for good, before the view goes: the engine keeps a view it
  // still has work for, and with it its process. Not reported as a crash.
  virtual void endWebProcess() = 0;
};

// Callbacks from every web view (main and popups) to the application object, on the main
// thread. Each is answered before it returns.
class WebViewEvents {
 public:
  virtual ~WebViewEvents() = default;
  // The relay passed on the text of a message a top document of the service posted to
  // "native", as the page wrote it: anything at all, read by the logic. `account`: the account
  // of the view (or popup) whose page sent it.
  virtual void didReceiveScriptMessage(const std::string& account,
                                       const std::string& message) = 0;
  // An embedded frame said the user clicked its own link, to load `url` in that frame (or save
  // it). The frame's own page may have sent anything here.
  virtual void didActivateLinkInEmbeddedFrame(const std::string& url) = 0;
  // A top document of the service followed a link with a download attribute to `url`.
  virtual void didClickDownloadLinkInPage(const std::string& url) = 0;
  virtual Decision decidePolicyForNavigationAction(WebView& view,
                                                   const NavigationAction& action) = 0;
  virtual Decision decidePolicyForNavigationResponse(
      WebView& view, const std::string& url, bool mainFrameMainResource,
      const std::optional<std::string>& contentDisposition, bool canShowMimeType) = 0;
  // A main frame committed to a new document; `url` is the view's address then.
  virtual void didCommitMainFrameLoad(WebView& view, const std::string& url) = 0;
  // A main frame's load of `url` failed before any response (network, name lookup). True: the
  // failure is handled, and the page shown stays as it was.
  virtual bool didFailMainFrameLoad(WebView& view, const std::string& url) = 0;
  // The page asks for a new window; answer the view to load it into, or null to refuse.
  virtual WebView* createWebView(WebView& opener, const std::optional<std::string>& url,
                                 bool userGesture) = 0;
  virtual void webViewDidClose(WebView& view) = 0;
  virtual void webContentProcessDidTerminate(WebView& view) = 0;
  // The engine's network process ended (it starts another when asked): every page lost the
  // requests it had under way.
  virtual void networkProcessDidTerminate() = 0;
  // The page of `view` asks for the camera or microphone.
  virtual MediaDecision decideMediaCapture(WebView& view) = 0;
  // The engine starts downloading `url` (the address a link or a navigation asked for), for a
  // page of any view; false refuses it before anything is saved.
  virtual bool downloadMayStart(const std::string& url) = 0;
};

}  // namespace nurisol
