#include "language/document.h"

#include <algorithm>
#include <deque>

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

// Where `character` of a line falls, in bytes from the line's start;
// `content` is the line without its line end. Past the end: the end; inside
// a character: its start.
uint64_t byte_in_line(std::string_view content, uint64_t character, PositionEncoding encoding) {
  const uint64_t end = content.size();
  if (encoding == PositionEncoding::kUtf8) {
    uint64_t at = std::min(character, end);
    while (at > 0 && at < end && is_continuation(static_cast<unsigned char>(content[at]))) --at;
    return at;
  }
  uint64_t units = 0;
  uint64_t at = 0;
  while (at < end) {
    const CodePoint point = code_point_at(content, at, end);
    if (units + point.units > character) break;
    units += point.units;
    at += point.bytes;
  }
  return at;
}

// The bytes of a line's `\n`, `\r\n` or lone `\r` at its end.
std::size_t line_end_length(std::string_view line) {
  if (line.empty()) return 0;
  if (line.back() == '\r') return 1;
  if (line.back() != '\n') return 0;
  return line.size() >= 2 && line[line.size() - 2] == '\r' ? 2 : 1;
}

// `text` cut into its lines, each with its line end; the last, without
// one, may be empty.
void cut_lines(std::string_view text, std::vector<std::string_view>& lines) {
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\n' || (c == '\r' && (at + 1 == text.size() || text[at + 1] != '\n'))) {
      lines.push_back(text.substr(start, at + 1 - start));
      start = at + 1;
    }
  }
  lines.push_back(text.substr(start));
}

// The lines of a text while a batch of changes is made: a treap keyed by
// the line's index (each node counts the lines beneath it), so that finding
// a line, cutting the tree before it and joining two trees each take the
// logarithm of the line count. Lines are views into the text the batch
// began with, a whole-text change, or the joined bytes kept in `made_`.
class LineTree {
 public:
  explicit LineTree(std::string_view text) { reset(text); }

  void reset(std::string_view text) {
    nodes_.clear();
    std::vector<std::string_view> lines;
    cut_lines(text, lines);
    root_ = build(lines);
  }

  std::size_t size() const { return count(root_); }

  std::string_view line(std::size_t index) const {
    int node = root_;
    for (;;) {
      const std::size_t left = count(nodes_[node].left);
      if (index < left) {
        node = nodes_[node].left;
      } else if (index == left) {
        return nodes_[node].line;
      } else {
        index -= left + 1;
        node = nodes_[node].right;
      }
    }
  }

  // Lines [first, last] replaced by the lines of `bytes`; `keep_empty_last`
  // keeps an empty last line (the text's own last line, which has no line
  // end).
  void replace_lines(std::size_t first, std::size_t last, std::string bytes, bool keep_empty_last) {
    made_.push_back(std::move(bytes));
    std::vector<std::string_view> lines;
    cut_lines(made_.back(), lines);
    if (!keep_empty_last && lines.size() > 1 && lines.back().empty()) lines.pop_back();
    int before = -1;
    int rest = -1;
    int middle = -1;
    int after = -1;
    split(root_, first, before, rest);
    split(rest, last + 1 - first, middle, after);
    root_ = merge(merge(before, build(lines)), after);
  }

  std::string text() const {
    std::string out;
    append(root_, out);
    return out;
  }

 private:
  struct Node {
    std::string_view line;
    uint32_t priority;
    int left = -1;
    int right = -1;
    std::size_t count = 1;
  };

  std::size_t count(int node) const { return node < 0 ? 0 : nodes_[node].count; }

  void recount(int node) {
    nodes_[node].count = 1 + count(nodes_[node].left) + count(nodes_[node].right);
  }

  uint32_t next_priority() {
    // xorshift: any spread of priorities keeps the tree balanced.
    random_ ^= random_ << 13;
    random_ ^= random_ >> 17;
    random_ ^= random_ << 5;
    return random_;
  }

