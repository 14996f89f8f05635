/*
 * Turns launch at login on by writing an autostart entry and off by deleting it. The state is read
 * back from that file, so no separate flag can drift from it. Failures come back as text for the
 * alert, and nullopt means success.
 */
#include "app/login_item.h"

#include <unistd.h>

#include <cerrno>

#include "app/desktop_entry.h"
#include "base/text_file.h"

namespace nurisol {

namespace fs = std::filesystem;

fs::path autostartFile(const EnvLookup& env, const fs::path& home) {
  auto configHome = pathsFrom(env, home).config.parent_path();
  return configHome / "autostart" / (std::string(kAppId) + ".desktop");
}

bool loginOn(const fs::path& file) {
  auto text = readTextFile(file);
  if (!text) return false;
  // A missing key gives nullopt, which differs from both strings, so an entry with neither key
  // counts as on.
  return mainGroupValue(*text, "Hidden") != "true" &&
         mainGroupValue(*text, "X-GNOME-Autostart-enabled") != "false";
}

std::optional<std::string> autostartEntryText(const std::string& name, const std::string& program) {
  auto icon = fs::path(program).parent_path() / (std::string(kAppId) + ".svg");
  auto entry = desktopEntryText(name, program, icon.string());
  if (!entry) return std::nullopt;
  // The appended line lands in the [Desktop Entry] group because desktopEntryText opens no other.
  return *entry + "X-GNOME-Autostart-enabled=true\n";
}

std::optional<std::string> registerLogin(const fs::path& file, const std::string& name,
                                         const std::string& program) {
  auto text = autostartEntryText(name, program);
  if (!text) return describeError(EINVAL);
  return writeAtomically(file, *text);
}

std::optional<std::string> unregisterLogin(const fs::path& file) {
  // A file that is already gone counts as success, since login launch is off either way.
  if (unlink(file.c_str()) != 0 && errno != ENOENT) return describeError(errno);
  return std::nullopt;
}

AlertText loginFailureAlert(const std::string& error) {
  return {"설정을 못 바꿨어요",
          error + "\n홈 폴더의 .config/autostart 폴더에 쓸 수 있는지 확인한 뒤 다시 해 주세요.",
          {}};
}

}  // namespace nurisol
