/*
 * Lists where two byte strings differ, as text. A run of differing bytes stays open across compare
 * calls until an equal byte or finish ends it through close. Before finish, the compare calls must
 * have covered exactly the smaller of the two sizes.
 */
#include "briefing_file/byte_diff.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace tarnvel {

std::string offset_text(uint64_t offset) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%04" PRIX64, offset);
  return text;
}

void DifferingRanges::compare(const char* want, const char* got, std::size_t count) {
  // With a range open, even an equal block must go through the loop, which closes the range.
  if (!open_ && std::memcmp(want, got, count) == 0) {
    compared_ += count;
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = compared_ + i;
    if (want[i] != got[i]) {
      if (!open_) first_ = at;
      open_ = true;
    } else if (open_) {
      // The range ends one byte back, perhaps in the previous block: "abcd" against "aXYd" gives
      // 0x0001 to 0x0002.
      close(at - 1);
    }
  }
  compared_ += count;
}

std::vector<std::string> DifferingRanges::finish(std::size_t want_size, std::size_t got_size,
                                                 std::size_t appended) {
  const std::size_t common = std::min(want_size, got_size);
  if (open_) close(common - 1);
  if (more_ != 0) ranges_.push_back("... and " + std::to_string(more_) + " more like this");
  if (want_size != got_size) {
    const std::string size = appended == 0 ? std::to_string(want_size) + " bytes"
                                           : std::to_string(want_size - appended) + " bytes (" +
                                                 std::to_string(want_size) +
                                                 " with the text block's 32 entries)";
    ranges_.push_back(offset_text(common) + " to the end: the file has " + size +
                      ", the source assembles to " + std::to_string(got_size));
  }
  // Moves the list out, so finish is good for one call.
  return std::move(ranges_);
}

void DifferingRanges::close(std::size_t last) {
  if (ranges_.size() < kDifferingRangesShown) {
    ranges_.push_back(offset_text(first_) + " to " + offset_text(last));
  } else {
    ++more_;
  }
  open_ = false;
}

std::vector<std::string> differing_ranges(std::string_view want, std::string_view got,
                                          std::size_t appended) {
  DifferingRanges ranges;
  const std::size_t common = std::min(want.size(), got.size());
  ranges.compare(want.data(), got.data(), common);
  if (got.size() > common) {
    // Capped at what `got` still holds: sizes 10 and 12 with 4 appended compare 2 zeros, then
    // finish reports 14 against 12 from 0x000C.
    const std::string zeros(std::min(appended, got.size() - common), '\0');
    ranges.compare(zeros.data(), got.data() + common, zeros.size());
  }
  return ranges.finish(want.size() + appended, got.size(), appended);
}

}  // namespace tarnvel
