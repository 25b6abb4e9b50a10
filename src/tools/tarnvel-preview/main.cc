// The tarnvel-preview command: a briefing as a page that plays it.
#include <iostream>

#include "platform/tool_main.h"
#include "tools/tarnvel-preview/preview_tool.h"

int main(int argc, char** argv) {
  return tarnvel::run_tool_main(
      argc, argv, {"tarnvel-preview"}, [](int count, const char* const* arguments) {
        return tarnvel::run_preview(count, arguments, std::cout, std::cerr);
      });
}
