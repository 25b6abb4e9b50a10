// The tarnvel-check command: positioned diagnostics and lint for briefing
// sources.
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "check/tool.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const char* term = std::getenv("TERM");
  const bool terminal = ::isatty(STDOUT_FILENO) != 0 && std::getenv("NO_COLOR") == nullptr &&
                        !(term != nullptr && std::string_view(term) == "dumb");
  return tarnvel::run_check(argc, argv, std::cout, std::cerr, terminal);
}
