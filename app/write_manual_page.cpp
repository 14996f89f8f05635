// Build step: writes the manual page nurisol(1) for the given version and release date.
#include <cstdio>
#include <fstream>

#include "base/manual_page.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s VERSION DATE OUTPUT\n", argv[0]);
    return 2;
  }
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out << nurisol::manualPage(argv[1], argv[2]);
  out.close();
  return out ? 0 : 1;
}
