/*
 * Writes desktop entries and reads values back from them and from other files with the same group
 * and key layout. A program path passes through two layers of escaping, command-line quoting and
 * then the format's string escapes; execValue adds both and entryProgram removes them in the
 * opposite order. The two must change together, or a path written here would no longer compare
 * equal when it is read back.
 */
#include "desktop/desktop_entry.h"

#include <sstream>
#include <string_view>

#include "base/text_file.h"

namespace nurisol {
namespace {

std::string trimmed(const std::string& text) {
  auto begin = text.find_first_not_of(" \t");
  // Blank text must leave here, since substr throws when it starts at npos.
  if (begin == std::string::npos) return {};
  // A carriage return is cut at the end only, which lets files with CRLF line ends be read.
  return text.substr(begin, text.find_last_not_of(" \t\r") + 1 - begin);
}

}  // namespace

std::optional<std::string> mainGroupValue(const std::string& entry, const std::string& key) {
  return groupValue(entry, "[Desktop Entry]", key);
}

std::optional<std::string> groupValue(const std::string& file, const std::string& group,
                                      const std::string& key) {
  std::istringstream lines(file);
  std::string line;
  bool inGroup = false;
  std::optional<std::string> value;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.front() == '[') {
      // Each header line switches the group on or off, so a key of the same name in a later group
      // is not picked up. The caller passes the group with its brackets.
      inGroup = trimmed(line) == group;
      continue;
    }
    // The line is split at its first "=", so a value may contain more of them.
    auto equals = line.find('=');
    if (inGroup && equals != std::string::npos && trimmed(line.substr(0, equals)) == key)
      value = trimmed(line.substr(equals + 1));
  }
  return value;
}

std::optional<std::string> execValue(const std::string& program) {
  // A line break would end the Exec line, and the rest of the path would be read as a line of its
  // own.
  if (program.find_first_of("\n\r") != std::string::npos) return std::nullopt;
  // Quoting inside the argument first, then the string-value escaping of the file format,
  // which doubles every backslash once more; '%' is a field code unless doubled.
  std::string quoted = "\"";
  // A "$" is written as two backslashes and "$": the string escapes reduce that to one backslash,
  // and the quoting then yields the plain "$". A folder named "100%" is written as "100%%".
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
                                            const std::string& icon, bool dbusActivatable,
                                            const EntryStart& start) {
  auto exec = execValue(program);
  if (!exec || icon.find_first_of("\n\r") != std::string::npos) return std::nullopt;
  // The options follow the closing quote, so they are split into separate arguments instead of
  // becoming part of the program path.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         name +
         "\n"
         "Comment=누리솔 대화\n"
         "Exec=" +
         *exec + (start.options.empty() ? "" : " " + start.options) +
         "\n"
         "Icon=" +
         icon +
         "\n"
         "Terminal=false\n"
         "Categories=Network;InstantMessaging;Chat;\n"
         "StartupNotify=" +
         (start.showsWindow ? "true" : "false") +
         "\n"
         "StartupWMClass=" +
         kAppId + "\nDBusActivatable=" + (dbusActivatable ? "true" : "false") + "\n";
}

// Walks the text once, with `quote` holding the quote character now open, or 0. Neighbouring
// pieces join into one word, so 'a'"b" gives ab. The walk ends at the first blank after the word,
// so an open quote further on goes unnoticed.
std::optional<std::string> firstCommandWord(const std::string& command) {
  std::string word;
  bool started = false;
  char quote = 0;
  for (size_t i = 0; i < command.size(); ++i) {
    char c = command[i];
    if (quote == '\'') {
      if (c == '\'')
        quote = 0;
      else
        word += c;
    } else if (quote == '"') {
      // Between double quotes a backslash escapes only a double quote, a backslash, "$" or a
      // backtick; before any other character it is kept as text.
      if (c == '"')
        quote = 0;
      else if (c == '\\' && i + 1 < command.size() &&
               std::string_view("\"\\$`").find(command[i + 1]) != std::string_view::npos)
        word += command[++i];
      else
        word += c;
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (started) return word;
      continue;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '\\' && i + 1 < command.size()) {
      word += command[++i];
    } else {
      word += c;
    }
    // An opening quote counts as a start too, so '' gives an empty word, not nullopt.
    started = true;
  }
  if (quote || !started) return std::nullopt;
  return word;
}

std::optional<std::string> entryProgram(const std::string& entry) {
  auto exec = mainGroupValue(entry, "Exec");
  if (!exec) return std::nullopt;
  // The escapes of a string value first, then the command line's quoting.
  std::string command;
  for (size_t i = 0; i < exec->size(); ++i) {
    char c = (*exec)[i];
    // A backslash at the very end has nothing to escape and is kept.
    if (c != '\\' || i + 1 == exec->size()) {
      command += c;
      continue;
    }
    char next = (*exec)[++i];
    // Any other escaped character stands for itself, which also turns a doubled backslash into
    // one.
    command += next == 's'   ? ' '
               : next == 'n' ? '\n'
               : next == 't' ? '\t'
               : next == 'r' ? '\r'
                             : next;
  }
  auto word = firstCommandWord(command);
  if (!word) return std::nullopt;
  std::string program;
  // Skipping the second "%" keeps pairs apart: "%%%%" gives "%%". A single "%" stays as it is.
  for (size_t i = 0; i < word->size(); ++i) {
    program += (*word)[i];
    if ((*word)[i] == '%' && i + 1 < word->size() && (*word)[i + 1] == '%') ++i;
  }
  return program;
}

}  // namespace nurisol
