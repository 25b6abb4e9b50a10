// The tarnvel-build command: builds briefing files from their sources.
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "platform/files.h"
#include "platform/tool_main.h"
#include "tools/tarnvel-build/build_tool.h"

int main(int argc, char** argv) {
  return tarnvel::run_tool_main(
      argc, argv, {"tarnvel-build"}, [](int count, const char* const* arguments) {
        // The messages and the progress line go to standard error.
        tarnvel::BuildTerminal terminal;
        const char* term = std::getenv("TERM");
        const bool dumb = term != nullptr && std::string_view(term) == "dumb";
        terminal.progress = tarnvel::error_is_terminal() && !dumb;
        terminal.color = terminal.progress && std::getenv("NO_COLOR") == nullptr;
        return tarnvel::run_build(count, arguments, std::cout, std::cerr, terminal);
      });
}
