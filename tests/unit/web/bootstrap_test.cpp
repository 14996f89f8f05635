#include "web/bootstrap.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace nurisol {
namespace {

// A script's code on one line, as the tests read it: its comment lines left out, each run of
// white space one space.
std::string codeOf(const std::string& script) {
  std::istringstream lines(script);
  std::string line, code;
  while (std::getline(lines, line)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 2, "//") == 0) continue;
    for (char c : line.substr(start) + ' ')
      if (c != ' ' && c != '\t')
        code += c;
      else if (!code.empty() && code.back() != ' ')
        code += ' ';
  }
  if (!code.empty() && code.back() == ' ') code.pop_back();
  return code;
}

// The scripts reach only the service's top documents: another page (a blob, an about:blank
// popup written into, an embedded frame) gets no version, no error list and no bridge, even
// where it inherits the service's origin.
TEST(ScriptsTest, BootstrapAndRelayActOnlyInTheServicesTopDocument) {
  std::string boot = codeOf(bootstrapScript("2.1", 57, "https://example.com:8443"));
  EXPECT_TRUE(
      boot.starts_with("(function () { if (window.top !== window || "
                       "!location.href.startsWith(\"https://example.com:8443/\")) return; "
                       "window.NURISOL_MAC = { ver: '2.1', build: 57 }; window.__errs = [];"))
      << boot;
  EXPECT_NE(boot.find("document.dispatchEvent(new CustomEvent('nurisol-native'"),
            std::string::npos);
  std::string relay = codeOf(relayScript("https://example.com:8443"));
  // Checked once at injection and again for every message.
  size_t first = relay.find("!location.href.startsWith(\"https://example.com:8443/\")) return;");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(
      relay.find("!location.href.startsWith(\"https://example.com:8443/\")) return;", first + 1),
      std::string::npos);
  EXPECT_NE(relay.find("document.addEventListener('nurisol-native'"), std::string::npos);
  EXPECT_NE(bootstrapScript("", -3, "https://x").find("{ ver: '', build: -3 }"), std::string::npos);
  // An origin with a quote cannot break out of the string it is written into.
  EXPECT_NE(relayScript("https://a\"b").find("\"https://a\\\"b/\""), std::string::npos);
  EXPECT_EQ(scriptAllowList("https://example.com:8443"),
            std::vector<std::string>{"https://example.com/*"});
}

}  // namespace
}  // namespace nurisol
