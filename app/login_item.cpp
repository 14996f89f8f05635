#include "app/login_item.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include "app/desktop_entry.h"

namespace nurisol {
namespace {

namespace fs = std::filesystem;

std::string trimmed(const std::string& text) {
  auto begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\r") + 1 - begin);
}

// The value of `key` in the main group, as the last line that sets it says.
std::optional<std::string> mainGroupValue(const std::string& entry, const std::string& key) {
  std::istringstream lines(entry);
  std::string line;
  bool inMainGroup = false;
  std::optional<std::string> value;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.front() == '[') {
      inMainGroup = trimmed(line) == "[Desktop Entry]";
      continue;
    }
    auto equals = line.find('=');
    if (inMainGroup && equals != std::string::npos && trimmed(line.substr(0, equals)) == key)
      value = trimmed(line.substr(equals + 1));
  }
  return value;
}

std::string describe(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// Written in full to a temporary file, flushed to disk, then renamed over the target, so a
// crash leaves the old file or the new one.
std::optional<std::string> writeAtomically(const fs::path& target, const std::string& text) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return ec.message();
  auto temp = target;
  temp += ".tmp" + std::to_string(getpid());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return describe(errno);
  size_t done = 0;
  int error = 0;
  while (done < text.size() && !error) {
    auto n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno != EINTR) error = errno;
    if (n > 0) done += n;
  }
  if (!error && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && !error) error = errno;
  if (!error && rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error) {
    unlink(temp.c_str());
    return describe(error);
  }
  return std::nullopt;
}

}  // namespace

fs::path autostartFile(const EnvLookup& env, const fs::path& home) {
  auto configHome = pathsFrom(env, home).config.parent_path();
  return configHome / "autostart" / (std::string(kAppId) + ".desktop");
}

bool loginOn(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  return mainGroupValue(text.str(), "Hidden") != "true" &&
         mainGroupValue(text.str(), "X-GNOME-Autostart-enabled") != "false";
}

std::optional<std::string> autostartEntryText(const std::string& name, const std::string& program) {
  auto exec = execValue(program);
  if (!exec || name.find_first_of("\n\r") != std::string::npos) return std::nullopt;
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         name +
         "\n"
         "Exec=" +
         *exec +
         "\n"
         "Icon=" +
         (fs::path(program).parent_path() / (std::string(kAppId) + ".svg")).string() +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::optional<std::string> registerLogin(const fs::path& file, const std::string& name,
                                         const std::string& program) {
  auto text = autostartEntryText(name, program);
  if (!text) return describe(EINVAL);
  return writeAtomically(file, *text);
}

std::optional<std::string> unregisterLogin(const fs::path& file) {
  if (unlink(file.c_str()) != 0 && errno != ENOENT) return describe(errno);
  return std::nullopt;
}

AlertText loginFailureAlert(const std::string& error) {
  return {
      "설정을 못 바꿨어요", error + "\n앱을 「응용 프로그램」 폴더에 넣은 뒤 다시 해 주세요.", {}};
}

}  // namespace nurisol
