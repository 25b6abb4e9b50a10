// The tarnvel command-line assembler.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <new>

#include "driver/driver.h"

int main(int argc, char** argv) {
  // A file-size limit makes a write fail (and nothing be published) instead
  // of killing the program midway through the briefing file.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    std::ios::sync_with_stdio(false);
    return tarnvel::run_tarnvel(argc, argv, std::cout);
  } catch (const std::bad_alloc&) {
    // Standard output may be half set up: write the message past it.
    static const char kMessage[] = "Out of memory.\n";
    const ssize_t written = ::write(STDOUT_FILENO, kMessage, sizeof kMessage - 1);
    (void)written;
    return 1;
  }
}
