/*
 * Derives five folders from three base directories, reading the environment only through `env`.
 */
#include "base/paths.h"

namespace nurisol {
namespace {

std::filesystem::path xdgDir(const EnvLookup& env, const char* name,
                             const std::filesystem::path& fallback) {
  auto value = env(name);
  // The empty test guards front(), which needs a character.
  if (value && !value->empty() && value->front() == '/') return *value;
  return fallback;
}

}  // namespace

Paths pathsFrom(const EnvLookup& env, const std::filesystem::path& home) {
  auto configHome = xdgDir(env, "XDG_CONFIG_HOME", home / ".config");
  auto dataHome = xdgDir(env, "XDG_DATA_HOME", home / ".local/share");
  auto cacheHome = xdgDir(env, "XDG_CACHE_HOME", home / ".cache");
  // The order must match the fields of Paths. With XDG_DATA_HOME=/d, applications is
  // /d/applications, outside the app's own folder.
  return {configHome / "nurisol", dataHome / "nurisol", cacheHome / "nurisol",
          dataHome / "applications", dataHome / "nurisol" / "enchant"};
}

}  // namespace nurisol
