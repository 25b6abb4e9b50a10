#include "source/source_reader.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "model/diagnostic.h"

namespace tarnvel {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;
constexpr unsigned char kCtrlZ = 26;

// What a reading operation does with a byte. Every table gives kInputEnd to
// a Ctrl-Z; carriage returns are dropped like any other byte that is
// skipped.
enum ByteAction : uint8_t {
  kSkip,      // dropped: not stored, does not end the read
  kKeep,      // stored (for read_number: a digit or `-` that starts a number)
  kEnd,       // consumed and ends the read (read_raw_line: looked at on its own)
  kInputEnd,  // a Ctrl-Z: ends the input
};

using ByteTable = std::array<uint8_t, 256>;

constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }

constexpr bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

constexpr bool is_token_char(int c) { return is_letter(c) || is_digit(c) || c == ':' || c == '_'; }

constexpr ByteTable make_token_class() {
  ByteTable table{};
  for (int c = 0; c < 256; ++c) table[c] = is_token_char(c) ? kKeep : kSkip;
  table['\n'] = table['='] = table[kStopByte] = kEnd;
  table[kCtrlZ] = kInputEnd;
  return table;
}

// read_number's search for the start of a number.
constexpr ByteTable make_number_class() {
  ByteTable table{};
  for (int c = 0; c < 256; ++c) table[c] = is_digit(c) || c == '-' ? kKeep : kSkip;
  table[kStopByte] = kEnd;
  table[kCtrlZ] = kInputEnd;
  return table;
}

constexpr ByteTable make_line_class() {
  ByteTable table{};
  for (int c = 0; c < 256; ++c) table[c] = c >= 32 && c <= 126 ? kKeep : kSkip;
  table['\n'] = table[kStopByte] = kEnd;
  table[kCtrlZ] = kInputEnd;
  return table;
}

// read_raw_line keeps every byte but these, which it looks at one by one.
constexpr ByteTable make_raw_class() {
  ByteTable table{};
  for (int c = 0; c < 256; ++c) table[c] = kKeep;
  table['\n'] = table['\r'] = table[0] = kEnd;
  table[kCtrlZ] = kInputEnd;
  return table;
}

// The bytes that end a number's digits and are consumed with it: all but
// the digits, the carriage return (skipped) and the Ctrl-Z (ends the input).
constexpr std::array<bool, 256> make_digit_stop() {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = !is_digit(c) && c != '\r' && c != kCtrlZ;
  return table;
}

constexpr ByteTable kTokenClass = make_token_class();
constexpr std::array<bool, 256> kDigitStop = make_digit_stop();
constexpr ByteTable kNumberClass = make_number_class();
constexpr ByteTable kLineClass = make_line_class();
constexpr ByteTable kRawClass = make_raw_class();

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kLittleEndian = true;
#else
constexpr bool kLittleEndian = false;
#endif

