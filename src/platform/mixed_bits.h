// A sequence of well-mixed 64-bit values (splitmix64): small, fast and the
// same on every system, for temporary names and for generated test and
// benchmark sources that must come out alike everywhere.
#ifndef TARNVEL_PLATFORM_MIXED_BITS_H_
#define TARNVEL_PLATFORM_MIXED_BITS_H_

#include <cstdint>

namespace tarnvel {

// The next value of the sequence that `state` is at, advancing it.
inline uint64_t next_mixed_bits(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace tarnvel

#endif  // TARNVEL_PLATFORM_MIXED_BITS_H_
