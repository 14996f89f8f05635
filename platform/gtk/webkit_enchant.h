// WebKit's calls of enchant, answered by the app's stand-ins (SpellDictionaries behind them).
// Only the calls WebKit's own library makes are pointed at the stand-ins, through that
// library's import slots: the system's enchant and its modules keep calling their own
// functions (Debian 13's enchant calls enchant_dict_check and others of the stand-ins' names
// itself), and the app defines no function of enchant's names for any lookup to find.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nurisol::gtk {

// The functions stood in for, as enchant_stand_ins.def lists them.
const std::vector<std::string>& enchantStandInNames();
// The stand-in for enchant's function `name`, or null.
void* enchantStandIn(std::string_view name);

// Points every enchant call of the loaded library whose file name starts with `library` at
// the stand-ins: all of them, or none when one has no stand-in or cannot be pointed (nothing
// is changed then). Nullopt when done, else why not. Before the library calls enchant.
std::optional<std::string> answerEnchantCallsOf(std::string_view library);
// The same for WebKit.
std::optional<std::string> answerWebKitsEnchantCalls();

}  // namespace nurisol::gtk
