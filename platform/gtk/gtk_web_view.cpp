#include "platform/gtk/gtk_web_view.h"

#include <jsc/jsc.h>

#include <utility>

#include "platform/gtk/dialogs.h"
#include "platform/gtk/page_input_method.h"
#include "platform/gtk/test_hooks.h"

namespace nurisol::gtk {
namespace {

using EvalCompletion = std::function<void(const ScriptResult&)>;

ScriptResult scriptResultOf(JSCValue* value, GError* error) {
  if (error) return {std::nullopt, error->message};
  if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value)) return {};
  g_autofree gchar* text =
      jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
  if (!text) return {};
  return {std::string(text), ""};
}

void onEvaluated(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<EvalCompletion> completion(static_cast<EvalCompletion*>(data));
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (*completion) (*completion)(scriptResultOf(value, error));
  if (value) g_object_unref(value);
  g_clear_error(&error);
}

// How many spelling suggestions a context menu offers, for tests: the menu is out of their reach.
gboolean reportSpellingGuesses(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*,
                               gpointer) {
  int guesses = 0;
  for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next)
    if (webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(item->data)) ==
        WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS)
      ++guesses;
  testReport("context-menu-guesses " + std::to_string(guesses));
  return FALSE;
}

void apply(WebKitPolicyDecision* decision, Policy policy) {
  switch (policy) {
    case Policy::Allow:
      return webkit_policy_decision_use(decision);
    case Policy::Cancel:
      return webkit_policy_decision_ignore(decision);
    case Policy::Download:
      return webkit_policy_decision_download(decision);
  }
}

}  // namespace

GtkWebView::GtkWebView(WebKitWebView* view, WebViewEvents* events, MainQueue& queue)
    : view(view), events(events), queue(queue) {
  g_object_ref_sink(view);
  g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view, "load-failed", G_CALLBACK(onLoadFailed), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view, "create", G_CALLBACK(onCreate), this);
  g_signal_connect(view, "close", G_CALLBACK(onClose), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(onProcessTerminated), this);
  g_signal_connect(view, "script-dialog", G_CALLBACK(onScriptDialog), this);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(onFileChooser), this);
  g_signal_connect(view, "permission-request", G_CALLBACK(onPermission), this);
  usePageInputMethod(view);
  if (testHooks())
    g_signal_connect(view, "context-menu", G_CALLBACK(reportSpellingGuesses), nullptr);
}

GtkWebView::~GtkWebView() {
  cancelLoadLimit();
  if (leaveTimer) g_source_remove(leaveTimer);
  g_signal_handlers_disconnect_by_data(view, this);
  g_object_unref(view);
}

std::string GtkWebView::uri() const {
  requireMainThread(queue, "uri");
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

// No base address: the page has an empty origin of its own and gets none of our scripts.
void GtkWebView::showHtml(const std::string& html) {
  requireMainThread(queue, "showHtml");
  cancelLoadLimit();
  webkit_web_view_load_html(view, html.c_str(), nullptr);
}

void GtkWebView::load(const std::string& url, std::chrono::seconds limit) {
  requireMainThread(queue, "load");
  cancelLoadLimit();
  webkit_web_view_load_uri(view, url.c_str());
  // WebKit has no request time limit of its own: stop a load that takes too long.
  loadLimitTimer = g_timeout_add_seconds(
      static_cast<guint>(limit.count()),
      [](gpointer self) -> gboolean {
        auto* me = static_cast<GtkWebView*>(self);
        me->loadLimitTimer = 0;
        webkit_web_view_stop_loading(me->view);
        return G_SOURCE_REMOVE;
      },
      this);
}

// The engine reports the main frame's failures only. Those of reaching the page go to the
// logic; a cancel or a policy decision (a download, a page sent elsewhere) was answered already.
// The transport's errors come in its own domains (libsoup's, GIO's, TLS), so only those named
// here are left out.
gboolean GtkWebView::onLoadFailed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                                  gpointer self) {
  auto* me = static_cast<GtkWebView*>(self);
  bool answered = error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR ||
                  g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
  if (!me->events || !uri || answered) return FALSE;
  return me->events->didFailMainFrameLoad(*me, uri);
}

