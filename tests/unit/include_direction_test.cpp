// The folders depend on each other in one direction only:
//   base <- platform <- components (delivery, web, downloads, update, desktop) <- app
// Components never include each other or app/; desktop/ (the desktop files written before the
// toolkit starts) is held to the same rule; toolkit headers appear only in platform/gtk/,
// which itself sees only base/ and platform/. Only the entry points reach into platform/gtk/:
// app/main.cpp to start the toolkit, app/launcher.cpp to reach a running instance.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Include {
  std::string file;    // the including file, relative to the source root
  // A quoted target is read from the source root: a bare "menus.h" has no folder and is refused as
  // unknown.
  std::string target;  // what it names: "app/app_del.h" or "gtk/gtk.h"
  bool system;         // <...> rather than "..."
};

// Gives the first path segment, except that platform/gtk counts as a folder of its own:
// "platform/shell.h" gives "platform", "platform/gtk/application.h" gives "platform/gtk". That
// prefix must be tested first, or toolkit code would fall under platform's rules.
std::string folderOf(const std::string& path) {
  if (path.starts_with("platform/gtk/")) return "platform/gtk";
  auto slash = path.find('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

bool isComponent(const std::string& folder) {
  return folder == "delivery" || folder == "web" || folder == "downloads" || folder == "update" ||
         folder == "desktop";
}

// A file may include its own rank or lower. Components share rank 2, so the rank cannot keep them
// apart, and platform/gtk gets -1 like an unknown folder; violation settles both cases before it
// compares ranks.
int layer(const std::string& folder) {
  if (folder == "base") return 0;
  if (folder == "platform") return 1;
  if (isComponent(folder)) return 2;
  if (folder == "app") return 3;
  return -1;
}

bool isToolkitHeader(const std::string& target) {
  // The name must be followed by a slash, with only digits, dots, dashes or slashes between:
  // "gtk/gtk.h" and "gtk-4.0/gtk.h" match. "glib.h" has no slash, hence its separate test below.
  static const std::regex toolkit(R"(^(gtk|gdk|webkit|jsc|glib|gio|libsoup|gobject)[-/0-9.]*/)");
  return std::regex_search(target, toolkit) || target.starts_with("glib.h") ||
         target.starts_with("gio/");
}

// Why the include breaks the direction, or an empty text when it is allowed.
std::string violation(const Include& include) {
  const std::string from = folderOf(include.file);
  // Angle-bracket includes are decided entirely here. Further down, <semaphore> would be refused
  // as an unknown folder.
  if (include.system) {
    if (isToolkitHeader(include.target) && from != "platform/gtk")
      return "only platform/gtk/ may include toolkit headers";
    return "";
  }
  const std::string to = folderOf(include.target);
  // Must precede the component rule, which would otherwise refuse delivery/ including its own
  // headers.
  if (from == to) return "";
  // Both outcomes return, because platform/gtk has no rank and even its includes of base/ would
  // fail the folder check below.
  if (from == "platform/gtk") {
    if (to == "base" || to == "platform") return "";
    return "platform/gtk/ may include only base/ and platform/";
  }
  // Compares whole file names, not the folder: app/app_del.cpp is refused although app/ is the top
  // layer.
  if (to == "platform/gtk")
    return include.file == "app/main.cpp" || include.file == "app/launcher.cpp"
               ? ""
               : "only the entry points start the toolkit";
  if (layer(from) < 0 || layer(to) < 0) return "unknown folder";
  if (isComponent(from) && isComponent(to)) return "components never include each other";
  if (layer(to) > layer(from)) return "includes a layer above its own";
  return "";
}

// Reads text without preprocessing, so an include in an inactive #if branch counts too, while one
// after // does not, since # must be the first non-blank character. A file that cannot be opened
// yields an empty list.
std::vector<Include> includesOf(const fs::path& root, const fs::path& file) {
  // Group 1 is the opening bracket or quote, which tells system includes apart; group 2 is the
  // path.
  static const std::regex line(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::vector<Include> found;
  std::ifstream in(file);
  std::string text;
  std::smatch match;
  // The generic form uses forward slashes on every platform, as folderOf expects.
  const std::string relative = fs::relative(file, root).generic_string();
  while (std::getline(in, text))
    if (std::regex_search(text, match, line))
      found.push_back({relative, match[2].str(), match[1].str() == "<"});
  return found;
}

// Checks only whether each include is allowed, not which reason is given, so messages can be
// reworded freely.
TEST(IncludeDirectionTest, RuleTable) {
  struct Case {
    Include include;
    bool allowed;
  };
  const Case cases[] = {
      {{"delivery/loop.cpp", "app/app_del.h", false}, false},
      {{"delivery/loop.cpp", "web/menus.h", false}, false},
      {{"delivery/loop.cpp", "delivery/poll.h", false}, true},
      {{"delivery/loop.cpp", "platform/threads.h", false}, true},
      {{"delivery/loop.cpp", "base/config.h", false}, true},
      {{"web/menus.h", "update/manifest.h", false}, false},
      {{"platform/web_view.h", "web/navigation.h", false}, false},
      {{"platform/shell.h", "platform/window.h", false}, true},
      {{"platform/shell.h", "base/loose_json.h", false}, true},
      {{"base/config.h", "platform/defaults.h", false}, false},
      {{"platform/gtk/application.cpp", "app/app_del.h", false}, false},
      {{"platform/gtk/gtk_web_view.cpp", "web/media_permission.h", false}, false},
      {{"platform/gtk/gtk_web_view.cpp", "platform/web_view.h", false}, true},
      {{"app/app_del.h", "delivery/delivery.h", false}, true},
      {{"app/app_del.cpp", "platform/gtk/application.h", false}, false},
      {{"app/app_del.cpp", "desktop/login_item.h", false}, true},
      {{"app/main.cpp", "desktop/desktop_files.h", false}, true},
      {{"desktop/login_item.cpp", "desktop/desktop_entry.h", false}, true},
      {{"desktop/desktop_files.cpp", "base/text_file.h", false}, true},
      {{"desktop/login_item.h", "platform/main_queue.h", false}, true},
      {{"desktop/login_item.cpp", "app/app_del.h", false}, false},
      {{"desktop/desktop_files.cpp", "update/installer_plan.h", false}, false},
      {{"update/installer_plan.cpp", "desktop/login_item.h", false}, false},
      {{"platform/gtk/application.cpp", "desktop/login_item.h", false}, false},
      {{"desktop/desktop_files.cpp", "platform/gtk/application.h", false}, false},
      {{"desktop/desktop_files.cpp", "gio/gio.h", true}, false},
      {{"app/main.cpp", "platform/gtk/application.h", false}, true},
      {{"app/launcher.cpp", "platform/gtk/instance_handoff.h", false}, true},
      {{"web/zoom.cpp", "gtk/gtk.h", true}, false},
      {{"platform/window_frame.h", "glib.h", true}, false},
      {{"platform/gtk/launcher_entry_dock.cpp", "gio/gio.h", true}, true},
      {{"delivery/get.cpp", "semaphore", true}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(violation(c.include).empty(), c.allowed)
        << c.include.file << " -> " << c.include.target;
}

TEST(IncludeDirectionTest, EveryIncludeOfTheTreeRunsTheRightWay) {
  const fs::path root = NURISOL_SOURCE_DIR;
  size_t seen = 0;
  // A new top-level folder must be added here to be scanned, and to layer() to be accepted as a
  // target.
  for (const char* folder :
       {"base", "platform", "delivery", "web", "downloads", "update", "desktop", "app"}) {
    // Stops the test on a missing folder, where the iterator below would throw.
    ASSERT_TRUE(fs::is_directory(root / folder)) << folder;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      auto extension = entry.path().extension();
      if (extension != ".h" && extension != ".cpp") continue;
      for (const auto& include : includesOf(root, entry.path())) {
        ++seen;
        std::string why = violation(include);
        EXPECT_TRUE(why.empty()) << include.file << " includes " << include.target << ": " << why;
      }
    }
  }
  EXPECT_GT(seen, 100u);  // the scan really read the sources
}

}  // namespace
