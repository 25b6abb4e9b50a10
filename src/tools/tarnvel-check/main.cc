// The tarnvel-check command: positioned diagnostics and lint for briefing
// sources.
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "platform/files.h"
#include "platform/tool_main.h"
#include "tools/tarnvel-check/check_tool.h"

// The terminal flag turns false when NO_COLOR is set, whatever its value, or when TERM is exactly
// "dumb". An unset TERM leaves it alone; its null test must come before the string_view is built.
int main(int argc, char** argv) {
  return tarnvel::run_tool_main(
      argc, argv, {"tarnvel-check"}, [](int count, const char* const* arguments) {
        const char* term = std::getenv("TERM");
        const bool terminal = tarnvel::output_is_terminal() && std::getenv("NO_COLOR") == nullptr &&
                              !(term != nullptr && std::string_view(term) == "dumb");
        return tarnvel::run_check(count, arguments, std::cout, std::cerr, terminal);
      });
}
