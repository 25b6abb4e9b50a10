// Reading a briefing file back into a Briefing.
#ifndef TARNVEL_BRIEFING_FILE_BRIEFING_READER_H_
#define TARNVEL_BRIEFING_FILE_BRIEFING_READER_H_

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "model/briefing.h"
#include "model/diagnostic.h"

namespace tarnvel {

struct BriefingRead {
  // The briefing the file holds, when it could be read; absent after an
  // error.
  std::optional<Briefing> briefing;
  // Warnings about values the assembler never writes (each naming the
  // offset, the expected and the found value), in file order, at most 100
  // of a kind (`rule`), the last of a kind with more followed by "... and N
  // more like this"; after them, the one error that ended the read, if any.
  // Every diagnostic but those closing notes has a byte offset into the
  // file.
  std::vector<Diagnostic> diagnostics;
  // The empty entries the text block lacks to hold the 32 its count gives:
  // 0 for a file of today's form; for one of the older form, which ends
  // after its texts and 16 empty entries, 15 - n for its n texts (n < 15).
  // The writer gives the same file with these entries (2 zero bytes each)
  // appended.
  uint64_t text_entries_missing = 0;
};

// Reads the ten blocks of a briefing file. Any bytes are safe: the reader
// never looks outside `bytes` and sizes nothing from a count it has not
// checked against the bytes left. Every inconsistency ends the read with an
// error naming the offset and the block; values that the file may hold but
// the assembler never writes give warnings and the read goes on, the model
// keeping what it has room for.
//
// The counters of the briefing equal the lengths of its lists. The tag block
// cannot tell empty tags at its end from its fill, so the tag list ends with
// the last tag that has characters; so does the text list of a text block
// of 32 entries that holds at most 15 texts.
BriefingRead read_briefing(std::string_view bytes);

// The most bytes a briefing file that begins with `head` can hold: the
// largest file the layout allows (layout::kLargestFileSize), narrowed by the
// counts and lengths `head` already holds (objects, coordinate sets, pages
// and their lengths, tags). 0 when `head` holds a count or length that
// read_briefing refuses, such as an object count of 400: the bytes after it
// change nothing, and read_briefing reports the same error on `head` alone.
// A ReadLimit for read_whole_file.
uint64_t briefing_size_bound(std::string_view head);

// The note of a disassembler's self-check on a file of the older form that
// the source reproduces with the empty entries it lacks appended.
constexpr const char* kWrittenWithAllTextEntries = "written again with the text block's 32 entries";

// What a tool says when a briefing file goes on past that bound.
constexpr const char* kPastLargestBriefing =
    "stopped reading: the input goes on past the most bytes that a briefing file with its counts "
    "and lengths can hold";

}  // namespace tarnvel

#endif  // TARNVEL_BRIEFING_FILE_BRIEFING_READER_H_
