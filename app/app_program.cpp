/*
 * Derives the app's path by swapping the last part of the launcher's path, so /opt/x/start gives
 * kAppProgram inside /opt/x. Exactly one of path and problem is filled; whether the file exists is
 * not checked here.
 */
#include "app/app_program.h"

#include "base/app_id.h"

namespace nurisol {

AppProgram appProgramBeside(const std::optional<std::filesystem::path>& launcher,
                            const std::string& whyUnknown) {
  if (!launcher)
    return {{},
            std::string("cannot tell where this launcher is installed (/proc/self/exe: ") +
                whyUnknown + "), so it cannot find " + kAppProgram + " beside it"};
  if (!launcher->is_absolute())
    return {{},
            "the launcher's path " + launcher->string() + " is not absolute, so it cannot find " +
                kAppProgram + " beside it"};
  return {launcher->parent_path() / kAppProgram, {}};
}

}  // namespace nurisol
