#pragma once

#include <optional>
#include <string>

namespace nurisol {

// The user-defaults store: a few string values under fixed keys ("last", "zoom",
// "nurisol-main"), kept in a file under the user's configuration folder.
// Contract: safe to call from any thread. `set` has written the value durably when it returns;
// a crash during a write leaves either the old or the new file, never a torn one.
class Defaults {
 public:
  virtual ~Defaults() = default;
  virtual std::optional<std::string> get(const std::string& key) const = 0;
  // `value` is one line: no line breaks.
  virtual void set(const std::string& key, const std::string& value) = 0;
  // The key and its value are gone, durably as `set`; nothing happens for a key not stored.
  virtual void remove(const std::string& key) = 0;
};

}  // namespace nurisol
