#include "app/main_menu.h"

namespace nurisol {
MenuBar mainMenuBar(const std::string& NAME, const std::string& VER, bool loginOn) {
  MenuItem login = commandItem("로그인할 때 저절로 켜기", "toggle-login");
  login.checkable = true;
  login.checked = loginOn;
  Menu app{"",
           {infoItem(NAME + " " + VER), commandItem("업데이트 확인…", "check-update"), login,
            separatorItem(), commandItem("다시 불러오기", "reload", "r"),
            commandItem("브라우저로 열기", "in-browser"), separatorItem(),
            commandItem(NAME + " 숨기기", "hide", "h"),
            commandItem("끝내기 (알림도 멈춤)", "quit", "q")}};
  Menu edit{"편집",
            {commandItem("실행 취소", "undo", "z"), commandItem("다시 실행", "redo", "Z"),
             commandItem("잘라내기", "cut", "x"), commandItem("복사", "copy", "c"),
             commandItem("붙여넣기", "paste", "v"), commandItem("모두 선택", "select-all", "a"),
             separatorItem(), commandItem("찾기…", "find", "f")}};
  Menu view{"보기",
            {commandItem("크게", "zoom-in", "+"), commandItem("작게", "zoom-out", "-"),
             commandItem("원래 크기", "zoom-reset", "0")}};
  Menu window{"창",
              {commandItem("최소화", "minimize", "m"),
               commandItem("창 닫기 (앱은 뒤에서 알림)", "close-window", "w"),
               commandItem(NAME + " 창 보이기", "show-main", "1")}};
  return {app, edit, view, window};
}

}  // namespace nurisol
