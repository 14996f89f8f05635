#include "platform/gtk/webkit_cookie_store.h"

#include <memory>

#include "platform/gtk/network_process_watch.h"

namespace nurisol::gtk {
namespace {

using Completion = std::function<void(std::optional<std::vector<Cookie>>)>;

void onCookies(GObject* manager, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Completion> completion(static_cast<Completion*>(data));
  GError* error = nullptr;
  GList* list =
      webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(manager), result, &error);
  if (error) {
    g_error_free(error);
    return (*completion)(std::nullopt);
  }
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

// WebKit (2.50, and 2.54 still) reads the cookies from its network process only if one runs,
// and answers an empty list otherwise, as for a logout: one is started first.
void WebKitCookieStore::getAllCookies(Completion completion) {
  requireMainThread(queue, "getAllCookies");
  startNetworkProcess(session, [session = session, completion = std::move(completion)](bool) {
    webkit_cookie_manager_get_all_cookies(webkit_network_session_get_cookie_manager(session),
                                          nullptr, onCookies, new Completion(completion));
  });
}

}  // namespace nurisol::gtk
