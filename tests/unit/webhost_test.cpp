// AppDel as the host of the page: popups, page menus, view commands and downloads, through
// fakes.
#include <gtest/gtest.h>

#include <fstream>

#include "fakes.h"
#include "scratch_dir.h"

namespace nurisol {
namespace {

using fakes::Harness;

// Each test gets its own Host, so the calls recorded by the fakes start empty. Tests call the
// delegate directly or go through the menu handler, then read the outcome from the fakes. Launch
// runs in the constructor because main() indexes the first view without a bounds check.
struct Host : Harness {
  Host() { del.applicationDidFinishLaunching(); }
  fakes::FakeWebView& main() { return *shell.views[0]; }
};

TEST(PopupFlowTest, EachClosedPopupReloadsTheMainPageOnce) {
  Host h;
  WebView* login = h.del.createWebView(h.main(), "https://example.com/member/login.php");
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(h.shell.windows.back()->setup.title, "로그인");
  WebView* second = h.del.createWebView(*login, "about:blank");  // a popup opens another
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(h.shell.windows.back()->setup.title, "누리솔");
  EXPECT_EQ(h.del.popupCount(), 2u);

  // Closing the opener leaves the popup it opened alive, so the count drops to 1, not 0.
  h.del.webViewDidClose(*login);  // the page's own window.close()
  EXPECT_EQ(h.del.popupCount(), 1u);
  EXPECT_EQ(h.main().reloads, 1);
  h.del.windowWillClose(*h.shell.windows.back());  // the close button
  EXPECT_EQ(h.del.popupCount(), 0u);
  EXPECT_EQ(h.main().reloads, 2);

  h.del.webViewDidClose(h.main());  // the main page's window.close(): nothing
  h.del.windowWillClose(*h.shell.windows[0]);
  EXPECT_EQ(h.main().reloads, 2);
  EXPECT_NE(h.del.mainWindow(), nullptr);
}

TEST(PopupFlowTest, OtherLinksGoOutsideOrNowhere) {
  Host h;
  // A null result means that no popup was made; the link may still have gone to the workspace.
  EXPECT_EQ(h.del.createWebView(h.main(), "https://other.org/x"), nullptr);
  EXPECT_EQ(h.del.createWebView(h.main(), "tel:0101234"), nullptr);
  EXPECT_EQ(h.del.createWebView(h.main(), "file:///etc/passwd"), nullptr);
  // The comparison is exact and ordered, so it also proves that the file: link was dropped.
  EXPECT_EQ(h.workspace.opened, (std::vector<std::string>{"https://other.org/x", "tel:0101234"}));
  EXPECT_EQ(h.del.popupCount(), 0u);
}

TEST(PageMenuFlowTest, BridgeMenusAreShownAndRunInTheMainPage) {
  Host h;
  h.del.didReceiveScriptMessage(
      Json::parse(R"({"op":"menu","defs":[{"t":"대화","items":[{"t":"새 대화","id":"it's"}]}]})"));
  const MenuBar& shown = h.menus.shown.back();
  // The page's single menu joins four others and sits at index 2.
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[2].title, "대화");
  // The quote is dropped before the id goes into the script's string literal: it's becomes its.
  h.menus.handler("web-menu-run", "it's");
  h.menus.handler("web-menu-run", std::nullopt);  // an entry without an id does nothing
  EXPECT_EQ(h.main().scripts,
            std::vector<std::string>{R"(window.__macMenuRun && __macMenuRun("its"))"});

  h.del.didReceiveScriptMessage(Json::parse(R"({"op":"menu"})"));  // no defs: menus stay
  EXPECT_EQ(h.menus.shown.back().size(), 5u);
  // The fraction is cut off, not rounded: 2.9 counts as 2.
  h.del.didReceiveScriptMessage(Json::parse(R"({"op":"badge","n":2.9})"));
  EXPECT_EQ(h.del.unreadCount(), 2);
}

TEST(ViewCommandTest, ZoomIsBoundedAndStoredExactly) {
  Host h;
  h.main().zoomFactor = 3.0;  // a stored 3.0 is applied as read; the next step bounds it
  // One 0.1 step down from 3.0 would still be above the upper bound, so the result is 2.0.
  h.menus.handler("zoom-out", std::nullopt);
  EXPECT_EQ(h.main().zoomFactor, 2.0);
  EXPECT_EQ(h.defaults.values["zoom"], "2");
  h.menus.handler("zoom-reset", std::nullopt);
  h.menus.handler("zoom-in", std::nullopt);
  // Seventeen significant digits are enough to restore any double, hence the long text; a whole
  // 2.0 is still stored as "2".
  EXPECT_EQ(h.defaults.values["zoom"], "1.1000000000000001");
  EXPECT_EQ(std::stod(h.defaults.values["zoom"]), 1.0 + 0.1);  // reads back as the same double
  h.menus.handler("reload", std::nullopt);
  h.menus.handler("in-browser", std::nullopt);
  EXPECT_EQ(h.main().reloads, 1);
  EXPECT_EQ(h.workspace.opened, std::vector<std::string>{"https://example.com/talk/"});
}

TEST(DownloadFlowTest, FreeNamesRevealAndFailure) {
  testing_support::ScratchDir dir("downloads-flow");
  Host h;
  h.workspace.downloads = dir.path();
  std::ofstream(dir.path() / "photo.jpg") << "x";
  // The number goes before the extension because photo.jpg already exists.
  EXPECT_EQ(h.del.downloadDestination("photo.jpg"), dir.path() / "photo (2).jpg");
  // Folder parts are stripped first, and the answer repeats because choosing a name creates no
  // file.
  EXPECT_EQ(h.del.downloadDestination("../../photo.jpg"), dir.path() / "photo (2).jpg");
  h.del.downloadDidFinish(dir.path() / "photo (2).jpg");
  // Without a path there is no file to reveal, so the downloads folder is opened instead.
  h.del.downloadDidFinish(std::nullopt);
  EXPECT_EQ(h.workspace.revealed, std::vector<std::filesystem::path>{dir.path() / "photo (2).jpg"});
  EXPECT_EQ(h.workspace.folders, std::vector<std::filesystem::path>{dir.path()});
  h.del.downloadDidFail("연결이 끊겼어요");
  EXPECT_EQ(h.workspace.alerts.back(),
            (std::pair<std::string, std::string>{"파일을 못 받았어요", "연결이 끊겼어요"}));
}

}  // namespace
}  // namespace nurisol