  // A treap of `lines` in order, built along its right edge in linear time.
  int build(const std::vector<std::string_view>& lines) {
    std::vector<int> edge;
    for (const std::string_view line : lines) {
      const int node = static_cast<int>(nodes_.size());
      nodes_.push_back({line, next_priority()});
      int last = -1;
      while (!edge.empty() && nodes_[edge.back()].priority < nodes_[node].priority) {
        last = edge.back();
        recount(last);
        edge.pop_back();
      }
      nodes_[node].left = last;
      if (!edge.empty()) nodes_[edge.back()].right = node;
      edge.push_back(node);
    }
    for (std::size_t i = edge.size(); i-- > 0;) recount(edge[i]);
    return edge.empty() ? -1 : edge.front();
  }

  // `node`'s first `lines` lines into `left`, the rest into `right`.
  void split(int node, std::size_t lines, int& left, int& right) {
    if (node < 0) {
      left = right = -1;
      return;
    }
    if (count(nodes_[node].left) < lines) {
      split(nodes_[node].right, lines - count(nodes_[node].left) - 1, nodes_[node].right, right);
      left = node;
    } else {
      split(nodes_[node].left, lines, left, nodes_[node].left);
      right = node;
    }
    recount(node);
  }

  int merge(int left, int right) {
    if (left < 0) return right;
    if (right < 0) return left;
    if (nodes_[left].priority > nodes_[right].priority) {
      nodes_[left].right = merge(nodes_[left].right, right);
      recount(left);
      return left;
    }
    nodes_[right].left = merge(left, nodes_[right].left);
    recount(right);
    return right;
  }

  void append(int node, std::string& out) const {
    if (node < 0) return;
    append(nodes_[node].left, out);
    out.append(nodes_[node].line);
    append(nodes_[node].right, out);
  }

  std::vector<Node> nodes_;
  std::deque<std::string> made_;
  int root_ = -1;
  uint32_t random_ = 2463534242u;
};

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
  const std::string_view content =
      std::string_view(text_).substr(start, content_end(position.line) - start);
  return start + byte_in_line(content, position.character, encoding);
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

void TextDocument::apply(const std::vector<TextChange>& changes, PositionEncoding encoding) {
  if (changes.size() == 1) {
    const TextChange& change = changes.front();
    if (!change.range) {
      *this = TextDocument(std::string(change.text));
      return;
    }
    const uint64_t start = offset_of(change.range->first, encoding);
    replace(start, std::max(start, offset_of(change.range->second, encoding)), change.text);
    return;
  }
  if (changes.empty()) return;
  LineTree lines(text_);
  for (const TextChange& change : changes) {
    if (!change.range) {
      lines.reset(change.text);
      continue;
    }
    // A position as offset_of reads it: its line (past the last: the end of
    // the text) and its byte in that line.
    const std::size_t count = lines.size();
    const auto locate = [&](TextPosition position) {
      if (position.line >= count) return std::make_pair(count - 1, lines.line(count - 1).size());
      const std::string_view line = lines.line(position.line);
      const std::string_view content = line.substr(0, line.size() - line_end_length(line));
      return std::make_pair(
          static_cast<std::size_t>(position.line),
          static_cast<std::size_t>(byte_in_line(content, position.character, encoding)));
    };
    const auto start = locate(change.range->first);
    const auto end = std::max(start, locate(change.range->second));
    // The changed lines joined: from the start of the first to the line end
    // of the last. A lone CR ending the line before is taken in too, since
    // an LF put after it makes the two one line end.
    std::size_t first = start.first;
    std::string joined;
    if (first > 0) {
      const std::string_view before = lines.line(first - 1);
      if (!before.empty() && before.back() == '\r') {
        --first;
        joined.append(before);
      }
    }
    joined.append(lines.line(start.first).substr(0, start.second));
    joined.append(change.text);
    joined.append(lines.line(end.first).substr(end.second));
    lines.replace_lines(first, end.first, std::move(joined), end.first + 1 == count);
  }
  *this = TextDocument(lines.text());
}

// The view points into the document's own text, so a later replace can leave it dangling.
std::string_view TextDocument::line_at(uint64_t offset, uint64_t* line_start) const {
  offset = std::min<uint64_t>(offset, text_.size());
  const uint64_t line = line_of(offset);
  if (line_start != nullptr) *line_start = starts_[line];
  return std::string_view(text_).substr(starts_[line], content_end(line) - starts_[line]);
}

}  // namespace tarnvel
