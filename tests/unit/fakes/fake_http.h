#pragma once

#include <deque>
#include <fstream>
#include <functional>
#include <vector>

#include "fakes/main_thread_only.h"
#include "platform/http_client.h"

namespace nurisol::fakes {

// Answers requests from a script; when the script runs out it calls `whenDone`. A body for
// `saveTo` goes into that file, as the platform's client does it.
class FakeHttp : public HttpClient, MainThreadOnly {
 public:
  using MainThreadOnly::MainThreadOnly;
  void get(const HttpRequest& request, std::function<void(HttpResponse)> completion) override {
    check("get");
    requests.push_back(request);
    if (onRequest) onRequest(request);
    if (script.empty()) {
      if (whenDone) whenDone();
      return completion({});
    }
    auto response = script.front();
    script.pop_front();
    if (request.saveTo && response.status != 0) {
      std::ofstream(*request.saveTo, std::ios::binary) << response.body;
      response.body.clear();
    }
    completion(response);
  }
  std::deque<HttpResponse> script;
  std::vector<HttpRequest> requests;
  std::function<void()> whenDone;
  std::function<void(const HttpRequest&)> onRequest;
};

}  // namespace nurisol::fakes
