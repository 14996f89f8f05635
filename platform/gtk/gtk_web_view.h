// A web view on WebKitGTK.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/main_queue.h"
#include "platform/web_view.h"

namespace nurisol::gtk {

// Signal handlers and timers hold this object's plain address, so it must not be copied or moved.
// The handlers are static because GLib calls them as C functions, with the object as their last
// argument.
class GtkWebView : public WebView {
 public:
  // `events` receives every navigation, popup, close and permission request of this view.
  GtkWebView(WebKitWebView* view, WebViewEvents* events, MainQueue& queue);
  // Timers and handlers go before the view is released, so none can run on a destroyed object. A
  // leave question still open is dropped without an answer.
  ~GtkWebView() override;
  std::string uri() const override;
  void showHtml(const std::string& html) override;
  // Gives true when the engine closes the page, false when beforeunload objects or five seconds
  // pass. A second question during the first gets false at once and leaves the first running.
  void askToLeave(std::function<void(bool)> answer) override;
  std::string history() const override;
  void restoreHistory(const std::string& saved) override;
  bool capturesMedia() const override;
  void endWebProcess() override;
  // The limit runs until the load finishes, and each new load replaces it: with 30 seconds, a page
  // done after 4 removes the timer.
  void load(const std::string& url, std::chrono::seconds limit) override;
  void reload() override;
  void restart(const std::string& url, std::chrono::seconds limit) override;
  double zoom() const override;
  void setZoom(double factor) override;
  // A string result comes as it is, any other value as JSON; undefined and null give an empty
  // result.
  void evaluate(const std::string& script,
                std::function<void(const ScriptResult&)> completion) override;
  GtkWidget* widget() const { return GTK_WIDGET(view); }
  WebKitWebView* webkitView() const { return view; }

 private:
  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean onLoadFailed(WebKitWebView* view, WebKitLoadEvent event, const char* uri,
                               GError* error, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static void onClose(WebKitWebView*, gpointer self);
  static void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                  gpointer self);
  static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static gboolean onFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self);
  static gboolean onPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);
  void decideAction(WebKitNavigationPolicyDecision* decision, bool newWindow);
  void decideResponse(WebKitResponsePolicyDecision* decision);
  void cancelLoadLimit();

  // Holds one reference, taken in the constructor and given back in the destructor.
  WebKitWebView* view;
  WebViewEvents* events;
  MainQueue& queue;
  // Zero means no timer. The callback clears it before it returns, so that cancelLoadLimit never
  // removes a source that has already ended.
  guint loadLimitTimer = 0;
  // restart() ended the web process: the end it reports is not a crash.
  bool endingWebProcess = false;
  // The page was asked whether it may go: its answer, until it comes or time runs out.
  std::function<void(bool)> leaveAnswer;
  guint leaveTimer = 0;
  // Empties leaveAnswer before calling it, so the callback may ask again and no answer is given
  // twice.
  void answerLeave(bool mayGo);
};

}  // namespace nurisol::gtk
