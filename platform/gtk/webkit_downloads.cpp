#include "platform/gtk/webkit_downloads.h"

#include <filesystem>
#include <optional>

namespace nurisol::gtk {
namespace {

std::optional<std::filesystem::path> destinationOf(WebKitDownload* download) {
  const char* destination = webkit_download_get_destination(download);
  if (!destination) return std::nullopt;
  return destination;
}

}  // namespace

void WebKitDownloads::setDownloadEvents(DownloadEvents& events) {
  bool first = downloadEvents == nullptr;
  downloadEvents = &events;
  if (first)
    for (auto* session : sessions) connect(session);
}

void WebKitDownloads::follow(WebKitNetworkSession* session) {
  sessions.push_back(session);
  if (downloadEvents) connect(session);
}

void WebKitDownloads::connect(WebKitNetworkSession* session) {
  g_signal_connect(session, "download-started", G_CALLBACK(onDownloadStarted), this);
}

// Where the engine starts a download, whatever started it: a refused one ends here, before it
// has a name or a file, and says nothing.
void WebKitDownloads::onDownloadStarted(WebKitNetworkSession*, WebKitDownload* download,
                                        gpointer self) {
  auto* me = static_cast<WebKitDownloads*>(self);
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  if (!me->webViewEvents || !me->webViewEvents->downloadMayStart(uri ? uri : "")) {
    webkit_download_cancel(download);
    return;
  }
  g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), self);
  g_signal_connect(download, "created-destination", G_CALLBACK(onCreatedDestination), self);
  g_signal_connect(download, "failed", G_CALLBACK(onDownloadFailed), self);
  g_signal_connect(download, "finished", G_CALLBACK(onDownloadFinished), self);
}

gboolean WebKitDownloads::onDecideDestination(WebKitDownload* download, const char* suggested,
                                              gpointer self) {
  auto* me = static_cast<WebKitDownloads*>(self);
  auto path = me->downloadEvents->downloadDestination(suggested ? suggested : "");
  webkit_download_set_destination(download, path.c_str());
  return TRUE;
}

// What is at the destination is this download's only once the engine says it created it.
void WebKitDownloads::onCreatedDestination(WebKitDownload* download, const char*, gpointer) {
  g_object_set_data(G_OBJECT(download), "nurisol-created", GINT_TO_POINTER(1));
}

// The engine reports "finished" after "failed" too: only a download that did not fail is shown.
void WebKitDownloads::onDownloadFailed(WebKitDownload* download, GError* error, gpointer self) {
  g_object_set_data(G_OBJECT(download), "nurisol-failed", GINT_TO_POINTER(1));
  bool created = g_object_get_data(G_OBJECT(download), "nurisol-created") != nullptr;
  static_cast<WebKitDownloads*>(self)->downloadEvents->downloadDidFail(
      destinationOf(download), created, error ? error->message : "");
}

void WebKitDownloads::onDownloadFinished(WebKitDownload* download, gpointer self) {
  if (g_object_get_data(G_OBJECT(download), "nurisol-failed")) return;
  static_cast<WebKitDownloads*>(self)->downloadEvents->downloadDidFinish(destinationOf(download));
}

}  // namespace nurisol::gtk
