#include "app/account.h"

#include <limits>

#include "base/account_folders.h"

namespace nurisol {

Account::Account(AccountEntry entry, const Config& config, const Delays& delays,
                 DeliveryFacilities facilities, AccountHost& host)
    : entry(entry),
      delivery(config, delays, facilities, *this, {entry.id, accountKey(entry.id, kLastKey)}),
      host(host) {}

void Account::setUnread(int64_t value) {
  count = value;
  host.unreadChanged();
}

// Saturates rather than wrapping round to a negative count.
void Account::addUnread() {
  if (count < std::numeric_limits<int64_t>::max()) ++count;
  host.unreadChanged();
}

// Only ever lowers: the page may have set a smaller count of its own.
void Account::lowerUnreadTo(int64_t value) {
  if (value >= count) return;
  count = value;
  host.unreadChanged();
}

}  // namespace nurisol
