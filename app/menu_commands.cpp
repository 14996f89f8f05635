#include "app/menu_commands.h"

#include <algorithm>
#include <cstdlib>

#include "app/account_list.h"
#include "web/menus.h"

namespace nurisol {
namespace {

using enum AppCommand;
using enum PlatformCommand;
using enum MenuPlace;

// clang-format off
constexpr MenuCommand kCommands[] = {
    // id              key  run           menu        flags                     label
    {"check-update",   "",  CheckUpdate,  AppMenu,    0,                        "업데이트 확인…"},
    {"toggle-login",   "",  ToggleLogin,  AppMenu,    kCheckMark,               "로그인할 때 저절로 켜기"},
    {"mute-hour",      "",  MuteForAnHour,     MuteMenu, 0,                     "1시간"},
    {"mute-8h",        "",  MuteForEightHours, MuteMenu, 0,                     "8시간"},
    {"mute-morning",   "",  MuteUntilMorning,  MuteMenu, 0,                     "내일 아침까지"},
    {"mute-always",    "",  MuteUntilTurnedOn, MuteMenu, 0,                     "다시 켤 때까지"},
    {"unmute",         "",  Unmute,       MuteMenu,   kWhileMuted,              "알림 켜기"},
    {"mute",           "",  MuteMinutes,  NoMenu,     0,                        ""},
    {"account-1",      "1", ShowAccountAt, AccountMenu, kCheckMark | kWithAccounts, ""},
    {"account-2",      "2", ShowAccountAt, AccountMenu, kCheckMark | kWithAccounts, ""},
    {"account-3",      "3", ShowAccountAt, AccountMenu, kCheckMark | kWithAccounts, ""},
    {"account-4",      "4", ShowAccountAt, AccountMenu, kCheckMark | kWithAccounts, ""},
    {"account-5",      "5", ShowAccountAt, AccountMenu, kCheckMark | kWithAccounts, ""},
    {"account-add",    "",  AddAccount,   AccountMenu, kStartsGroup,            "계정 추가…"},
    {"account-rename", "",  RenameAccount, AccountMenu, kWithAccounts,          "계정 이름 바꾸기…"},
    {"account-remove", "",  RemoveAccount, AccountMenu, kWithAccounts,          "이 계정 빼기…"},
    {"account-show",   "",  ShowAccount,  NoMenu,     0,                        ""},
    {"reload",         "r", Reload,       AppMenu,    kStartsGroup,             "다시 불러오기"},
    {"in-browser",     "",  InBrowser,    AppMenu,    0,                        "브라우저로 열기"},
    {"hide",           "h", Hide,         AppMenu,    kStartsGroup | kAppFirst, "{name} 숨기기"},
    {"quit",           "q", Quit,         AppMenu,    kAppFirst,                "끝내기 (알림도 멈춤)"},
    {"undo",           "z", Undo,         EditMenu,   0,                        "실행 취소"},
    {"redo",           "Z", Redo,         EditMenu,   0,                        "다시 실행"},
    {"cut",            "x", Cut,          EditMenu,   0,                        "잘라내기"},
    {"copy",           "c", Copy,         EditMenu,   0,                        "복사"},
    {"paste",          "v", Paste,        EditMenu,   0,                        "붙여넣기"},
    {"select-all",     "a", SelectAll,    EditMenu,   0,                        "모두 선택"},
    {"find",           "f", Find,         EditMenu,   kStartsGroup,             "찾기…"},
    {"zoom-in",        "+", ZoomIn,       ViewMenu,   0,                        "크게"},
    {"zoom-out",       "-", ZoomOut,      ViewMenu,   0,                        "작게"},
    {"zoom-reset",     "0", ZoomReset,    ViewMenu,   0,                        "원래 크기"},
    {"minimize",       "m", Minimize,     WindowMenu, 0,                        "최소화"},
    {"close-window",   "w", CloseWindow,  WindowMenu, kAppFirst,                "창 닫기 (앱은 뒤에서 알림)"},
    {"show-main",      "",  ShowMain,     WindowMenu, 0,                        "{name} 창 보이기"},
    {kPageEntryCommand, "", RunPageEntry, PageMenus,  0,                        ""},
};
// clang-format on

}  // namespace

bool MenuCommand::runs(AppCommand command) const {
  auto* own = std::get_if<AppCommand>(&run);
  return own && *own == command;
}

std::span<const MenuCommand> menuCommands() { return kCommands; }

const MenuCommand* findMenuCommand(std::string_view id) {
  auto row = std::ranges::find(kCommands, id, &MenuCommand::id);
  return row == std::end(kCommands) ? nullptr : row;
}

const MenuCommand& menuCommandFor(AppCommand command) {
  for (const auto& row : kCommands)
    if (row.runs(command)) return row;
  std::abort();  // an application command without a row; the table's test says which
}

std::string menuLabel(const MenuCommand& command, const std::string& NAME) {
  std::string label(command.label);
  constexpr std::string_view kName = "{name}";
  if (auto at = label.find(kName); at != std::string::npos) label.replace(at, kName.size(), NAME);
  return label;
}

std::vector<MenuItem> muteEntries(const std::optional<std::string>& mutedText) {
  std::vector<MenuItem> choices, whileMuted;
  for (const auto& row : kCommands) {
    if (row.menu != MuteMenu) continue;
    auto& list = row.has(kWhileMuted) ? whileMuted : choices;
    list.push_back(commandItem(std::string(row.label), std::string(row.id)));
  }
  if (!mutedText) return {submenuItem(kMuteMenuTitle, std::move(choices))};
  whileMuted.insert(whileMuted.begin(), infoItem(*mutedText));
  return whileMuted;
}

size_t accountPosition(std::string_view id) {
  return id.empty() ? 0 : static_cast<size_t>(id.back() - '1');
}

std::vector<MenuItem> accountEntries(const std::vector<AccountLine>& accounts, size_t shown) {
  std::vector<MenuItem> items;
  bool several = accounts.size() >= 2;
  for (const auto& row : kCommands) {
    if (row.menu != AccountMenu || (row.has(kWithAccounts) && !several)) continue;
    if (row.runs(ShowAccountAt)) {
      size_t at = accountPosition(row.id);
      if (at >= accounts.size()) continue;
      const auto& account = accounts[at];
      std::string label = account.label;
      if (account.unread > 0) label += " (" + std::to_string(account.unread) + ")";
      MenuItem item = commandItem(label, std::string(row.id), std::string(row.key));
      item.checkable = true;
      item.checked = at == shown;
      items.push_back(std::move(item));
      continue;
    }
    if (row.has(kStartsGroup) && !items.empty()) items.push_back(separatorItem());
    MenuItem item = commandItem(std::string(row.label), std::string(row.id));
    item.argument = "";
    item.enabled = !row.runs(AddAccount) || accounts.size() < kMaxAccounts;
    items.push_back(std::move(item));
  }
  return {submenuItem(kAccountMenuTitle, std::move(items))};
}

std::vector<CommandAction> commandActions() {
  std::vector<CommandAction> actions;
  for (const auto& row : kCommands) {
    CommandAction action;
    action.id = std::string(row.id);
    if (auto* platform = std::get_if<PlatformCommand>(&row.run)) action.platform = *platform;
    action.takesArgument = row.runs(RunPageEntry) || row.runs(ShowAccount) ||
                           row.runs(AddAccount) || row.runs(RenameAccount) ||
                           row.runs(RemoveAccount);
    if (row.runs(MuteMinutes)) action.argumentType = ArgumentType::Integer;
    action.checkable = row.has(kCheckMark);
    action.appFirst = row.has(kAppFirst);
    actions.push_back(std::move(action));
  }
  return actions;
}

}  // namespace nurisol
