// Makes the engine's views: the main view in the app's network session, popups related to the
// view that opened them.
#pragma once

#include <webkit/webkit.h>

#include <memory>

#include "platform/gtk/script_bridge.h"
#include "platform/web_view.h"

namespace nurisol::gtk {

// Every view gets the same settings and the same ScriptBridge, made with the first view. A
// related view shares only its opener's web process and session: without them a popup would
// have no bridge and no bootstrap script.
class WebViewFactory {
 public:
  explicit WebViewFactory(WebKitNetworkSession* session) : session(session) {}
  ~WebViewFactory();
  WebViewFactory(const WebViewFactory&) = delete;
  WebViewFactory& operator=(const WebViewFactory&) = delete;

  // A new view, its reference floating. The first call's setup and events hold for every view.
  WebKitWebView* createView(const WebViewSetup& setup, WebViewEvents* events);
  // A view for a page `opener` asked to open; only after createView.
  WebKitWebView* createRelatedView(WebKitWebView* opener);

 private:
  void ensureShared(const WebViewSetup& setup, WebViewEvents* events);

  WebKitNetworkSession* session;
  WebKitSettings* settings = nullptr;
  std::unique_ptr<ScriptBridge> bridge;
};

}  // namespace nurisol::gtk
