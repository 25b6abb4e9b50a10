// The tarnvel command-line assembler.
#include <csignal>
#include <cstdio>
#include <iostream>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "driver/driver.h"

int main(int argc, char** argv) {
  // A file-size limit makes a write fail (and the partial file be removed)
  // instead of killing the program midway through the briefing file.
  std::signal(SIGXFSZ, SIG_IGN);
  std::ios::sync_with_stdio(false);
#if defined(__GLIBC__)
  // The briefing only grows until the program ends. Memory freed on the way
  // (each text section replaces the texts of the one before) is kept for
  // what comes next instead of being handed back and faulted in again, and
  // the heap grows in large steps; pages never touched cost nothing.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 64 << 20);
#endif
  return tarnvel::run_tarnvel(argc, argv, std::cout);
}
