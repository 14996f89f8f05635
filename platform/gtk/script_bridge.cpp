#include "platform/gtk/script_bridge.h"

#include <string>
#include <utility>
#include <vector>

namespace nurisol::gtk {
namespace {

// The script world of the "native" handler and its relay: the page's own scripts run in
// another one and cannot reach it.
constexpr const char* kBridgeWorld = "nurisol-bridge";
// The script world where embedded frames report their own link clicks, out of their scripts'
// reach.
constexpr const char* kFramesWorld = "nurisol-frames";

void addUserScript(WebKitUserContentManager* manager, const std::string& source,
                   const WebViewSetup& setup, const char* world /* null: the page's */) {
  std::vector<const char*> allow;
  for (const auto& pattern : setup.scriptAllowList) allow.push_back(pattern.c_str());
  allow.push_back(nullptr);
  auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
  auto time = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source.c_str(), frames, time, world, allow.data(),
                                               nullptr)
            : webkit_user_script_new(source.c_str(), frames, time, allow.data(), nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// Into every embedded frame, of any origin: the script itself leaves top documents alone.
void addFrameScript(WebKitUserContentManager* manager, const std::string& source) {
  WebKitUserScript* script = webkit_user_script_new_for_world(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kFramesWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

ScriptBridge::ScriptBridge(const WebViewSetup& setup, WebViewEvents* events, std::string account)
    : events(events), account(std::move(account)), manager(webkit_user_content_manager_new()) {
  listen("native", kBridgeWorld, G_CALLBACK(onScriptMessage));
  addUserScript(manager, setup.bootstrapScript, setup, nullptr);
  addUserScript(manager, setup.relayScript, setup, kBridgeWorld);
  listen("pageDownloads", kBridgeWorld, G_CALLBACK(onPageDownloadLink));
  addUserScript(manager, setup.pageDownloadScript, setup, kBridgeWorld);
  listen("frameLinks", kFramesWorld, G_CALLBACK(onFrameLink));
  addFrameScript(manager, setup.frameLinkScript);
}

// The views keep the manager as long as they live; it must no longer call here.
ScriptBridge::~ScriptBridge() {
  g_signal_handlers_disconnect_by_data(manager, this);
  g_object_unref(manager);
}

void ScriptBridge::listen(const char* handler, const char* world, GCallback callback) {
  webkit_user_content_manager_register_script_message_handler(manager, handler, world);
  std::string signal = std::string("script-message-received::") + handler;
  g_signal_connect(manager, signal.c_str(), callback, this);
}

// The relay posts the page's message text as it is; the logic reads and checks it. Taken as
// bytes, so a NUL inside cannot cut the text short.
void ScriptBridge::onScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer self) {
  auto* me = static_cast<ScriptBridge*>(self);
  if (!me->events || !value || !jsc_value_is_string(value)) return;
  g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(value);
  if (!bytes) return;
  gsize size = 0;
  auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  me->events->didReceiveScriptMessage(me->account, std::string(data ? data : "", size));
}

void ScriptBridge::onFrameLink(WebKitUserContentManager*, JSCValue* value, gpointer self) {
  auto* me = static_cast<ScriptBridge*>(self);
  if (!me->events || !value || !jsc_value_is_string(value)) return;
  g_autofree gchar* url = jsc_value_to_string(value);
  if (url) me->events->didActivateLinkInEmbeddedFrame(url);
}

void ScriptBridge::onPageDownloadLink(WebKitUserContentManager*, JSCValue* value, gpointer self) {
  auto* me = static_cast<ScriptBridge*>(self);
  if (!me->events || !value || !jsc_value_is_string(value)) return;
  g_autofree gchar* url = jsc_value_to_string(value);
  if (url) me->events->didClickDownloadLinkInPage(url);
}

}  // namespace nurisol::gtk
