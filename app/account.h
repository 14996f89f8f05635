// One account as the running app holds it: its delivery, its page and its unread count.
// Main thread only, but for what its delivery does on its own thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/account_list.h"
#include "app/background_release.h"
#include "delivery/delivery.h"
#include "platform/web_view.h"

namespace nurisol {

class Account;

// What an account needs from the application. Each is called on the main thread.
class AccountHost {
 public:
  virtual ~AccountHost() = default;
  // The user looks at the app, and the main window shows this account's page.
  virtual bool looksAt(const Account& account) = 0;
  // Its unread count changed: the badge and the tray show the sum.
  virtual void unreadChanged() = 0;
  virtual void requestAttention() = 0;
  virtual QuietState quietState() = 0;
  // Its name in notifications while there are two or more accounts, else empty.
  virtual std::string labelFor(const Account& account) = 0;
};

class Account : public DeliveryHost {
 public:
  Account(AccountEntry entry, const Config& config, const Delays& delays,
          DeliveryFacilities facilities, AccountHost& host);

  const std::string& id() const { return entry.id; }
  int64_t unread() const { return count; }
  // Every assignment redraws the badge and the tray, even when the value is unchanged.
  void setUnread(int64_t value);

  bool userIsLooking() override { return host.looksAt(*this); }
  void addUnread() override;
  void lowerUnreadTo(int64_t value) override;
  void requestAttention() override { host.requestAttention(); }
  QuietState quietState() override { return host.quietState(); }
  std::string accountLabel() override { return host.labelFor(*this); }

  AccountEntry entry;
  Delivery delivery;
  // Its page while it has one: made when first shown, let go in the background.
  std::unique_ptr<WebView> view;
  // Where its page was when it was let go; empty for one never shown.
  SavedPage saved;
  // Each time the window stops showing its page a delay starts; one the page's showing
  // overtook does nothing.
  unsigned hidings = 0;

 private:
  AccountHost& host;
  int64_t count = 0;
};

}  // namespace nurisol
