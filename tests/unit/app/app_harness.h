// AppDel on a complete fake platform.
#pragma once

#include <sstream>

#include "app/app_del.h"
#include "fakes/fake_platform.h"

namespace nurisol::fakes {

struct AppHarness : FakePlatform {
  explicit AppHarness(bool test = false,
                      Config c = makeConfig({"2.1", 57}, {"example.com", "https://example.com"}))
      : config(std::move(c)), del(config, Delays{}, platform, test, out) {}

  // Stays the first window and view after a release has made new ones; at(0) throws if none exists
  // yet.
  FakeWindow& window() { return *shell.windows.at(0); }
  FakeWebView& mainView() { return *shell.views.at(0); }

  Config config;
  std::ostringstream out;
  // Comes last because its constructor uses config and out.
  AppDel del;
};

}  // namespace nurisol::fakes
