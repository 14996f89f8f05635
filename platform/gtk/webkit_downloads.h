// The engine's downloads, whatever view or navigation started them.
#pragma once

#include <webkit/webkit.h>

#include "platform/download_events.h"
#include "platform/web_view.h"

namespace nurisol::gtk {

// Every download of the network session: the web view events may refuse one as it starts; the
// download events choose its file and hear how it ended. Main thread only.
class WebKitDownloads {
 public:
  explicit WebKitDownloads(WebKitNetworkSession* session) : session(session) {}
  WebKitDownloads(const WebKitDownloads&) = delete;
  WebKitDownloads& operator=(const WebKitDownloads&) = delete;

  // Until it is set every download is refused.
  void setWebViewEvents(WebViewEvents& events) { webViewEvents = &events; }
  // Downloads are followed from here on.
  void setDownloadEvents(DownloadEvents& events);

 private:
  static void onDownloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer self);
  static gboolean onDecideDestination(WebKitDownload* download, const char* suggested,
                                      gpointer self);
  static void onCreatedDestination(WebKitDownload* download, const char* destination,
                                   gpointer self);
  static void onDownloadFailed(WebKitDownload* download, GError* error, gpointer self);
  static void onDownloadFinished(WebKitDownload* download, gpointer self);

  WebKitNetworkSession* session;
  WebViewEvents* webViewEvents = nullptr;
  DownloadEvents* downloadEvents = nullptr;
};

}  // namespace nurisol::gtk
