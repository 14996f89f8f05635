/*
 * Turns outside text (Info.json, an origin override, a factor) into typed settings, putting a
 * default in place of what it cannot use. readVersionInfo and siteFor each make one part, and
 * makeConfig joins the two into a Config. Delays stands apart: it multiplies its own defaults by a
 * factor such as positiveFactor returns.
 */
#include "base/config.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace nurisol {
namespace {

std::string stringOr(const nlohmann::json& info, const char* key, const char* fallback) {
  auto it = info.find(key);
  if (it == info.end() || !it->is_string()) return fallback;
  return it->get<std::string>();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

VersionInfo readVersionInfo(const std::optional<std::string>& infoJsonText) {
  nlohmann::json info;
  if (infoJsonText)
    info = nlohmann::json::parse(*infoJsonText, nullptr, /*allow_exceptions=*/false);
  // Absent text leaves `info` null and a failed parse leaves it discarded, so this one test covers
  // both, and also valid JSON such as [1].
  if (!info.is_object()) return {"1.0", 0, Channel::Folder};
  // The build must be a JSON string: a bare number 12 reads as the fallback "0", and "12a" fails
  // parseDecimal and ends as 0 too.
  return {stringOr(info, "CFBundleShortVersionString", "1.0"),
          parseDecimal(stringOr(info, "CFBundleVersion", "0")).value_or(0),
          stringOr(info, "NurisolChannel", "") == "package" ? Channel::Package : Channel::Folder};
}

std::optional<int64_t> parseDecimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulate as a negative number so that INT64_MIN fits.
  int64_t value = 0;
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  for (char c : text) {
    if (!isDigit(c)) return std::nullopt;
    int digit = c - '0';
    // Tested before multiplying, because signed overflow is undefined. Division rounds toward
    // zero: for digit 8 the bound is -922337203685477580, so that prefix passes and gives the
    // minimum itself; for digit 9 it is -922337203685477579, so the same prefix is refused.
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (negative) return value;
  // The minimum has no positive counterpart, so 9223372036854775808 without a minus sign does not
  // fit.
  if (value == kMin) return std::nullopt;
  return -value;
}

Site siteFor(std::string_view defaultHost, const std::optional<std::string>& override,
             std::string* whyIgnored) {
  Site builtIn{std::string(defaultHost), "https://" + std::string(defaultHost)};
  if (!override || override->empty()) return builtIn;
  auto reject = [&](const char* why) {
    if (whyIgnored) *whyIgnored = why;
    return builtIn;
  };
  std::string origin = *override;
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  auto schemeEnd = origin.find("://");
  if (schemeEnd == std::string::npos) return reject("not an origin such as https://localhost:8443");
  std::string scheme = origin.substr(0, schemeEnd);
  if (scheme != "https" && scheme != "http") return reject("the scheme must be https or http");
  std::string authority = origin.substr(schemeEnd + 3);
  if (authority.empty() || authority.find_first_of("/?#@ ") != std::string::npos)
    return reject("an origin has a host and an optional port, nothing else");
  // Without a port rfind gives npos and the whole authority stays. A bracketed IPv6 address has
  // colons of its own, so [::1]:8443 is cut after the bracket instead; if that is absent, npos + 1
  // is 0 and the host comes out empty.
  std::string host = authority.substr(0, authority.rfind(':'));
  if (authority.front() == '[') host = authority.substr(0, authority.find(']') + 1);
  if (host.empty()) return reject("the host is empty");
  return {host, origin};
}

Config makeConfig(const VersionInfo& version, const Site& site) {
  Config c;
  c.VER = version.VER;
  c.BUILD = version.BUILD;
  c.channel = version.channel;
  c.HOST = site.HOST;
  c.SITE = site.SITE;
  c.HOME = site.SITE + "/talk/";
  c.API = site.SITE + "/talk/api.php";
  return c;
}

// Scales the defaults written once in the struct; network time limits stay as they are.
Delays Delays::scaled(double factor) {
  const Delays unscaled;
  Delays d;
  d.scale = factor;
  // pause multiplies by the scale of `d`, so that is set first; with 0.01, 8000 ms become 80.
  d.deferredJob = d.pause(unscaled.deferredJob);
  d.callWithdrawal = d.pause(unscaled.callWithdrawal);
  d.spellingRelease = d.pause(unscaled.spellingRelease);
  return d;
}

std::chrono::milliseconds Delays::pause(std::chrono::milliseconds length) const {
  return std::chrono::milliseconds(std::llround(static_cast<double>(length.count()) * scale));
}

double positiveFactor(const std::optional<std::string>& text) {
  if (!text) return 1.0;
  try {
    size_t used = 0;
    double v = std::stod(*text, &used);
    // stod stops at the first character it cannot use, so the count refuses "1.5x"; it also reads
    // "inf", which isfinite refuses. Text without a number, or out of range, throws and ends at
    // 1.0.
    if (used == text->size() && std::isfinite(v) && v > 0) return v;
  } catch (const std::exception&) {
  }
  return 1.0;
}

}  // namespace nurisol
