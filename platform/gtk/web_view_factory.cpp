#include "platform/gtk/web_view_factory.h"

#include "platform/gtk/accessible_name.h"

namespace nurisol::gtk {
namespace {

// A web view is a group to screen readers, which the windows name ("대화 화면"): GTK 4.14 and
// later give the view's own role no name at all, and GTK 4.8 calls it by its type.
constexpr GtkAccessibleRole kWebViewRole = GTK_ACCESSIBLE_ROLE_GROUP;

WebKitSettings* chatSettings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  // A chat page gains nothing from GPU compositing, which costs over 100 MiB per process.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Two fingers swiped sideways on a touchpad go back and forward.
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, TRUE);
  return settings;
}

}  // namespace

WebViewFactory::~WebViewFactory() {
  if (settings) g_object_unref(settings);
}

ScriptBridge& WebViewFactory::bridgeOf(const WebViewSetup& setup, WebViewEvents* events) {
  if (!settings) settings = chatSettings();
  auto& bridge = bridges[setup.account];
  if (!bridge) bridge = std::make_unique<ScriptBridge>(setup, events, setup.account);
  return *bridge;
}

WebKitWebView* WebViewFactory::createView(const WebViewSetup& setup, WebViewEvents* events) {
  ScriptBridge& bridge = bridgeOf(setup, events);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session",
                                            sessions.session(setup.account), "settings", settings,
                                            "user-content-manager", bridge.contentManager(),
                                            "accessible-role", kWebViewRole, nullptr));
  hideEngineTextViews(view);
  webkit_web_view_set_zoom_level(view, setup.zoom);
  return view;
}

WebKitWebView* WebViewFactory::createRelatedView(WebKitWebView* opener) {
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "settings", settings, "user-content-manager",
      webkit_web_view_get_user_content_manager(opener), "accessible-role", kWebViewRole, nullptr));
  hideEngineTextViews(view);
  return view;
}

}  // namespace nurisol::gtk
