// The tarnvel command-line assembler.
#include <csignal>
#include <cstdio>
#include <iostream>

#include "driver/driver.h"

int main(int argc, char** argv) {
  // A file-size limit makes a write fail (and the partial file be removed)
  // instead of killing the program midway through the briefing file.
  std::signal(SIGXFSZ, SIG_IGN);
  std::ios::sync_with_stdio(false);
  return tarnvel::run_tarnvel(argc, argv, std::cout);
}