constexpr uint32_t kPowersOfTen[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// The decimal digits at the front of eight bytes: how many there are, and
// their value when fewer than eight. The bytes are taken low byte first, so
// this holds only on a little-endian machine.
struct DigitRun {
  unsigned count;
  uint32_t value;
};

// Inlined into both number readers: it is most of the work per number.
[[gnu::always_inline]] inline DigitRun leading_digits(const unsigned char* at) {
  constexpr uint64_t kEach = 0x0101010101010101;
  constexpr uint64_t kHighBits = 0x80 * kEach;
  uint64_t bytes;
  std::memcpy(&bytes, at, sizeof bytes);
  // With the high bit cleared a byte cannot carry into the next one; a byte
  // is a digit when it is at least '0', below '9' + 1 and had no high bit.
  const uint64_t low = bytes & ~kHighBits;
  const uint64_t not_digit =
      (~(low + (0x80 - '0') * kEach) | (low + (0x80 - '9' - 1) * kEach) | bytes) & kHighBits;
  if (not_digit == 0) return {8, 0};
  const auto count = static_cast<unsigned>(__builtin_ctzll(not_digit)) / 8;
  // The digits' values, moved to the top so that zeros lead (all of them
  // when there is no digit: the shift is split so that it may be by 64);
  // then pairs, fours and eights of digits are combined by multiplication.
  uint64_t value = ((bytes - '0' * kEach) << 1) << (8 * (8 - count) - 1);
  value = value * 10 + (value >> 8);
  value = (((value & 0x000000FF000000FF) * (100 + (1000000ull << 32))) +
           (((value >> 16) & 0x000000FF000000FF) * (1 + (10000ull << 32)))) >>
          32;
  return {count, static_cast<uint32_t>(value)};
}

// The 16-bit value of a number read as `magnitude` (kept modulo 2^32).
int16_t number_value(uint32_t magnitude, bool negative) {
  // Negated modulo 2^32 when negative, without a branch: signs fall at
  // random.
  const uint32_t sign = 0u - static_cast<uint32_t>(negative);
  const uint32_t bits = (magnitude ^ sign) - sign;
  return static_cast<int16_t>(static_cast<uint16_t>(bits & 0xFFFF));
}

std::size_t to_size(std::ptrdiff_t count) { return static_cast<std::size_t>(count); }

// A Ctrl-Z was taken: nothing after it is read.
void end_input(SourceReader& reader) {
  reader.exhausted = true;
  reader.next = reader.limit;
  reader.at_end = true;
}

// Refills the buffer once [next, limit) is used up; at the end of the data
// sets `at_end`, as next_byte does, and gives false.
bool refill_or_end(SourceReader& reader) {
  if (refill(reader)) return true;
  reader.at_end = true;
  return false;
}

// Reads up to the byte that `table` ends the read at, appending the bytes
// it keeps to `out` and dropping those it skips.
void read_kept(SourceReader& reader, const ByteTable& table, std::string& out) {
  const unsigned char* at = reader.next;
  for (;;) {
    const unsigned char* const limit = reader.limit;
    while (at != limit) {
      const unsigned char* const run = at;
      while (at != limit && table[*at] == kKeep) ++at;
      if (at != run) out.append(reinterpret_cast<const char*>(run), to_size(at - run));
      if (at == limit) break;
      switch (table[*at++]) {
        case kEnd:
          reader.next = at;
          return;
        case kInputEnd:
          end_input(reader);
          return;
        default:
          break;
      }
    }
    reader.next = at;
    if (!refill_or_end(reader)) return;
    at = reader.next;
  }
}

}  // namespace

SourceReader make_stream_reader(ByteSource& source) {
  SourceReader reader;
  reader.source = &source;
  reader.buffer = std::make_unique<unsigned char[]>(kBufferSize);
  reader.begin = reader.next = reader.limit = reader.buffer.get();
  return reader;
}

SourceReader make_memory_reader(std::string_view source) {
  return make_memory_reader_at(source, 0);
}

SourceReader make_memory_reader_at(std::string_view source, uint64_t offset) {
  SourceReader reader;
  reader.begin = reinterpret_cast<const unsigned char*>(source.data());
  reader.next = reader.begin + std::min<uint64_t>(offset, source.size());
  reader.limit = reader.begin + source.size();
  reader.exhausted = true;
  return reader;
}

bool refill(SourceReader& reader) {
  if (reader.exhausted) return false;
  // A failing read throws: nothing more is read after it.
  reader.exhausted = true;
  const std::size_t got = reader.source->read(reader.buffer.get(), kBufferSize);
  if (got == 0) return false;
  reader.exhausted = false;
  reader.begin_offset += static_cast<uint64_t>(reader.limit - reader.begin);
  reader.begin = reader.next = reader.buffer.get();
  reader.limit = reader.next + got;
  return true;
}

// The reading operations below scan the buffer in place rather than calling
// next_byte for every byte, but they take the bytes exactly as next_byte
// gives them: a carriage return is skipped, a Ctrl-Z ends the input, and the
// end of the buffer refills it.

void read_token(SourceReader& reader, std::string& token) {
  token.clear();
  read_kept(reader, kTokenClass, token);
}

