// The web content host, through fakes: popups, navigation, the page bridge, view commands,
// media permission, crashes and what downloads may start.
#include "web/web_content.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/fake_platform.h"

namespace nurisol {
namespace {

using namespace std::chrono_literals;

struct FakeWebHost : WebContentHost {
  WebView* mainView() override { return view; }
  std::string shownAccount() override { return account; }
  bool isAccountView(const WebView* candidate) override {
    return candidate && (candidate == view || std::ranges::find(others, candidate) != others.end());
  }
  std::vector<WebView*> otherAccountViews() override { return others; }
  void setUnreadFromPage(const std::string& from, int64_t count) override {
    badges.push_back(count);
    badgeAccounts.push_back(from);
  }
  void showPageMenus(const std::vector<Menu>& menus) override { pageMenus.push_back(menus); }
  void checkForUpdate() override { ++updateChecks; }
  bool mainWindowShown() override { return shown; }
  WebView* view = nullptr;
  std::string account = "1";
  std::vector<WebView*> others;  // other accounts' pages, out of the window
  bool shown = true;
  std::vector<int64_t> badges;
  std::vector<std::string> badgeAccounts;
  std::vector<std::vector<Menu>> pageMenus;
  int updateChecks = 0;
};

struct Host : fakes::FakePlatform {
  Host() { webHost.view = &mainView; }
  fakes::FakeWebView& main() { return mainView; }
  Config config = makeConfig({"2.1", 57}, {"example.com", "https://example.com"});
  fakes::FakeWebView mainView{queue};
  FakeWebHost webHost;
  Clock::time_point now = Clock::now();  // moved on by the tests
  WebContent web{
      config, Delays{}, {queue, shell, defaults, workspace}, webHost, [this] { return now; }};
};

TEST(PopupFlowTest, EachClosedPopupReloadsTheMainPageOnce) {
  Host h;
  WebView* login = h.web.createWebView(h.main(), "https://example.com/member/login.php", true);
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(h.shell.windows.back()->setup.title, "로그인");
  h.now += std::chrono::seconds(2);                                    // another click
  WebView* second = h.web.createWebView(*login, "about:blank", true);  // a popup opens another
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(h.shell.windows.back()->setup.title, "누리솔");
  EXPECT_EQ(h.shell.windows.size(), 2u);

  auto* secondWindow = h.shell.windows.back();
  h.web.webViewDidClose(*login);  // the page's own window.close()
  EXPECT_EQ(h.main().reloads, 1);
  h.web.webViewDidClose(*login);  // already gone: nothing more
  EXPECT_EQ(h.main().reloads, 1);
  EXPECT_TRUE(h.web.windowShouldClose(*secondWindow));
  h.web.windowWillClose(*secondWindow);  // the close button
  EXPECT_EQ(h.main().reloads, 2);

  fakes::FakeWindow unknown{h.queue};
  h.web.webViewDidClose(h.main());  // the main page's window.close(): nothing
  h.web.windowWillClose(unknown);
  EXPECT_EQ(h.main().reloads, 2);
}

// A popup's window shows once its main frame committed to the service, and closes when it
// leaves the service: a page cannot dress the app's window with a form of its own.
TEST(PopupFlowTest, AWindowShowsTheServiceOnlyAndClosesWhenItLeaves) {
  Host h;
  auto* popup = h.web.createWebView(h.main(), "about:blank", false);
  ASSERT_NE(popup, nullptr);
  fakes::FakeWindow& window = *h.shell.windows.back();
  h.web.didCommitMainFrameLoad(*popup, "about:blank");
  h.web.didCommitMainFrameLoad(*popup, "data:text/html,<input type=password>");
  h.queue.drain();
  EXPECT_FALSE(window.visible);  // never the service: hidden, still open
  h.web.didCommitMainFrameLoad(*popup, "https://example.com/member/login.php");
  EXPECT_TRUE(window.visible);
  EXPECT_EQ(window.setup.title, "누리솔");
  h.web.didCommitMainFrameLoad(*popup, "https://example.com/site_bridge/k");
  EXPECT_EQ(window.presents, 1);
  h.web.didCommitMainFrameLoad(h.main(), "about:blank");  // the main view: not a popup
  h.queue.drain();
  EXPECT_EQ(h.main().reloads, 0);

  for (const char* away : {"about:blank", "blob:https://example.com/1", "https://other.org/"}) {
    auto* login = h.web.createWebView(h.main(), "https://example.com/member/login.php", true);
    ASSERT_NE(login, nullptr) << away;
    h.web.didCommitMainFrameLoad(*login, "https://example.com/member/login.php");
    int reloads = h.main().reloads;
    h.web.didCommitMainFrameLoad(*login, away);
    h.queue.drain();                                   // closed after the engine's report
    EXPECT_EQ(h.main().reloads, reloads + 1) << away;  // closed as the user's popup
    h.now += std::chrono::seconds(2);
  }
  h.web.webViewDidClose(*popup);  // the first is still there
  EXPECT_EQ(h.main().reloads, 4);
}

// Closing a popup the user opened reloads the chat page each time; those a page opened alone,
// once a minute.
TEST(PopupFlowTest, ClosesOfPagesPopupsReloadAtMostOnceAMinute) {
  Host h;
  auto closeOne = [&](bool userGesture) {
    WebView* popup = h.web.createWebView(h.main(), "about:blank", userGesture);
    EXPECT_NE(popup, nullptr);
    if (popup) h.web.webViewDidClose(*popup);
    h.now += std::chrono::seconds(2);
  };
  for (int i = 0; i < 3; ++i) closeOne(false);
  EXPECT_EQ(h.main().reloads, 1);
  closeOne(true);
  closeOne(true);
  EXPECT_EQ(h.main().reloads, 3);
  h.now += std::chrono::minutes(1);
  closeOne(false);
  closeOne(false);
  EXPECT_EQ(h.main().reloads, 4);
}

// A click that runs a script opening many windows opens one window and launches one browser.
TEST(PopupFlowTest, AGestureOpensOneWindowAndOneLaunch) {
  Host h;
  int opened = 0;
  for (int i = 0; i < 5; ++i)
    if (h.web.createWebView(h.main(), "https://example.com/talk/x", true)) ++opened;
  EXPECT_EQ(opened, 1);
  for (int i = 0; i < 5; ++i) h.web.createWebView(h.main(), "https://other.org/", true);
  EXPECT_EQ(h.workspace.opened.size(), 1u);
  NavigationAction clicked{false, "https://other.org/b", false, std::nullopt, false, true};
  h.web.decidePolicyForNavigationAction(h.main(), clicked);
  EXPECT_EQ(h.workspace.opened.size(), 1u);

  h.now += std::chrono::seconds(1);  // the next click
  EXPECT_NE(h.web.createWebView(h.main(), "https://example.com/talk/x", true), nullptr);
  h.web.decidePolicyForNavigationAction(h.main(), clicked);
  EXPECT_EQ(h.workspace.opened.back(), "https://other.org/b");
  // Clicks too are bounded a minute: ten each.
  for (int i = 0; i < 20; ++i) {
    h.now += std::chrono::seconds(2);
    h.web.createWebView(h.main(), "https://example.com/talk/x", true);
    h.web.decidePolicyForNavigationAction(h.main(), clicked);
  }
  EXPECT_EQ(h.workspace.opened.size(), 10u);
  EXPECT_EQ(h.shell.windows.size(), 10u);
}

TEST(PopupFlowTest, OtherLinksGoOutsideOrNowhere) {
  Host h;
  EXPECT_EQ(h.web.createWebView(h.main(), "https://other.org/x", true), nullptr);
  h.now += std::chrono::seconds(2);  // another click
  EXPECT_EQ(h.web.createWebView(h.main(), "tel:0101234", true), nullptr);
  EXPECT_EQ(h.web.createWebView(h.main(), "file:///etc/passwd", true), nullptr);
  EXPECT_EQ(h.workspace.opened, (std::vector<std::string>{"https://other.org/x", "tel:0101234"}));
  EXPECT_TRUE(h.shell.windows.empty());
}

// WebKitGTK's actions never say their frame: what the frame said of its own click decides.
TEST(NavigationFlowTest, AnEmbeddedFramesOwnLinkLoadsInItAndOnlyOnce) {
  Host h;
  NavigationAction click{false, "https://other.org/next", true, std::nullopt, true, true};
  h.web.didActivateLinkInEmbeddedFrame("https://other.org/next");
  EXPECT_EQ(h.web.decidePolicyForNavigationAction(h.main(), click), Decision{});
  EXPECT_TRUE(h.workspace.opened.empty());
  // The same click again, with no word from a frame: the main page's, so the browser.
  EXPECT_EQ(h.web.decidePolicyForNavigationAction(h.main(), click).policy, Policy::Cancel);
  EXPECT_EQ(h.workspace.opened, std::vector<std::string>{"https://other.org/next"});
}

// A link of the service outside the app's set goes to the browser at the click, before any
// request: unless a frame said the user clicked its own link, or the service's page said the
// link has a download attribute, which saves it.
TEST(NavigationFlowTest, AServiceLinkLeavesAtTheClickUnlessAFrameOrThePageSaysOtherwise) {
  Host h;
  const std::string file = "https://example.com/files/a.pdf";
  NavigationAction click{false, file, true, std::nullopt, true, false};
  EXPECT_EQ(h.web.decidePolicyForNavigationAction(h.main(), click),
            (Decision{Policy::Cancel, file}));
  EXPECT_EQ(h.workspace.opened, std::vector<std::string>{file});

  h.web.didActivateLinkInEmbeddedFrame(file);
  EXPECT_EQ(h.web.decidePolicyForNavigationAction(h.main(), click), Decision{});
  h.web.didClickDownloadLinkInPage(file);
  EXPECT_EQ(h.web.decidePolicyForNavigationAction(h.main(), click),
            (Decision{Policy::Download, std::nullopt}));
  EXPECT_TRUE(h.web.downloadMayStart(file));  // the page's own file, whatever the budget
  // Each said so once.
  EXPECT_EQ(h.web.decidePolicyForNavigationAction(h.main(), click).policy, Policy::Cancel);
  EXPECT_EQ(h.workspace.opened.size(), 2u);
  // The attribute is honoured within an origin only: another site's link is no download.
  h.web.didClickDownloadLinkInPage("https://other.org/a.pdf");
  NavigationAction away{false, "https://other.org/a.pdf", true, std::nullopt, true, false};
  EXPECT_EQ(h.web.decidePolicyForNavigationAction(h.main(), away).policy, Policy::Cancel);
  EXPECT_EQ(h.workspace.opened.back(), "https://other.org/a.pdf");
  // Reached by a script instead, it stays inside.
  NavigationAction script{false, file, true, std::nullopt, false, false};
  EXPECT_EQ(h.web.decidePolicyForNavigationAction(h.main(), script), Decision{});
  EXPECT_EQ(h.web.decidePolicyForNavigationResponse(h.main(), file, true, std::nullopt, true),
            Decision{});
}

// What a frame says of its links: web addresses only, so many a minute.
TEST(NavigationFlowTest, AFramesReportsAreWebLinksAndAFewAMinute) {
  Host h;
  auto claimed = [&](const std::string& url) {
    NavigationAction click{false, url, true, std::nullopt, true, true};
    return h.web.decidePolicyForNavigationAction(h.main(), click) == Decision{};
  };
  for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "mailto:a@b.c"}) {
    h.web.didActivateLinkInEmbeddedFrame(url);
    h.now += std::chrono::seconds(2);
    EXPECT_FALSE(claimed(url)) << url;
  }
  int vouched = 0;
  for (int i = 0; i < 70; ++i) {
    std::string url = "https://x.org/" + std::to_string(i);
    h.web.didActivateLinkInEmbeddedFrame(url);
    if (claimed(url)) ++vouched;
  }
  EXPECT_EQ(vouched, 60);
  h.now += std::chrono::minutes(1);
  h.web.didActivateLinkInEmbeddedFrame("https://x.org/later");
  EXPECT_TRUE(claimed("https://x.org/later"));
}

