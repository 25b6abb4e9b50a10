/*
 * Appends JSON to a caller's string piece by piece, with two ways to write strings: one maps bytes
 * to the characters of the same code, the other reads UTF-8 and replaces what is malformed. The
 * writer keeps a stack with one flag per open object or array, and keys and values first go
 * through separate, which adds the comma or line break their position calls for. Calls must nest
 * properly: a key before a member's value, and an end for each begin.
 */
#include "json/json_writer.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>

namespace tarnvel {
namespace {

// Bytes written as they are inside a string; every other byte is escaped.
constexpr std::array<bool, 256> make_plain_bytes() {
  std::array<bool, 256> plain{};
  for (int byte = 0x20; byte < 0x7F; ++byte) plain[static_cast<std::size_t>(byte)] = true;
  for (const char special : {'"', '\\', '<', '>', '&'}) {
    plain[static_cast<unsigned char>(special)] = false;
  }
  return plain;
}

constexpr std::array<bool, 256> kPlainBytes = make_plain_bytes();

void append_escaped(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  if (byte == '"' || byte == '\\') {
    out.push_back('\\');
    out.push_back(static_cast<char>(byte));
    return;
  }
  const char escape[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
  out.append(escape, sizeof escape);
}

}  // namespace

void append_json_string(std::string& out, std::string_view bytes) {
  out.push_back('"');
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (kPlainBytes[byte]) continue;
    // Plain bytes are copied in runs, possibly empty ones, up to the byte to escape; the append
    // after the loop takes the last run.
    out.append(bytes.data() + run_start, i - run_start);
    append_escaped(out, byte);
    run_start = i + 1;
  }
  out.append(bytes.data() + run_start, bytes.size() - run_start);
  out.push_back('"');
}

void append_json_text(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x80) {
      // A well-formed sequence is copied; anything else is one U+FFFD per
      // byte that cannot start or continue one.
      std::size_t length = 0;
      // Four lead bytes narrow the range of the second byte: after E0 and F0 the raised low bound
      // shuts out overlong forms, after ED the lowered high bound shuts out surrogates, and after
      // F4 it stops at U+10FFFF. Bytes 80 to C1 and F5 up start nothing and keep length 0.
      unsigned char low = 0x80;
      unsigned char high = 0xBF;
      if (byte >= 0xC2 && byte <= 0xDF) length = 2;
      if (byte >= 0xE0 && byte <= 0xEF) length = 3;
      if (byte >= 0xF0 && byte <= 0xF4) length = 4;
      if (byte == 0xE0) low = 0xA0;
      if (byte == 0xED) high = 0x9F;
      if (byte == 0xF0) low = 0x90;
      if (byte == 0xF4) high = 0x8F;
      bool whole = length != 0 && at + length <= text.size();
      for (std::size_t i = 1; whole && i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        whole = i == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
      }
      if (whole) {
        out.append(text.data() + at, length);
        at += length;
      } else {
        out += "\xEF\xBF\xBD";
        // Moving on by one byte, not by length, lets the next byte start a character of its own.
        // E2 82 at the end of the text yields two replacement characters, and E2 followed by A
        // keeps the A.
        ++at;
      }
      continue;
    }
    if (byte == '"' || byte == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(byte));
    } else if (byte >= 8 && byte <= 13 && byte != 11) {
      // Backspace, tab, line feed, form feed and carriage return have short
      // escapes; the vertical tab has none.
      static constexpr char kShort[] = "btn?fr";
      out.push_back('\\');
      out.push_back(kShort[byte - 8]);
    } else if (byte < 0x20) {
      const char escape[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
      out.append(escape, sizeof escape);
    } else {
      out.push_back(static_cast<char>(byte));
    }
    ++at;
  }
  out.push_back('"');
}

void JsonWriter::new_line(std::size_t depth) {
  out_.push_back('\n');
  out_.append(depth * static_cast<std::size_t>(indent_), ' ');
}

// Must run before a key or value is written. A value right after its key needs nothing, and a
// top-level value has no container to mark. In {"a":1,"b":2} key a sets the container's flag, the
// 1 clears after_key_, and key b finds the flag set and writes the comma.
void JsonWriter::separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_member_.empty()) return;
  if (has_member_.back()) out_.push_back(',');
  has_member_.back() = true;
  if (indent_ > 0) new_line(has_member_.size());
}

void JsonWriter::open(char bracket) {
  // The new container is a member of its parent, so this must come before the push; afterwards it
  // would mark the new container instead.
  separate();
  out_.push_back(bracket);
  has_member_.push_back(false);
}

void JsonWriter::close(char bracket) {
  const bool had_member = has_member_.back();
  // Popped before the line break, so the bracket is indented one level less than the members. An
  // empty container stays on one line.
  has_member_.pop_back();
  if (indent_ > 0 && had_member) new_line(has_member_.size());
  out_.push_back(bracket);
}

void JsonWriter::key(std::string_view name) {
  separate();
  append_json_string(out_, name);
  out_.push_back(':');
  if (indent_ > 0) out_.push_back(' ');
  after_key_ = true;
}

void JsonWriter::boolean(bool value) {
  separate();
  out_.append(value ? "true" : "false");
}

void JsonWriter::unsigned_number(uint64_t value) {
  separate();
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out_.append(digits, static_cast<std::size_t>(result.ptr - digits));
}

void JsonWriter::text(std::string_view utf8) {
  separate();
  append_json_text(out_, utf8);
}

void JsonWriter::number(long value) {
  separate();
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out_.append(digits, static_cast<std::size_t>(result.ptr - digits));
}

void JsonWriter::decimal(double value) {
  separate();
  char digits[32];
  // Ten significant digits at most: 0.5 stays 0.5, and 2.0 becomes 2. Even with sign and exponent
  // the result fits in 32 bytes, so length is what was written.
  const int length = std::snprintf(digits, sizeof digits, "%.10g", value);
  out_.append(digits, static_cast<std::size_t>(length));
}

void JsonWriter::string(std::string_view bytes) {
  separate();
  append_json_string(out_, bytes);
}

void JsonWriter::number_array(const int16_t* values, std::size_t count) {
  separate();
  // Six characters hold any 16-bit number with its sign; one more the comma.
  char buffer[2 + 7 * 8];
  std::size_t written = 0;
  out_.push_back('[');
  while (written < count) {
    char* at = buffer;
    for (std::size_t i = 0; i < 8 && written < count; ++i, ++written) {
      // The test uses the running count, not the place in the buffer, so the ninth number, first
      // of the second batch, still gets its comma.
      if (written > 0) *at++ = ',';
      at = std::to_chars(at, buffer + sizeof buffer, values[written]).ptr;
    }
    out_.append(buffer, static_cast<std::size_t>(at - buffer));
  }
  out_.push_back(']');
}

std::string bytes_as_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text.push_back(c);
    } else {
      // The top two bits go into the first byte and the low six into the second: E9 becomes C3 A9.
      text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return text;
}

}  // namespace tarnvel
