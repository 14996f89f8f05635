#include "app/desktop_entry.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>

namespace nurisol {
namespace {

std::optional<std::string> execLine(const std::string& entry) {
  std::istringstream lines(entry);
  std::string line;
  bool inMainGroup = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.front() == '[')
      inMainGroup = line == "[Desktop Entry]";
    else if (inMainGroup && line.starts_with("Exec="))
      return line.substr(5);
  }
  return std::nullopt;
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::optional<std::string> execValue(const std::string& program) {
  if (program.find_first_of("\n\r") != std::string::npos) return std::nullopt;
  // Quoting inside the argument first, then the string-value escaping of the file format,
  // which doubles every backslash once more; '%' is a field code unless doubled.
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '\\')
      quoted += "\\\\\\";  // becomes four backslashes in all
    else if (c == '"' || c == '`' || c == '$')
      quoted += "\\\\";
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + "\"";
}

std::optional<std::string> desktopEntryText(const std::string& name, const std::string& program,
                                            const std::string& icon) {
  auto exec = execValue(program);
  if (!exec || icon.find_first_of("\n\r") != std::string::npos) return std::nullopt;
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         name +
         "\n"
         "Comment=누리솔 대화\n"
         "Exec=" +
         *exec +
         "\n"
         "Icon=" +
         icon +
         "\n"
         "Terminal=false\n"
         "Categories=Network;InstantMessaging;Chat;\n"
         "StartupNotify=true\n"
         "StartupWMClass=" +
         kAppId +
         "\n"
         "DBusActivatable=false\n";
}

bool desktopEntryNeedsWrite(const std::optional<std::string>& installed,
                            const std::string& wanted) {
  if (!installed) return true;
  return execLine(*installed) != execLine(wanted);
}

void registerDesktopEntry(const std::filesystem::path& applicationsDir, const std::string& name,
                          const std::filesystem::path& program, const std::filesystem::path& icon) {
  auto wanted = desktopEntryText(name, program.string(), icon.string());
  if (!wanted) return;
  auto target = applicationsDir / (std::string(kAppId) + ".desktop");
  if (!desktopEntryNeedsWrite(readFile(target), *wanted)) return;
  std::error_code ec;
  std::filesystem::create_directories(applicationsDir, ec);
  auto temp = target;
  temp += ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << *wanted;
    if (!out.flush()) return;
  }
  std::filesystem::rename(temp, target, ec);
  if (ec) std::filesystem::remove(temp, ec);
}

}  // namespace nurisol
