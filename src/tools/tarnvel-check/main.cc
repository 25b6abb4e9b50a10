// The tarnvel-check command: positioned diagnostics and lint for briefing
// sources.
#include <cstdlib>
#include <iostream>

#include "platform/files.h"
#include "tools/tarnvel-check/check_tool.h"

int main(int argc, char** argv) {
  tarnvel::prepare_process();
  std::ios::sync_with_stdio(false);
  const char* term = std::getenv("TERM");
  const bool terminal = tarnvel::output_is_terminal() && std::getenv("NO_COLOR") == nullptr &&
                        !(term != nullptr && std::string_view(term) == "dumb");
  return tarnvel::run_check(argc, argv, std::cout, std::cerr, terminal);
}
