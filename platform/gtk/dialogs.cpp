/*
 * Builds modal GTK dialogs and carries the user's answer back to WebKit or to a callback. Each
 * call returns once its dialog is presented, and the answer comes later through the "response"
 * signal. Message dialogs are built first, then given their extra text or entry, and presented
 * last. What the answer needs must live until then, so WebKit's objects are referenced before the
 * dialog shows and released in the response handler, while callbacks sit on the heap, owned by the
 * signal connection.
 */
#include "platform/gtk/dialogs.h"

#include <functional>
#include <memory>

#include "platform/gtk/accessible_name.h"
#include "platform/gtk/test_hooks.h"

namespace nurisol::gtk {
namespace {

using OnResponse = std::function<void(int response, GtkDialog* dialog)>;

// Null for a null widget or one outside any window; the dialog then opens without a parent.
GtkWindow* windowOf(GtkWidget* widget) {
  GtkRoot* root = widget ? gtk_widget_get_root(widget) : nullptr;
  return root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

// A message dialog, named for screen readers by its first line, as it has no title.
GtkWidget* newMessageDialog(GtkWindow* parent, const std::string& text) {
  // The text is an argument to "%s" and not the format itself, because a page may put percent
  // signs in it. Callers add their own buttons.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                             GTK_BUTTONS_NONE, "%s", text.c_str());
  if (!text.empty()) setAccessibleName(dialog, text);
  return dialog;
}

void addButton(GtkWidget* dialog, const std::string& label, int response) {
  setAccessibleName(gtk_dialog_add_button(GTK_DIALOG(dialog), label.c_str(), response), label);
}

// A modal message dialog with our buttons; `onResponse` runs once, then the dialog goes.
GtkWidget* messageDialog(GtkWindow* parent, const std::string& text, bool withCancel,
                         const char* okLabel, const char* cancelLabel, OnResponse onResponse) {
  GtkWidget* dialog = newMessageDialog(parent, text);
  addButton(dialog, okLabel, GTK_RESPONSE_OK);
  // Without this button the dialog can still be closed with Escape, which arrives as a response
  // other than OK, so `onResponse` has to expect that even with one button.
  if (withCancel) addButton(dialog, cancelLabel, GTK_RESPONSE_CANCEL);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  // The handler must outlive this call. The connection owns this copy, and the destroy function
  // given below deletes it when the closure goes.
  auto* handler = new OnResponse(std::move(onResponse));
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
        (*static_cast<OnResponse*>(data))(response, d);
        gtk_window_destroy(GTK_WINDOW(d));
      }),
      handler, [](gpointer data, GClosure*) { delete static_cast<OnResponse*>(data); },
      GConnectFlags(0));
  return dialog;
}

// A line of text under the dialog's message, which Enter answers; the dialog's "entry".
GtkWidget* addEntry(GtkWidget* dialog, const std::string& name, const std::string& text) {
  GtkWidget* entry = gtk_entry_new();
  setAccessibleName(entry, name);
  gtk_editable_set_text(GTK_EDITABLE(entry), text.c_str());
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_widget_set_size_request(entry, 300, -1);
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  gtk_box_append(GTK_BOX(area), entry);
  // A bare pointer without a reference: the entry is the dialog's child, and response handlers
  // read it before the dialog is destroyed.
  g_object_set_data(G_OBJECT(dialog), "entry", entry);
  return entry;
}

}  // namespace

void runScriptDialog(GtkWidget* view, WebKitScriptDialog* scriptDialog) {
  auto type = webkit_script_dialog_get_dialog_type(scriptDialog);
  const char* message = webkit_script_dialog_get_message(scriptDialog);
  // Keeps the script dialog pending after this function returns; the matching unref is in the
  // response handler.
  webkit_script_dialog_ref(scriptDialog);
  // An alert has nothing to refuse, so only the other types get a second button. A null message
  // becomes "", as std::string cannot take null.
  GtkWidget* dialog = messageDialog(
      windowOf(view), message ? message : "", type != WEBKIT_SCRIPT_DIALOG_ALERT, kOkButton,
      kCancelButton, [scriptDialog, type](int response, GtkDialog* d) {
        bool ok = response == GTK_RESPONSE_OK;
        if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM)
          webkit_script_dialog_confirm_set_confirmed(scriptDialog, ok);
        // A confirmed prompt answers the field's text, even empty; a cancelled one null.
        auto* entry = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(d), "entry"));
        if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && ok && entry)
          webkit_script_dialog_prompt_set_text(scriptDialog,
                                               gtk_editable_get_text(GTK_EDITABLE(entry)));
        // The answer has to be set before this, as closing is what lets the page's script go on.
        webkit_script_dialog_close(scriptDialog);
        webkit_script_dialog_unref(scriptDialog);
      });
  GtkWidget* entry = nullptr;
  // The handler above was made before this field existed, so it finds the field by its key on the
  // dialog and not by capture.
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    const char* text = webkit_script_dialog_prompt_get_default_text(scriptDialog);
    entry = addEntry(dialog, "답할 말", text ? text : "");
  }
  gtk_window_present(GTK_WINDOW(dialog));
  if (entry) gtk_widget_grab_focus(entry);
}

