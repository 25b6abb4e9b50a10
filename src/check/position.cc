/*
 * Turns byte offsets of a source into line numbers, columns and line text. The constructor scans
 * the source once and fills two ascending lists, which the lookups then search by halving. The
 * source is held only as a view, so its bytes must outlive the index.
 */
#include "check/position.h"

#include <algorithm>

namespace tarnvel {

LineIndex::LineIndex(std::string_view source) : source_(source) {
  // The first line starts at 0 even in an empty source, so starts_ is never empty and the `after -
  // 1` below always has an entry to land on.
  starts_.push_back(0);
  for (uint64_t at = 0; at < source.size(); ++at) {
    if (source[at] == '\n') starts_.push_back(at + 1);
    if (source[at] == '\r') returns_.push_back(at);
  }
}

uint64_t LineIndex::line_end(uint64_t offset) const {
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return after == starts_.end() ? source_.size() : *after - 1;
}

uint64_t LineIndex::line_start(uint64_t offset) const {
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return *(after - 1);
}

uint64_t LineIndex::line_of(uint64_t offset) const {
  return static_cast<uint64_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) -
                               starts_.begin());
}

LineColumn LineIndex::locate(uint64_t offset) const {
  offset = std::min<uint64_t>(offset, source_.size());
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  LineColumn place;
  place.line = static_cast<uint64_t>(after - starts_.begin());
  const uint64_t start = *(after - 1);
  // In "ab\r\ncd" the line feed at offset 3 has one carriage return before it on its line, so its
  // column is 1 + 3 - 1 = 3.
  const auto returns = std::lower_bound(returns_.begin(), returns_.end(), offset) -
                       std::lower_bound(returns_.begin(), returns_.end(), start);
  place.column = 1 + (offset - start) - static_cast<uint64_t>(returns);
  return place;
}

std::string LineIndex::line_text(uint64_t offset) const {
  offset = std::min<uint64_t>(offset, source_.size());
  std::string text;
  for (uint64_t at = line_start(offset); at < source_.size() && source_[at] != '\n'; ++at) {
    if (source_[at] != '\r') text.push_back(source_[at]);
  }
  return text;
}

}  // namespace tarnvel
