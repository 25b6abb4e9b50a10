// The tarnvel command-line assembler.
#include <iostream>
#include <new>

#include "driver/driver.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  tarnvel::prepare_process();
  try {
    std::ios::sync_with_stdio(false);
    return tarnvel::run_tarnvel(argc, argv, std::cout);
  } catch (const std::bad_alloc&) {
    // Standard output may be half set up: write the message past it.
    static const char kMessage[] = "Out of memory.\n";
    tarnvel::write_some(1, kMessage, sizeof kMessage - 1);
    return 1;
  }
}
