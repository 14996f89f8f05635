/*
 * Compares the page's origin with SITE and turns the answer into a grant or a question naming the
 * host.
 */
#include "web/media_permission.h"

#include "base/url.h"

namespace nurisol {

bool mediaAllowedWithoutAsking(const std::string& pageUrl, const std::string& SITE) {
  return sameOrigin(parseUrl(pageUrl), parseUrl(SITE));
}

std::string mediaQuestion(const std::string& pageUrl) {
  auto host = parseUrl(pageUrl).host;
  return (host ? *host : std::string("이 페이지")) +
         "에서 카메라나 마이크를 쓰려고 해요. 허용할까요?";
}

MediaDecision mediaDecision(const std::string& pageUrl, const std::string& SITE, bool mainView) {
  // Both conditions are needed: a service page outside the main view still gets the question.
  if (mainView && mediaAllowedWithoutAsking(pageUrl, SITE)) return {MediaDecision::Grant, ""};
  return {MediaDecision::Ask, mediaQuestion(pageUrl)};
}

}  // namespace nurisol
