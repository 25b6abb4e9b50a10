/*
 * Connects byte streams to file descriptors, reading and writing through read_some and write_some.
 * Both directions retry a call that a signal interrupted.
 */
#include "platform/file_io.h"

#include <cerrno>

#include "model/diagnostic.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace tarnvel {

std::size_t FileSource::read(unsigned char* into, std::size_t size) {
  keep_heap_ahead();
  for (;;) {
    const long got = read_some(fd_, into, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) fail("Cannot read file " + name_ + "\n");
  }
}

namespace {

int write_block(void* context, const char* bytes, std::size_t count) {
  const int fd = static_cast<FileDrain*>(context)->fd;
  while (count > 0) {
    const long wrote = write_some(fd, bytes, count);
    if (wrote < 0 && errno == EINTR) continue;
    // A write of zero bytes sets no errno and would repeat forever, so it is reported as EIO. A
    // short write just moves `bytes` on and loops for the rest.
    if (wrote <= 0) return wrote < 0 ? errno : EIO;
    bytes += wrote;
    count -= static_cast<std::size_t>(wrote);
  }
  return 0;
}

}  // namespace

void drain_into(ByteSink& sink, FileDrain& file) {
  sink.drain = &write_block;
  sink.drain_context = &file;
}

}  // namespace tarnvel
