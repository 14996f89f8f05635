#include "app/main_menu.h"
#include "app/menu_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nurisol {
namespace {

// One line per entry: "menu: title [command] ^key", "menu: ---" for a separator, "(i)" before
// a line that only informs, "[x]"/"[ ]" for a check mark.
void addLines(const std::string& prefix, const std::vector<MenuItem>& items,
              std::vector<std::string>& out) {
  for (const auto& item : items) {
    std::string line = prefix;
    if (item.kind == MenuItem::Separator) {
      out.push_back(line + "---");
      continue;
    }
    if (item.kind == MenuItem::Info) line += "(i) ";
    if (item.checkable) line += item.checked ? "[x] " : "[ ] ";
    line += item.title;
    if (item.kind == MenuItem::Submenu) line += " >";
    if (!item.command.empty()) line += " [" + item.command + "]";
    if (!item.key.empty()) line += " ^" + item.key;
    if (!item.enabled || item.argument) line += " (odd)";
    out.push_back(line);
    if (item.kind == MenuItem::Submenu) addLines(prefix + "> ", item.items, out);
  }
}

// One line per entry: "menu: title [command] ^key", "menu: ---" for a separator, "(i)" before
// a line that only informs, "[x]"/"[ ]" for a check mark, "title >" for a submenu, whose
// entries follow with "> " before them.
std::vector<std::string> lines(const MenuBar& bar) {
  std::vector<std::string> out;
  for (const auto& menu : bar) addLines(menu.title + ": ", menu.items, out);
  return out;
}

TEST(MainMenuTest, TheBarTheAppDraws) {
  const std::vector<std::string> expected = {
      ": (i) 누리솔 1.4.2",
      ": 업데이트 확인… [check-update]",
      ": [ ] 로그인할 때 저절로 켜기 [toggle-login]",
      ": 알림 끄기 >",
      ": > 1시간 [mute-hour]",
      ": > 8시간 [mute-8h]",
      ": > 내일 아침까지 [mute-morning]",
      ": > 다시 켤 때까지 [mute-always]",
      ": ---",
      ": 다시 불러오기 [reload] ^r",
      ": 브라우저로 열기 [in-browser]",
      ": ---",
      ": 누리솔 숨기기 [hide] ^h",
      ": 끝내기 (알림도 멈춤) [quit] ^q",
      "편집: 실행 취소 [undo] ^z",
      "편집: 다시 실행 [redo] ^Z",
      "편집: 잘라내기 [cut] ^x",
      "편집: 복사 [copy] ^c",
      "편집: 붙여넣기 [paste] ^v",
      "편집: 모두 선택 [select-all] ^a",
      "편집: ---",
      "편집: 찾기… [find] ^f",
      "보기: 크게 [zoom-in] ^+",
      "보기: 작게 [zoom-out] ^-",
      "보기: 원래 크기 [zoom-reset] ^0",
      "창: 최소화 [minimize] ^m",
      "창: 창 닫기 (앱은 뒤에서 알림) [close-window] ^w",
      "창: 누리솔 창 보이기 [show-main]",
  };
  MenuBar bar = mainMenuBar("누리솔", "1.4.2", false);
  EXPECT_EQ(lines(bar), expected);
  for (const auto& menu : bar) EXPECT_FALSE(menu.fromPage) << menu.title;
}

TEST(MainMenuTest, NameVersionAndCheckMarkComeFromTheCaller) {
  auto shown = lines(mainMenuBar("앱", "9", true));
  EXPECT_EQ(shown.at(0), ": (i) 앱 9");
  EXPECT_EQ(shown.at(2), ": [x] 로그인할 때 저절로 켜기 [toggle-login]");
  EXPECT_EQ(shown.at(12), ": 앱 숨기기 [hide] ^h");
  EXPECT_EQ(shown.at(27), "창: 앱 창 보이기 [show-main]");
}

// One account: only adding one. Two or more: each with its count and its key, the shown one
// checked, then adding, renaming and removing.
TEST(MainMenuTest, TheAccountMenuFollowsTheAccounts) {
  auto one = lines(mainMenuBar("앱", "9", false, std::nullopt, accountEntries({{"계정 1", 3}}, 0)));
  std::vector<std::string> alone(one.begin() + 8, one.begin() + 10);
  EXPECT_EQ(alone, (std::vector<std::string>{": 계정 >", ": > 계정 추가… [account-add] (odd)"}));
  auto two = lines(mainMenuBar("앱", "9", false, std::nullopt,
                               accountEntries({{"회사", 0}, {"개인", 12}}, 1)));
  std::vector<std::string> both(two.begin() + 8, two.begin() + 15);
  EXPECT_EQ(both, (std::vector<std::string>{": 계정 >", ": > [ ] 회사 [account-1] ^1",
                                            ": > [x] 개인 (12) [account-2] ^2", ": > ---",
                                            ": > 계정 추가… [account-add] (odd)",
                                            ": > 계정 이름 바꾸기… [account-rename] (odd)",
                                            ": > 이 계정 빼기… [account-remove] (odd)"}));
  auto five = accountEntries({{"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}, {"e", 0}}, 0);
  for (const auto& item : five.at(0).items)
    EXPECT_TRUE(item.command != "account-add" || !item.enabled) << "a sixth account";
}

// While muted the first menu says until when and offers "알림 켜기" where the submenu was.
TEST(MainMenuTest, WhileMutedTheMenuSaysUntilWhen) {
  auto shown = lines(mainMenuBar("앱", "9", false, "알림 꺼짐 · 오후 3:40까지"));
  std::vector<std::string> around(shown.begin() + 2, shown.begin() + 6);
  EXPECT_EQ(around, (std::vector<std::string>{": [ ] 로그인할 때 저절로 켜기 [toggle-login]",
                                              ": (i) 알림 꺼짐 · 오후 3:40까지",
                                              ": 알림 켜기 [unmute]", ": ---"}));
}

}  // namespace
}  // namespace nurisol
