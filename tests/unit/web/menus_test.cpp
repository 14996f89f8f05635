/*
 * Follows the page's menu definitions from JSON to the bar and back. parsePageMenus turns them
 * into menus, placePageMenus puts those into the app's own bar, choosableIds lists the ids that
 * may be run, and menuRunScript writes a chosen id into a call for the page. Definitions come from
 * the page, so wrong types and odd text must end in defaults, not errors.
 */
#include "web/menus.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/main_menu.h"

namespace nurisol {
namespace {

TEST(PageMenuTest, DefinitionsFallBackPerField) {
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
  EXPECT_EQ(items[0].key, "n");
  EXPECT_EQ(items[0].argument, "new");
  EXPECT_TRUE(items[0].enabled);
  EXPECT_EQ(items[1].kind, MenuItem::Separator);
  EXPECT_FALSE(items[2].enabled);
  EXPECT_EQ(items[3].key, "");
  // The fifth entry has a number as its title and a string for "off". Each wrong type falls back
  // by itself, to an empty title and to enabled, and the entry stays. A missing id is nullopt, not
  // an empty string.
  EXPECT_EQ(items[4].title, "");
  EXPECT_EQ(items[4].argument, std::nullopt);
  EXPECT_TRUE(items[4].enabled);
  // Items that are no array leave a menu without entries; the menu keeps its place, so later ones
  // do not shift.
  EXPECT_EQ(menus[1].title, "");
  EXPECT_TRUE(menus[1].items.empty());
  EXPECT_EQ(menus[2].title, "빈 메뉴");
}

// A key is one character, however many bytes it takes.
TEST(PageMenuTest, KeysAreOneCharacter) {
  const std::pair<const char*, const char*> cases[] = {
      {"N", "n"}, {"n", "n"}, {"ㅎ", "ㅎ"}, {"한", "한"},
      {"+", "+"}, {"😀", "😀"}, {"NN", ""},   {"한글", ""},
      {"ab", ""}, {"", ""},   {"\xED", ""}, {"\xED\x95", ""},  // a Hangul syllable cut short
  };
  for (const auto& [k, expected] : cases) {
    // Built as values, not parsed from text: Json::parse would reject the cut-short bytes before
    // parsePageMenus saw them. The extra braces around the entry make "items" an array of one
    // object.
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
  auto two = parsePageMenus(Json::parse(R"([{"t":"A"},{"t":"B"}])").get<std::vector<Json>>());
  placePageMenus(bar, two);
  // The second call must take out what the first put in, or A and B would stand twice. A goes to
  // index 2 and B to index 3, ahead of 보기.
  placePageMenus(bar, two);
  EXPECT_EQ(titles(), (std::vector<std::string>{"", "편집", "A", "B", "보기", "창"}));
  // An empty list clears the page's menus and leaves the app's own.
  placePageMenus(bar, {});
  EXPECT_EQ(titles(), (std::vector<std::string>{"", "편집", "보기", "창"}));
  // With one menu in the bar, A lands at min(1, 2) = 1 and B at min(2, 3) = 2.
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
  // The separator's "line" is left out although it has an id, and "new", used in two menus, counts
  // once.
  EXPECT_EQ(choosableIds(menus), (std::set<std::string>{"help", "it's", "new"}));
  EXPECT_TRUE(choosableIds({}).empty());
}

TEST(PageMenuTest, RunScriptCannotBreakOut) {
  // The && makes the call do nothing on a page that has not defined __macMenuRun.
  EXPECT_EQ(menuRunScript("new"), R"(window.__macMenuRun && __macMenuRun("new"))");
  EXPECT_EQ(menuRunScript("it's"), R"(window.__macMenuRun && __macMenuRun("its"))");
  EXPECT_EQ(menuRunScript("a\");alert(1);//"),
            R"(window.__macMenuRun && __macMenuRun("a\");alert(1);//"))");
  // The backslash is doubled and the line feed written as \n, since a raw line feed would end a
  // JavaScript string with a syntax error.
  EXPECT_EQ(menuRunScript("a\\b\nc</script>"),
            R"(window.__macMenuRun && __macMenuRun("a\\b\nc</script>"))");
}

}  // namespace
}  // namespace nurisol
