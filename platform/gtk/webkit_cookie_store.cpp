#include "platform/gtk/webkit_cookie_store.h"

#include <memory>

namespace nurisol::gtk {
namespace {

using Completion = std::function<void(std::vector<Cookie>)>;

void onCookies(GObject* manager, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Completion> completion(static_cast<Completion*>(data));
  GList* list =
      webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
  std::vector<Cookie> cookies;
  for (GList* item = list; item; item = item->next) {
    auto* cookie = static_cast<SoupCookie*>(item->data);
    cookies.push_back({soup_cookie_get_name(cookie), soup_cookie_get_value(cookie),
                       soup_cookie_get_domain(cookie)});
  }
  g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
  (*completion)(std::move(cookies));
}

}  // namespace

void WebKitCookieStore::getAllCookies(Completion completion) {
  requireMainThread(queue, "getAllCookies");
  webkit_cookie_manager_get_all_cookies(webkit_network_session_get_cookie_manager(session), nullptr,
                                        onCookies, new Completion(std::move(completion)));
}

}  // namespace nurisol::gtk