TEST(NavigationFlowTest, AMainFrameThatCannotReachAnotherSiteHandsItToTheBrowser) {
  Host h;
  EXPECT_TRUE(h.web.didFailMainFrameLoad(h.main(), "http://example.com/talk/"));
  EXPECT_FALSE(h.web.didFailMainFrameLoad(h.main(), "https://example.com/talk/"));
  EXPECT_EQ(h.workspace.opened, std::vector<std::string>{"http://example.com/talk/"});
}

TEST(PageBridgeTest, MessagesReachTheHostAndMenusRunInTheMainPage) {
  Host h;
  h.web.didReceiveScriptMessage("1", 
      R"({"op":"menu","defs":[{"t":"대화","items":[{"t":"새 대화","id":"it's"}]}]})");
  ASSERT_EQ(h.webHost.pageMenus.size(), 1u);
  ASSERT_EQ(h.webHost.pageMenus[0].size(), 1u);
  EXPECT_EQ(h.webHost.pageMenus[0][0].title, "대화");
  h.web.webMenuRun("it's");
  h.web.webMenuRun(std::nullopt);  // an entry without an id does nothing
  EXPECT_EQ(h.main().scripts,
            std::vector<std::string>{R"(window.__macMenuRun && __macMenuRun("its"))"});

  h.web.didReceiveScriptMessage("1", R"({"op":"menu"})");  // no defs: menus stay
  EXPECT_EQ(h.webHost.pageMenus.size(), 1u);
  h.web.webMenuRun("it's");
  EXPECT_EQ(h.main().scripts.size(), 2u);
  h.web.didReceiveScriptMessage("1", R"({"op":"badge","n":2.9})");
  h.web.didReceiveScriptMessage("1", R"({"op":"update"})");
  EXPECT_EQ(h.webHost.badges, std::vector<int64_t>{2});
  EXPECT_EQ(h.webHost.updateChecks, 1);
}

// The menu action can be asked for with any id, by anyone on the session bus: only the ids of
// entries the page's menus offer now reach the page.
TEST(PageBridgeTest, OnlyTheCurrentMenusIdsReachThePage) {
  Host h;
  auto menus = [&](const char* defs) {
    h.web.didReceiveScriptMessage("1", std::string(R"({"op":"menu","defs":)") + defs + "}");
  };
  menus(
      R"([{"t":"대화","items":[{"t":"새 대화","id":"new"},{"t":"끈 항목","off":true,"id":"x"}]}])");
  for (const char* id : {"x", "never", "", "new'", "NEW", "new"}) h.web.webMenuRun(id);
  EXPECT_EQ(h.main().scripts,
            std::vector<std::string>{R"(window.__macMenuRun && __macMenuRun("new"))"});
  menus("[]");
  h.web.webMenuRun("new");
  menus(R"([{"t":"다시","items":[{"t":"또","id":"again"}]}])");
  h.web.webMenuRun("new");
  h.web.webMenuRun("again");
  EXPECT_EQ(h.main().scripts,
            (std::vector<std::string>{R"(window.__macMenuRun && __macMenuRun("new"))",
                                      R"(window.__macMenuRun && __macMenuRun("again"))"}));
}

TEST(MediaTest, TheServiceIsGrantedOtherPagesAreAsked) {
  Host h;
  h.main().currentUri = "https://example.com/talk/";
  EXPECT_EQ(h.web.decideMediaCapture(h.main()).kind, MediaDecision::Grant);
  h.main().currentUri = "https://other.org/call";
  MediaDecision asked = h.web.decideMediaCapture(h.main());
  EXPECT_EQ(asked.kind, MediaDecision::Ask);
  EXPECT_EQ(asked.question, "other.org에서 카메라나 마이크를 쓰려고 해요. 허용할까요?");

  // A popup of the service asks: whoever opened it chose its page.
  for (bool userGesture : {false, true}) {
    auto* popup =
        static_cast<fakes::FakeWebView*>(h.web.createWebView(h.main(), "about:blank", userGesture));
    ASSERT_NE(popup, nullptr);
    popup->currentUri = "https://example.com/talk/call";
    EXPECT_EQ(h.web.decideMediaCapture(*popup),
              (MediaDecision{MediaDecision::Ask,
                             "example.com에서 카메라나 마이크를 쓰려고 해요. 허용할까요?"}));
  }
}

TEST(PopupFlowTest, WindowsNobodyAskedForAreBounded) {
  Host h;
  int opened = 0;
  for (int i = 0; i < 15; ++i)
    if (h.web.createWebView(h.main(), "https://example.com/talk/x", false)) ++opened;
  EXPECT_EQ(opened, 2);  // two open at a time
  h.web.webViewDidClose(*h.shell.views.back());
  EXPECT_NE(h.web.createWebView(h.main(), "https://example.com/talk/x", false), nullptr);
  EXPECT_NE(h.web.createWebView(h.main(), "https://example.com/talk/x", true), nullptr);

  for (int i = 0; i < 5; ++i) h.web.createWebView(h.main(), "https://other.org/", false);
  NavigationAction script{false, "https://other.org/a", true, true, true, false};
  for (int i = 0; i < 5; ++i) h.web.decidePolicyForNavigationAction(h.main(), script);
  EXPECT_EQ(h.workspace.opened.size(), 3u);  // three outside launches a minute
  NavigationAction clicked{false, "https://other.org/b", true, true, true, true};
  h.web.decidePolicyForNavigationAction(h.main(), clicked);
  EXPECT_EQ(h.workspace.opened.back(), "https://other.org/b");
}

// A page's popup is sent to the service's attachments again and again: each is one of the few
// downloads a minute, unless the user's gesture led the popup there.
TEST(DownloadFlowTest, APopupsDownloadsAreBoundedUnlessTheUserLedThere) {
  Host h;
  WebView* popup = h.web.createWebView(h.main(), "about:blank", false);
  ASSERT_NE(popup, nullptr);
  const std::string file = "https://example.com/talk/files/a.bin";
  auto download = [&](WebView& view) {
    Decision decision =
        h.web.decidePolicyForNavigationResponse(view, file, true, "attachment", true);
    EXPECT_EQ(decision.policy, Policy::Download);
    return h.web.downloadMayStart(file);
  };
  std::vector<bool> pages;
  for (int i = 0; i < 6; ++i) pages.push_back(download(*popup));
  EXPECT_EQ(pages, (std::vector<bool>{true, true, true, false, false, false}));
  NavigationAction clicked{false, file, true, std::nullopt, false, true};
  h.web.decidePolicyForNavigationAction(*popup, clicked);
  EXPECT_TRUE(download(*popup));   // the user's click
  EXPECT_FALSE(download(*popup));  // counted once
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(download(h.main()));
}

TEST(DownloadFlowTest, EmbeddedFramesSaveAFewFilesAMinuteTheMainPageAsMany) {
  Host h;
  auto download = [&](bool mainFrame) {
    h.web.decidePolicyForNavigationResponse(h.main(), "https://example.com/f", mainFrame,
                                            "attachment", true);
    return h.web.downloadMayStart("https://example.com/f");
  };
  int saved = 0;
  for (int i = 0; i < 10; ++i) saved += download(false);
  EXPECT_EQ(saved, 3);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(download(true));
  h.now += std::chrono::minutes(1);
  EXPECT_TRUE(download(false));
}

// Links with a download attribute start downloads with no response to decide: the engine's
// start is where they are counted. Another site's files (its blob:, any data:) are what pages
// do alone; the service's own page saves its own freely; a user's click saves one.
TEST(DownloadFlowTest, DownloadLinksAreCountedWhereTheyStart) {
  Host h;
  auto linkClicked = [&](const std::string& url, bool userGesture) {
    NavigationAction click{false, url, true, std::nullopt, true, userGesture};
    EXPECT_EQ(h.web.decidePolicyForNavigationAction(h.main(), click), Decision{}) << url;
    return h.web.downloadMayStart(url);
  };
  int saved = 0;
  for (int i = 0; i < 10; ++i)
    saved += linkClicked("blob:https://other.org/" + std::to_string(i), false);
  for (int i = 0; i < 10; ++i) saved += linkClicked("data:text/plain," + std::to_string(i), false);
  EXPECT_EQ(saved, 3);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(linkClicked("blob:https://example.com/" + std::to_string(i), false));
    std::string data = "data:text/plain,page" + std::to_string(i);
    h.web.didClickDownloadLinkInPage(data);
    EXPECT_TRUE(linkClicked(data, false));
  }
  EXPECT_TRUE(linkClicked("blob:https://other.org/click", true));
  EXPECT_FALSE(linkClicked("blob:https://other.org/same-click", true));  // one per action
  h.now += std::chrono::seconds(1);
  EXPECT_TRUE(linkClicked("blob:https://other.org/next-click", true));
  // What the engine starts that no link or response of a page led to is counted too.
  EXPECT_FALSE(h.web.downloadMayStart("https://other.org/unasked"));
}

