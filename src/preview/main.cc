// The tarnvel-preview command: a briefing as a page that plays it.
#include <csignal>
#include <iostream>

#include "preview/preview_tool.h"

int main(int argc, char** argv) {
  // A file-size limit makes a write fail (and nothing be published) instead
  // of killing the program midway through the page.
  std::signal(SIGXFSZ, SIG_IGN);
  std::ios::sync_with_stdio(false);
  return tarnvel::run_preview(argc, argv, std::cout, std::cerr);
}
