/*
 * Splits a URL by taking parts off the front of one shrinking string, and compares two results by
 * origin. The order matters: scheme, then query and fragment, then authority, and the remainder is
 * decoded as the path. Parsing has no failure result.
 */
#include "base/url.h"

#include <cctype>

namespace nurisol {
namespace {

bool isSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // "%41" gives 4 * 16 + 1 = 65, "A"; an incomplete or non-hex escape such as "%4" or "%zz" is
    // copied unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

int portNumber(const std::string& text) {
  // Five digits at most, so the sum below cannot overflow an int.
  if (text.empty() || text.size() > 5) return -1;
  int port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    port = port * 10 + (c - '0');
  }
  return port;
}

std::optional<int> effectivePort(const Url& url) {
  if (url.port) return url.port;
  if (url.scheme == "https") return 443;
  if (url.scheme == "http") return 80;
  return std::nullopt;
}

}  // namespace

bool sameOrigin(const Url& a, const Url& b) {
  // A URL without scheme or host matches nothing, not even itself.
  return !a.scheme.empty() && a.scheme == b.scheme && a.host && a.host == b.host &&
         effectivePort(a) == effectivePort(b);
}

Url parseUrl(const std::string& text) {
  Url url;
  std::string rest = text;
  size_t colon = rest.find(':');
  if (colon != std::string::npos && colon > 0 &&
      std::isalpha(static_cast<unsigned char>(rest[0]))) {
    bool valid = true;
    for (size_t i = 0; i < colon; ++i) valid = valid && isSchemeChar(rest[i]);
    if (valid) {
      url.scheme = rest.substr(0, colon);
      rest = rest.substr(colon + 1);
    }
  }
  // Cut before the authority is sought, so a "/" or "@" inside a query cannot shift the host.
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with("//")) {
    size_t end = rest.find('/', 2);
    std::string authority = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    rest = end == std::string::npos ? "" : rest.substr(end);
    // The last "@" ends the user info, so "a@b@host" leaves "host".
    if (size_t at = authority.rfind('@'); at != std::string::npos)
      authority = authority.substr(at + 1);
    std::string host = authority;
    if (authority.starts_with("[")) {
      // Colons inside brackets belong to the host: "[::1]:8080" gives "[::1]" and 8080. Without a
      // "]", npos + 1 wraps to 0 and the host stays unset.
      host = authority.substr(0, authority.find(']') + 1);
      if (size_t close = authority.find(']');
          close != std::string::npos && authority.compare(close + 1, 1, ":") == 0)
        url.port = portNumber(authority.substr(close + 2));
    } else if (size_t port = authority.rfind(':'); port != std::string::npos) {
      host = authority.substr(0, port);
      url.port = portNumber(authority.substr(port + 1));
    }
    if (!host.empty()) url.host = host;
  }
  // Decoded last, so an escaped "%3F" or "%2F" never acts as a delimiter above.
  url.path = percentDecode(rest);
  return url;
}

}  // namespace nurisol
