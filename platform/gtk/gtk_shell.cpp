/*
 * Builds the web views and windows, hands each new window on for shortcuts and activity tracking,
 * and passes the receivers of view and download events to where they are used. A new view copies
 * the receiver pointer held at that moment, so setWebViewEvents has to run before createWebView or
 * createPopup; a later call does not reach views that already exist.
 */
#include "platform/gtk/gtk_shell.h"

#include "platform/gtk/application_hiding.h"
#include "platform/gtk/gtk_main_window.h"
#include "platform/gtk/gtk_popup_window.h"
#include "platform/gtk/gtk_web_view.h"

namespace nurisol::gtk {

std::unique_ptr<WebView> GtkShell::createWebView(const WebViewSetup& setup) {
  requireMainThread(queue, "createWebView");
  return std::make_unique<GtkWebView>(views.createView(setup, webViewEvents), webViewEvents, queue);
}

Shell::Popup GtkShell::createPopup(WebView& opener, const std::string& title,
                                   WindowEvents& events) {
  requireMainThread(queue, "createPopup");
  // The cast to a reference throws std::bad_cast for an opener of another WebView class.
  auto* related = dynamic_cast<GtkWebView&>(opener).webkitView();
  auto web = std::make_unique<GtkWebView>(views.createRelatedView(related), webViewEvents, queue);
  // The window gets a reference to the view itself, which stays valid when the unique_ptr moves
  // into the result below.
  auto window = std::make_unique<GtkPopupWindow>(app, queue, title, *web, events);
  adopt(window->gtkWindow());
  return {std::move(window), std::move(web)};
}

std::unique_ptr<Window> GtkShell::createWindow(const WindowSetup& setup, WebView& content,
                                               WindowEvents& events) {
  requireMainThread(queue, "createWindow");
  auto window = std::make_unique<GtkMainWindow>(
      app, queue, setup, dynamic_cast<GtkWebView&>(content), events, defaults);
  adopt(window->gtkWindow());
  return window;
}

void GtkShell::adopt(GtkWindow* window) {
  keys.attach(window);
  activity.follow(window);
}

void GtkShell::setWebViewEvents(WebViewEvents& events) {
  requireMainThread(queue, "setWebViewEvents");
  webViewEvents = &events;
  downloads.setWebViewEvents(events);
}

void GtkShell::setDownloadEvents(DownloadEvents& events) {
  requireMainThread(queue, "setDownloadEvents");
  downloads.setDownloadEvents(events);
}

void GtkShell::setActivationHandler(std::function<void()> handler) {
  activity.setHandler(std::move(handler));
}

void GtkShell::networkProcessEnded() {
  requireMainThread(queue, "networkProcessEnded");
  // The receiver is null until setWebViewEvents has run; an end before that is dropped.
  if (webViewEvents) webViewEvents->networkProcessDidTerminate();
}

void GtkShell::unhide() {
  requireMainThread(queue, "unhide");
  unhideApplication(app);
}

void GtkShell::quit() {
  requireMainThread(queue, "quit");
  g_application_quit(G_APPLICATION(app));
}

}  // namespace nurisol::gtk
