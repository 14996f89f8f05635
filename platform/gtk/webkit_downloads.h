// The engine's downloads, whatever view or navigation started them.
#pragma once

#include <webkit/webkit.h>

#include <vector>

#include "platform/download_events.h"
#include "platform/web_view.h"

namespace nurisol::gtk {

// Every download of the network sessions it follows: the web view events may refuse one as it
// starts; the download events choose its file and hear how it ended. Main thread only.
class WebKitDownloads {
 public:
  WebKitDownloads() = default;
  WebKitDownloads(const WebKitDownloads&) = delete;
  WebKitDownloads& operator=(const WebKitDownloads&) = delete;

  // Until it is set every download is refused.
  void setWebViewEvents(WebViewEvents& events) { webViewEvents = &events; }
  // Downloads are followed from here on.
  void setDownloadEvents(DownloadEvents& events);
  // The downloads of `session` too (an account's), once the download events are set.
  void follow(WebKitNetworkSession* session);

 private:
  static void onDownloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer self);
  static gboolean onDecideDestination(WebKitDownload* download, const char* suggested,
                                      gpointer self);
  static void onCreatedDestination(WebKitDownload* download, const char* destination,
                                   gpointer self);
  static void onDownloadFailed(WebKitDownload* download, GError* error, gpointer self);
  static void onDownloadFinished(WebKitDownload* download, gpointer self);

  void connect(WebKitNetworkSession* session);

  std::vector<WebKitNetworkSession*> sessions;  // they live as long as the process
  WebViewEvents* webViewEvents = nullptr;
  DownloadEvents* downloadEvents = nullptr;
};

}  // namespace nurisol::gtk
