// Accounts' sessions on the real WebKit: each account's cookies stay in its own jar and folders,
// and removing an account deletes its cookies and files, and nothing of another account's or
// of the profile's own.
#include "platform/gtk/webkit_account_sessions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/account_folders.h"
#include "platform/gtk/glib_main_queue.h"

namespace nurisol {
namespace {

namespace fs = std::filesystem;
using gtk::WebKitAccountSessions;

// Blocks in the default main context until a callback dispatched there sets the flag. The flag is
// taken by reference, so the loop sees the change; one already true returns without running
// anything.
void runUntil(const bool& done) {
  while (!done) g_main_context_iteration(nullptr, TRUE);
}

// Turns WebKit's asynchronous add into a blocking call. The age of 3600 seconds gives the cookie
// an expiry; without one it would last only for the session and not be written to cookies.sqlite,
// which the tests look for.
void addCookie(WebKitNetworkSession* session, const char* name, const char* value) {
  SoupCookie* cookie = soup_cookie_new(name, value, "example.com", "/", 3600);
  bool done = false;
  // The lambda captures nothing, so that it converts to a C callback, and gets the flag through
  // the user data. That pointer is to this stack frame, so the function must not return before the
  // callback has run.
  webkit_cookie_manager_add_cookie(
      webkit_network_session_get_cookie_manager(session), cookie, nullptr,
      [](GObject* manager, GAsyncResult* result, gpointer done) {
        EXPECT_TRUE(webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(manager), result,
                                                            nullptr));
        *static_cast<bool*>(done) = true;
      },
      &done);
  runUntil(done);
  soup_cookie_free(cookie);
}

// "name=value" of each cookie the store reads.
std::vector<std::string> read(CookieStore& store) {
  std::optional<std::vector<Cookie>> cookies;
  bool done = false;
  store.getAllCookies([&](std::optional<std::vector<Cookie>> read) {
    cookies = std::move(read);
    done = true;
  });
  runUntil(done);
  // No value means the read failed, unlike an empty list. The failure is recorded here and the
  // helper goes on with an empty list.
  EXPECT_TRUE(cookies.has_value());
  std::vector<std::string> plain;
  for (const auto& cookie : cookies.value_or(std::vector<Cookie>{}))
    plain.push_back(cookie.name + "=" + cookie.value);
  return plain;
}

// Returns only after the completion callback, so the checks of files that follow don't race the
// deletion.
void remove(WebKitAccountSessions& sessions, const std::string& account) {
  bool done = false;
  sessions.remove(account, [&] { done = true; });
  runUntil(done);
}

using Jar = std::vector<std::string>;

class AccountSessionsTest : public testing::Test {
 protected:
  // Clears what an aborted run left, then puts a dictionary under data and an update under cache:
  // files of the profile that removing an account must spare.
  AccountSessionsTest() {
    fs::path root = fs::path(testing::TempDir()) / "account-sessions-test";
    fs::remove_all(root);
    paths.data = root / "data";
    paths.cache = root / "cache";
    paths.spelling = paths.data / "enchant";
    fs::create_directories(paths.spelling);
    std::ofstream(paths.spelling / "ko.dic") << "누리솔\n";
    fs::create_directories(paths.cache / "update");
    std::ofstream(paths.cache / "update" / "next.tar") << "update";
  }
  ~AccountSessionsTest() override { fs::remove_all(paths.data.parent_path()); }

  Paths paths;
  // As a fixture member, the queue outlives the sessions object each test body builds on it.
  gtk::GlibMainQueue queue;
};

TEST_F(AccountSessionsTest, EachAccountReadsOnlyItsOwnCookiesFromItsOwnFolders) {
  WebKitAccountSessions sessions(paths, queue);
  addCookie(sessions.session("1"), "nsess", "one");
  addCookie(sessions.session("2"), "nsess", "two");
  EXPECT_EQ(read(sessions.cookies("1")), Jar{"nsess=one"});
  EXPECT_EQ(read(sessions.cookies("2")), Jar{"nsess=two"});
  EXPECT_EQ(sessions.liveSessions().size(), 2u);
  EXPECT_NE(sessions.session("1"), sessions.session("2"));
  for (const char* account : {"1", "2"}) {
    AccountFolders folders = accountFolders(paths, account);
    EXPECT_TRUE(fs::is_regular_file(folders.data / "cookies.sqlite")) << account;
    EXPECT_TRUE(fs::is_directory(folders.cache)) << account;
  }
  // The literal path pins the layout; the checks above ask accountFolders and would pass with any
  // other.
  EXPECT_EQ(accountFolders(paths, "2").data, paths.data / "accounts" / "2");
}

TEST_F(AccountSessionsTest, RemovingAnAccountDeletesItsCookiesAndFilesOnly) {
  WebKitAccountSessions sessions(paths, queue);
  addCookie(sessions.session("1"), "nsess", "one");
  addCookie(sessions.session("2"), "nsess", "two");
  // This reference is kept across the removal on purpose and read again afterwards.
  CookieStore& removed = sessions.cookies("2");
  ASSERT_EQ(read(removed), Jar{"nsess=two"});  // there before
  AccountFolders second = accountFolders(paths, "2");
  ASSERT_TRUE(fs::exists(second.data / "cookies.sqlite"));

  remove(sessions, "2");
  EXPECT_FALSE(fs::exists(second.data));
  EXPECT_FALSE(fs::exists(second.cache));
  EXPECT_TRUE(read(removed).empty());  // the old store, still valid
  EXPECT_EQ(read(sessions.cookies("1")), Jar{"nsess=one"});
  EXPECT_EQ(sessions.liveSessions().size(), 1u);

  // Made again, the account starts empty and keeps what it is given.
  EXPECT_TRUE(read(sessions.cookies("2")).empty());
  addCookie(sessions.session("2"), "nsess", "again");
  EXPECT_EQ(read(sessions.cookies("2")), Jar{"nsess=again"});

  // The first account's folders are the profile's: only its own files go.
  ASSERT_TRUE(fs::exists(paths.data / "cookies.sqlite"));
  remove(sessions, "1");
  EXPECT_FALSE(fs::exists(paths.data / "cookies.sqlite"));
  EXPECT_TRUE(fs::exists(paths.spelling / "ko.dic"));
  EXPECT_TRUE(fs::exists(paths.cache / "update" / "next.tar"));
  // The second account's folder lies inside paths.data, so deleting the first account's data
  // folder whole would take this file too.
  EXPECT_TRUE(fs::exists(second.data / "cookies.sqlite"));
  EXPECT_EQ(read(sessions.cookies("2")), Jar{"nsess=again"});
  EXPECT_TRUE(read(sessions.cookies("1")).empty());
}

}  // namespace
}  // namespace nurisol
