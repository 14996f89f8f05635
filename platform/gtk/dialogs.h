// Modal dialogs: the page's alert, confirm and prompt, the file picker, the media question and
// our own alerts. Each answers its request exactly once, when the user is done.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <optional>
#include <string>

#include "base/alert_text.h"

namespace nurisol::gtk {

void runScriptDialog(GtkWidget* view, WebKitScriptDialog* dialog);
void runFileChooser(GtkWidget* view, WebKitFileChooserRequest* request);
void askPermission(GtkWidget* view, WebKitPermissionRequest* request, const std::string& question);
// Title in bold, message below, one "확인" button; transient for `parent` when given.
// `dismissed`, when set, runs once the dialog has answered.
void showAlert(GtkWindow* parent, const std::string& title, const std::string& message,
               std::function<void()> dismissed);
// Title and message with the given buttons, the first the default; `chosen` gets the index
// of the button pressed, or -1 when the dialog was closed another way.
void showChoice(GtkWindow* parent, const AlertText& text, std::function<void(int)> chosen);
// Title, message and a line of text to fill in (`initial` in it, named by the title), with the
// buttons of `text`: the first answers the text, the second cancels. `answered` gets the text,
// or nullopt when cancelled or closed.
void askForText(GtkWindow* parent, const AlertText& text, const std::string& initial,
                std::function<void(std::optional<std::string>)> answered);

}  // namespace nurisol::gtk
