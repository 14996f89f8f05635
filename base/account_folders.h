// Where each account keeps what is its own: the first account where the app kept everything
// before there were accounts (so a profile made then is that account as it is), the others in
// folders of their own.
#pragma once

#include <filesystem>
#include <string>

#include "base/paths.h"

namespace nurisol {

// The account a profile made before there were accounts is: its files and values stay where
// they were.
inline constexpr const char* kFirstAccount = "1";

struct AccountFolders {
  std::filesystem::path data;   // cookies, site storage
  std::filesystem::path cache;  // the engine's caches
};

// The first account: the profile's own folders. Any other: accounts/<id> under each.
AccountFolders accountFolders(const Paths& paths, const std::string& account);

// The defaults key of an account's own value ("last", "zoom"): the first account's is the key
// itself, another's has ".<id>" after it.
std::string accountKey(const std::string& account, const std::string& key);

}  // namespace nurisol
