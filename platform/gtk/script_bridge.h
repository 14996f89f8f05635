// The scripts injected into the views and the messages they post back. One user content manager
// per account, shared by its main view and their popups, so both get the bridge and the
// bootstrap script and their messages say whose page sent them.
#pragma once

#include <jsc/jsc.h>
#include <webkit/webkit.h>

#include <string>

#include "platform/web_view.h"

namespace nurisol::gtk {

class ScriptBridge {
 public:
  // The messages go to `events` (when null, nowhere), as `account`'s.
  ScriptBridge(const WebViewSetup& setup, WebViewEvents* events, std::string account);
  ~ScriptBridge();
  ScriptBridge(const ScriptBridge&) = delete;
  ScriptBridge& operator=(const ScriptBridge&) = delete;

  WebKitUserContentManager* contentManager() const { return manager; }

 private:
  void listen(const char* handler, const char* world, GCallback callback);
  static void onScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer self);
  static void onFrameLink(WebKitUserContentManager*, JSCValue* value, gpointer self);
  static void onPageDownloadLink(WebKitUserContentManager*, JSCValue* value, gpointer self);

  WebViewEvents* events;
  std::string account;
  WebKitUserContentManager* manager;
};

}  // namespace nurisol::gtk
