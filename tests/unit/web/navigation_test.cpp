#include "web/navigation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace nurisol {
namespace {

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
  const std::optional<bool> unsaid, main = true, embedded = false;
  auto link = [](const char* url, std::optional<bool> frame) {
    return NavigationAction{false, url, true, frame, true};
  };
  auto other = [](const char* url, std::optional<bool> frame) {
    return NavigationAction{false, url, true, frame, false};
  };
  auto newWindow = [](const char* url, bool isLink) {
    return NavigationAction{false, url, false, std::nullopt, isLink};
  };
  const std::string pdf = "https://nurisol.kr/files/a.pdf";
  const Decision allow, leavePdf{Policy::Cancel, pdf}, refused{Policy::Cancel, std::nullopt};
  auto leave = [](const char* url) { return Decision{Policy::Cancel, url}; };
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

TEST(NavigationTest, ResponseDecisions) {
  using D = Decision;
  const std::string page = "https://nurisol.kr/talk/";
  EXPECT_EQ(decideResponse(page, true, std::nullopt, true, kSite), D{});
  EXPECT_EQ(decideResponse(page, true, "Attachment; filename=a.txt", true, kSite),
            (D{Policy::Download, std::nullopt}));
  EXPECT_EQ(decideResponse(page, false, "inline", false, kSite),
            (D{Policy::Download, std::nullopt}));
  EXPECT_EQ(decideResponse(page, true, "inline; filename=attachment", true, kSite), D{});
  // A main-frame page of another host reached by script or form leaves; in a frame it stays.
  EXPECT_EQ(decideResponse("https://x.org/", true, std::nullopt, true, kSite),
            (D{Policy::Cancel, "https://x.org/"}));
  EXPECT_EQ(decideResponse("https://x.org/", false, std::nullopt, true, kSite), D{});
  EXPECT_EQ(decideResponse("https://nurisol.kr/files/a", true, std::nullopt, true, kSite), D{});
  // A window shows nothing but the service: the service over http goes to the browser, a blob,
  // data or file page of any origin goes nowhere; in an embedded frame they stay.
  EXPECT_EQ(decideResponse("http://nurisol.kr/talk/", true, std::nullopt, true, kSite),
            (D{Policy::Cancel, "http://nurisol.kr/talk/"}));
  for (const char* page : {"blob:https://nurisol.kr/1", "blob:null/2", "data:text/html,x",
                           "file:///etc/passwd", "javascript:1"}) {
    EXPECT_EQ(decideResponse(page, true, std::nullopt, true, kSite),
              (D{Policy::Cancel, std::nullopt}))
        << page;
    EXPECT_EQ(decideResponse(page, false, std::nullopt, true, kSite), D{}) << page;
  }
  EXPECT_EQ(decideResponse("about:blank", true, std::nullopt, true, kSite), D{});
}

// The main view keeps the service's pages; what a frame sends it to gives way to the chat page.
TEST(NavigationTest, TheMainViewKeepsTheServiceOnly) {
  struct Case {
    const char* url;
    bool showingOwnPage;
    MainViewCommit commit;
  };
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

TEST(NavigationTest, AFailedMainFrameLoadOfAnotherSiteGoesToTheBrowser) {
  EXPECT_EQ(outsideAfterFailedLoad("https://x.org/a", kSite), "https://x.org/a");
  EXPECT_EQ(outsideAfterFailedLoad("http://nurisol.kr/talk/", kSite), "http://nurisol.kr/talk/");
  EXPECT_EQ(outsideAfterFailedLoad("https://nurisol.kr/talk/", kSite), std::nullopt);
  EXPECT_EQ(outsideAfterFailedLoad("blob:https://x.org/1", kSite), std::nullopt);
}

}  // namespace
}  // namespace nurisol
