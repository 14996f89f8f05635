#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/defaults.h"

namespace nurisol::fakes {

class FakeDefaults : public Defaults {
 public:
  std::optional<std::string> get(const std::string& key) const override {
    auto it = values.find(key);
    return it == values.end() ? std::nullopt : std::optional(it->second);
  }
  void set(const std::string& key, const std::string& value) override { values[key] = value; }
  std::map<std::string, std::string> values;
};

}  // namespace nurisol::fakes