namespace {

// Takes the digits of a number from `at` on, after its first character, and
// consumes the byte that ends them, refilling the buffer as needed.
int16_t finish_number(SourceReader& reader, const unsigned char* at, uint32_t value,
                      bool negative) {
  for (;;) {
    const unsigned char* const limit = reader.limit;
    while (at != limit) {
      const unsigned char c = *at++;
      const uint32_t digit = static_cast<uint32_t>(c) - '0';
      if (digit < 10) {
        value = value * 10 + digit;
      } else if (c != '\r') {
        if (c == kCtrlZ) {
          end_input(reader);
        } else {
          reader.next = at;
        }
        return number_value(value, negative);
      }
    }
    reader.next = at;
    if (!refill_or_end(reader)) break;
    at = reader.next;
  }
  return number_value(value, negative);
}

// A number needs no more than this many bytes past its first character for
// read_numbers to take it in one step: eight digits and the two bytes after
// them.
constexpr std::ptrdiff_t kNumberWindow = 16;

// read_number taken the general way, refilling the buffer wherever needed.
int16_t read_number_anywhere(SourceReader& reader) {
  // Skips to the first digit or `-`.
  const unsigned char* at = reader.next;
  unsigned char first = 0;
  for (bool found = false; !found;) {
    const unsigned char* const limit = reader.limit;
    while (at != limit) {
      const unsigned char c = *at++;
      const uint8_t kind = kNumberClass[c];
      if (kind == kSkip) continue;
      if (kind == kKeep) {
        first = c;
        found = true;
        break;
      }
      if (kind == kInputEnd) {
        end_input(reader);
      } else {
        reader.next = at;
      }
      return -1;
    }
    reader.next = at;
    if (!found && !refill_or_end(reader)) return -1;
    at = reader.next;
  }

  const bool negative = first == '-';
  // Only the low 16 bits survive. Arithmetic modulo 2^32 keeps them exact,
  // so any number of digits reads as its exact value modulo 65536.
  const uint32_t value = negative ? 0 : static_cast<uint32_t>(first - '0');
  if (kLittleEndian && reader.limit - at >= 8) {
    // Most numbers end within the next eight bytes: take them in one step.
    const DigitRun digits = leading_digits(at);
    if (digits.count < 8 && at[digits.count] != '\r') {
      at += digits.count;
      if (*at++ == kCtrlZ) {
        end_input(reader);
      } else {
        reader.next = at;
      }
      return number_value(value * kPowersOfTen[digits.count] + digits.value, negative);
    }
  }
  return finish_number(reader, at, value, negative);
}

}  // namespace

namespace {

// read_numbers for a count known where it is called, so that the loop is
// laid out number by number.
template <int kCount>
[[gnu::always_inline]] inline void read_numbers_of(SourceReader& reader, int16_t* values,
                                                   int count = kCount) {
  const unsigned char* at = reader.next;
#if defined(__GNUC__)
#pragma GCC unroll 4
#endif
  for (int i = 0; i < count; ++i) {
    // Far enough from the end of the buffer, a number whose separators and
    // digits are ordinary bytes is read here, with no refill to look out
    // for; anything else goes the general way from where this stopped.
    if (kLittleEndian && reader.limit - at > kNumberWindow) {
      const unsigned char* const stop = reader.limit - kNumberWindow;
      uint8_t kind;
      while ((kind = kNumberClass[*at]) == kSkip && at != stop) ++at;
      if (kind == kKeep && at != stop) {
        const unsigned char first = *at;
        const bool negative = first == '-';
        const DigitRun digits = leading_digits(at + 1);
        // The byte after the digits ends the number and is consumed; after a
        // carriage return (skipped), the byte after it does so, unless it is
        // a digit that carries the number on.
        const unsigned char* end = at + 1 + digits.count;
        if (*end == '\r' && kDigitStop[end[1]]) ++end;
        if (digits.count < 8 && kDigitStop[*end]) {
          // The first character's value, none for a `-`.
          const uint32_t value =
              static_cast<uint32_t>(first - '0') & (static_cast<uint32_t>(negative) - 1u);
          values[i] = number_value(value * kPowersOfTen[digits.count] + digits.value, negative);
          at = end + 1;
          continue;
        }
      }
    }
    reader.next = at;
    values[i] = read_number_anywhere(reader);
    at = reader.next;
  }
  reader.next = at;
}

}  // namespace

template <int kCount>
void read_numbers(SourceReader& reader, int16_t (&values)[kCount]) {
  read_numbers_of<kCount>(reader, values);
}

template void read_numbers(SourceReader&, int16_t (&)[1]);
template void read_numbers(SourceReader&, int16_t (&)[2]);
template void read_numbers(SourceReader&, int16_t (&)[3]);
template void read_numbers(SourceReader&, int16_t (&)[4]);

void read_numbers(SourceReader& reader, int16_t* values, int count) {
  read_numbers_of<0>(reader, values, count);
}

int16_t read_number(SourceReader& reader) {
  int16_t value;
  read_numbers(reader, &value, 1);
  return value;
}

void read_line_value(SourceReader& reader, std::string& value) {
  value.clear();
  read_kept(reader, kLineClass, value);
}

