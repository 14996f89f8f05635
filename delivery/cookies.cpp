#include "delivery/cookies.h"

#include <algorithm>
#include <cctype>

namespace nurisol {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trimDots(std::string_view text) {
  while (!text.empty() && text.front() == '.') text.remove_prefix(1);
  while (!text.empty() && text.back() == '.') text.remove_suffix(1);
  return text;
}

}  // namespace

bool domainMatches(std::string_view cookieDomain, std::string_view host) {
  std::string domain = lower(trimDots(cookieDomain));
  std::string h = lower(host);
  if (domain.empty()) return false;
  if (h == domain) return true;
  return h.size() > domain.size() && h.ends_with(domain) && h[h.size() - domain.size() - 1] == '.';
}

std::string cookieHeaderFor(const std::vector<Cookie>& cookies, std::string_view host) {
  std::string header;
  for (const auto& cookie : cookies) {
    if (!domainMatches(cookie.domain, host)) continue;
    if (cookie.name.empty() && cookie.value.empty()) continue;  // nothing to send
    if (!header.empty()) header += "; ";
    // A cookie without a name goes as its bare value, as browsers send it: "=value" would
    // reach the server as a different cookie.
    header += cookie.name.empty() ? cookie.value : cookie.name + "=" + cookie.value;
  }
  return header;
}

int statusWithoutSession(CookieRead read, bool sessionBefore) {
  if (read == CookieRead::Failed) return 0;
  return sessionBefore ? 0 : 401;
}

}  // namespace nurisol
