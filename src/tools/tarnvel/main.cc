// The tarnvel command-line assembler.
#include <iostream>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "tools/tarnvel/driver.h"
#include "platform/memory_reserve.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  if (!tarnvel::reserve_memory_for_failure()) {
    tarnvel::report_out_of_memory();
    return 1;
  }
  tarnvel::prepare_process();
#if defined(__GLIBC__)
  // The briefing only grows until the program ends. Memory freed on the way
  // (each text section replaces the texts of the one before) is kept for
  // what comes next instead of being handed back and faulted in again.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
  try {
    std::ios::sync_with_stdio(false);
    return tarnvel::run_tarnvel(argc, argv, std::cout);
  } catch (const std::bad_alloc&) {
    // Standard output may be half set up: the message goes past it.
    tarnvel::report_out_of_memory();
    return 1;
  }
}
