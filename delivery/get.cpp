// Authenticated GET: requests outside the page, made with the page's own session cookies.
#include "delivery/cookies.h"
#include "delivery/delivery.h"

namespace nurisol {

void Delivery::cookieHeader(std::function<void(std::string)> completion) {
  platform.queue.post([this, completion = std::move(completion)]() mutable {
    platform.cookies.getAllCookies(
        [host = config.HOST, completion = std::move(completion)](std::vector<Cookie> cookies) {
          completion(cookieHeaderFor(cookies, host));
        });
  });
}

// Blocks the calling thread twice: for the cookie store, which answers on the main thread,
// and for the HTTP answer. So it must never run on the main thread.
GetResult Delivery::get(const std::string& address, std::chrono::seconds timeout) {
  requireOffMainThread(platform.queue, "get");
  std::string header = awaitMain<std::string>(platform.queue, "get", [this](auto reply) {
    platform.cookies.getAllCookies([host = config.HOST, reply](std::vector<Cookie> cookies) {
      reply(cookieHeaderFor(cookies, host));
    });
  });
  if (header.empty()) return {401, std::nullopt};

  HttpRequest request{address, header, timeout, kPollBodyLimit, std::nullopt};
  HttpResponse response = awaitMain<HttpResponse>(
      platform.queue, "get",
      [this, request](auto reply) { platform.http.get(request, std::move(reply)); });
  return {response.status, decodeObject(response.body)};
}

}  // namespace nurisol