TEST(CrashTest, ReloadsThenGivesUpWithAPageAndReloadStartsAgain) {
  Host h;
  h.web.webContentProcessDidTerminate(h.main());
  EXPECT_EQ(h.main().reloads, 1);  // at once
  h.web.webContentProcessDidTerminate(h.main());
  EXPECT_EQ(h.main().reloads, 1);  // after a pause
  ASSERT_EQ(h.queue.delayed.size(), 1u);
  EXPECT_EQ(h.queue.delayed[0].first, std::chrono::milliseconds(3000));
  h.queue.delayed[0].second();
  EXPECT_EQ(h.main().reloads, 2);
  h.web.webContentProcessDidTerminate(h.main());
  EXPECT_EQ(h.main().reloads, 2);  // given up
  ASSERT_EQ(h.main().shownHtml.size(), 1u);
  EXPECT_NE(h.main().shownHtml[0].find("다시 해 보기"), std::string::npos);
  EXPECT_NE(h.main().shownHtml[0].find("\"https://example.com/talk/\""), std::string::npos);

  h.web.didCommitMainFrameLoad(h.main(), "about:blank");  // the crash page itself stays
  h.queue.drain();
  EXPECT_TRUE(h.main().loads.empty());
  h.web.reload();  // the menu's reload loads the chat page afresh
  ASSERT_EQ(h.main().loads.size(), 1u);
  EXPECT_EQ(h.main().loads[0].first, "https://example.com/talk/");
  h.web.webContentProcessDidTerminate(h.main());
  EXPECT_EQ(h.main().reloads, 3);  // a fresh start
}

