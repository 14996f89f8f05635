/*
 * Imitates a notification server in memory, on the main thread. Posting and removing update the
 * list of what is on screen, while separate logs keep all posts and removal requests, so a test
 * can check both the outcome and the calls that led to it.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fakes/main_thread_only.h"
#include "platform/notification_center.h"

namespace nurisol::fakes {

// Keeps what is "on screen" like a notification server would.
class FakeNotifications : public NotificationCenter, MainThreadOnly {
 public:
  using MainThreadOnly::MainThreadOnly;
  void requestAuthorization() override {
    check("requestAuthorization");
    ++authorizationRequests;
  }
  void setResponseHandler(std::function<void(const UserInfo&)> handler) override {
    check("setResponseHandler");
    responseHandler = std::move(handler);
  }
  void post(const NotificationRequest& request) override {
    check("post");
    posted.push_back(request);
    // Dropping the old entry first makes a repeated identifier a replacement that moves to the
    // end.
    std::erase_if(delivered, [&](auto& d) { return d.identifier == request.identifier; });
    delivered.push_back({request.identifier, request.thread, request.userInfo});
  }
  void getDelivered(std::function<void(std::vector<DeliveredNotification>)> done) override {
    check("getDelivered");
    // Hands over a copy before returning, so the callback may remove notifications while going
    // through its list.
    done(delivered);
  }
  void remove(const std::vector<std::string>& identifiers) override {
    check("remove");
    removals.push_back(identifiers);
    for (const auto& id : identifiers)
      std::erase_if(delivered, [&](auto& d) { return d.identifier == id; });
  }
  int authorizationRequests = 0;
  std::function<void(const UserInfo&)> responseHandler;
  std::vector<NotificationRequest> posted;
  std::vector<DeliveredNotification> delivered;
  std::vector<std::vector<std::string>> removals;
};

}  // namespace nurisol::fakes
