/*
 * Maps between byte offsets and line/character positions in a text held as one string. The
 * constructor and replace both rebuild the table of line starts, and every lookup goes through
 * that table: a binary search finds the line, then the bytes from its start are counted in the
 * wanted encoding. Input out of range is clamped to the text or the line, not rejected.
 */
#include "language/document.h"

#include <algorithm>

namespace tarnvel {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

struct CodePoint {
  std::size_t bytes;  // its length in UTF-8
  uint64_t units;     // its length in UTF-16 units
};

// The code point at `at` (before `end`). A lead byte whose continuation
// bytes are missing, or a byte that starts no code point, is taken as one
// byte and one unit on its own.
CodePoint code_point_at(std::string_view text, std::size_t at, std::size_t end) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  if (lead >= 0xF0 && lead < 0xF8) {
    length = 4;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3;
  } else if (lead >= 0xC0 && lead < 0xE0) {
    length = 2;
  }
  // A character cut off by the end of the range is counted byte by byte, so callers still advance
  // by at least one byte and never read past the end.
  if (at + length > end) return {1, 1};
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_continuation(static_cast<unsigned char>(text[at + i]))) return {1, 1};
  }
  return {length, length == 4 ? 2u : 1u};
}

}  // namespace

uint64_t units_of(std::string_view bytes, PositionEncoding encoding) {
  if (encoding == PositionEncoding::kUtf8) return bytes.size();
  uint64_t units = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    const CodePoint point = code_point_at(bytes, at, bytes.size());
    units += point.units;
    at += point.bytes;
  }
  return units;
}

TextDocument::TextDocument(std::string text) : text_(std::move(text)) { index_lines(); }

void TextDocument::index_lines() {
  starts_.clear();
  starts_.push_back(0);
  const std::size_t size = text_.size();
  const char* data = text_.data();
  for (std::size_t at = 0; at < size; ++at) {
    const char c = data[at];
    // A \r\n pair gives one start, pushed at its \n. The text a\r\nb\rc gets the starts 0, 3 and
    // 5.
    if (c == '\n') {
      starts_.push_back(at + 1);
    } else if (c == '\r' && (at + 1 == size || data[at + 1] != '\n')) {
      starts_.push_back(at + 1);
    }
  }
}

uint64_t TextDocument::content_end(uint64_t line) const {
  uint64_t end = line + 1 < starts_.size() ? starts_[line + 1] : text_.size();
  // The \n goes first, so that a \r before it is then last and goes too. The comparison with the
  // start keeps an empty line from reaching into the one before.
  if (end > starts_[line] && text_[end - 1] == '\n') --end;
  if (end > starts_[line] && text_[end - 1] == '\r') --end;
  return end;
}

uint64_t TextDocument::line_of(uint64_t offset) const {
  return static_cast<uint64_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) -
                               starts_.begin()) -
         1;
}

uint64_t TextDocument::offset_of(TextPosition position, PositionEncoding encoding) const {
  if (position.line >= starts_.size()) return text_.size();
  const uint64_t start = starts_[position.line];
  const uint64_t end = content_end(position.line);
  if (encoding == PositionEncoding::kUtf8) {
    // The minimum is taken before adding, so a huge character value cannot overflow the sum.
    uint64_t at = start + std::min(position.character, end - start);
    // Onto the start of the code point it falls in.
    while (at > start && at < end && is_continuation(static_cast<unsigned char>(text_[at]))) --at;
    return at;
  }
  uint64_t units = 0;
  uint64_t at = start;
  while (at < end) {
    const CodePoint point = code_point_at(text_, at, end);
    // Stops before a code point that would overshoot: character 1 in a line starting with a
    // four-byte character (two units) gives offset 0 of that line.
    if (units + point.units > position.character) break;
    units += point.units;
    at += point.bytes;
  }
  return at;
}

TextPosition TextDocument::position_of(uint64_t offset, PositionEncoding encoding) const {
  offset = std::min<uint64_t>(offset, text_.size());
  TextPosition position;
  position.line = line_of(offset);
  const uint64_t start = starts_[position.line];
  offset = std::min(offset, content_end(position.line));
  position.character = units_of(std::string_view(text_).substr(start, offset - start), encoding);
  return position;
}

uint64_t TextDocument::line_length(uint64_t line, PositionEncoding encoding) const {
  if (line >= starts_.size()) return 0;
  const uint64_t start = starts_[line];
  return units_of(std::string_view(text_).substr(start, content_end(line) - start), encoding);
}

void TextDocument::replace(uint64_t start, uint64_t end, std::string_view replacement) {
  start = std::min<uint64_t>(start, text_.size());
  // An end before the start becomes the start, which makes the call a plain insertion.
  end = std::min<uint64_t>(std::max(end, start), text_.size());
  text_.replace(start, end - start, replacement);
  index_lines();
}

// The view points into the document's own text, so a later replace can leave it dangling.
std::string_view TextDocument::line_at(uint64_t offset, uint64_t* line_start) const {
  offset = std::min<uint64_t>(offset, text_.size());
  const uint64_t line = line_of(offset);
  if (line_start != nullptr) *line_start = starts_[line];
  return std::string_view(text_).substr(starts_[line], content_end(line) - starts_[line]);
}

}  // namespace tarnvel
