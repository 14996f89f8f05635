// Makes the engine's views: each account's views in that account's network session, popups
// related to the view that opened them.
#pragma once

#include <webkit/webkit.h>

#include <map>
#include <memory>
#include <string>

#include "platform/gtk/script_bridge.h"
#include "platform/gtk/webkit_account_sessions.h"
#include "platform/web_view.h"

namespace nurisol::gtk {

// Every view gets the same settings; each account's views share a ScriptBridge, made with the
// account's first view. A related view shares its opener's web process, session and bridge:
// without them a popup would have no bridge and no bootstrap script, and would not be its
// opener's account.
class WebViewFactory {
 public:
  explicit WebViewFactory(WebKitAccountSessions& sessions) : sessions(sessions) {}
  ~WebViewFactory();
  WebViewFactory(const WebViewFactory&) = delete;
  WebViewFactory& operator=(const WebViewFactory&) = delete;

  // A new view of `setup.account`, its reference floating. The scripts of an account's first
  // view's setup, and the events of the first call, hold for all its views.
  WebKitWebView* createView(const WebViewSetup& setup, WebViewEvents* events);
  // A view for a page `opener` asked to open; only after createView.
  WebKitWebView* createRelatedView(WebKitWebView* opener);

 private:
  ScriptBridge& bridgeOf(const WebViewSetup& setup, WebViewEvents* events);

  WebKitAccountSessions& sessions;
  WebKitSettings* settings = nullptr;
  std::map<std::string, std::unique_ptr<ScriptBridge>> bridges;  // by account
};

}  // namespace nurisol::gtk
