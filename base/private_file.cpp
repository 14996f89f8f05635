/*
 * O_EXCL makes the name check and the creation one step.
 */
#include "base/private_file.h"

#include <fcntl.h>

namespace nurisol {

int createPrivateFile(const std::filesystem::path& file) {
  return open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace nurisol
