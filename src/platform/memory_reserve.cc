#include "platform/memory_reserve.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/files.h"

namespace tarnvel {
namespace {

// Enough for an exception object and the buffers that reporting it fills.
constexpr std::size_t kReserveSize = std::size_t{64} << 10;

// Any thread may fail an allocation, and several at once: the exchange
// hands the reserve to exactly one of them, which frees it; the others find
// it gone and throw all the same.
std::atomic<void*> g_reserve{nullptr};

void give_back_reserve_and_throw() {
  std::free(g_reserve.exchange(nullptr));
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

}  // namespace

bool reserve_memory_for_failure() {
  void* reserve = std::malloc(kReserveSize);
  if (reserve == nullptr) return false;
  std::free(g_reserve.exchange(reserve));
  std::set_new_handler(give_back_reserve_and_throw);
  return true;
}

void report_out_of_memory() {
  static const char kMessage[] = "Out of memory.\n";
  // Nothing is left to report a failure of this write with.
  write_some(1, kMessage, sizeof kMessage - 1);
}

}  // namespace tarnvel
