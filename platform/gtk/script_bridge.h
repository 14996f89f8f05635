// The scripts injected into the views and the messages they post back. One user content manager,
// shared by the main view and its popups, so both get the bridge and the bootstrap script.
#pragma once

#include <jsc/jsc.h>
#include <webkit/webkit.h>

#include "platform/web_view.h"

namespace nurisol::gtk {

class ScriptBridge {
 public:
  // The messages go to `events` (when null, nowhere).
  ScriptBridge(const WebViewSetup& setup, WebViewEvents* events);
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
  WebKitUserContentManager* manager;
};

}  // namespace nurisol::gtk
