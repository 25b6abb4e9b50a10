// The tarnvel command-line assembler.
#include <iostream>
#include <new>

#include "driver/driver.h"
#include "driver/memory_reserve.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  if (!tarnvel::reserve_memory_for_failure()) {
    tarnvel::report_out_of_memory();
    return 1;
  }
  tarnvel::prepare_process();
  try {
    std::ios::sync_with_stdio(false);
    return tarnvel::run_tarnvel(argc, argv, std::cout);
  } catch (const std::bad_alloc&) {
    // Standard output may be half set up: the message goes past it.
    tarnvel::report_out_of_memory();
    return 1;
  }
}
