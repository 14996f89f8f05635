#include "platform/gtk/webkit_account_sessions.h"

#include <glib/gstdio.h>

#include <system_error>

#include "base/account_folders.h"

namespace nurisol::gtk {
namespace {

constexpr const char* kCookieFile = "cookies.sqlite";

// What WebKit writes into a session's data and cache folders: site storage and the salts of
// media keys (WebKitGTK 2.50 and 2.52 write "storage" and "mediakeys"; older ones wrote the
// others), its caches and HSTS list. The first account's folders hold the app's other files too
// (spelling, updates, other accounts), so only these go.
constexpr const char* kEngineDataEntries[] = {"cookies.sqlite-journal",
                                              "cookies.sqlite-wal",
                                              "cookies.sqlite-shm",
                                              "storage",
                                              "mediakeys",
                                              "localstorage",
                                              "databases",
                                              "serviceworkers",
                                              "deviceidhashsalts",
                                              "itp"};
constexpr const char* kEngineCacheEntries[] = {"WebKitCache", "CacheStorage", "HSTS",
                                               "applications"};

// One persistent session: cookies in SQLite, or every login is lost at quit.
WebKitNetworkSession* newSession(const AccountFolders& folders) {
  g_mkdir_with_parents(folders.data.c_str(), 0700);
  g_mkdir_with_parents(folders.cache.c_str(), 0700);
  auto* session = webkit_network_session_new(folders.data.c_str(), folders.cache.c_str());
  auto cookieFile = folders.data / kCookieFile;
  webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session),
                                               cookieFile.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return session;
}

void deleteAll(const std::vector<std::filesystem::path>& storage) {
  for (const auto& path : storage) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error) g_warning("could not delete %s: %s", path.c_str(), error.message().c_str());
  }
}

using Done = std::function<void()>;

void onCleared(GObject* manager, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Done> done(static_cast<Done*>(data));
  GError* error = nullptr;
  if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result,
                                                &error)) {
    g_warning("the engine kept an account's data: %s", error->message);
    g_error_free(error);
  }
  (*done)();
}

}  // namespace

std::vector<std::filesystem::path> accountStorage(const Paths& paths, const std::string& account) {
  AccountFolders folders = accountFolders(paths, account);
  if (account != kFirstAccount) return {folders.data, folders.cache};
  std::vector<std::filesystem::path> storage{folders.data / kCookieFile};
  for (const char* entry : kEngineDataEntries) storage.push_back(folders.data / entry);
  for (const char* entry : kEngineCacheEntries) storage.push_back(folders.cache / entry);
  return storage;
}

WebKitAccountSessions::~WebKitAccountSessions() {
  for (auto& [account, open] : live) g_object_unref(open.session);
  for (auto& dead : graveyard) g_object_unref(dead.session);
}

WebKitAccountSessions::Session& WebKitAccountSessions::open(const std::string& account) {
  requireMainThread(queue, "WebKitAccountSessions::open");
  if (auto found = live.find(account); found != live.end()) return found->second;
  auto* session = newSession(accountFolders(paths, account));
  auto& made =
      live.emplace(account, Session{session, std::make_unique<WebKitCookieStore>(session, queue)})
          .first->second;
  for (const auto& handler : madeHandlers) handler(session);
  return made;
}

CookieStore& WebKitAccountSessions::cookies(const std::string& account) {
  return *open(account).cookies;
}

WebKitNetworkSession* WebKitAccountSessions::session(const std::string& account) {
  return open(account).session;
}

void WebKitAccountSessions::whenMade(std::function<void(WebKitNetworkSession*)> made) {
  requireMainThread(queue, "WebKitAccountSessions::whenMade");
  for (auto& [account, open] : live) made(open.session);
  madeHandlers.push_back(std::move(made));
}

std::vector<WebKitNetworkSession*> WebKitAccountSessions::liveSessions() const {
  std::vector<WebKitNetworkSession*> sessions;
  for (const auto& [account, open] : live) sessions.push_back(open.session);
  return sessions;
}

std::vector<WebKitCookieStore*> WebKitAccountSessions::liveCookieStores() const {
  std::vector<WebKitCookieStore*> stores;
  for (const auto& [account, open] : live) stores.push_back(open.cookies.get());
  return stores;
}

// The engine forgets the account first (cookies, storage, caches, in its network process too),
// then its files go. The session object stays, retired, for those still holding its store; it
// has no views left, so it writes nothing more.
void WebKitAccountSessions::remove(const std::string& account, std::function<void()> done) {
  requireMainThread(queue, "WebKitAccountSessions::remove");
  auto storage = accountStorage(paths, account);
  auto found = live.find(account);
  if (found == live.end()) {
    deleteAll(storage);
    return queue.post(std::move(done));
  }
  Session removed = std::move(found->second);
  live.erase(found);
  removed.cookies->retire();
  auto* manager = webkit_network_session_get_website_data_manager(removed.session);
  graveyard.push_back(std::move(removed));
  webkit_website_data_manager_clear(
      manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, onCleared,
      new Done([storage = std::move(storage), done = std::move(done)] {
        deleteAll(storage);
        done();
      }));
}

}  // namespace nurisol::gtk
