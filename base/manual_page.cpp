/*
 * Builds the man source as one string, section after section. The options come from
 * kCommandLineOptions and pass through roffOption and roffText, while the other lists come from
 * the Entry tables here, which addEntries copies unescaped. So text in the option table is plain,
 * and text in these tables is ready-made roff.
 */
#include "base/manual_page.h"

#include "base/command_line.h"

namespace nurisol {
namespace {

// One tagged paragraph. Both strings are roff source already: a literal minus is written \- and a
// lone backslash would start an escape.
struct Entry {
  const char* term;
  const char* text;
};

// Where the app keeps what it writes; the paths follow XDG_CONFIG_HOME, XDG_DATA_HOME and
// XDG_CACHE_HOME when they are set.
constexpr Entry kFiles[] = {
    {"~/.config/nurisol/defaults.ini",
     "설정과 상태: 확대 비율과 마지막으로 받은 메시지의 번호 (계정마다), 창의 자리와 크기, "
     "계정 목록과 이름"},
    {"~/.config/autostart/kr.nurisol.Desktop.desktop",
     "로그인할 때 켜기를 켜면 생겨요: 로그인할 때 nurisol \\-\\-hidden 을 실행해요"},
    {"~/.local/share/nurisol/", "대화 화면의 웹 데이터와 쿠키 (첫 계정), 맞춤법 사전 설정"},
    {"~/.local/share/nurisol/accounts/", "두 번째 계정부터 계정마다 따로 두는 웹 데이터와 쿠키"},
    {"~/.cache/nurisol/", "웹 캐시 (계정마다 accounts/ 아래에 따로)와 업데이트 작업 폴더"},
    {"~/.local/share/applications/kr.nurisol.Desktop.desktop",
     "폴더로 설치한 앱이 스스로 만드는 데스크톱 항목 (아이콘과 D-Bus 서비스 파일도 "
     "~/.local/share 아래에 함께 만들어요). 패키지로 설치한 앱은 만들지 않아요"},
    {"/usr/share/applications/kr.nurisol.Desktop.desktop", "패키지의 데스크톱 항목"},
    {"/etc/apt/sources.list.d/nurisol.sources",
     "패키지의 업데이트 저장소: apt가 새 판을 여기서 받아요"},
};

// Several variables can share a row, since .B sets all the words of its line in bold.
constexpr Entry kEnvironment[] = {
    {"HOME", "설정과 데이터 폴더의 기준"},
    {"XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME",
     "절대 경로일 때만 ~/.config, ~/.local/share, ~/.cache 대신 써요"},
    {"XDG_DATA_DIRS", "패키지의 데스크톱 항목이 있는지 찾는 시스템 폴더들"},
    {"XDG_RUNTIME_DIR", "실행 중에 쓰는 임시 파일의 폴더"},
    {"XDG_ACTIVATION_TOKEN, DESKTOP_STARTUP_ID",
     "데스크톱이 넘겨 준 시작 토큰: 이미 켜진 앱의 창을 앞으로 가져올 때 써요"},
    {"GSK_RENDERER", "정해져 있지 않으면 cairo로 그려요 (메모리를 덜 써요)"},
    {"NURISOL_SITE", "개발용: 대화 서비스 대신 쓸 주소 (https://localhost:8443 처럼)"},
    {"NURISOL_TRUST_CERT", "개발용: NURISOL_SITE의 인증서로 믿을 PEM 파일"},
    {"NURISOL_TIME_SCALE", "시험용: 앱의 모든 지연 시간에 곱할 수"},
    {"NURISOL_TEST_HOOKS", "시험용: 시험이 앱 안을 들여다보는 고리를 켜요"},
};

// These rows are printed as they stand, so a changed exit status has to be changed here too.
constexpr Entry kExitStatuses[] = {
    {"0", "잘 끝났어요 (\\-\\-help, \\-\\-version, 창을 닫고 끝내기, 통과한 자체 시험)"},
    {"1", "켜지 못했거나 자체 시험이 실패했어요"},
    {"2", "모르는 옵션이에요"},
};

// .TP makes the next line the tag and what follows its indented body, so term and text go on
// separate lines. `font` is the macro that opens the tag line, .I or .B; `end` is one past the
// last row.
void addEntries(std::string& page, const char* font, const Entry* begin, const Entry* end) {
  for (const Entry* e = begin; e != end; ++e)
    page += std::string(".TP\n") + font + " " + e->term + "\n" + e->text + "\n";
}

}  // namespace

std::string roffText(std::string_view text) {
  std::string out;
  // A dot or quote is a request only at the start of a line, and the zero-width \& takes that
  // place: ".x" becomes "\&.x". Only the first character of the text is looked at, so the text
  // must be a single line.
  if (!text.empty() && (text.front() == '.' || text.front() == '\'')) out += "\\&";
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else
      out += c;
  }
  return out;
}

// roff may print a bare - as a typographic hyphen, which a shell would not accept when copied from
// the page.
std::string roffOption(std::string_view name) {
  std::string out;
  for (char c : name) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

std::string manualPage(std::string_view version, std::string_view date) {
  std::string page;
  // Both values go between the quotes of .TH as they are, so neither may contain a double quote.
  page += ".TH NURISOL 1 \"" + std::string(date) + "\" \"누리솔 " + std::string(version) +
          "\" \"User Commands\"\n";
  page += ".SH NAME\nnurisol \\- 누리솔 대화 서비스의 데스크톱 앱\n";
  page += ".SH SYNOPSIS\n.B nurisol\n[\\fIOPTION\\fR]\n";
  page +=
      ".SH DESCRIPTION\n누리솔 대화 화면을 메뉴 막대가 있는 제 창에 보여 줘요. 창을 닫아도 "
      "뒤에서 새 메시지와 전화, 다른 기기에서 읽은 표시를 받아 데스크톱 알림으로 알려 주고, "
      "읽지 않은 수를 배지와 트레이에 보여 줘요. 이미 켜져 있으면 그 창을 다시 열어요.\n";
  // The option table leaves out --help, so its entry is written by hand. The table's rows follow
  // in their own order; the one for account becomes \-\-account \fINAME\fR.
  page += ".SH OPTIONS\n.TP\n.B \\-h, \\-\\-help\n옵션들을 보여 주고 끝내요\n";
  for (const auto& option : kCommandLineOptions)
    page += ".TP\n.B " + roffOption(std::string("--") + option.name) +
            (option.argument ? std::string(" \\fI") + option.argument + "\\fR" : "") + "\n" +
            roffText(option.description) + "\n";
  page += ".SH FILES\n";
  addEntries(page, ".I", std::begin(kFiles), std::end(kFiles));
  page += ".SH ENVIRONMENT\n";
  addEntries(page, ".B", std::begin(kEnvironment), std::end(kEnvironment));
  page += ".SH EXIT STATUS\n";
  addEntries(page, ".B", std::begin(kExitStatuses), std::end(kExitStatuses));
  page += ".SH SEE ALSO\n.BR xdg-open (1),\n.BR apt (8)\n";
  return page;
}

}  // namespace nurisol
