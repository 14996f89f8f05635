/*
 * Reads an account's cookies from the engine, and can hold copies of them that answer reads in its
 * place. hold fills `held` and switches reads over to it; giveBack adds those cookies to the
 * engine again and switches back after the last answer. Engine reads are asynchronous, so their
 * callbacks look at `retired` a second time. Once retired, the store answers with an empty list
 * for good. SoupCookies read from the engine are owned here and freed by freeCookies.
 */
#include "platform/gtk/webkit_cookie_store.h"

#include <memory>

#include "platform/gtk/network_process_watch.h"

namespace nurisol::gtk {
namespace {

using Completion = std::function<void(std::optional<std::vector<Cookie>>)>;

Cookie plainCookie(SoupCookie* cookie) {
  return {soup_cookie_get_name(cookie), soup_cookie_get_value(cookie),
          soup_cookie_get_domain(cookie)};
}

using EngineCookies = std::function<void(std::optional<std::vector<SoupCookie*>>)>;

void onCookies(GObject* manager, GAsyncResult* result, gpointer data) {
  std::unique_ptr<EngineCookies> completion(static_cast<EngineCookies*>(data));
  GError* error = nullptr;
  GList* list =
      webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(manager), result, &error);
  // A failed read answers nullopt, which callers can tell from an account with no cookies.
  if (error) {
    g_error_free(error);
    return (*completion)(std::nullopt);
  }
  std::vector<SoupCookie*> cookies;
  for (GList* item = list; item; item = item->next)
    cookies.push_back(static_cast<SoupCookie*>(item->data));
  // Frees the list's nodes only; the cookies now belong to the completion.
  g_list_free(list);
  (*completion)(std::move(cookies));
}

// Every cookie the engine holds, the caller owning them.
void readEngineCookies(WebKitNetworkSession* session, EngineCookies completion) {
  startNetworkProcess(session, [session, completion = std::move(completion)](bool) {
    webkit_cookie_manager_get_all_cookies(webkit_network_session_get_cookie_manager(session),
                                          nullptr, onCookies, new EngineCookies(completion));
  });
}

void freeCookies(std::vector<SoupCookie*>& cookies) {
  for (auto* cookie : cookies) soup_cookie_free(cookie);
  cookies.clear();
}

// Shared by all the add calls of one giveBack; the last answer runs `done` and deletes it.
struct GivingBack {
  size_t left;
  std::function<void()> done;
};

void onCookieAdded(GObject* manager, GAsyncResult* result, gpointer data) {
  auto* giving = static_cast<GivingBack*>(data);
  GError* error = nullptr;
  if (!webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(manager), result, &error)) {
    g_warning("a cookie could not be given back to the engine: %s", error->message);
    g_error_free(error);
  }
  // A refused cookie counts as answered too, or `done` would never run. With 3 cookies `left` goes
  // 2, 1, 0, and only the third answer goes on.
  if (--giving->left > 0) return;
  giving->done();
  delete giving;
}

}  // namespace

// WebKit (2.50, and 2.54 still) reads the cookies from its network process only if one runs,
// and answers an empty list otherwise, as for a logout: one is started first.
void WebKitCookieStore::getAllCookies(Completion completion) {
  requireMainThread(queue, "getAllCookies");
  if (retired) return completion(std::vector<Cookie>{});
  if (holding) {
    std::vector<Cookie> cookies;
    for (auto* cookie : held) cookies.push_back(plainCookie(cookie));
    return completion(std::move(cookies));
  }
  // The store outlives the process's work (a removed account's is kept, retired).
  readEngineCookies(session, [this, completion = std::move(completion)](auto cookies) {
    if (!cookies) return completion(std::nullopt);
    // retire may have run while the read was under way; the cookies are still ours to free.
    if (retired) {
      freeCookies(*cookies);
      return completion(std::vector<Cookie>{});
    }
    std::vector<Cookie> plain;
    for (auto* cookie : *cookies) plain.push_back(plainCookie(cookie));
    freeCookies(*cookies);
    completion(std::move(plain));
  });
}

WebKitCookieStore::~WebKitCookieStore() { freeCookies(held); }

void WebKitCookieStore::hold(std::function<void(bool)> done) {
  requireMainThread(queue, "WebKitCookieStore::hold");
  if (retired) return done(true);
  readEngineCookies(session, [this, done = std::move(done)](auto cookies) {
    if (retired) {
      if (cookies) freeCookies(*cookies);
      return done(true);
    }
    if (!cookies) return done(false);
    // A second hold replaces the cookies of the first. A failed read returns above, leaving what
    // was held as it was.
    freeCookies(held);
    held = std::move(*cookies);
    holding = true;
    done(true);
  });
}

// Reads go back to the engine only once it has every cookie again: a read between would look
// like a logout.
void WebKitCookieStore::giveBack(std::function<void()> done) {
  requireMainThread(queue, "WebKitCookieStore::giveBack");
  if (!holding || retired) return done();
  auto finish = [this, done = std::move(done)] {
    holding = false;
    freeCookies(held);
    done();
  };
  // With nothing to add no answer would ever come, so the switch back happens at once.
  if (held.empty()) return finish();
  // The full count is set before the first call, so no early answer can end the batch.
  auto* giving = new GivingBack{held.size(), std::move(finish)};
  auto* manager = webkit_network_session_get_cookie_manager(session);
  for (auto* cookie : held)
    webkit_cookie_manager_add_cookie(manager, cookie, nullptr, onCookieAdded, giving);
}

void WebKitCookieStore::retire() {
  requireMainThread(queue, "WebKitCookieStore::retire");
  // Nothing clears this flag again; reads, hold and giveBack test it before they use the session.
  retired = true;
  holding = false;
  freeCookies(held);
}

}  // namespace nurisol::gtk