// The view's address at commit is the new document's, whoever started the load.
void GtkWebView::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* me = static_cast<GtkWebView*>(self);
  if (event == WEBKIT_LOAD_FINISHED) me->cancelLoadLimit();
  if (event == WEBKIT_LOAD_COMMITTED && me->events)
    me->events->didCommitMainFrameLoad(*me, me->uri());
}

void GtkWebView::cancelLoadLimit() {
  if (loadLimitTimer) g_source_remove(loadLimitTimer);
  loadLimitTimer = 0;
}

void GtkWebView::reload() {
  requireMainThread(queue, "reload");
  webkit_web_view_reload(view);
}

// A page whose process lost its connection to the network process may never ask again; a new
// process starts with nothing of it.
void GtkWebView::restart(const std::string& url, std::chrono::seconds limit) {
  requireMainThread(queue, "restart");
  endingWebProcess = true;
  webkit_web_view_terminate_web_process(view);
  load(url, limit);
}

double GtkWebView::zoom() const {
  requireMainThread(queue, "zoom");
  return webkit_web_view_get_zoom_level(view);
}

void GtkWebView::setZoom(double factor) {
  requireMainThread(queue, "setZoom");
  webkit_web_view_set_zoom_level(view, factor);
}

void GtkWebView::evaluate(const std::string& script, EvalCompletion completion) {
  requireMainThread(queue, "evaluate");
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      onEvaluated, new EvalCompletion(std::move(completion)));
}

gboolean GtkWebView::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self) {
  auto* me = static_cast<GtkWebView*>(self);
  if (!me->events) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
    me->decideResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision));
  else
    me->decideAction(WEBKIT_NAVIGATION_POLICY_DECISION(decision),
                     type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
  return TRUE;
}

// The action does not say which frame it is for: the logic decides a link click at once and
// most other navigations at their response, where the frame is known.
void GtkWebView::decideAction(WebKitNavigationPolicyDecision* decision, bool newWindow) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(decision);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  NavigationAction facts;
  if (uri) facts.url = uri;
  facts.hasTargetFrame = !newWindow;
  facts.linkActivated =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  facts.userGesture = webkit_navigation_action_is_user_gesture(action);
  apply(WEBKIT_POLICY_DECISION(decision),
        events->decidePolicyForNavigationAction(*this, facts).policy);
}

void GtkWebView::decideResponse(WebKitResponsePolicyDecision* decision) {
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  std::optional<std::string> disposition;
  if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response))
    if (const char* value = soup_message_headers_get_one(headers, "Content-Disposition"))
      disposition = value;
  const char* uri = webkit_uri_response_get_uri(response);
  Decision answer = events->decidePolicyForNavigationResponse(
      *this, uri ? uri : "", webkit_response_policy_decision_is_main_frame_main_resource(decision),
      disposition, webkit_response_policy_decision_is_mime_type_supported(decision));
  apply(WEBKIT_POLICY_DECISION(decision), answer.policy);
}

GtkWidget* GtkWebView::onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  auto* me = static_cast<GtkWebView*>(self);
  if (!me->events) return nullptr;
  std::optional<std::string> url;
  if (const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)))
    if (*uri) url = uri;
  WebView* popup =
      me->events->createWebView(*me, url, webkit_navigation_action_is_user_gesture(action));
  return popup ? static_cast<GtkWebView*>(popup)->widget() : nullptr;
}

// A close the app asked for is the page's yes; it is no page's own window.close().
void GtkWebView::onClose(WebKitWebView*, gpointer self) {
  auto* me = static_cast<GtkWebView*>(self);
  if (me->leaveAnswer) return me->answerLeave(true);
  if (me->events) me->events->webViewDidClose(*me);
}

