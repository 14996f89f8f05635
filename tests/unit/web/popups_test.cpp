/*
 * Checks a popup's life in three steps. decidePopup judges the requested address before a window
 * exists, popupSize settles its measures, and popupAfterCommit decides after each main-frame load
 * whether the window appears, stays as it is or closes. The service's https origin is what lets a
 * window be seen.
 */
#include "web/popups.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/window_frame.h"

namespace nurisol {
namespace {

const std::string kSite = "https://nurisol.kr";

TEST(PopupTest, DecisionsAndSizes) {
  using P = PopupDecision;
  // A popup asked for without an address, or with about:blank, opens under the app's name, because
  // the page may fill in the address later.
  EXPECT_EQ(decidePopup(std::nullopt, kSite, "누리솔"), (P{P::Open, "누리솔"}));
  EXPECT_EQ(decidePopup("about:blank", kSite, "누리솔"), (P{P::Open, "누리솔"}));
  EXPECT_EQ(decidePopup("https://nurisol.kr/talk/x", kSite, "누리솔"), (P{P::Open, "누리솔"}));
  // Login pages are known by their path and get their own title in place of the app's name.
  EXPECT_EQ(decidePopup("https://nurisol.kr/member/login.php", kSite, "누리솔"),
            (P{P::Open, "로그인"}));
  EXPECT_EQ(decidePopup("https://nurisol.kr/site_bridge/k", kSite, "누리솔"),
            (P{P::Open, "로그인"}));
  // The service's host over plain http counts as outside too. The title is empty wherever no
  // window opens.
  for (const char* outside : {"https://x.org/", "http://x.org/", "http://nurisol.kr/talk/",
                              "mailto:a@b.c", "tel:0101234"})
    EXPECT_EQ(decidePopup(outside, kSite, "누리솔"), (P{P::OpenOutside, ""})) << outside;
  // These are neither shown nor handed to another program; "x" has no scheme at all.
  for (const char* refused : {"data:text/html,hi", "file:///etc/passwd", "javascript:1", "x"})
    EXPECT_EQ(decidePopup(refused, kSite, "누리솔"), (P{P::Refuse, ""})) << refused;

  EXPECT_EQ(popupSize(400, 300), (PopupSize{400, 300}));
  EXPECT_EQ(popupSize(std::nullopt, std::nullopt), (PopupSize{520, 720}));
  // Each side falls back by itself: the width of 400 is kept and only the missing height becomes
  // 720.
  EXPECT_EQ(popupSize(400, std::nullopt), (PopupSize{400, 720}));
  EXPECT_EQ(popupSize(100, 100), (PopupSize{520, 720}));  // the engine's placeholder
  EXPECT_EQ(popupSize(0, -5), (PopupSize{520, 720}));
}

// A popup's window shows the service's pages only: one that never loaded the service stays
// hidden, one that did and then leaves it closes.
TEST(PopupTest, WindowAfterItsMainFrameCommitted) {
  struct Case {
    // Whether the window is already on screen. It changes the answer for the same address: a
    // foreign page leaves a hidden window hidden (Stay) but closes a shown one, and a service page
    // shows a hidden window but leaves a shown one alone (Stay).
    bool shown;
    const char* url;
    PopupLoad load;
  };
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

}  // namespace
}  // namespace nurisol
