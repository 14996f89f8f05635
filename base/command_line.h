// The program's command line as --help and --version show it: the options it lists, and
// what the version says. What the arguments ask of a run is CommandLineFlags.
#pragma once

#include <array>
#include <string>

#include "base/config.h"

namespace nurisol {

struct CommandLineOption {
  const char* name;                // without the leading "--"
  const char* description;         // one line, Korean
  const char* argument = nullptr;  // the value it takes, as --help names it; null for a flag
};

// Every option the app takes besides GLib's own --help; the option parser and --help use it.
inline constexpr std::array<CommandLineOption, 5> kCommandLineOptions{{
    {"version", "이름과 판, 빌드 번호를 보여 주고 끝내요"},
    {"selftest", "대화 화면을 8초 동안 열어 보고 두 줄로 보고한 뒤 끝내요"},
    {"hidden", "창을 띄우지 않고 뒤에서 켜요: 알림, 배지와 트레이는 그대로예요 (로그인할 때 켜기)"},
    {"gapplication-service", "D-Bus가 켤 때 써요: 첫 Activate 호출을 받고서야 켜져요"},
    {"account", "이 계정의 화면으로 켜요 (이미 켜져 있으면 그 계정을 앞으로)", "NAME"},
}};

// What --version prints: "누리솔 1.0.0 (1)".
std::string versionText(const Config& config);

}  // namespace nurisol