// A page with nothing to keep lets the engine close at once; one whose beforeunload objects
// asks the user, which is answered here, silently, with "stay" (the window is hidden: nobody
// could answer, and an unsent draft must not go). A web process that does not answer in time is
// asked again later.
void GtkWebView::askToLeave(std::function<void(bool)> answer) {
  requireMainThread(queue, "askToLeave");
  if (leaveAnswer) return answer(false);
  leaveAnswer = std::move(answer);
  leaveTimer = g_timeout_add_seconds(5, [](gpointer self) {
    auto* me = static_cast<GtkWebView*>(self);
    me->leaveTimer = 0;
    me->answerLeave(false);
    return G_SOURCE_REMOVE;
  }, this);
  webkit_web_view_try_close(view);
}

void GtkWebView::answerLeave(bool mayGo) {
  if (leaveTimer) g_source_remove(std::exchange(leaveTimer, 0));
  if (auto answer = std::exchange(leaveAnswer, nullptr)) answer(mayGo);
}

std::string GtkWebView::history() const {
  requireMainThread(queue, "history");
  WebKitWebViewSessionState* state = webkit_web_view_get_session_state(view);
  GBytes* bytes = webkit_web_view_session_state_serialize(state);
  webkit_web_view_session_state_unref(state);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string saved(data ? data : "", size);
  g_bytes_unref(bytes);
  return saved;
}

void GtkWebView::restoreHistory(const std::string& saved) {
  requireMainThread(queue, "restoreHistory");
  GBytes* bytes = g_bytes_new(saved.data(), saved.size());
  if (WebKitWebViewSessionState* state = webkit_web_view_session_state_new(bytes)) {
    webkit_web_view_restore_session_state(view, state);
    webkit_web_view_session_state_unref(state);
  }
  g_bytes_unref(bytes);
}

void GtkWebView::endWebProcess() {
  requireMainThread(queue, "endWebProcess");
  endingWebProcess = true;
  webkit_web_view_terminate_web_process(view);
}

bool GtkWebView::capturesMedia() const {
  requireMainThread(queue, "capturesMedia");
  return webkit_web_view_get_camera_capture_state(view) != WEBKIT_MEDIA_CAPTURE_STATE_NONE ||
         webkit_web_view_get_microphone_capture_state(view) != WEBKIT_MEDIA_CAPTURE_STATE_NONE ||
         webkit_web_view_get_display_capture_state(view) != WEBKIT_MEDIA_CAPTURE_STATE_NONE;
}

void GtkWebView::onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                     gpointer self) {
  auto* me = static_cast<GtkWebView*>(self);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API && me->endingWebProcess) {
    me->endingWebProcess = false;
    return;
  }
  if (me->events) me->events->webContentProcessDidTerminate(*me);
}

gboolean GtkWebView::onScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog,
                                    gpointer self) {
  auto* me = static_cast<GtkWebView*>(self);
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    if (!me->leaveAnswer) return FALSE;
    webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
    me->answerLeave(false);
    return TRUE;
  }
  runScriptDialog(GTK_WIDGET(view), dialog);
  return TRUE;
}

gboolean GtkWebView::onFileChooser(WebKitWebView* view, WebKitFileChooserRequest* request,
                                   gpointer) {
  runFileChooser(GTK_WIDGET(view), request);
  return TRUE;
}

// The request carries no origin; the engine already holds back cross-origin frames, so the
// logic decides from the page of the requesting view.
gboolean GtkWebView::onPermission(WebKitWebView* view, WebKitPermissionRequest* request,
                                  gpointer self) {
  auto* me = static_cast<GtkWebView*>(self);
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return FALSE;
  if (!me->events) return FALSE;
  MediaDecision decision = me->events->decideMediaCapture(*me);
  switch (decision.kind) {
    case MediaDecision::Grant:
      webkit_permission_request_allow(request);
      break;
    case MediaDecision::Ask:
      askPermission(GTK_WIDGET(view), request, decision.question);
      break;
  }
  return TRUE;
}

}  // namespace nurisol::gtk
