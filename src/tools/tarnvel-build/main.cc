// The tarnvel-build command: builds briefing files from their sources.
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "platform/files.h"
#include "tools/tarnvel-build/build_tool.h"

int main(int argc, char** argv) {
  tarnvel::prepare_process();
  std::ios::sync_with_stdio(false);
  tarnvel::BuildTerminal terminal;
  terminal.progress = tarnvel::error_is_terminal();
  const char* term = std::getenv("TERM");
  const bool dumb = term != nullptr && std::string_view(term) == "dumb";
  terminal.color = terminal.progress && !dumb && std::getenv("NO_COLOR") == nullptr;
  terminal.progress = terminal.progress && !dumb;
  return tarnvel::run_build(argc, argv, std::cout, std::cerr, terminal);
}
