#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/defaults.h"

namespace nurisol::fakes {

// Safe from any thread, as the store's contract says: the poll thread and the main thread
// call it at once. Tests read and write `values` directly only while no other thread uses it.
class FakeDefaults : public Defaults {
 public:
  std::optional<std::string> get(const std::string& key) const override {
    std::lock_guard lock(mutex);
    auto it = values.find(key);
    return it == values.end() ? std::nullopt : std::optional(it->second);
  }
  void set(const std::string& key, const std::string& value) override {
    std::lock_guard lock(mutex);
    values[key] = value;
  }
  void remove(const std::string& key) override {
    std::lock_guard lock(mutex);
    values.erase(key);
  }
  std::map<std::string, std::string> values;

 private:
  mutable std::mutex mutex;
};

}  // namespace nurisol::fakes
