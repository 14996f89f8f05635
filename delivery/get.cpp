// Authenticated GET: requests outside the page, made with the page's own session cookies.
#include <semaphore>

#include "app/app_del.h"
#include "delivery/cookies.h"

namespace nurisol {

void AppDel::cookieHeader(std::function<void(std::string)> completion) {
  platform.queue.post([this, completion = std::move(completion)]() mutable {
    platform.cookies.getAllCookies(
        [host = config.HOST, completion = std::move(completion)](std::vector<Cookie> cookies) {
          completion(cookieHeaderFor(cookies, host));
        });
  });
}

// Blocks the calling thread twice: for the cookie store, which answers on the main thread,
// and for the HTTP answer. So it must never run on the main thread.
GetResult AppDel::get(const std::string& address, std::chrono::seconds timeout) {
  // Shared with the completions, which may still be unwinding when the waiter wakes.
  struct Hop {
    std::binary_semaphore cookieReady{0};
    std::string header;
    std::binary_semaphore answered{0};
    HttpResponse response;
  };
  auto hop = std::make_shared<Hop>();

  cookieHeader([hop](std::string header) {
    hop->header = std::move(header);
    hop->cookieReady.release();
  });
  hop->cookieReady.acquire();
  if (hop->header.empty()) return {401, std::nullopt};

  platform.queue.post([this, hop, request = HttpRequest{address, hop->header, timeout}] {
    platform.http.get(request, [hop](HttpResponse response) {
      hop->response = std::move(response);
      hop->answered.release();
    });
  });
  hop->answered.acquire();
  return {hop->response.status, decodeObject(hop->response.body)};
}

}  // namespace nurisol
