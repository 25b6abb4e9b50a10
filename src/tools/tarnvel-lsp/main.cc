// The tarnvel-lsp command: a language server for briefing sources.
#include <iostream>

#include "platform/files.h"
#include "platform/tool_main.h"
#include "tools/tarnvel-lsp/lsp_tool.h"

int main(int argc, char** argv) {
  return tarnvel::run_tool_main(
      argc, argv, {"tarnvel-lsp"}, [](int count, const char* const* arguments) {
        tarnvel::prepare_binary_input();
        return tarnvel::lsp::run_lsp(count, arguments, std::cin, std::cout, std::cerr);
      });
}
