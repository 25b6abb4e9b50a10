// Line and column of a byte offset in a source, worked out only when a
// diagnostic is shown.
#ifndef TARNVEL_CHECK_POSITION_H_
#define TARNVEL_CHECK_POSITION_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnvel {

struct LineColumn {
  uint64_t line = 1;    // from 1
  uint64_t column = 1;  // from 1, in bytes of the line as the designer sees it
};

// The line starts of a source. Carriage returns are part of no column: a
// CR-LF source gives the same columns as the same source with LF line ends.
class LineIndex {
 public:
  explicit LineIndex(std::string_view source);

  // The line and column of `offset` (at most the source's size).
  LineColumn locate(uint64_t offset) const;

  // The bytes of the line that holds `offset`, without its line end and
  // without carriage returns.
  std::string line_text(uint64_t offset) const;

  // The number of the line that holds `offset`.
  uint64_t line_of(uint64_t offset) const;

  // The first byte of the line that holds `offset`, and the byte after its
  // last (its line feed, or the source's end): carriage returns included.
  uint64_t line_start(uint64_t offset) const;
  uint64_t line_end(uint64_t offset) const;

 private:
  std::string_view source_;
  std::vector<uint64_t> starts_;
  // Where the carriage returns stand, so that a column on a long line is
  // found without counting its bytes.
  std::vector<uint64_t> returns_;
};

}  // namespace tarnvel

#endif  // TARNVEL_CHECK_POSITION_H_
