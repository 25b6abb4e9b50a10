#include "briefing_file/byte_sink.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/files.h"

namespace tarnvel {
namespace {

// Bytes that still fit in the pending block when the sink has a file; any
// number when everything stays in memory.
std::size_t room_in_block(const ByteSink& sink) {
  if (!in_blocks(sink)) return SIZE_MAX;
  return sink.pending.size() < kSinkBlockSize ? kSinkBlockSize - sink.pending.size() : 0;
}

// Appends `count` bytes, `append(pending, n)` adding the next n of them,
// handing each block to the file as it fills, so that `pending` never grows
// past one block however many bytes come.
template <typename Append>
void put_filled(ByteSink& sink, std::size_t count, Append append) {
  if (in_blocks(sink) && sink.pending.capacity() < kSinkBlockSize) {
    sink.pending.reserve(kSinkBlockSize);
  }
  // Every put leaves `pending` short of a full block, so there is room.
  while (count > 0) {
    const std::size_t take = std::min(count, room_in_block(sink));
    append(sink.pending, take);
    count -= take;
    if (in_blocks(sink) && sink.pending.size() >= kSinkBlockSize) flush_sink(sink);
  }
}

}  // namespace

bool flush_sink(ByteSink& sink) {
  if (sink.fd < 0 && sink.drain != nullptr) {
    if (!sink.pending.empty())
      sink.drain(sink.drain_context, sink.pending.data(), sink.pending.size());
    sink.pending.clear();
    return !sink.failed;
  }
  if (sink.fd < 0) return !sink.failed;
  const char* at = sink.pending.data();
  std::size_t left = sink.failed ? 0 : sink.pending.size();
  while (left > 0) {
    const long wrote = write_some(sink.fd, at, left);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      sink.failed = true;
      sink.error = wrote < 0 ? errno : EIO;
      break;
    }
    at += wrote;
    left -= static_cast<std::size_t>(wrote);
  }
  sink.pending.clear();
  return !sink.failed;
}

void put_zeros(ByteSink& sink, std::size_t count) {
  put_filled(sink, count, [](std::string& pending, std::size_t n) { pending.append(n, '\0'); });
}

void put_bytes(ByteSink& sink, const void* bytes, std::size_t count) {
  const char* from = static_cast<const char*>(bytes);
  put_filled(sink, count, [&from](std::string& pending, std::size_t n) {
    pending.append(from, n);
    from += n;
  });
}

void put_words(ByteSink& sink, const int16_t* words, std::size_t count) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // In memory the words already are their bytes, low byte first.
  put_bytes(sink, words, 2 * count);
#else
  for (std::size_t i = 0; i < count; ++i) put_word(sink, words[i]);
#endif
}

}  // namespace tarnvel
