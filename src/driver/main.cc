// The tarnvel command-line assembler.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <new>

#include "driver/driver.h"
#include "driver/memory_reserve.h"

int main(int argc, char** argv) {
  if (!tarnvel::reserve_memory_for_failure()) {
    tarnvel::report_out_of_memory();
    return 1;
  }
  // A file-size limit makes a write fail (and nothing be published) instead
  // of killing the program midway through the briefing file.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    std::ios::sync_with_stdio(false);
    return tarnvel::run_tarnvel(argc, argv, std::cout);
  } catch (const std::bad_alloc&) {
    // Standard output may be half set up: the message goes past it.
    tarnvel::report_out_of_memory();
    return 1;
  }
}
