/*
 * Reads tokens, numbers and lines from a file or from memory, one byte at a time. Each reading
 * function consumes the byte that ends its value, so the next call starts just after it. refill
 * replaces the used-up block of a file, and once exhausted is set it reads no more.
 */
#include "parser/source_reader.h"

#include <unistd.h>

#include <cerrno>

#include "model/diagnostic.h"

namespace tarnvel {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;

bool is_digit(int c) { return c >= '0' && c <= '9'; }

bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The colon belongs to a token because section keywords such as ":object" begin with it.
bool is_token_char(int c) { return is_letter(c) || is_digit(c) || c == ':' || c == '_'; }

}  // namespace

SourceReader make_file_reader(int fd, std::string name) {
  SourceReader reader;
  reader.fd = fd;
  reader.name = std::move(name);
  reader.buffer = std::make_unique<unsigned char[]>(kBufferSize);
  // Equal pointers mean an empty block, so the first byte has to come through refill.
  reader.next = reader.limit = reader.buffer.get();
  return reader;
}

// Points into the caller's characters without copying them, so they must outlive the reader. It
// starts exhausted, which keeps refill away from the descriptor.
SourceReader make_memory_reader(std::string_view source) {
  SourceReader reader;
  reader.next = reinterpret_cast<const unsigned char*>(source.data());
  reader.limit = reader.next + source.size();
  reader.exhausted = true;
  return reader;
}

bool refill(SourceReader& reader) {
  if (reader.exhausted) return false;
  for (;;) {
    const ssize_t got = ::read(reader.fd, reader.buffer.get(), kBufferSize);
    if (got > 0) {
      reader.next = reader.buffer.get();
      reader.limit = reader.next + got;
      return true;
    }
    if (got == 0) {
      reader.exhausted = true;
      return false;
    }
    if (errno != EINTR) {
      // Set before failing, so a later call does not read the descriptor again.
      reader.exhausted = true;
      fail("Cannot read file " + reader.name + "\n");
    }
  }
}

void read_token(SourceReader& reader, std::string& token) {
  token.clear();
  for (;;) {
    const int c = next_byte(reader);
    if (c == '\n' || c == '=' || c == kStopByte || c == kEndOfInput) return;
    // Other bytes are dropped, not treated as ends: "map top" reads as "maptop".
    if (is_token_char(c)) token.push_back(static_cast<char>(c));
  }
}

int16_t read_number(SourceReader& reader) {
  int c;
  do {
    c = next_byte(reader);
    // No number was found; the caller can't tell this from a written -1.
    if (c == kEndOfInput || c == kStopByte) return -1;
  } while (!is_digit(c) && c != '-');

  const bool negative = c == '-';
  // Only the low 16 bits survive, so they are all that is kept: any number
  // of digits reads as its exact value modulo 65536.
  uint32_t value = negative ? 0 : static_cast<uint32_t>(c - '0');
  while (is_digit(c = next_byte(reader))) {
    // 70000 becomes 4464, and 40000 comes back as -25536.
    value = (value * 10 + static_cast<uint32_t>(c - '0')) & 0xFFFF;
  }
  // For -5 this gives 65531, which is -5 in 16 bits; the mask brings "-0" back to 0.
  if (negative) value = (0x10000 - value) & 0xFFFF;
  return static_cast<int16_t>(static_cast<uint16_t>(value));
}

void read_line_value(SourceReader& reader, std::string& value) {
  value.clear();
  for (;;) {
    const int c = next_byte(reader);
    if (c == '\n' || c == kStopByte || c == kEndOfInput) return;
    // Drops control characters, such as the carriage return of a CR-LF line, but keeps spaces.
    if (c >= 32 && c <= 126) value.push_back(static_cast<char>(c));
  }
}

bool read_raw_line(SourceReader& reader, std::string& line, int count) {
  line.clear();
  bool read_any = false;
  bool zero_seen = false;
  for (int stored = 0; stored < count - 1; ++stored) {
    const int c = next_byte(reader);
    if (c == kEndOfInput) break;
    read_any = true;
    if (c == 0) zero_seen = true;
    // After a zero byte the line is still consumed and counted against the limit, but no longer
    // stored.
    if (!zero_seen) line.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return read_any;
}

bool is_nonblank(std::string_view text) {
  for (const char c : text) {
    if (c >= 33 && c <= 126) return true;
  }
  return false;
}

bool next_keyword(SourceReader& reader, std::string& token) {
  // Tests at_end, not an empty token, because a blank line gives an empty token too.
  while (!reader.at_end) {
    read_token(reader, token);
    if (is_nonblank(token)) return true;
  }
  return false;
}

}  // namespace tarnvel
