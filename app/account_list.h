// The accounts as the user sees and names them, as stored: which there are, in their order, and
// what each is called. Pure logic.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nurisol {

// More sign-ins than fit on Ctrl+1…Ctrl+5 are more than one window can switch between.
inline constexpr size_t kMaxAccounts = 5;
// The defaults key of the list ("1,2,3": the ids in order); absent while the profile has only
// its first account. Each account's name is its own value under kAccountNameKey (see
// accountKey): a value is one line, and a name may hold any character but a control one.
inline constexpr const char* kAccountsKey = "accounts";
inline constexpr const char* kAccountNameKey = "account-name";
// The longest name, in characters: it goes in the window's title and each notification.
inline constexpr size_t kLongestAccountName = 20;

struct AccountEntry {
  std::string id;    // "1" for the profile's first account, then "2", "3", …
  std::string name;  // empty: never named (the first account before a second came)
  bool operator==(const AccountEntry&) const = default;
};

using StoredValue = std::function<std::optional<std::string>(const std::string& key)>;

// The stored accounts; nothing stored, or nothing usable, is the first account alone. Ids that
// do not parse, repeat or go past the limit are left out.
std::vector<AccountEntry> readAccounts(const StoredValue& stored);
// What to store for them: (key, value) pairs, the list and each name.
std::vector<std::pair<std::string, std::string>> accountValues(
    const std::vector<AccountEntry>& accounts);

// The id a new account gets: the smallest positive number not in use; nullopt at the limit.
std::optional<std::string> newAccountId(const std::vector<AccountEntry>& accounts);

// What the user typed, as a name: trimmed; nullopt when it is empty, too long, has control
// characters, or is another account's already (`except`: the id being renamed).
std::optional<std::string> acceptedAccountName(std::string_view typed,
                                               const std::vector<AccountEntry>& accounts,
                                               const std::string& except = "");

// The name the menus, the title and notifications use: its own, or "계정 N" for one never named.
std::string accountLabel(const AccountEntry& account);

// The position of the account called `nameOrId` (its label, or its id), if there is one.
std::optional<size_t> findAccount(const std::vector<AccountEntry>& accounts,
                                  std::string_view nameOrId);

// The window's title: the app's name, with the shown account's when there are two or more.
std::string windowTitle(const std::string& NAME, const std::vector<AccountEntry>& accounts,
                        size_t shown);

}  // namespace nurisol
