/*
 * Wraps one WebKit view, limiting how long a load may take and turning script results into text.
 * load starts a timer that either stops the load or is removed when loading finishes, and
 * loadLimitTimer is nonzero only while that timer is pending. evaluate puts its completion on the
 * heap, and onEvaluated runs it once and frees it.
 */
#include <jsc/jsc.h>

#include "platform/gtk/gtk_platform.h"

namespace nurisol::gtk {
namespace {

using EvalCompletion = std::function<void(const ScriptResult&)>;

// Undefined and null give neither a value nor an error. A string comes back without quotes,
// anything else as JSON: 'a' gives a, and [1, 2] gives [1,2].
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
  (*completion)(scriptResultOf(value, error));
  if (value) g_object_unref(value);
  g_clear_error(&error);
}

}  // namespace

GtkWebView::GtkWebView(WebKitWebView* view) : view(view) {
  g_object_ref_sink(view);
  g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), this);
}

GtkWebView::~GtkWebView() {
  cancelLoadLimit();
  // The handler holds a bare `this`, and others may keep the view alive after this object is gone.
  g_signal_handlers_disconnect_by_data(view, this);
  g_object_unref(view);
}

void GtkWebView::load(const std::string& url, std::chrono::seconds limit) {
  cancelLoadLimit();
  webkit_web_view_load_uri(view, url.c_str());
  // WebKit has no request time limit of its own: stop a load that takes too long.
  loadLimitTimer = g_timeout_add_seconds(
      static_cast<guint>(limit.count()),
      [](gpointer self) -> gboolean {
        auto* me = static_cast<GtkWebView*>(self);
        // Cleared before the load is stopped: stopping can report the load as finished, and
        // cancelLoadLimit would then remove a source that is already ending.
        me->loadLimitTimer = 0;
        webkit_web_view_stop_loading(me->view);
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkWebView::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<GtkWebView*>(self)->cancelLoadLimit();
}

void GtkWebView::cancelLoadLimit() {
  if (loadLimitTimer) g_source_remove(loadLimitTimer);
  loadLimitTimer = 0;
}

void GtkWebView::reload() { webkit_web_view_reload(view); }

double GtkWebView::zoom() const { return webkit_web_view_get_zoom_level(view); }

void GtkWebView::setZoom(double factor) { webkit_web_view_set_zoom_level(view, factor); }

void GtkWebView::evaluate(const std::string& script, EvalCompletion completion) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      onEvaluated, new EvalCompletion(std::move(completion)));
}

}  // namespace nurisol::gtk
