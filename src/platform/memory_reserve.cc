#include "platform/memory_reserve.h"

#include <cstdlib>
#include <new>

#include "platform/files.h"

namespace tarnvel {
namespace {

// Enough for an exception object and the buffers that reporting it fills.
constexpr std::size_t kReserveSize = std::size_t{64} << 10;

void* g_reserve = nullptr;

void give_back_reserve_and_throw() {
  std::free(g_reserve);
  g_reserve = nullptr;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

}  // namespace

bool reserve_memory_for_failure() {
  g_reserve = std::malloc(kReserveSize);
  if (g_reserve == nullptr) return false;
  std::set_new_handler(give_back_reserve_and_throw);
  return true;
}

void report_out_of_memory() {
  static const char kMessage[] = "Out of memory.\n";
  // Nothing is left to report a failure of this write with.
  write_some(1, kMessage, sizeof kMessage - 1);
}

}  // namespace tarnvel
