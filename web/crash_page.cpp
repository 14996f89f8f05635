/*
 * Builds a fixed Korean HTML page whose one variable part is the retry link; jsString supplies the
 * address together with the quotes around the href value.
 */
#include "web/crash_page.h"

#include "web/js_string.h"

namespace nurisol {

std::string crashPage(const std::string& HOME) {
  return "<!DOCTYPE html><html lang=\"ko\"><meta charset=\"utf-8\"><title>누리솔</title>"
         "<body style=\"font-family: sans-serif; margin: 3em 2em; line-height: 1.6\">"
         "<h2>채팅 화면이 자꾸 멈춰요</h2>"
         "<p>화면을 그리는 부분이 짧은 사이에 여러 번 멈춰서 다시 불러오기를 멈췄어요. "
         "창을 닫아도 새 메시지 알림은 계속 와요.</p>"
         "<p><a href=" +
         jsString(HOME) + ">다시 해 보기</a> (메뉴의 ‘다시 불러오기’도 같아요)</p>";
}

}  // namespace nurisol
