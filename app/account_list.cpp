#include "app/account_list.h"

#include <algorithm>

#include "base/account_folders.h"
#include "base/config.h"

namespace nurisol {
namespace {

bool hasId(const std::vector<AccountEntry>& accounts, const std::string& id) {
  return std::ranges::any_of(accounts, [&](const auto& a) { return a.id == id; });
}

// Ids are small positive decimals: they name folders and defaults keys.
bool usableId(const std::string& id) {
  auto number = parseDecimal(id);
  return number && *number >= 1 && *number <= 99 && std::to_string(*number) == id;
}

size_t characters(std::string_view text) {
  return static_cast<size_t>(
      std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// C0, DEL and C1 (U+0080…U+009F, encoded as C2 80…C2 9F): a name is one line of plain text.
bool hasControlCharacter(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
      return true;
  }
  return false;
}

std::string_view trimmed(std::string_view text) {
  const char* space = " \t\r\n";
  auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

}  // namespace

std::vector<AccountEntry> readAccounts(const StoredValue& stored) {
  std::vector<AccountEntry> accounts;
  std::string_view rest;
  auto list = stored(kAccountsKey);
  if (list) rest = *list;
  while (!rest.empty() && accounts.size() < kMaxAccounts) {
    auto end = rest.find(',');
    std::string id(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (!usableId(id) || hasId(accounts, id)) continue;
    accounts.push_back({id, stored(accountKey(id, kAccountNameKey)).value_or("")});
  }
  if (accounts.empty()) accounts.push_back({kFirstAccount, stored(kAccountNameKey).value_or("")});
  return accounts;
}

std::vector<std::pair<std::string, std::string>> accountValues(
    const std::vector<AccountEntry>& accounts) {
  std::string list;
  std::vector<std::pair<std::string, std::string>> values;
  for (const auto& account : accounts) {
    list += (list.empty() ? "" : ",") + account.id;
    values.emplace_back(accountKey(account.id, kAccountNameKey), account.name);
  }
  values.insert(values.begin(), {kAccountsKey, list});
  return values;
}

std::optional<std::string> newAccountId(const std::vector<AccountEntry>& accounts) {
  if (accounts.size() >= kMaxAccounts) return std::nullopt;
  for (int n = 1;; ++n)
    if (!hasId(accounts, std::to_string(n))) return std::to_string(n);
}

std::optional<std::string> acceptedAccountName(std::string_view typed,
                                               const std::vector<AccountEntry>& accounts,
                                               const std::string& except) {
  std::string_view name = trimmed(typed);
  if (name.empty() || characters(name) > kLongestAccountName) return std::nullopt;
  if (hasControlCharacter(name)) return std::nullopt;
  for (const auto& account : accounts)
    if (account.id != except && accountLabel(account) == name) return std::nullopt;
  return std::string(name);
}

std::string accountLabel(const AccountEntry& account) {
  return account.name.empty() ? "계정 " + account.id : account.name;
}

std::optional<size_t> findAccount(const std::vector<AccountEntry>& accounts,
                                  std::string_view nameOrId) {
  for (size_t i = 0; i < accounts.size(); ++i)
    if (accountLabel(accounts[i]) == nameOrId) return i;
  for (size_t i = 0; i < accounts.size(); ++i)
    if (accounts[i].id == nameOrId) return i;
  return std::nullopt;
}

std::string windowTitle(const std::string& NAME, const std::vector<AccountEntry>& accounts,
                        size_t shown) {
  if (accounts.size() < 2 || shown >= accounts.size()) return NAME;
  return NAME + " — " + accountLabel(accounts[shown]);
}

}  // namespace nurisol
