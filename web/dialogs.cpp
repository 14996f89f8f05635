/*
 * Decides camera and microphone access by comparing the page's origin with SITE, and builds the
 * question for pages of other origins. It also builds the page shown after repeated crashes, with
 * HOME as its retry link.
 */
#include "web/dialogs.h"

#include "base/loose_json.h"
#include "base/url.h"

namespace nurisol {

bool mediaAllowedWithoutAsking(const std::string& pageUrl, const std::string& SITE) {
  return sameOrigin(parseUrl(pageUrl), parseUrl(SITE));
}

std::string mediaQuestion(const std::string& pageUrl) {
  auto host = parseUrl(pageUrl).host;
  // An address without a host is named "이 페이지" (this page) in the question.
  return (host ? *host : std::string("이 페이지")) +
         "에서 카메라나 마이크를 쓰려고 해요. 허용할까요?";
}

MediaDecision mediaDecision(const std::string& pageUrl, const std::string& SITE) {
  if (mediaAllowedWithoutAsking(pageUrl, SITE)) return {MediaDecision::Grant, ""};
  return {MediaDecision::Ask, mediaQuestion(pageUrl)};
}

std::string crashPage(const std::string& HOME) {
  // The dump includes the surrounding quotes, and the `replace` handler keeps invalid UTF-8 from
  // throwing.
  std::string href = Json(HOME).dump(-1, ' ', false, Json::error_handler_t::replace);
  return "<!DOCTYPE html><html lang=\"ko\"><meta charset=\"utf-8\"><title>누리솔</title>"
         "<body style=\"font-family: sans-serif; margin: 3em 2em; line-height: 1.6\">"
         "<h2>채팅 화면이 자꾸 멈춰요</h2>"
         "<p>화면을 그리는 부분이 짧은 사이에 여러 번 멈춰서 다시 불러오기를 멈췄어요. "
         "창을 닫아도 새 메시지 알림은 계속 와요.</p>"
         "<p><a href=" +
         href + ">다시 해 보기</a> (메뉴의 ‘다시 불러오기’도 같아요)</p>";
}

}  // namespace nurisol
