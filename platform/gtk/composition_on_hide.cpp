#include "platform/gtk/composition_on_hide.h"

namespace nurisol::gtk {
namespace {

// Set on a hidden window whose view's input method was told the focus left.
constexpr const char* kFocusOutWhileHidden = "nurisol-input-method-focus-out";

WebKitInputMethodContext* inputMethodOf(gpointer view) {
  return webkit_web_view_get_input_method_context(WEBKIT_WEB_VIEW(view));
}

bool composing(WebKitInputMethodContext* context) {
  g_autofree char* preedit = nullptr;
  webkit_input_method_context_get_preedit(context, &preedit, nullptr, nullptr);
  return preedit && *preedit;
}

void onHide(GtkWidget* window, gpointer view) {
  if (gtk_window_get_focus(GTK_WINDOW(window)) != GTK_WIDGET(view)) return;
  WebKitInputMethodContext* context = inputMethodOf(view);
  if (!context || !composing(context)) return;
  // Straight to the input method, which commits what it composes: the view itself keeps the
  // focus while the window is hidden.
  webkit_input_method_context_notify_focus_out(context);
  g_object_set_data(G_OBJECT(window), kFocusOutWhileHidden, GINT_TO_POINTER(1));
}

void onShow(GtkWidget* window, gpointer view) {
  if (!g_object_get_data(G_OBJECT(window), kFocusOutWhileHidden)) return;
  g_object_set_data(G_OBJECT(window), kFocusOutWhileHidden, nullptr);
  if (WebKitInputMethodContext* context = inputMethodOf(view))
    webkit_input_method_context_notify_focus_in(context);
}

}  // namespace

void endCompositionWhenHidden(GtkWindow* window, WebKitWebView* view) {
  // The view belongs to the window and lives as long as it does.
  g_signal_connect(window, "hide", G_CALLBACK(onHide), view);
  g_signal_connect(window, "show", G_CALLBACK(onShow), view);
}

}  // namespace nurisol::gtk
