// Global configuration: computed once by main before the event loop, read-only afterwards.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nurisol {

// How the app reaches users, as its Info.json says: a folder that updates itself, or a system
// package that the system's package manager updates.
enum class Channel { Folder, Package };

struct VersionInfo {
  std::string VER;
  int64_t BUILD = 0;
  Channel channel = Channel::Folder;
};

struct Config {
  std::string VER = "1.0";
  int64_t BUILD = 0;
  std::string HOST;
  std::string SITE;  // "https://" + HOST, or the development origin
  std::string HOME;  // SITE + "/talk/"
  std::string API;   // SITE + "/talk/api.php"
  std::string NAME = "누리솔";
  Channel channel = Channel::Folder;
  std::string executable;                                   // the running program, absolute
  std::string autostartFile;                                // where the launch-at-login entry lives
  std::string updateTempDir;                                // update attempts work in here
  std::string updatePublicKey = NURISOL_UPDATE_PUBLIC_KEY;  // base64 Ed25519 key of releases
};

// VER, BUILD and the channel from the text of Info.json; nullopt when the file is missing.
// A missing or broken file, a missing key or a non-string value falls back to "1.0" / 0.
// The channel is Package only when "NurisolChannel" is exactly "package", else Folder.
VersionInfo readVersionInfo(const std::optional<std::string>& infoJsonText);

// A strict decimal integer: optional single sign, one or more ASCII digits, fits in 64 bits.
std::optional<int64_t> parseDecimal(std::string_view text);

struct Site {
  std::string HOST;
  std::string SITE;
};

// The service origin: "https://" + the built-in host, unless a development origin
// (scheme://host[:port], no path) is given. An unusable override is ignored (nullopt error
// text is filled instead so the caller can say why).
Site siteFor(std::string_view defaultHost, const std::optional<std::string>& override,
             std::string* whyIgnored = nullptr);

Config makeConfig(const VersionInfo& version, const Site& site);

// Fixed delays of the app. Tests shorten them all at once with one scale factor
// (NURISOL_TIME_SCALE); network time limits are not scaled.
struct Delays {
  double scale = 1.0;
  std::chrono::milliseconds deferredJob{8000};
  std::chrono::milliseconds callWithdrawal{55000};
  std::chrono::seconds pageLoadLimit{60};
  // The spelling dictionaries go once every window has been hidden this long (a day in the
  // background, not a window closed for a moment).
  std::chrono::milliseconds spellingRelease{600000};

  // The defaults above, every delay multiplied by `factor`.
  static Delays scaled(double factor);
  // A pause (of the poll loop, or one of the delays above), shortened by the same factor.
  std::chrono::milliseconds pause(std::chrono::milliseconds length) const;
};

// A factor written as text (the time scale, the stored page zoom): a finite positive number
// and nothing else, else 1.0. A zero, negative or infinite factor would stop the app's timers
// or leave the page unusable.
double positiveFactor(const std::optional<std::string>& text);

}  // namespace nurisol
