#include "base/account_folders.h"

namespace nurisol {

AccountFolders accountFolders(const Paths& paths, const std::string& account) {
  if (account == kFirstAccount) return {paths.data, paths.cache};
  return {paths.data / "accounts" / account, paths.cache / "accounts" / account};
}

std::string accountKey(const std::string& account, const std::string& key) {
  return account == kFirstAccount ? key : key + "." + account;
}

}  // namespace nurisol
