// Each account's network session on WebKit: its cookies in a SQLite file and its site data and
// caches in the account's folders, so that one account's sign-in never reaches another's pages.
#pragma once

#include <webkit/webkit.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/paths.h"
#include "platform/account_sessions.h"
#include "platform/gtk/webkit_cookie_store.h"
#include "platform/main_queue.h"

namespace nurisol::gtk {

class WebKitAccountSessions : public AccountSessions {
 public:
  WebKitAccountSessions(const Paths& paths, MainQueue& queue) : paths(paths), queue(queue) {}
  ~WebKitAccountSessions() override;
  WebKitAccountSessions(const WebKitAccountSessions&) = delete;
  WebKitAccountSessions& operator=(const WebKitAccountSessions&) = delete;

  CookieStore& cookies(const std::string& account) override;
  void remove(const std::string& account, std::function<void()> done) override;

  // The account's network session, made on first use.
  WebKitNetworkSession* session(const std::string& account);
  // Runs `made` for each session there is and for each one made from now on: what every
  // session needs (a certificate allowed, its downloads followed).
  void whenMade(std::function<void(WebKitNetworkSession*)> made);
  // The sessions in use, and their cookie stores.
  std::vector<WebKitNetworkSession*> liveSessions() const;
  std::vector<WebKitCookieStore*> liveCookieStores() const;

 private:
  struct Session {
    WebKitNetworkSession* session;
    std::unique_ptr<WebKitCookieStore> cookies;
  };
  Session& open(const std::string& account);

  Paths paths;
  MainQueue& queue;
  std::map<std::string, Session> live;
  // Removed accounts' sessions and stores: references to them stay valid, reading nothing.
  std::vector<Session> graveyard;
  std::vector<std::function<void(WebKitNetworkSession*)>> madeHandlers;
};

// What an account's session keeps on disk: for another account its two folders; for the first,
// whose folders are the profile's own (other accounts' folders and the spelling files in them),
// only the cookie file and what the engine writes there.
std::vector<std::filesystem::path> accountStorage(const Paths& paths, const std::string& account);

}  // namespace nurisol::gtk
