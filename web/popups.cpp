/*
 * Judges a popup twice: by the address asked for, then by the one its main frame committed to.
 */
#include "web/popups.h"

#include "base/url.h"
#include "web/navigation.h"

namespace nurisol {

PopupDecision decidePopup(const std::optional<std::string>& url, const std::string& SITE,
                          const std::string& NAME) {
  if (!url || *url == "about:blank") return {PopupDecision::Open, NAME};
  Url parsed = parseUrl(*url);
  if (inB(*url, SITE)) return {PopupDecision::Open, isLoginPath(parsed.path) ? "로그인" : NAME};
  const std::string& s = parsed.scheme;
  if (s == "http" || s == "https" || s == "mailto" || s == "tel")
    return {PopupDecision::OpenOutside, ""};
  return {PopupDecision::Refuse, ""};
}

PopupLoad popupAfterCommit(bool shown, const std::string& url, const std::string& SITE) {
  bool service = sameOrigin(parseUrl(url), parseUrl(SITE));
  if (service) return shown ? PopupLoad::Stay : PopupLoad::Show;
  // A popup not yet shown stays hidden on another origin, so a redirect chain that ends on the
  // service can still show it.
  return shown ? PopupLoad::Close : PopupLoad::Stay;
}

}  // namespace nurisol