// The main view shows the service: a page anything else sent it to gives way to the chat page,
// and reload there loads the chat page rather than the page it left.
TEST(NavigationFlowTest, TheMainViewGoesBackToTheServiceFromAnywhereElse) {
  Host h;
  h.web.didCommitMainFrameLoad(h.main(), "https://example.com/talk/");
  h.web.didCommitMainFrameLoad(h.main(), "https://example.com/files/a.pdf");
  h.queue.drain();
  EXPECT_TRUE(h.main().loads.empty());
  for (const char* away : {"about:blank", "https://other.org/", "data:text/html,x"}) {
    h.web.didCommitMainFrameLoad(h.main(), away);
    EXPECT_TRUE(h.main().loads.empty()) << away;  // once the engine is done telling
    h.queue.drain();
    ASSERT_EQ(h.main().loads.size(), 1u) << away;
    EXPECT_EQ(h.main().loads[0].first, "https://example.com/talk/");
    h.main().loads.clear();
  }

  h.main().currentUri = "https://example.com/talk/#work";
  h.web.reload();
  EXPECT_EQ(h.main().reloads, 1);
  h.main().currentUri = "about:blank";
  h.web.reload();
  EXPECT_EQ(h.main().reloads, 1);
  ASSERT_EQ(h.main().loads.size(), 1u);
  EXPECT_EQ(h.main().loads[0].first, "https://example.com/talk/");
}

