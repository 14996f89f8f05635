/*
 * Composes a desktop entry as text and writes it only when the installed one would start another
 * program. The same small parser reads both the installed and the wanted text, so their values are
 * compared in the same escaped form. A path that cannot be expressed yields nullopt all the way
 * up, and then nothing is written.
 */
#include "app/desktop_entry.h"

#include <sstream>

#include "base/text_file.h"

namespace nurisol {
namespace {

std::string trimmed(const std::string& text) {
  auto begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  // A carriage return is dropped at the end too, so an entry with CRLF line endings compares like
  // one without.
  return text.substr(begin, text.find_last_not_of(" \t\r") + 1 - begin);
}

}  // namespace

std::optional<std::string> mainGroupValue(const std::string& entry, const std::string& key) {
  std::istringstream lines(entry);
  std::string line;
  bool inMainGroup = false;
  std::optional<std::string> value;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.front() == '[') {
      // Other groups, such as desktop actions, may hold an Exec of their own, which must not be
      // taken for the main one.
      inMainGroup = trimmed(line) == "[Desktop Entry]";
      continue;
    }
    auto equals = line.find('=');
    // Splits at the first '=' only, so a value may contain more of them; a later line with the
    // same key overwrites the earlier value.
    if (inMainGroup && equals != std::string::npos && trimmed(line.substr(0, equals)) == key)
      value = trimmed(line.substr(equals + 1));
  }
  return value;
}

std::optional<std::string> execValue(const std::string& program) {
  if (program.find_first_of("\n\r") != std::string::npos) return std::nullopt;
  // Quoting inside the argument first, then the string-value escaping of the file format,
  // which doubles every backslash once more; '%' is a field code unless doubled.
  std::string quoted = "\"";
  // The path /a$b 5% becomes "/a\\$b 5%%": two backslashes go before the dollar sign, the percent
  // sign is doubled, and the outer quotes keep the space inside one argument.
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
  // Only Exec counts: a new name or icon alone does not cause a rewrite, while an installed entry
  // without Exec differs from the wanted one and is replaced.
  return mainGroupValue(*installed, "Exec") != mainGroupValue(wanted, "Exec");
}

void registerDesktopEntry(const std::filesystem::path& applicationsDir, const std::string& name,
                          const std::filesystem::path& program, const std::filesystem::path& icon) {
  auto wanted = desktopEntryText(name, program.string(), icon.string());
  if (!wanted) return;
  auto target = applicationsDir / (std::string(kAppId) + ".desktop");
  if (desktopEntryNeedsWrite(readTextFile(target), *wanted)) writeAtomically(target, *wanted);
}

}  // namespace nurisol
