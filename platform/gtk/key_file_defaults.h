// The defaults store as a key file.
#pragma once

#include <glib.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "platform/defaults.h"

namespace nurisol::gtk {

// A GKeyFile under the configuration folder; every set rewrites it atomically.
class KeyFileDefaults : public Defaults {
 public:
  explicit KeyFileDefaults(std::filesystem::path file);
  ~KeyFileDefaults() override;
  std::optional<std::string> get(const std::string& key) const override;
  void set(const std::string& key, const std::string& value) override;
  void remove(const std::string& key) override;

 private:
  std::filesystem::path file;
  mutable std::mutex mutex;
  GKeyFile* keys;
};

}  // namespace nurisol::gtk
