#include "platform/gtk/composition_on_hide.h"

namespace nurisol::gtk {
namespace {

// Set on a hidden window to the view whose input method was told the focus left.
constexpr const char* kFocusOutWhileHidden = "nurisol-input-method-focus-out";

WebKitInputMethodContext* inputMethodOf(WebKitWebView* view) {
  return webkit_web_view_get_input_method_context(view);
}

bool composing(WebKitInputMethodContext* context) {
  g_autofree char* preedit = nullptr;
  webkit_input_method_context_get_preedit(context, &preedit, nullptr, nullptr);
  return preedit && *preedit;
}

void onHide(GtkWidget* window, gpointer) {
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
  if (!focus || !WEBKIT_IS_WEB_VIEW(focus)) return;
  auto* view = WEBKIT_WEB_VIEW(focus);
  WebKitInputMethodContext* context = inputMethodOf(view);
  if (!context || !composing(context)) return;
  // Straight to the input method, which commits what it composes: the view itself keeps the
  // focus while the window is hidden.
  webkit_input_method_context_notify_focus_out(context);
  // Held: the window may show another view by the time it is shown again.
  g_object_set_data_full(G_OBJECT(window), kFocusOutWhileHidden, g_object_ref(view),
                         g_object_unref);
}

void onShow(GtkWidget* window, gpointer) {
  auto* view =
      static_cast<WebKitWebView*>(g_object_steal_data(G_OBJECT(window), kFocusOutWhileHidden));
  if (!view) return;
  if (WebKitInputMethodContext* context = inputMethodOf(view))
    webkit_input_method_context_notify_focus_in(context);
  g_object_unref(view);
}

}  // namespace

void endCompositionWhenHidden(GtkWindow* window) {
  g_signal_connect(window, "hide", G_CALLBACK(onHide), nullptr);
  g_signal_connect(window, "show", G_CALLBACK(onShow), nullptr);
}

}  // namespace nurisol::gtk