// The network process ended: the page starts afresh from HOME in a new web process, at once
// while shown, else at the next show (or the menu's reload), and once only.
TEST(EngineFaultTest, APageThatLostItsConnectionsStartsAfreshWhenSeen) {
  const std::pair<std::string, std::chrono::seconds> home{"https://example.com/talk/", 60s};
  Host h;
  h.main().currentUri = "https://example.com/talk/";
  h.web.networkProcessDidTerminate();
  EXPECT_EQ(h.main().restarts, (std::vector{home}));
  h.web.mainWindowWillShow();
  h.web.reload();
  EXPECT_EQ(h.main().restarts.size(), 1u);
  EXPECT_EQ(h.main().reloads, 1);  // a plain reload once the page started afresh

  h.webHost.shown = false;
  h.web.networkProcessDidTerminate();
  h.web.networkProcessDidTerminate();
  EXPECT_EQ(h.main().restarts.size(), 1u);  // hidden: nobody is looking
  h.web.mainWindowWillShow();
  h.web.mainWindowWillShow();
  EXPECT_EQ(h.main().restarts, (std::vector{home, home}));

  h.web.networkProcessDidTerminate();
  h.web.reload();  // the menu, with the window hidden
  EXPECT_EQ(h.main().restarts.size(), 3u);
  EXPECT_EQ(h.main().reloads, 1);
  EXPECT_TRUE(h.main().loads.empty());
}

