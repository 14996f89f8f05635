/*
 * Manages the autostart entry that launches the app at login. loginLaunch picks the program and
 * icon, autostartEntryText turns them into the entry's text, and registerLogin writes that to the
 * file it is given. No state is kept here: loginOn and upgradeLogin read the file afresh on each
 * call, so edits made outside the app count.
 */
#include "desktop/login_item.h"

#include <unistd.h>

#include <cerrno>

#include "base/text_file.h"
#include "desktop/desktop_entry.h"

namespace nurisol {

namespace fs = std::filesystem;

fs::path autostartFile(const EnvLookup& env, const fs::path& home) {
  // `config` lies one level below the configuration home, so its parent is the folder that holds
  // autostart.
  auto configHome = pathsFrom(env, home).config.parent_path();
  return configHome / "autostart" / (std::string(kAppId) + ".desktop");
}

bool loginOn(const fs::path& file) {
  auto text = readTextFile(file);
  if (!text) return false;
  // A missing key equals neither word, so an entry with neither key counts as on.
  return mainGroupValue(*text, "Hidden") != "true" &&
         mainGroupValue(*text, "X-GNOME-Autostart-enabled") != "false";
}

LoginLaunch loginLaunch(Channel channel, const fs::path& executable) {
  auto folder = executable.parent_path();
  auto privateDir = folder.parent_path();
  // Both folder names must match: /usr/lib/nurisol/A.app/run gives /usr/bin/run, while
  // /opt/nurisol/A.app/run stays as it is.
  if (channel == Channel::Package && privateDir.filename() == "nurisol" &&
      privateDir.parent_path().filename() == "lib")
    return {(privateDir.parent_path().parent_path() / "bin" / executable.filename()).string(),
            kAppId};
  return {executable.string(), appIconIn(folder).string()};
}

// The session starts the program itself: it needs no D-Bus service file to do so. It starts in
// the background: delivering, badge and tray present, no window until the user opens it.
std::optional<std::string> autostartEntryText(const std::string& name, const LoginLaunch& launch) {
  auto entry = desktopEntryText(name, launch.program, launch.icon, /*dbusActivatable=*/false,
                                {kLoginOption, /*showsWindow=*/false});
  if (!entry) return std::nullopt;
  // The added line belongs to the main group only while that group comes last in the text and ends
  // with a newline.
  return *entry + "X-GNOME-Autostart-enabled=true\n";
}

std::optional<std::string> registerLogin(const fs::path& file, const std::string& name,
                                         const LoginLaunch& launch) {
  auto text = autostartEntryText(name, launch);
  // Returns before any write, so an existing entry stays untouched.
  if (!text) return describeError(EINVAL);
  return writeAtomically(file, *text);
}

bool loginEntryNeedsUpgrade(const std::string& text, const LoginLaunch& launch) {
  auto exec = mainGroupValue(text, "Exec");
  auto plain = execValue(launch.program);
  // The whole Exec value must match: an entry that already carries the option differs, so an
  // upgraded one is not rewritten at each check.
  return exec && plain && *exec == *plain && mainGroupValue(text, "Hidden") != "true" &&
         mainGroupValue(text, "X-GNOME-Autostart-enabled") != "false";
}

std::optional<std::string> upgradeLogin(const fs::path& file, const std::string& name,
                                        const LoginLaunch& launch) {
  auto text = readTextFile(file);
  if (!text || !loginEntryNeedsUpgrade(*text, launch)) return std::nullopt;
  return registerLogin(file, name, launch);
}

std::optional<std::string> unregisterLogin(const fs::path& file) {
  if (unlink(file.c_str()) != 0 && errno != ENOENT) return describeError(errno);
  return std::nullopt;
}

AlertText loginFailureAlert(const std::string& error) {
  return {"설정을 못 바꿨어요",
          error + "\n홈 폴더의 .config/autostart 폴더에 쓸 수 있는지 확인한 뒤 다시 해 주세요.",
          {}};
}

}  // namespace nurisol
