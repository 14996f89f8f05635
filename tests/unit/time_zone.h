// A test's local time zone: TZ set for the test and put back after it. A zone whose file the
// system lacks skips the test (tzdata gives the files), since the C library would quietly use
// UTC instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace nurisol::testing_support {

class ZoneTest : public ::testing::Test {
 protected:
  explicit ZoneTest(std::string zone) : zone(std::move(zone)) {}

  void SetUp() override {
    const char* dir = std::getenv("TZDIR");
    std::filesystem::path file = std::filesystem::path(dir ? dir : "/usr/share/zoneinfo") / zone;
    if (!std::filesystem::exists(file))
      GTEST_SKIP() << "the time zone " << zone << " is not installed (" << file
                   << " is missing; tzdata has it)";
    if (const char* old = std::getenv("TZ")) saved = old;
    setenv("TZ", zone.c_str(), 1);
    tzset();
    changed = true;
  }

  void TearDown() override {
    if (!changed) return;
    if (saved)
      setenv("TZ", saved->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  const std::string zone;
  std::optional<std::string> saved;
  bool changed = false;
};

}  // namespace nurisol::testing_support
