/* The engine's floor: a plain GTK 4 window with one WebKitGTK 6 web view showing a page,
 * configured as the app configures the engine (cairo drawing, no GPU compositing, the
 * document-viewer cache model, a 48 MB memory-pressure mark, a persistent network session)
 * and doing nothing else. bench/launch_memory.py builds and measures it beside the app, so
 * the app's own cost is the difference.
 *
 *     floor URL [CERT.pem]   the certificate, if given, is trusted for URL's host only
 */
#include <gtk/gtk.h>
#include <webkit/webkit.h>

static const char* page_url;
static const char* cert_path;

static WebKitNetworkSession* network_session(void) {
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, 48);
  webkit_network_session_set_memory_pressure_settings(pressure);
  webkit_memory_pressure_settings_free(pressure);
  g_autofree char* data = g_build_filename(g_get_user_data_dir(), "floor", NULL);
  g_autofree char* cache = g_build_filename(g_get_user_cache_dir(), "floor", NULL);
  WebKitNetworkSession* session = webkit_network_session_new(data, cache);
  if (cert_path) {
    g_autoptr(GError) error = NULL;
    g_autoptr(GTlsCertificate) cert = g_tls_certificate_new_from_file(cert_path, &error);
    g_autoptr(GUri) uri = g_uri_parse(page_url, G_URI_FLAGS_NONE, NULL);
    if (!cert || !uri) g_error("floor: cannot trust %s for %s", cert_path, page_url);
    webkit_network_session_allow_tls_certificate_for_host(session, cert, g_uri_get_host(uri));
  }
  return session;
}

static void on_activate(GtkApplication* app, gpointer unused) {
  (void)unused;
  webkit_web_context_set_cache_model(webkit_web_context_get_default(),
                                     WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", network_session(),
                                 "settings", settings, NULL);
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), "floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 460, 780);
  gtk_window_set_child(GTK_WINDOW(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), page_url);
  gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    g_printerr("usage: floor URL [CERT.pem]\n");
    return 2;
  }
  page_url = argv[1];
  cert_path = argc > 2 ? argv[2] : NULL;
  g_setenv("GSK_RENDERER", "cairo", FALSE);
  GtkApplication* app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), NULL);
  char* args[] = {argv[0], NULL};
  int status = g_application_run(G_APPLICATION(app), 1, args);
  g_object_unref(app);
  return status;
}
