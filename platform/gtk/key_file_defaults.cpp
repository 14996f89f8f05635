#include "platform/gtk/key_file_defaults.h"

namespace nurisol::gtk {
namespace {
constexpr const char* kGroup = "nurisol";
}

KeyFileDefaults::KeyFileDefaults(std::filesystem::path file)
    : file(std::move(file)), keys(g_key_file_new()) {
  // A missing or unreadable file is an empty store.
  g_key_file_load_from_file(keys, this->file.c_str(), G_KEY_FILE_NONE, nullptr);
}

KeyFileDefaults::~KeyFileDefaults() { g_key_file_unref(keys); }

std::optional<std::string> KeyFileDefaults::get(const std::string& key) const {
  std::lock_guard lock(mutex);
  g_autofree gchar* value = g_key_file_get_value(keys, kGroup, key.c_str(), nullptr);
  if (!value) return std::nullopt;
  return std::string(value);
}

void KeyFileDefaults::set(const std::string& key, const std::string& value) {
  std::lock_guard lock(mutex);
  g_key_file_set_value(keys, kGroup, key.c_str(), value.c_str());
  g_mkdir_with_parents(file.parent_path().c_str(), 0700);
  // g_key_file_save_to_file writes a temporary file, syncs it and renames it over the old one.
  g_key_file_save_to_file(keys, file.c_str(), nullptr);
}

void KeyFileDefaults::remove(const std::string& key) {
  std::lock_guard lock(mutex);
  if (!g_key_file_remove_key(keys, kGroup, key.c_str(), nullptr)) return;
  g_key_file_save_to_file(keys, file.c_str(), nullptr);
}

}  // namespace nurisol::gtk
