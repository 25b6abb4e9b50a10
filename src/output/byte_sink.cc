/*
 * Gathers output in memory and writes it to a descriptor in blocks. The put functions append and
 * flush once a block has gathered, so the caller must call flush_sink at the end for the
 * remainder. With a negative descriptor nothing is written and the bytes stay in pending.
 */
#include "output/byte_sink.h"

#include <unistd.h>

#include <cerrno>

namespace tarnvel {
namespace {

void flush_if_full(ByteSink& sink) {
  if (sink.fd >= 0 && sink.pending.size() >= kSinkBlockSize) flush_sink(sink);
}

}  // namespace

bool flush_sink(ByteSink& sink) {
  if (sink.fd < 0) return !sink.failed;
  const char* at = sink.pending.data();
  // After a failure, pending bytes are dropped, not tried again, and the result stays false.
  std::size_t left = sink.failed ? 0 : sink.pending.size();
  while (left > 0) {
    const ssize_t wrote = ::write(sink.fd, at, left);
    // A signal interrupted the write before any byte went out, so the same bytes are tried again.
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      sink.failed = true;
      break;
    }
    // A write may take fewer bytes than asked; the loop goes on with the rest.
    at += wrote;
    left -= static_cast<std::size_t>(wrote);
  }
  sink.pending.clear();
  return !sink.failed;
}

void put_zeros(ByteSink& sink, std::size_t count) {
  sink.pending.append(count, '\0');
  flush_if_full(sink);
}

void put_bytes(ByteSink& sink, const void* bytes, std::size_t count) {
  sink.pending.append(static_cast<const char*>(bytes), count);
  flush_if_full(sink);
}

}  // namespace tarnvel
