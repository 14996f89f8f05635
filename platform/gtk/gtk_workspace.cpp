/*
 * Hands addresses, folders and files to the desktop's own programs, and shows the application's
 * dialogs over its active window. Revealing a file falls back to opening its folder, which in turn
 * goes through openURL as a file address. Launches and dialogs do not block: results come through
 * callbacks on the main loop, and a failed launch is not reported.
 */
#include "platform/gtk/gtk_workspace.h"

#include "platform/gtk/dialogs.h"

namespace nurisol::gtk {

// The opened program gets the desktop's startup notice, and not the spelling folder the app
// points enchant at for itself.
void GtkWorkspace::openURL(const std::string& url) {
  requireMainThread(queue, "openURL");
  GdkDisplay* display = gdk_display_get_default();
  // The display gives a new context that belongs to the caller, hence the unref at the end; the
  // launch keeps its own reference while it runs. Without a display the launch goes ahead with no
  // context.
  GAppLaunchContext* context =
      display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : nullptr;
  if (context) g_app_launch_context_unsetenv(context, "ENCHANT_CONFIG_DIR");
  g_app_info_launch_default_for_uri_async(url.c_str(), context, nullptr, nullptr, nullptr);
  if (context) g_object_unref(context);
}

void GtkWorkspace::openFolder(const std::filesystem::path& folder) {
  requireMainThread(queue, "openFolder");
  // Only an absolute path converts; a relative one gives null and nothing opens.
  g_autofree gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
  if (uri) openURL(uri);
}

// The file manager's own interface selects the file; without one, the folder opens.
void GtkWorkspace::revealFile(const std::filesystem::path& file) {
  requireMainThread(queue, "revealFile");
  g_autofree gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app));
  if (!uri || !bus) return openFolder(file.parent_path());
  const char* uris[] = {uri, nullptr};
  // The call returns before the reply comes, so the folder is kept as a copy. The workspace is
  // kept as a plain pointer and must still exist when the reply arrives.
  struct Fallback {
    GtkWorkspace* self;
    std::filesystem::path folder;
  };
  g_dbus_connection_call(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes ownership first, so the data is freed on success and failure alike.
        std::unique_ptr<Fallback> fallback(static_cast<Fallback*>(data));
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        if (reply)
          g_variant_unref(reply);
        else
          fallback->self->openFolder(fallback->folder);
      },
      new Fallback{this, file.parent_path()});
}

std::filesystem::path GtkWorkspace::downloadsFolder() const {
  requireMainThread(queue, "downloadsFolder");
  // GLib gives null when the user has no download folder configured; the fallback is only a path,
  // and nothing here creates it.
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return dir;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

void GtkWorkspace::alert(const std::string& title, const std::string& message,
                         std::function<void()> dismissed) {
  requireMainThread(queue, "alert");
  showAlert(gtk_application_get_active_window(app), title, message, std::move(dismissed));
}

void GtkWorkspace::choose(const AlertText& text, std::function<void(int chosen)> chosen) {
  requireMainThread(queue, "choose");
  showChoice(gtk_application_get_active_window(app), text, std::move(chosen));
}

void GtkWorkspace::askText(const AlertText& text, const std::string& initial,
                           std::function<void(std::optional<std::string>)> answered) {
  requireMainThread(queue, "askText");
  askForText(gtk_application_get_active_window(app), text, initial, std::move(answered));
}

}  // namespace nurisol::gtk
