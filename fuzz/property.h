// How a fuzz target states a property of the code under test.
//
// REQUIRE(condition) reports the condition that failed, with its file and
// line, and aborts, so that libFuzzer keeps the input as a finding.
#ifndef TARNVEL_FUZZ_PROPERTY_H_
#define TARNVEL_FUZZ_PROPERTY_H_

#include <cstdio>
#include <cstdlib>

namespace tarnvel_fuzz {

[[noreturn]] inline void property_failed(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
  std::abort();
}

}  // namespace tarnvel_fuzz

#define REQUIRE(condition) \
  if (!(condition)) ::tarnvel_fuzz::property_failed(__FILE__, __LINE__, #condition)

#endif  // TARNVEL_FUZZ_PROPERTY_H_
