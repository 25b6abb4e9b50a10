// Running out of memory, reported rather than aborted on.
#ifndef TARNVEL_PLATFORM_MEMORY_RESERVE_H_
#define TARNVEL_PLATFORM_MEMORY_RESERVE_H_

namespace tarnvel {

// Sets memory aside for the first allocation that fails: that allocation
// gives it back and throws std::bad_alloc, so that the exception itself, its
// unwinding and the report of it find the memory they need. False when even
// this memory is not there; the caller then ends at once. Call it first
// thing in main.
bool reserve_memory_for_failure();

// Writes "Out of memory.\n" to standard output without allocating.
void report_out_of_memory();

}  // namespace tarnvel

#endif  // TARNVEL_PLATFORM_MEMORY_RESERVE_H_
