// Where two byte strings differ, as ranges of offsets: how the
// disassembler's self-check says that a source does not reproduce a
// briefing file's bytes.
#ifndef TARNVEL_BRIEFING_FILE_BYTE_DIFF_H_
#define TARNVEL_BRIEFING_FILE_BYTE_DIFF_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnvel {

// An offset as the messages give it: `0x` and at least four upper-case hex
// digits.
std::string offset_text(uint64_t offset);

// The most differing ranges listed; the others are counted.
constexpr std::size_t kDifferingRangesShown = 100;

// Collects the ranges at which the bytes wanted and the bytes got differ,
// compared a block at a time (so that neither needs to be held whole).
class DifferingRanges {
 public:
  // Compares the next `count` bytes of each, from where the last call ended.
  void compare(const char* want, const char* got, std::size_t count);

  // Once every byte has come: "0x... to 0x..." for each of the first
  // kDifferingRangesShown ranges, then "... and N more like this" for the
  // others, then, when the sizes differ, "0x... to the end: the file has W
  // bytes, the source assembles to G". `appended` of the `want_size` bytes
  // were not the file's but the empty entries a text block of the older
  // form lacks, which the size names apart ("W bytes (W + appended with
  // the text block's 32 entries)").
  std::vector<std::string> finish(std::size_t want_size, std::size_t got_size,
                                  std::size_t appended = 0);

 private:
  void close(std::size_t last);

  std::size_t compared_ = 0;
  bool open_ = false;
  std::size_t first_ = 0;
  std::size_t more_ = 0;
  std::vector<std::string> ranges_;
};

// DifferingRanges over two whole byte strings, `want` followed by
// `appended` zero bytes (see DifferingRanges::finish).
std::vector<std::string> differing_ranges(std::string_view want, std::string_view got,
                                          std::size_t appended = 0);

}  // namespace tarnvel

#endif  // TARNVEL_BRIEFING_FILE_BYTE_DIFF_H_
