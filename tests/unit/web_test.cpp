/*
 * Checks the rules behind the web view, the menus and downloads by calling them directly with
 * literal addresses, messages and times, with no engine or window. Most tests walk a table of
 * inputs and expected answers, and print the row's name or input when it fails. Stateless rules
 * take the service's origin as an argument. The ones with memory, such as RecentLinks,
 * GestureBudget, Throttle and CrashHistory, take the time as an argument too, so minutes pass
 * without sleeping and the order of calls within a test matters. One download test also makes a
 * real folder in the temporary directory.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/main_menu.h"
#include "base/url.h"
#include "downloads/names.h"
#include "platform/window_frame.h"
#include "web/bridge.h"
#include "web/crash_history.h"
#include "web/download_budget.h"
#include "web/gesture_budget.h"
#include "web/media_permission.h"
#include "web/menus.h"
#include "web/navigation.h"
#include "web/popups.h"
#include "web/recent_links.h"
#include "web/throttle.h"
#include "web/zoom.h"

namespace nurisol {
namespace {

// An origin: scheme and host, with no port and no trailing slash. The tables expect an explicit
// :443 to match it and :8443 not to.
const std::string kSite = "https://nurisol.kr";

TEST(InBTest, ServicePagesStayInside) {
  const std::pair<const char*, bool> cases[] = {
      {"https://nurisol.kr/talk/", true},
      {"https://nurisol.kr/talk/?room=1#x", true},
      {"https://nurisol.kr:443/talk/", true},
      {"http://nurisol.kr/talk/", false},  // the service over plain http is not the service
      {"https://nurisol.kr:8443/talk/", false},
      {"https://nurisol.kr:x/talk/", false},
      {"blob:https://nurisol.kr/7f3a", false},
      {"data:text/html,<p>nurisol.kr/talk", false},
      {"https://nurisol.kr/talkroom", true},
      {"https://nurisol.kr/", true},
      {"https://nurisol.kr/member/login.php", true},
      {"https://nurisol.kr/site_bridge/x", true},
      {"https://nurisol.kr/logout", true},
      {"https://nurisol.kr/register", true},
      {"https://nurisol.kr/%74alk/", true},  // percent-decoded
      {"https://nurisol.kr", false},         // no path at all
      {"https://nurisol.kr/files/a.pdf", false},
      {"https://nurisol.kr/Talk/", false},
      {"https://nurisol.kr/files/a.pdf?next=/talk", false},
      {"https://www.nurisol.kr/talk/", false},
      {"https://NURISOL.kr/talk/", false},
      {"https://evil.example/talk/", false},
      {"https://nurisol.kr.evil.example/talk/", false},
      {"https://nurisol.kr@evil.example/talk/", false},
      {"mailto:a@nurisol.kr", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& [url, inside] : cases) EXPECT_EQ(inB(url, kSite), inside) << url;
}

// WebKitGTK's action never says which frame it is for ("unsaid"); the rules also hold where the
// engine or the frame itself says it.
TEST(NavigationTest, ActionDecisions) {
  struct Case {
    const char* name;
    NavigationAction action;
    Decision expected;
  };
  // Three states, not two: an optional without a value means that nobody said which frame it is,
  // and the rules treat that differently from both true and false.
  const std::optional<bool> unsaid, main = true, embedded = false;
  // The fields are positional: download attribute, address, whether there is a frame to load in,
  // whether that frame is the main one, and whether a link was activated. The user gesture that
  // may follow is left at its default, so no row here depends on it.
  auto link = [](const char* url, std::optional<bool> frame) {
    return NavigationAction{false, url, true, frame, true};
  };
  // The same without an activated link: a script, a form or a frame's first page.
  auto other = [](const char* url, std::optional<bool> frame) {
    return NavigationAction{false, url, true, frame, false};
  };
  // With no frame to load in, the action asks for a new window, so there is no main or embedded
  // frame to speak of.
  auto newWindow = [](const char* url, bool isLink) {
    return NavigationAction{false, url, false, std::nullopt, isLink};
  };
  const std::string pdf = "https://nurisol.kr/files/a.pdf";
  // A default Decision allows. The second value is the address to open outside the app, so Cancel
  // without one drops the navigation and opens nothing.
  const Decision allow, leavePdf{Policy::Cancel, pdf}, refused{Policy::Cancel, std::nullopt};
  auto leave = [](const char* url) { return Decision{Policy::Cancel, url}; };
  // Rows that share an address show what the frame changes. A script to x.org is allowed while the
  // frame is unsaid, since the response can still be refused, but leaves when it is known to be
  // the main one. A link to a blob is likewise allowed when unsaid and refused in the main frame.
  const Case cases[] = {
      // The page said the link has a download attribute.
      {"download attribute", {true, pdf, true, unsaid, true}, {Policy::Download, std::nullopt}},
      {"no url", {false, std::nullopt, true, unsaid, true}, allow},
      {"inside", link("https://nurisol.kr/talk/", unsaid), allow},
      // Another site: in an embedded frame it loads, links and scripts alike.
      {"embedded frame's link to other host", link("https://x.org/a", embedded), allow},
      {"embedded frame's first page", other("https://x.org/a", embedded), allow},
      {"embedded frame on the service host's other port",
       other("https://nurisol.kr:8443/x", embedded), allow},
      {"link to other host", link("https://x.org/a", unsaid), leave("https://x.org/a")},
      {"link to other host, main frame", link("https://x.org/a", main), leave("https://x.org/a")},
      {"script to other host: its response decides", other("https://x.org/a", unsaid), allow},
      {"script to other host, main frame", other("https://x.org/a", main),
       leave("https://x.org/a")},
      {"script to another port: its response decides", other("https://nurisol.kr:8443/x", unsaid),
       allow},
      {"script to the service over http: its response decides",
       other("http://nurisol.kr/talk/", unsaid), allow},
      {"http link to the service host", link("http://nurisol.kr/talk/", unsaid),
       leave("http://nurisol.kr/talk/")},
      // A service page outside the app: a link goes to the browser at the click, before any
      // request, unless a frame said it is its own; a script stays inside.
      {"link to service file no frame claimed", link(pdf.c_str(), unsaid), leavePdf},
      {"link to service file, main frame", link(pdf.c_str(), main), leavePdf},
      {"link to service file, embedded frame", link(pdf.c_str(), embedded), allow},
      {"script to service file", other(pdf.c_str(), unsaid), allow},
      {"new window to other host", newWindow("https://x.org/", false), leave("https://x.org/")},
      {"mailto to its handler", link("mailto:a@b.c", unsaid), leave("mailto:a@b.c")},
      {"tel by script too", other("tel:0101234", unsaid), leave("tel:0101234")},
      // Pages that are no web page: the page's own blob: and data: links may be downloads.
      {"link to about:blank", link("about:blank", unsaid), refused},
      {"link to a blob", link("blob:https://x.org/1", unsaid), allow},
      {"link to data", link("data:text/html,hi", unsaid), allow},
      {"link to a blob, main frame", link("blob:https://x.org/1", main), refused},
      {"link to a file", link("file:///etc/passwd", unsaid), refused},
      {"script to a blob: its response decides", other("blob:https://x.org/1", unsaid), allow},
      {"new window to about:blank: the popup rules decide", newWindow("about:blank", true), allow},
      {"capital scheme is not web", link("HTTPS://x.org/", unsaid), refused},
  };
  for (const auto& c : cases) EXPECT_EQ(decideNavigation(c.action, kSite), c.expected) << c.name;
}

// The arguments are the address, whether it is the main frame, the Content-Disposition header if
// there is one, whether the engine can show the type, and the service's origin. This is the second
// chance to stop what decideNavigation let through with its frame unsaid.
TEST(NavigationTest, ResponseDecisions) {
  using D = Decision;
  const std::string page = "https://nurisol.kr/talk/";
  EXPECT_EQ(decideResponse(page, true, std::nullopt, true, kSite), D{});
  // The disposition is compared without regard to case, and its parameters are set aside first.
  EXPECT_EQ(decideResponse(page, true, "Attachment; filename=a.txt", true, kSite),
            (D{Policy::Download, std::nullopt}));
  // What the engine cannot show is downloaded even when the server says inline, and in an embedded
  // frame too.
  EXPECT_EQ(decideResponse(page, false, "inline", false, kSite),
            (D{Policy::Download, std::nullopt}));
  // The word attachment inside a file name is no disposition: just the part before the semicolon
  // counts.
  EXPECT_EQ(decideResponse(page, true, "inline; filename=attachment", true, kSite), D{});
  // A main-frame page of another host reached by script or form leaves; in a frame it stays.
  EXPECT_EQ(decideResponse("https://x.org/", true, std::nullopt, true, kSite),
            (D{Policy::Cancel, "https://x.org/"}));
  // The same page in an embedded frame loads where it is.
  EXPECT_EQ(decideResponse("https://x.org/", false, std::nullopt, true, kSite), D{});
  // A service file stays in the window once its response is here, although a link to it would have
  // left at the click. So the test is the origin, not the narrower set of paths that inB accepts.
  EXPECT_EQ(decideResponse("https://nurisol.kr/files/a", true, std::nullopt, true, kSite), D{});
  // A window shows nothing but the service: the service over http goes to the browser, a blob,
  // data or file page of any origin goes nowhere; in an embedded frame they stay.
  EXPECT_EQ(decideResponse("http://nurisol.kr/talk/", true, std::nullopt, true, kSite),
            (D{Policy::Cancel, "http://nurisol.kr/talk/"}));
  // The blob of the service's own origin is refused like the others: sharing the origin does not
  // make it a page of the service.
  for (const char* page : {"blob:https://nurisol.kr/1", "blob:null/2", "data:text/html,x",
                           "file:///etc/passwd", "javascript:1"}) {
    EXPECT_EQ(decideResponse(page, true, std::nullopt, true, kSite),
              (D{Policy::Cancel, std::nullopt}))
        << page;
    EXPECT_EQ(decideResponse(page, false, std::nullopt, true, kSite), D{}) << page;
  }
  // A blank main frame passes here and is judged once it has committed, by mainViewAfterCommit or
  // popupAfterCommit.
  EXPECT_EQ(decideResponse("about:blank", true, std::nullopt, true, kSite), D{});
}

// The main view keeps the service's pages; what a frame sends it to gives way to the chat page.
TEST(NavigationTest, TheMainViewKeepsTheServiceOnly) {
  struct Case {
    const char* url;
    // Whether the app itself put the current page there. It excuses about:blank and nothing else
    // in this table: about:srcdoc and x.org go home even when it is true.
    bool showingOwnPage;
    MainViewCommit commit;
  };
  // Keeping goes by origin alone, so /files/a.pdf stays although inB calls it outside. Sending it
  // home would undo a navigation that the response rule has just allowed.
  const Case cases[] = {
      {"https://nurisol.kr/talk/", false, MainViewCommit::Keep},
      {"https://nurisol.kr/files/a.pdf", false, MainViewCommit::Keep},  // a script led there
      {"https://nurisol.kr:443/member/login.php", false, MainViewCommit::Keep},
      {"about:blank", true, MainViewCommit::Keep},  // the app's own page
      {"about:blank", false, MainViewCommit::GoHome},
      {"about:srcdoc", true, MainViewCommit::GoHome},
      {"http://nurisol.kr/talk/", false, MainViewCommit::GoHome},
      {"https://nurisol.kr:8443/talk/", false, MainViewCommit::GoHome},
      {"https://x.org/", true, MainViewCommit::GoHome},
      {"blob:https://nurisol.kr/1", false, MainViewCommit::GoHome},
      {"data:text/html,x", false, MainViewCommit::GoHome},
      {"", false, MainViewCommit::GoHome},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mainViewAfterCommit(c.url, kSite, c.showingOwnPage), c.commit)
        << c.url << " " << c.showingOwnPage;
}

// The result is the address to hand to the browser, or nothing.
TEST(NavigationTest, AFailedMainFrameLoadOfAnotherSiteGoesToTheBrowser) {
  EXPECT_EQ(outsideAfterFailedLoad("https://x.org/a", kSite), "https://x.org/a");
  EXPECT_EQ(outsideAfterFailedLoad("http://nurisol.kr/talk/", kSite), "http://nurisol.kr/talk/");
  // The service's own failed page is not handed over, and a blob means nothing outside the engine
  // that made it, so neither gives an address.
  EXPECT_EQ(outsideAfterFailedLoad("https://nurisol.kr/talk/", kSite), std::nullopt);
  EXPECT_EQ(outsideAfterFailedLoad("blob:https://x.org/1", kSite), std::nullopt);
}

// Expired links go as new ones come, not only as links are taken; an address longer than a
// page's link is not kept at all.
TEST(RecentLinksTest, ExpiredLinksGoWhenRememberingAndLongOnesNeverCome) {
  RecentLinks links;
  auto t0 = Clock::now();
  // Ten links at t0 and one a second later make the eleven kept.
  for (int i = 0; i < 10; ++i) links.remember("https://x.org/" + std::to_string(i), t0);
  links.remember("https://x.org/late", t0 + std::chrono::seconds(1));
  EXPECT_EQ(links.kept(), 11u);
  // A link is gone when its age reaches kKeptFor, not just when it passes it. The ten from t0 are
  // dropped here, the one a second younger remains, and the new one makes two.
  links.remember("https://x.org/new", t0 + RecentLinks::kKeptFor);
  EXPECT_EQ(links.kept(), 2u);
  // The answer has three values: nothing when the link is unknown, otherwise the flag it was
  // remembered with, false by default. So false here means that the link was found.
  EXPECT_EQ(links.take("https://x.org/late", t0 + RecentLinks::kKeptFor), false);

  std::string longest = "https://x.org/" + std::string(RecentLinks::kLongestUrl - 14, 'a');
  ASSERT_EQ(longest.size(), RecentLinks::kLongestUrl);
  // One byte over the limit is dropped silently, so the later take finds nothing; an address of
  // exactly the limit is kept.
  links.remember(longest + "a", t0 + RecentLinks::kKeptFor, true);
  EXPECT_EQ(links.take(longest + "a", t0 + RecentLinks::kKeptFor), std::nullopt);
  links.remember(longest, t0 + RecentLinks::kKeptFor, true);
  EXPECT_EQ(links.take(longest, t0 + RecentLinks::kKeptFor), true);
  // The constructor's argument raises the length limit, here to 1,048,576 bytes, so the address
  // refused above is now kept.
  RecentLinks roomy(1 << 20);  // the service's own page names whole data: files
  roomy.remember(longest + "a", t0);
  EXPECT_EQ(roomy.take(longest + "a", t0), false);
}

TEST(RecentLinksTest, ALinkIsTakenOnceWithinItsSecondsAndTheOldestMakeWay) {
  RecentLinks links;
  auto t0 = Clock::now();
  // The flag given here comes back from take, while the link remembered without one answers false.
  links.remember("https://x.org/a", t0, true);
  links.remember("https://x.org/b", t0);
  EXPECT_EQ(links.take("https://x.org/c", t0), std::nullopt);
  EXPECT_EQ(links.take("https://x.org/a", t0 + std::chrono::seconds(1)), true);
  // Taking a link removes it, so one report answers for one navigation and a repeated click has to
  // be vouched for again.
  EXPECT_EQ(links.take("https://x.org/a", t0 + std::chrono::seconds(1)), std::nullopt);
  // At exactly kKeptFor the link has already expired, the same edge as when remembering.
  EXPECT_EQ(links.take("https://x.org/b", t0 + RecentLinks::kKeptFor), std::nullopt);

  // The loop runs one past the limit: for a limit of n it remembers links 0 to n, which is n + 1,
  // so link 0 has to go and link 1 is the oldest left.
  for (size_t i = 0; i <= RecentLinks::kMostKept; ++i)
    links.remember("https://x.org/" + std::to_string(i), t0);
  EXPECT_EQ(links.take("https://x.org/0", t0), std::nullopt);  // made way for the last
  EXPECT_EQ(links.take("https://x.org/1", t0), false);
}

// The last argument of decidePopup is the window title to use unless the address is a sign-in
// page. The title is empty when no window opens.
TEST(PopupTest, DecisionsAndSizes) {
  using P = PopupDecision;
  // With no address, or a blank one, the window is still opened, because the page may send it to
  // the service later. popupAfterCommit then decides whether it is ever shown.
  EXPECT_EQ(decidePopup(std::nullopt, kSite, "누리솔"), (P{P::Open, "누리솔"}));
  EXPECT_EQ(decidePopup("about:blank", kSite, "누리솔"), (P{P::Open, "누리솔"}));
  EXPECT_EQ(decidePopup("https://nurisol.kr/talk/x", kSite, "누리솔"), (P{P::Open, "누리솔"}));
  EXPECT_EQ(decidePopup("https://nurisol.kr/member/login.php", kSite, "누리솔"),
            (P{P::Open, "로그인"}));
  EXPECT_EQ(decidePopup("https://nurisol.kr/site_bridge/k", kSite, "누리솔"),
            (P{P::Open, "로그인"}));
  // The service over plain http counts as another site here too, so it goes to the browser instead
  // of opening in a window of the app.
  for (const char* outside : {"https://x.org/", "http://x.org/", "http://nurisol.kr/talk/",
                              "mailto:a@b.c", "tel:0101234"})
    EXPECT_EQ(decidePopup(outside, kSite, "누리솔"), (P{P::OpenOutside, ""})) << outside;
  // The lone x has no scheme, so there is nothing to hand it to and it is refused like the schemes
  // the app never opens.
  for (const char* refused : {"data:text/html,hi", "file:///etc/passwd", "javascript:1", "x"})
    EXPECT_EQ(decidePopup(refused, kSite, "누리솔"), (P{P::Refuse, ""})) << refused;

  EXPECT_EQ(popupSize(400, 300), (PopupSize{400, 300}));
  EXPECT_EQ(popupSize(std::nullopt, std::nullopt), (PopupSize{520, 720}));
  // A missing side takes its own default and leaves the other side as asked.
  EXPECT_EQ(popupSize(400, std::nullopt), (PopupSize{400, 720}));
  EXPECT_EQ(popupSize(100, 100), (PopupSize{520, 720}));  // the engine's placeholder
  // Zero and negative sizes fall back as well, so a page cannot ask for a window with no area.
  EXPECT_EQ(popupSize(0, -5), (PopupSize{520, 720}));
}

// A popup's window shows the service's pages only: one that never loaded the service stays
// hidden, one that did and then leaves it closes.
TEST(PopupTest, WindowAfterItsMainFrameCommitted) {
  struct Case {
    // Whether the window is already visible, which means that the popup has committed a service
    // page before.
    bool shown;
    const char* url;
    PopupLoad load;
  };
  // The same address answers differently by state: about:blank leaves a hidden window waiting but
  // closes a visible one. Stay means no change, so it is also the answer for a visible window that
  // moves on within the service.
  const Case cases[] = {
      {false, "https://nurisol.kr/member/login.php", PopupLoad::Show},
      {false, "https://nurisol.kr/talk/?x", PopupLoad::Show},
      {false, "about:blank", PopupLoad::Stay},  // opened blank: the page may still send it
      {false, "blob:https://nurisol.kr/7f3a", PopupLoad::Stay},
      {false, "data:text/html,<input type=password>", PopupLoad::Stay},
      {false, "https://evil.example/login", PopupLoad::Stay},
      {false, "http://nurisol.kr/talk/", PopupLoad::Stay},
      {false, "", PopupLoad::Stay},
      {true, "https://nurisol.kr/site_bridge/k", PopupLoad::Stay},
      {true, "about:blank", PopupLoad::Close},
      {true, "about:srcdoc", PopupLoad::Close},
      {true, "blob:https://nurisol.kr/7f3a", PopupLoad::Close},
      {true, "data:text/html,<input type=password>", PopupLoad::Close},
      {true, "https://evil.example/login", PopupLoad::Close},
      {true, "https://nurisol.kr:8443/talk/", PopupLoad::Close},
      {true, "", PopupLoad::Close},
  };
  for (const auto& c : cases)
    EXPECT_EQ(popupAfterCommit(c.shown, c.url, kSite), c.load) << c.shown << " " << c.url;
}

// What a download costs when the engine starts it: the service's own page pays nothing, a user
// action pays its one gesture, and anything else comes out of what pages may do alone.
TEST(DownloadBudgetTest, OnlyWhatPagesDoAloneIsCounted) {
  using S = DownloadStart;
  using C = DownloadCost;
  struct Case {
    const char* name;
    // The values after the kind are, in order: the address is the service's, the service's page
    // said it followed the link, and the user's gesture led there. Those left out are false.
    DownloadStart start;
    DownloadCost cost;
  };
  // The first two excuse links and not responses: a frame's or popup's response is counted even
  // with both set, since a page could otherwise send a popup to the service's files without end.
  const Case cases[] = {
      {"the main view's page answered as a file", {S::MainPageResponse}, C::Free},
      {"a frame's or popup's response", {S::OtherResponse}, C::Counted},
      {"the same, the service's address", {S::OtherResponse, true, true}, C::Counted},
      {"a frame's or popup's response the user led to",
       {S::OtherResponse, false, false, true},
       C::Gesture},
      {"a download link of the service's address", {S::Link, true}, C::Free},
      {"a download link the service's page said it followed", {S::Link, false, true}, C::Free},
      {"another site's download link", {S::Link}, C::Counted},
      {"another site's download link the user clicked", {S::Link, false, false, true}, C::Gesture},
  };
  for (const auto& c : cases) EXPECT_EQ(downloadCost(c.start), c.cost) << c.name;
}

// Origin alone decides, with any path, unlike inB. For a blob the origin is read from the address
// inside it, so a null origin or another port fails. A data address has no origin, whatever its
// text contains.
TEST(DownloadBudgetTest, TheServicesOwnAddressesAndBlobs) {
  const std::pair<const char*, bool> cases[] = {
      {"https://nurisol.kr/files/a.pdf", true},
      {"https://nurisol.kr:443/talk/", true},
      {"blob:https://nurisol.kr/8c1d", true},
      {"blob:https://x.org/8c1d", false},
      {"blob:null/8c1d", false},  // a sandboxed frame's
      {"blob:https://nurisol.kr:8443/8c1d", false},
      {"http://nurisol.kr/files/a.pdf", false},
      {"data:text/plain,https://nurisol.kr/", false},
      {"https://nurisol.kr.x.org/", false},
      {"blob:", false},
      {"", false},
  };
  for (const auto& [url, own] : cases) EXPECT_EQ(ofTheService(url, kSite), own) << url;
}

// Only the service's page in the main view gets the camera without a question.
TEST(MediaTest, GrantedOnlyToTheServiceInTheMainView) {
  struct Case {
    const char* url;
    // Both conditions are needed: the same service page is granted in the main view and asked
    // about in a popup.
    bool mainView;
    MediaDecision::Kind kind;
  };
  const Case cases[] = {
      {"https://nurisol.kr/talk/", true, MediaDecision::Grant},
      {"https://nurisol.kr/talk/", false, MediaDecision::Ask},
      {"https://evil.example/call", true, MediaDecision::Ask},
      {"https://evil.example/call", false, MediaDecision::Ask},
      {"about:blank", false, MediaDecision::Ask},
      {"http://nurisol.kr/talk/", true, MediaDecision::Ask},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mediaDecision(c.url, kSite, c.mainView).kind, c.kind) << c.url << c.mainView;
  // The question names the host without its scheme, so the user sees which site is asking.
  EXPECT_EQ(mediaDecision("https://nurisol.kr/talk/", kSite, false).question,
            "nurisol.kr에서 카메라나 마이크를 쓰려고 해요. 허용할까요?");
}

// One action per user gesture (those within a second are one), and so many gestures a minute.
TEST(GestureBudgetTest, OneActionPerGestureAndACeilingAMinute) {
  using std::chrono::milliseconds;
  // One budget serves all the steps, so each answer depends on those before it and the rows must
  // stay in order of time.
  struct Step {
    int atMs;
    bool allowed;
  };
  // Refused attempts do not stretch a gesture: 999 is refused, yet 1000 is allowed, a full second
  // after the one allowed at 0. The gestures at 0, 1000 and 2500 use up the three. At 60000 the
  // first is exactly a minute old and makes room, and at 61000 the one from 1000 does, with a
  // second gone since 60000.
  const Step steps[] = {
      {0, true},
      {0, false},
      {10, false},
      {999, false},
      {1000, true},
      {1500, false},
      {2500, true},
      {30000, false},  // a new gesture, past the ceiling of three a
                       // minute
      {59000, false},
      {60000, true},  // the first has left the minute
      {60001, false},
      {61000, true},
  };
  GestureBudget budget(3);
  Clock::time_point t0{};
  for (const auto& step : steps)
    EXPECT_EQ(budget.allow(t0 + milliseconds(step.atMs)), step.allowed) << step.atMs;
}

// Messages come from page script, so any JSON value may arrive. A wrong type or an unknown op has
// to end as NoOp rather than as an exception.
TEST(BridgeTest, OnlyWellFormedMessagesDoAnything) {
  auto read = [](const char* body) { return readBridgeMessage(Json::parse(body)); };
  EXPECT_TRUE(std::holds_alternative<UpdateCheck>(read(R"({"op":"update"})")));
  // Counts are bounded to 0..1,000,000, so the app can always add one more.
  const std::pair<const char*, int64_t> badges[] = {
      {R"({"op":"badge","n":150})", 150},
      {R"({"op":"badge","n":2.9})", 2},
      {R"({"op":"badge","n":-4})", 0},
      {R"({"op":"badge"})", 0},
      {R"({"op":"badge","n":"5"})", 0},
      {R"({"op":"badge","n":1000000})", 1000000},
      {R"({"op":"badge","n":1000001})", 1000000},
      {R"({"op":"badge","n":9223372036854775807})", 1000000},
      {R"({"op":"badge","n":1e300})", 1000000},
      {R"({"op":"badge","n":-1e300})", 0},
  };
  for (const auto& [body, n] : badges) EXPECT_EQ(std::get<SetBadge>(read(body)).count, n) << body;
  // An empty list is a valid message that clears the page's menus, unlike a missing list, which is
  // NoOp and leaves them.
  EXPECT_EQ(std::get<SetPageMenus>(read(R"({"op":"menu","defs":[]})")).defs.size(), 0u);
  // An entry without fields still passes here, because parsePageMenus fills in what is missing.
  EXPECT_EQ(std::get<SetPageMenus>(read(R"({"op":"menu","defs":[{"t":"a"},{}]})")).defs.size(), 2u);
  // One entry that is not an object, the 3 here, voids the whole message. The op is matched by
  // exact case, so Badge is unknown.
  for (const char* nothing : {R"("badge")", R"(["op","badge"])", "42", "null", R"({"op":"Badge"})",
                              R"({"op":5})", R"({"op":"menu"})", R"({"op":"menu","defs":{}})",
                              R"({"op":"menu","defs":[{},3]})", R"({"op":"rm -rf"})", "{}"})
    EXPECT_TRUE(std::holds_alternative<NoOp>(read(nothing))) << nothing;
}

TEST(PageMenuTest, DefinitionsFallBackPerField) {
  // Wrong fields are spread over the entries on purpose of position: one bad field must not lose
  // its entry, nor one bad entry its menu, or the indexes checked below would shift.
  auto menus = parsePageMenus(Json::parse(R"([
    {"t":"대화","items":[{"t":"새 대화","k":"N","id":"new"},{"t":"-","id":"sep"},
                          {"t":"끄기","off":true,"id":"x"},{"t":"키 둘","k":"ab","id":"y"},
                          {"t":5,"k":"","off":"yes"}]},
    {"items":"none"},
    {"t":"빈 메뉴"}
  ])")
                                  .get<std::vector<Json>>());
  ASSERT_EQ(menus.size(), 3u);
  const auto& items = menus[0].items;
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].title, "새 대화");
  // Keys are stored in lower case, so N and n name the same shortcut.
  EXPECT_EQ(items[0].key, "n");
  EXPECT_EQ(items[0].argument, "new");
  EXPECT_TRUE(items[0].enabled);
  // A title of a single dash makes a separator, even when an id comes with it.
  EXPECT_EQ(items[1].kind, MenuItem::Separator);
  EXPECT_FALSE(items[2].enabled);
  // Two characters are no key: the shortcut is dropped and the entry stays.
  EXPECT_EQ(items[3].key, "");
  EXPECT_EQ(items[4].title, "");
  // No id is kept apart from an empty one: an entry without an argument has nothing to run.
  EXPECT_EQ(items[4].argument, std::nullopt);
  // Only a real true turns an entry off; the string "yes" is of the wrong type and is ignored.
  EXPECT_TRUE(items[4].enabled);
  EXPECT_EQ(menus[1].title, "");
  EXPECT_TRUE(menus[1].items.empty());
  EXPECT_EQ(menus[2].title, "빈 메뉴");
}

// A key is one character, however many bytes it takes.
TEST(PageMenuTest, KeysAreOneCharacter) {
  // Characters are counted, not bytes: 한 takes three bytes and 😀 four, and both pass, while the
  // two bytes of NN do not. A sequence that ends too early is no character and gives no key.
  const std::pair<const char*, const char*> cases[] = {
      {"N", "n"}, {"n", "n"}, {"ㅎ", "ㅎ"}, {"한", "한"},
      {"+", "+"}, {"😀", "😀"}, {"NN", ""},   {"한글", ""},
      {"ab", ""}, {"", ""},   {"\xED", ""}, {"\xED\x95", ""},  // a Hangul syllable cut short
  };
  for (const auto& [k, expected] : cases) {
    // Building the value in memory lets the cut-short bytes reach parsePageMenus; a JSON parser
    // would reject them first.
    Json defs = Json::array({{{"t", "메뉴"}, {"items", {{{"t", "항목"}, {"k", k}}}}}});
    auto menus = parsePageMenus(defs.get<std::vector<Json>>());
    EXPECT_EQ(menus.at(0).items.at(0).key, expected) << k;
  }
}

TEST(PageMenuTest, PlacedAfterEditAndReplacedNotDoubled) {
  MenuBar bar = mainMenuBar("누리솔", "1.4.2", false);
  EXPECT_EQ(bar[0].items[0].title, "누리솔 1.4.2");
  auto titles = [&] {
    std::vector<std::string> out;
    for (const auto& m : bar) out.push_back(m.title);
    return out;
  };
  // Page menus go in from index 2, after the app's own menu, whose title is empty, and 편집.
  auto two = parsePageMenus(Json::parse(R"([{"t":"A"},{"t":"B"}])").get<std::vector<Json>>());
  placePageMenus(bar, two);
  // The second call takes out what the first put in before placing its own; without that the bar
  // would hold A and B twice.
  placePageMenus(bar, two);
  EXPECT_EQ(titles(), (std::vector<std::string>{"", "편집", "A", "B", "보기", "창"}));
  // An empty list removes the page's menus and leaves the app's own in their order.
  placePageMenus(bar, {});
  EXPECT_EQ(titles(), (std::vector<std::string>{"", "편집", "보기", "창"}));
  // With one menu in the bar, A goes to min(1, 2) = 1 and B to min(2, 3) = 2, so neither index
  // runs past the end.
  MenuBar small = {Menu{"only", {}, false}};
  placePageMenus(small, two);
  EXPECT_EQ(small.size(), 3u);  // min(count, 2 + i) appends when the bar is short
}

// Only what a user could choose in the page's menus may be run: enabled entries with an id.
TEST(PageMenuTest, ChoosableIdsAreTheEnabledEntriesIds) {
  auto menus = parsePageMenus(Json::parse(R"([
    {"t": "대화", "items": [{"t": "새 대화", "id": "new"}, {"t": "-", "id": "line"},
                           {"t": "끈 항목", "off": true, "id": "off"}, {"t": "이름 없음"},
                           {"t": "켠 항목", "off": false, "id": "it's"}]},
    {"t": "도움말", "items": [{"t": "도움말", "id": "help"}, {"t": "같은 것", "id": "new"}]},
    {"t": "빈 메뉴"}])")
                                  .get<std::vector<Json>>());
  // The separator, the disabled entry and the one without an id are left out. The id new is
  // offered by two menus and appears once, as the result is a set.
  EXPECT_EQ(choosableIds(menus), (std::set<std::string>{"help", "it's", "new"}));
  EXPECT_TRUE(choosableIds({}).empty());
}

TEST(PageMenuTest, RunScriptCannotBreakOut) {
  EXPECT_EQ(menuRunScript("new"), R"(window.__macMenuRun && __macMenuRun("new"))");
  EXPECT_EQ(menuRunScript("it's"), R"(window.__macMenuRun && __macMenuRun("its"))");
  // The quote in the id comes out escaped, so it does not end the string and the rest stays part
  // of the argument instead of running as code.
  EXPECT_EQ(menuRunScript("a\");alert(1);//"),
            R"(window.__macMenuRun && __macMenuRun("a\");alert(1);//"))");
  // A backslash is doubled and a line break becomes an escape, since a bare line break would end a
  // JavaScript string literal with a syntax error.
  EXPECT_EQ(menuRunScript("a\\b\nc</script>"),
            R"(window.__macMenuRun && __macMenuRun("a\\b\nc</script>"))");
}

TEST(ZoomTest, StepsKeepTheirRoundingAndStayInBounds) {
  double z = 1.0;
  // The error of adding 0.1 builds up and is kept, not rounded away: four steps give
  // 1.4000000000000004.
  for (int i = 0; i < 4; ++i) z = boundZoom(z + kZoomStep);
  EXPECT_EQ(z, 1.4000000000000004);
  z = 1.0;
  // Eleven steps would pass 2.0, so the upper bound holds the result there.
  for (int i = 0; i < 11; ++i) z = boundZoom(z + kZoomStep);
  EXPECT_EQ(z, 2.0);
  z = 1.0;
  for (int i = 0; i < 4; ++i) z = boundZoom(z - kZoomStep);
  EXPECT_EQ(z, 0.6000000000000001);
  // One more step down would give about 0.5, which is below the lower bound of 0.6.
  EXPECT_EQ(boundZoom(z - kZoomStep), 0.6);
  // Climbing back from the lower bound does not land on 1.0 exactly, so code that compares the
  // zoom with 1.0 cannot count on equality.
  z = 0.6;
  for (int i = 0; i < 4; ++i) z = boundZoom(z + kZoomStep);
  EXPECT_EQ(z, 0.9999999999999999);
  EXPECT_EQ(boundZoom(3.0 - kZoomStep), 2.0);
}

TEST(DownloadNameTest, FirstFreeNameFromTwoUpward) {
  std::set<std::string> taken;
  // The set is captured by reference, so assigning to taken below changes what the next call finds
  // in the folder.
  auto isTaken = [&](const std::filesystem::path& p) { return taken.contains(p.filename()); };
  auto name = [&](const char* s) { return freeDownloadPath("/d", s, isTaken).filename().string(); };
  EXPECT_EQ(name("photo.jpg"), "photo.jpg");
  taken = {"photo.jpg"};
  EXPECT_EQ(name("photo.jpg"), "photo (2).jpg");
  taken = {"photo.jpg", "photo (2).jpg", "photo (3).jpg"};
  EXPECT_EQ(name("photo.jpg"), "photo (4).jpg");
  // The first gap is used: with (3) taken and (2) free, the answer is (2), not one past the
  // highest.
  taken = {"photo.jpg", "photo (3).jpg"};
  EXPECT_EQ(name("photo.jpg"), "photo (2).jpg");
  taken = {"README"};
  EXPECT_EQ(name("README"), "README (2)");
  // The number goes before the last extension alone, so .tar stays with the stem.
  taken = {"archive.tar.gz"};
  EXPECT_EQ(name("archive.tar.gz"), "archive.tar (2).gz");
  taken = {"backup.final.zip"};
  EXPECT_EQ(name("backup.final.zip"), "backup.final (2).zip");
  EXPECT_EQ(freeDownloadPath("/d", "a.txt", isTaken), std::filesystem::path("/d/a.txt"));

  auto dir = std::filesystem::path(testing::TempDir()) / "downloads-folder-test";
  // Creating a folder that is already there is no error, so one left from an earlier run does no
  // harm.
  std::filesystem::create_directories(dir / "report.pdf");  // a folder takes the name too
  auto exists = [](const std::filesystem::path& p) { return std::filesystem::exists(p); };
  EXPECT_EQ(freeDownloadPath(dir, "report.pdf", exists), dir / "report (2).pdf");

  // Directories in a suggested name are cut off, so the file cannot land outside the download
  // folder. When nothing usable remains, as with .. or an empty name, the name is download.
  EXPECT_EQ(safeDownloadName("../../.bashrc"), ".bashrc");
  EXPECT_EQ(safeDownloadName("a/b.txt"), "b.txt");
  EXPECT_EQ(safeDownloadName(".."), "download");
  EXPECT_EQ(safeDownloadName(""), "download");
}

// Repeats a part, so the length in bytes is n times the bytes of the part, not n characters.
std::string times(int n, const std::string& part) {
  std::string out;
  for (int i = 0; i < n; ++i) out += part;
  return out;
}

// File systems take names of at most 255 bytes: longer ones are shortened, keeping the
// extension and whole characters.
TEST(DownloadNameTest, LongNamesAreShortenedBetweenCharacters) {
  // The extension's bytes are set aside first and the stem gets what is left, rounded down to
  // whole characters: 255 - 4 = 251 bytes hold 83 characters of three bytes. In the .tar.gz row 1
  // + 250 + 3 makes 254, since one more é would give 256. An extension longer than the limit is
  // cut like any other text.
  const std::pair<std::string, std::string> cases[] = {
      {times(296, "a") + ".pdf", times(251, "a") + ".pdf"},
      {times(251, "a") + ".pdf", times(251, "a") + ".pdf"},  // 255 bytes: as it is
      {"x/" + times(300, "b"), times(255, "b")},
      {times(100, "가") + ".txt", times(83, "가") + ".txt"},  // 3 bytes each: 249 + 4
      {times(100, "가"), times(85, "가")},
      {times(70, "😀") + ".jpg", times(62, "😀") + ".jpg"},                  // 4 bytes each: 248 + 4
      {"a" + times(130, "é") + ".tar.gz", "a" + times(125, "é") + ".gz"},  // 2 bytes each
      {"a." + times(300, "b"), "a." + times(253, "b")},  // no room for such an extension
      {"." + times(300, "가"), "." + times(84, "가")},
  };
  for (const auto& [suggested, expected] : cases) {
    EXPECT_EQ(safeDownloadName(suggested), expected) << suggested;
    // The limit is checked apart from the expected names, so a mistake in the table cannot hide a
    // name that is too long.
    EXPECT_LE(safeDownloadName(suggested).size(), 255u);
  }

  std::set<std::string> taken;
  auto isTaken = [&](const std::filesystem::path& p) { return taken.contains(p.filename()); };
  std::string full = times(84, "가") + ".pdf";  // 256 bytes
  std::string first = times(83, "가") + ".pdf";
  taken = {first};
  // The number has to fit as well. The 256 bytes are first cut to 83 characters, 253 bytes, but
  // that name is taken, and adding the four bytes of " (2)" would give 257. So one more character
  // goes: 246 + 4 + 4 = 254.
  EXPECT_EQ(freeDownloadPath("/d", full, isTaken).filename(), times(82, "가") + " (2).pdf");
  std::string longExtension = "a." + times(253, "b");  // 255 bytes
  taken = {longExtension};
  // Here the extension is too long to be set aside, so the number goes at the very end and the
  // text gives up four bytes: 2 + 249 + 4 = 255.
  EXPECT_EQ(freeDownloadPath("/d", longExtension, isTaken).filename(),
            "a." + times(249, "b") + " (2)");
}

TEST(UrlTest, Parts) {
  // The host comes without user information and port, and the path is decoded and ends before the
  // query, so %20 reads as a space.
  Url u = parseUrl("https://user@nurisol.kr:8443/a%20b?q=1#f");
  EXPECT_EQ(u.scheme, "https");
  EXPECT_EQ(u.host, "nurisol.kr");
  EXPECT_EQ(u.path, "/a b");
  // An address without an authority has no host at all, which differs from an empty one.
  EXPECT_EQ(parseUrl("mailto:x@y").host, std::nullopt);
  // An IPv6 host keeps its brackets, which set its colons apart from the one before the port.
  EXPECT_EQ(parseUrl("https://[::1]:8443/").host, "[::1]");
  // A relative address does not fail to parse; its scheme is just empty.
  EXPECT_EQ(parseUrl("/relative").scheme, "");
}

TEST(ThrottleTest, SoManyAMinuteThenAgainAsTheMinutePasses) {
  Throttle throttle(3);
  Clock::time_point t0{};
  using std::chrono::seconds;
  EXPECT_TRUE(throttle.allow(t0));
  EXPECT_TRUE(throttle.allow(t0 + seconds(10)));
  EXPECT_TRUE(throttle.allow(t0 + seconds(20)));
  // Refused calls take no place. Had those at 30 and 59 been counted, the one at 60 would be
  // refused too.
  EXPECT_FALSE(throttle.allow(t0 + seconds(30)));
  EXPECT_FALSE(throttle.allow(t0 + seconds(59)));
  EXPECT_TRUE(throttle.allow(t0 + seconds(60)));  // the first has left the minute
  // The calls at 10, 20 and 60 still fill the minute.
  EXPECT_FALSE(throttle.allow(t0 + seconds(61)));

  // Crashes far apart start over: at 70 the one at 0 no longer counts, so the answer is again a
  // reload at once. The next at 75 is the second in a row and waits three seconds, and the third
  // at 80 ends the reloading.
  CrashHistory crashes;
  EXPECT_EQ(crashes.crashed(t0), (CrashAnswer{CrashAnswer::Reload, seconds(0)}));
  EXPECT_EQ(crashes.crashed(t0 + seconds(70)), (CrashAnswer{CrashAnswer::Reload, seconds(0)}));
  EXPECT_EQ(crashes.crashed(t0 + seconds(75)), (CrashAnswer{CrashAnswer::Reload, seconds(3)}));
  EXPECT_EQ(crashes.crashed(t0 + seconds(80)).kind, CrashAnswer::GiveUp);
}

}  // namespace
}  // namespace nurisol
