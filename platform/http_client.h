#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace nurisol {

struct HttpRequest {
  std::string url;
  std::string cookieHeader;  // sent as "Cookie" unless empty; no other header is added
  std::chrono::seconds limit{45};
};

struct HttpResponse {
  int status = 0;  // 0: no HTTP response (connection failure, time limit)
  std::string body;
  std::string error;  // the transfer error's description when there was no response
};

// HTTP GET outside the page, with the same trust settings as the web view. Never uses a
// cached answer.
// Contract: call on the main thread; the completion runs once, on the main thread.
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual void get(const HttpRequest& request, std::function<void(HttpResponse)> completion) = 0;
};

}  // namespace nurisol
