// Where the briefing file's bytes go: a memory buffer, or a drain that takes
// them in large blocks (a file, a comparison, a stream).
#ifndef TARNVEL_BRIEFING_FILE_BYTE_SINK_H_
#define TARNVEL_BRIEFING_FILE_BYTE_SINK_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnvel {

// Pending bytes are handed to the drain in blocks of this size.
constexpr std::size_t kSinkBlockSize = std::size_t{1} << 16;

struct ByteSink {
  // Bytes not yet handed to the drain; everything, when there is none.
  std::string pending;
  // The drain failed; later bytes are dropped.
  bool failed = false;
  // Why it first failed (an errno value), when it did.
  int error = 0;
  // When set, each full block is handed to this function instead of being
  // kept. It gives 0, or the errno value of a failure, which marks the sink
  // failed.
  int (*drain)(void* context, const char* bytes, std::size_t count) = nullptr;
  void* drain_context = nullptr;
};

// The sink hands its bytes on in blocks rather than keeping them all.
inline bool in_blocks(const ByteSink& sink) { return sink.drain != nullptr; }

// Hands the pending bytes to the drain. False once the drain has failed.
bool flush_sink(ByteSink& sink);

inline void put_byte(ByteSink& sink, uint8_t byte) {
  sink.pending.push_back(static_cast<char>(byte));
  if (in_blocks(sink) && sink.pending.size() >= kSinkBlockSize) flush_sink(sink);
}

// A word: low byte first, negative values in two's complement.
inline void put_word(ByteSink& sink, int16_t value) {
  const auto bits = static_cast<uint16_t>(value);
  put_byte(sink, static_cast<uint8_t>(bits & 0xFF));
  put_byte(sink, static_cast<uint8_t>(bits >> 8));
}

void put_zeros(ByteSink& sink, std::size_t count);

void put_bytes(ByteSink& sink, const void* bytes, std::size_t count);

// `count` words, each as put_word writes it.
void put_words(ByteSink& sink, const int16_t* words, std::size_t count);

}  // namespace tarnvel

#endif  // TARNVEL_BRIEFING_FILE_BYTE_SINK_H_