void runFileChooser(GtkWidget* view, WebKitFileChooserRequest* request) {
  // A native chooser is no widget in a window that would own it: the reference from this call is
  // dropped at the end of the response handler.
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      nullptr, windowOf(view), GTK_FILE_CHOOSER_ACTION_OPEN, kOkButton, kCancelButton);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser),
                                       webkit_file_chooser_request_get_select_multiple(request));
  g_object_ref(request);
  g_signal_connect(chooser, "response",
                   G_CALLBACK(+[](GtkNativeDialog* native, int response, gpointer data) {
                     auto* request = static_cast<WebKitFileChooserRequest*>(data);
                     GListModel* files = response == GTK_RESPONSE_ACCEPT
                                             ? gtk_file_chooser_get_files(GTK_FILE_CHOOSER(native))
                                             : nullptr;
                     guint count = files ? g_list_model_get_n_items(files) : 0;
                     // Covers cancelling, closing and an empty selection alike, so the page's
                     // request is answered in each case.
                     if (count == 0) {
                       webkit_file_chooser_request_cancel(request);
                     } else {
                       GPtrArray* paths = g_ptr_array_new_with_free_func(g_free);
                       for (guint i = 0; i < count; ++i) {
                         GFile* file = G_FILE(g_list_model_get_item(files, i));
                         // A file without a local path yields null and is left out: three files
                         // with one such give two strings and the terminator.
                         if (char* path = g_file_get_path(file)) g_ptr_array_add(paths, path);
                         g_object_unref(file);
                       }
                       // WebKit reads the array up to a null. The array's g_free runs on this
                       // entry too, and accepts null.
                       g_ptr_array_add(paths, nullptr);
                       webkit_file_chooser_request_select_files(
                           request, reinterpret_cast<const char* const*>(paths->pdata));
                       g_ptr_array_unref(paths);
                     }
                     if (files) g_object_unref(files);
                     g_object_unref(request);
                     g_object_unref(native);
                   }),
                   request);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void askPermission(GtkWidget* view, WebKitPermissionRequest* request, const std::string& question) {
  g_object_ref(request);
  GtkWidget* dialog = messageDialog(windowOf(view), question, true, kAllowButton, kDenyButton,
                                    [request](int response, GtkDialog*) {
                                      // Only the allow button grants. The deny button, Escape and
                                      // closing the window all end in a denial.
                                      if (response == GTK_RESPONSE_OK)
                                        webkit_permission_request_allow(request);
                                      else
                                        webkit_permission_request_deny(request);
                                      g_object_unref(request);
                                    });
  gtk_window_present(GTK_WINDOW(dialog));
}

void showAlert(GtkWindow* parent, const std::string& title, const std::string& message,
               std::function<void()> dismissed) {
  GtkWidget* dialog = messageDialog(parent, title, false, kOkButton, kCancelButton,
                                    [dismissed = std::move(dismissed)](int, GtkDialog*) {
                                      // The callback is optional, and calling an empty
                                      // std::function would throw.
                                      if (dismissed) dismissed();
                                    });
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
  gtk_window_present(GTK_WINDOW(dialog));
}

namespace {

// One line for tests: the title, the buttons and the message, its line breaks as "\n".
void reportChoice(const AlertText& text) {
  if (!testHooks()) return;
  // Title T, buttons A and B and a message of two lines, a and b, give: choice T | [A] [B] | a\nb
  std::string line = "choice " + text.title + " |";
  for (const auto& button : text.buttons) line += " [" + button + "]";
  line += " | ";
  for (char c : text.message) line += c == '\n' ? std::string("\\n") : std::string(1, c);
  testReport(line);
}

// One line for tests: the title and the text the entry starts with.
void reportAsk(const AlertText& text, const std::string& initial) {
  if (testHooks()) testReport("ask " + text.title + " | " + initial);
}

}  // namespace

void showChoice(GtkWindow* parent, const AlertText& text, std::function<void(int)> chosen) {
  reportChoice(text);
  GtkWidget* dialog = newMessageDialog(parent, text.title);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.message.c_str());
  // Each button's response is its index, from 0. GTK's own responses are negative, so the two
  // cannot clash: closing the dialog gives GTK_RESPONSE_DELETE_EVENT, -4, which the handler turns
  // into -1.
  for (size_t i = 0; i < text.buttons.size(); ++i)
    addButton(dialog, text.buttons[i], static_cast<int>(i));
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
        (*static_cast<std::function<void(int)>*>(data))(response >= 0 ? response : -1);
        gtk_window_destroy(GTK_WINDOW(d));
      }),
      new std::function<void(int)>(std::move(chosen)),
      [](gpointer data, GClosure*) { delete static_cast<std::function<void(int)>*>(data); },
      G_CONNECT_DEFAULT);
  gtk_window_present(GTK_WINDOW(dialog));
}

void askForText(GtkWindow* parent, const AlertText& text, const std::string& initial,
                std::function<void(std::optional<std::string>)> answered) {
  reportAsk(text, initial);
  // Standard labels stand in for missing ones. The pointers borrow from `text`, which is enough,
  // as messageDialog turns them into strings before it returns.
  const char* ok = text.buttons.size() > 0 ? text.buttons[0].c_str() : kOkButton;
  const char* cancel = text.buttons.size() > 1 ? text.buttons[1].c_str() : kCancelButton;
  GtkWidget* dialog = messageDialog(
      parent, text.title, true, ok, cancel,
      [answered = std::move(answered)](int response, GtkDialog* d) {
        auto* entry = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(d), "entry"));
        // The field's text is copied into a string because the entry goes with the dialog right
        // after.
        if (response == GTK_RESPONSE_OK && entry)
          return answered(std::string(gtk_editable_get_text(GTK_EDITABLE(entry))));
        answered(std::nullopt);
      });
  if (!text.message.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             text.message.c_str());
  GtkWidget* entry = addEntry(dialog, text.title, initial);
  gtk_window_present(GTK_WINDOW(dialog));
  gtk_widget_grab_focus(entry);
}

}  // namespace nurisol::gtk
