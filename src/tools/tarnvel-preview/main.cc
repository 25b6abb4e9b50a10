// The tarnvel-preview command: a briefing as a page that plays it.
#include <iostream>

#include "platform/files.h"
#include "tools/tarnvel-preview/preview_tool.h"

int main(int argc, char** argv) {
  tarnvel::prepare_process();
  std::ios::sync_with_stdio(false);
  return tarnvel::run_preview(argc, argv, std::cout, std::cerr);
}