namespace {

// The first byte in [at, end) that read_raw_line looks at on its own (see
// kRawClass), or `end`. Every such byte is below 32, so eight bytes at a
// time are tested for one below 32 first.
const unsigned char* find_raw_stop(const unsigned char* at, const unsigned char* const end) {
  if (kLittleEndian) {
    constexpr uint64_t kEach = 0x0101010101010101;
    while (end - at >= 8) {
      uint64_t bytes;
      std::memcpy(&bytes, at, sizeof bytes);
      // A byte below 32 borrows when 32 is taken from it and had no high
      // bit. A borrow can only mark bytes above the first such byte, so the
      // lowest marked byte is one.
      const uint64_t below = (bytes - 32 * kEach) & ~bytes & (0x80 * kEach);
      if (below == 0) {
        at += 8;
        continue;
      }
      at += static_cast<unsigned>(__builtin_ctzll(below)) / 8;
      if (kRawClass[*at] != kKeep) return at;
      ++at;  // a tab or another control byte, kept like any other
    }
  }
  while (at != end && kRawClass[*at] == kKeep) ++at;
  return at;
}

}  // namespace

bool read_raw_line(SourceReader& reader, std::string& line, int count) {
  line.clear();
  return append_raw_line(reader, line, count);
}

bool append_raw_line(SourceReader& reader, std::string& line, int count) {
  bool read_any = false;
  bool zero_seen = false;
  const std::size_t wanted = count > 1 ? static_cast<std::size_t>(count - 1) : 0;
  std::size_t stored = 0;
  const unsigned char* at = reader.next;
  while (stored < wanted) {
    if (at == reader.limit) {
      reader.next = at;
      if (!refill_or_end(reader)) return read_any;
      at = reader.next;
    }
    // A run of ordinary bytes, no longer than the bytes still wanted.
    const unsigned char* const run = at;
    const std::size_t room = std::min(to_size(reader.limit - at), wanted - stored);
    const unsigned char* const run_limit = at + room;
    at = find_raw_stop(at, run_limit);
    if (at != run) {
      read_any = true;
      stored += to_size(at - run);
      if (!zero_seen) line.append(reinterpret_cast<const char*>(run), to_size(at - run));
    }
    if (at == run_limit) continue;
    const unsigned char c = *at++;
    if (c == '\r') continue;
    if (c == kCtrlZ) {
      end_input(reader);
      return read_any;
    }
    read_any = true;
    ++stored;
    if (c == 0) {
      zero_seen = true;
      continue;
    }
    // A newline ends the line.
    if (!zero_seen) line.push_back('\n');
    break;
  }
  reader.next = at;
  return read_any;
}

bool is_nonblank(std::string_view text) {
  for (const char c : text) {
    if (c >= 33 && c <= 126) return true;
  }
  return false;
}

bool next_keyword(SourceReader& reader, std::string& token) {
  while (!reader.at_end) {
    read_keyword(reader, token);
    if (is_nonblank(token)) return true;
  }
  return false;
}

bool next_key(SourceReader& reader, std::string& storage, std::string_view& key) {
  while (!reader.at_end) {
    reader.token_offset = source_offset(reader);
    // A token holds only the characters it keeps, so it is blank exactly when
    // it is empty.
    const unsigned char* const start = reader.next;
    const unsigned char* at = start;
    const unsigned char* const limit = reader.limit;
    while (at != limit && kTokenClass[*at] == kKeep) ++at;
    if (at != limit && kTokenClass[*at] == kEnd) {
      reader.next = at + 1;
      if (at == start) continue;
      key = std::string_view(reinterpret_cast<const char*>(start), to_size(at - start));
      return true;
    }
    read_token(reader, storage);
    if (!storage.empty()) {
      key = storage;
      return true;
    }
  }
  return false;
}

void fail_at_token(const SourceReader& reader, std::string message) {
  Diagnostic diagnostic = error_diagnostic(std::move(message));
  diagnostic.offset = reader.token_offset;
  throw AssemblyError{std::move(diagnostic)};
}

namespace {

// The first byte from `offset` on that `table` keeps, if one comes before a
// byte that ends the read; otherwise `offset`.
uint64_t first_kept(std::string_view source, uint64_t offset, const ByteTable& table) {
  for (uint64_t at = offset; at < source.size(); ++at) {
    const uint8_t kind = table[static_cast<unsigned char>(source[at])];
    if (kind == kKeep) return at;
    if (kind != kSkip) break;
  }
  return offset;
}

}  // namespace

uint64_t token_start(std::string_view source, uint64_t offset) {
  return first_kept(source, offset, kTokenClass);
}

uint64_t number_start(std::string_view source, uint64_t offset) {
  for (uint64_t at = offset; at < source.size(); ++at) {
    if (kNumberClass[static_cast<unsigned char>(source[at])] != kSkip) return at;
  }
  return source.size();
}

}  // namespace tarnvel
