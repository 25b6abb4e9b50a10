#include "briefing_file/byte_sink.h"

#include <algorithm>
#include <cstdint>

namespace tarnvel {
namespace {

// Bytes that still fit in the pending block when the sink has a drain; any
// number when everything stays in memory.
std::size_t room_in_block(const ByteSink& sink) {
  if (!in_blocks(sink)) return SIZE_MAX;
  return sink.pending.size() < kSinkBlockSize ? kSinkBlockSize - sink.pending.size() : 0;
}

// Appends `count` bytes, `append(pending, n)` adding the next n of them,
// handing each block to the drain as it fills, so that `pending` never grows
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
  if (sink.drain != nullptr && !sink.failed && !sink.pending.empty()) {
    const int error = sink.drain(sink.drain_context, sink.pending.data(), sink.pending.size());
    if (error != 0) {
      sink.failed = true;
      sink.error = error;
    }
  }
  if (sink.drain != nullptr) sink.pending.clear();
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
