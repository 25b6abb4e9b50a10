// The game's binary briefing file.
#ifndef TARNVEL_BRIEFING_FILE_BRIEFING_WRITER_H_
#define TARNVEL_BRIEFING_FILE_BRIEFING_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "briefing_file/byte_sink.h"
#include "briefing_file/file_layout.h"
#include "model/briefing.h"

namespace tarnvel {

// Most objects and tags the file format can hold.
constexpr int kMaxObjects = layout::kMaxObjects;
constexpr int kMaxTags = layout::kTagSlots;
// Most event words a page can hold: its length word is signed.
constexpr std::size_t kMaxPageWords = 32767;

// What the file format cannot hold in a briefing, the first of: a counter
// that disagrees with its list (objects, pages, tags), a page with more
// event words than its length word counts, no page, too many objects or
// tags.
struct BriefingRefusal {
  enum class Kind : uint8_t {
    kNone,
    kObjectCount,
    kPageCount,
    kPageTooLong,
    kTagCount,
    kNoPages,
    kTooManyObjects,
    kTooManyTags,
  };
  Kind kind = Kind::kNone;
  // kPageTooLong: the page, from 0.
  std::size_t page = 0;
  // The assembler's message; empty for kNone.
  std::string message;
};

BriefingRefusal briefing_refusal(const Briefing& briefing);

// The message refusing a briefing that the file format cannot hold, or an
// empty string when it can be written.
std::string check_briefing_fits(const Briefing& briefing);

// Writes the ten blocks of the briefing file, front to back. The briefing
// must have passed check_briefing_fits.
void write_briefing(const Briefing& briefing, ByteSink& sink);

// What write_briefing writes, as bytes in memory.
std::string briefing_bytes(const Briefing& briefing);

// The number of bytes write_briefing writes.
uint64_t briefing_file_size(const Briefing& briefing);

}  // namespace tarnvel

#endif  // TARNVEL_BRIEFING_FILE_BRIEFING_WRITER_H_
