#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace nurisol {

struct HttpRequest {
  std::string url;
  // Sent as "Cookie" unless empty; no other header is added. A request that carries cookies
  // follows a redirect within its origin (scheme, host and port), a few times at most, with the
  // cookies; a redirect anywhere else is its answer, the 3xx itself, so the cookies never leave.
  std::string cookieHeader;
  std::chrono::seconds limit{45};
  // The most body bytes accepted; a longer body ends the transfer as a failure.
  size_t bodyLimit = 1 << 20;
  // Where to write the body instead of HttpResponse::body: a new file (never an existing one
  // or a link), readable by the user alone. Removed again when the request fails.
  std::optional<std::filesystem::path> saveTo;
};

struct HttpResponse {
  // 0: no complete HTTP response (connection failure, time limit, body past bodyLimit, the
  // file for saveTo not writable).
  int status = 0;
  std::string body;       // empty when saved to a file
  std::string error;      // the transfer error's description when there was no response
  bool tooLarge = false;  // the body passed bodyLimit (status 0)
};

// HTTP GET outside the page, with the same trust settings as the web view. Never uses a
// cached answer. The body is read in pieces as it arrives, never more than bodyLimit of it.
// A request whose kept-alive connection closes before any answer is sent again at once, once,
// on a new connection; a close there is the request's failure (status 0).
// Contract: call on the main thread; the completion runs once, on the main thread.
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual void get(const HttpRequest& request, std::function<void(HttpResponse)> completion) = 0;
};

}  // namespace nurisol
