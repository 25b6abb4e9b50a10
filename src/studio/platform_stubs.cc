// TEMPORARY, until the core library holds no file of src/platform: the
// three system calls the core's source reader and byte sink name, for a
// build in which no file descriptor exists. The studio reads and writes
// only memory, so none of them is ever called with a real descriptor.
#include <cerrno>
#include <cstddef>

#include "platform/files.h"
#include "platform/memory.h"

namespace tarnvel {

long read_some(int, void*, std::size_t) {
  errno = EBADF;
  return -1;
}

long write_some(int, const void*, std::size_t) {
  errno = EBADF;
  return -1;
}

void keep_heap_ahead() {}

}  // namespace tarnvel
