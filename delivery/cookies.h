// Choosing the page's cookies that belong to the service.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/cookie_store.h"

namespace nurisol {

// Domain-matching as browsers do it: the cookie domain, without its leading and trailing dots,
// is the host itself or a parent domain of it ("example.com" matches "talk.example.com",
// but "ample.com" does not). Case-insensitive.
bool domainMatches(std::string_view cookieDomain, std::string_view host);

// "name=value" of every matching cookie, in the store's order, joined by "; ". A cookie
// without a name is sent as its bare value; one without name and value is left out.
std::string cookieHeaderFor(const std::vector<Cookie>& cookies, std::string_view host);

// What one read of the page's cookies found for the service.
enum class CookieRead { Session, NoSession, Failed };

// The status of a pass that sent nothing for want of a session cookie. The engine can answer a
// read with nothing while its network process is restarting: a read that failed, or the first
// one without the session straight after one with it, fails the pass (status 0: the short
// back-off) instead of reading as a logout (401: the login pause). A second read in a row
// without the session is a logout.
int statusWithoutSession(CookieRead read, bool sessionBefore);

}  // namespace nurisol
