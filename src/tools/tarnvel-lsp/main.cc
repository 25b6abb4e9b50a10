// The tarnvel-lsp command: a language server for briefing sources.
#include <iostream>

#include "platform/files.h"
#include "tools/tarnvel-lsp/lsp_tool.h"

int main(int argc, char** argv) {
  tarnvel::prepare_process();
  tarnvel::prepare_binary_input();
  std::ios::sync_with_stdio(false);
  return tarnvel::lsp::run_lsp(argc, argv, std::cin, std::cout, std::cerr);
}
