// An open document of the language server: its text as the editor would
// save it, and the mapping between byte offsets (what the checker reports)
// and the protocol's line/character positions.
#ifndef TARNVEL_LANGUAGE_DOCUMENT_H_
#define TARNVEL_LANGUAGE_DOCUMENT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnvel {

// How a position's character counts: bytes of UTF-8, or UTF-16 code units.
enum class PositionEncoding { kUtf8, kUtf16 };

struct TextPosition {
  uint64_t line = 0;       // from 0
  uint64_t character = 0;  // from 0, in the encoding's units
  bool operator==(const TextPosition& other) const {
    return line == other.line && character == other.character;
  }
};

// One change of a document's text, as the protocol gives it: the bytes
// between two positions replaced by `text`, the positions read against the
// text as the changes before it left it; without a range, the whole text.
// `text` is only looked at while the changes are applied.
struct TextChange {
  std::optional<std::pair<TextPosition, TextPosition>> range;
  std::string_view text;
};

class TextDocument {
 public:
  TextDocument() : TextDocument(std::string()) {}
  explicit TextDocument(std::string text);

  const std::string& text() const { return text_; }
  std::size_t line_count() const { return starts_.size(); }

  // The byte offset of `position`. A line past the last gives the end of the
  // text; a character past the line's end gives the line's end (before its
  // line end), and one inside a character gives that character's start.
  uint64_t offset_of(TextPosition position, PositionEncoding encoding) const;

  // The position of `offset` (clamped to the text). An offset inside a line
  // end gives the end of its line.
  TextPosition position_of(uint64_t offset, PositionEncoding encoding) const;

  // The length of `line` in the encoding's units, its line end left out.
  uint64_t line_length(uint64_t line, PositionEncoding encoding) const;

  // Replaces the bytes [start, end) (clamped to the text) by `replacement`.
  void replace(uint64_t start, uint64_t end, std::string_view replacement);

  // Applies `changes` in order, each position read as offset_of reads it
  // and an end before its start taken as the start. One change costs what
  // replace() does; more cost the text's length once, plus for each change
  // the logarithm of the line count and the bytes of the lines it touches
  // and of its text: the lines are kept in a balanced tree while the
  // changes are made, and the text and its index are written once.
  void apply(const std::vector<TextChange>& changes, PositionEncoding encoding);

  // The bytes of the line that holds `offset`, from its start to before its
  // line end, and where it starts.
  std::string_view line_at(uint64_t offset, uint64_t* line_start = nullptr) const;

 private:
  void index_lines();
  // Where `line`'s content ends: before its `\n`, `\r\n` or `\r`.
  uint64_t content_end(uint64_t line) const;
  uint64_t line_of(uint64_t offset) const;

  std::string text_;
  // The offset at which each line starts. A line ends at `\n`, `\r\n` or a
  // lone `\r`, as the protocol counts lines.
  std::vector<uint64_t> starts_;
};

// The units of `bytes` (UTF-8) in `encoding`: each code point of four bytes
// is two UTF-16 units, every other one unit; a byte that starts no code
// point counts as one unit.
uint64_t units_of(std::string_view bytes, PositionEncoding encoding);

}  // namespace tarnvel

#endif  // TARNVEL_LANGUAGE_DOCUMENT_H_
