// The tarnvel command-line assembler.
#include <iostream>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/tool_main.h"
#include "tools/tarnvel/driver.h"

int main(int argc, char** argv) {
  return tarnvel::run_tool_main(argc, argv, {"tarnvel", /*messages_on_standard_output=*/true},
                                [](int count, const char* const* arguments) {
#if defined(__GLIBC__)
                                  // The briefing only grows until the program ends. Memory freed on
                                  // the way (each text section replaces the texts of the one
                                  // before) is kept for what comes next instead of being handed
                                  // back and faulted in again.
                                  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
                                  return tarnvel::run_tarnvel(count, arguments, std::cout);
                                });
}
