// Reading a briefing file back into a Briefing.
#ifndef TARNVEL_BRIEFING_FILE_BRIEFING_READER_H_
#define TARNVEL_BRIEFING_FILE_BRIEFING_READER_H_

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
  // offset, the expected and the found value), in file order; after them,
  // the one error that ended the read, if any. Every diagnostic has a byte
  // offset into the file.
  std::vector<Diagnostic> diagnostics;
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
// the last tag that has characters.
BriefingRead read_briefing(std::string_view bytes);

}  // namespace tarnvel

#endif  // TARNVEL_BRIEFING_FILE_BRIEFING_READER_H_
