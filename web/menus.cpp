#include "web/menus.h"

#include <algorithm>
#include <cctype>

namespace nurisol {
namespace {

MenuItem command(std::string title, std::string command, std::string key = "") {
  MenuItem item;
  item.title = std::move(title);
  item.command = std::move(command);
  item.key = std::move(key);
  return item;
}

MenuItem separator() {
  MenuItem item;
  item.kind = MenuItem::Separator;
  return item;
}

MenuItem info(std::string title) {
  MenuItem item;
  item.kind = MenuItem::Info;
  item.title = std::move(title);
  return item;
}

MenuItem pageEntry(const Json& entry) {
  std::string title = readString(entry, "t").value_or("");
  if (title == "-") return separator();
  MenuItem item = command(title, "web-menu-run");
  if (auto key = readString(entry, "k"); key && key->size() == 1)
    item.key =
        std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>((*key)[0]))));
  item.argument = readString(entry, "id");
  auto off = entry.find("off");
  item.enabled = !(off != entry.end() && off->is_boolean() && off->get<bool>());
  return item;
}

}  // namespace

MenuBar mainMenuBar(const std::string& NAME, const std::string& VER, bool loginOn) {
  MenuItem login = command("맥을 켜면 저절로 켜기", "toggle-login");
  login.checkable = true;
  login.checked = loginOn;
  Menu app{"",
           {info(NAME + " " + VER), command("업데이트 확인…", "check-update"), login, separator(),
            command("다시 불러오기", "reload", "r"), command("브라우저로 열기", "in-browser"),
            separator(), command(NAME + " 숨기기", "hide", "h"),
            command("끝내기 (알림도 멈춤)", "quit", "q")}};
  Menu edit{"편집",
            {command("실행 취소", "undo", "z"), command("다시 실행", "redo", "Z"),
             command("잘라내기", "cut", "x"), command("복사", "copy", "c"),
             command("붙여넣기", "paste", "v"), command("모두 선택", "select-all", "a")}};
  Menu view{"보기",
            {command("크게", "zoom-in", "+"), command("작게", "zoom-out", "-"),
             command("원래 크기", "zoom-reset", "0")}};
  Menu window{"창",
              {command("최소화", "minimize", "m"),
               command("창 닫기 (앱은 뒤에서 알림)", "close-window", "w"),
               command(NAME + " 창 보이기", "show-main", "1")}};
  return {app, edit, view, window};
}

std::vector<Menu> parsePageMenus(const std::vector<Json>& defs) {
  std::vector<Menu> menus;
  for (const auto& def : defs) {
    Menu menu{readString(def, "t").value_or(""), {}, true};
    for (const auto& entry : readObjects(def, "items")) menu.items.push_back(pageEntry(entry));
    menus.push_back(std::move(menu));
  }
  return menus;
}

void placePageMenus(MenuBar& bar, const std::vector<Menu>& pageMenus) {
  std::erase_if(bar, [](const Menu& m) { return m.fromPage; });
  for (size_t i = 0; i < pageMenus.size(); ++i) {
    size_t at = std::min(bar.size(), 2 + i);
    bar.insert(bar.begin() + static_cast<std::ptrdiff_t>(at), pageMenus[i]);
  }
}

std::string menuRunScript(const std::string& id) {
  std::string cleaned = id;
  std::erase(cleaned, '\'');
  std::string literal = Json(cleaned).dump(-1, ' ', false, Json::error_handler_t::replace);
  return "window.__macMenuRun && __macMenuRun(" + literal + ")";
}

}  // namespace nurisol