// Started afresh, a page that had given up on its crashing web process is the chat page again.
TEST(EngineFaultTest, StartingAfreshReplacesTheCrashPage) {
  Host h;
  h.main().currentUri = "https://example.com/talk/";
  for (int i = 0; i < 3; ++i) h.web.webContentProcessDidTerminate(h.main());
  ASSERT_EQ(h.main().shownHtml.size(), 1u);
  h.web.networkProcessDidTerminate();
  ASSERT_EQ(h.main().restarts.size(), 1u);
  h.web.reload();
  EXPECT_EQ(h.main().reloads, 2);  // the crash page is gone: a plain reload
  EXPECT_TRUE(h.main().loads.empty());
}

TEST(ViewCommandTest, ZoomIsBoundedAndStoredExactly) {
  Host h;
  h.main().zoomFactor = 3.0;  // a stored 3.0 is applied as read; the next step bounds it
  h.web.zoomOut();
  EXPECT_EQ(h.main().zoomFactor, 2.0);
  EXPECT_EQ(h.defaults.values["zoom"], "2");
  h.web.zoomReset();
  h.web.zoomIn();
  EXPECT_EQ(h.defaults.values["zoom"], "1.1000000000000001");
  EXPECT_EQ(std::stod(h.defaults.values["zoom"]), 1.0 + 0.1);  // reads back as the same double
  h.main().currentUri = "https://example.com/talk/";
  h.web.reload();
  h.web.inBrowser();
  EXPECT_EQ(h.main().reloads, 1);
  EXPECT_EQ(h.workspace.opened, std::vector<std::string>{"https://example.com/talk/"});
}

}  // namespace
}  // namespace nurisol
