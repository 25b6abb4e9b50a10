// What the language features share: reading the text around an offset,
// the part of the source a line stands in, and what the page command under
// an offset and its numbers name. Each feature has a file of its own:
// analysis.cc (the analysis and its diagnostics, and these lookups),
// hover.cc, completion.cc, cross_references.cc (definition and references),
// symbols.cc (document symbols and inlay hints) and highlight_runs.cc.
#ifndef TARNVEL_LANGUAGE_FEATURES_INTERNAL_H_
#define TARNVEL_LANGUAGE_FEATURES_INTERNAL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "language/features.h"
#include "model/event_opcode.h"
#include "source/source_reader.h"

namespace tarnvel {
namespace language_detail {

// --- Reading the text around an offset ------------------------------------------

bool is_blank(char c);

struct Line {
  uint64_t start = 0;
  uint64_t end = 0;  // before its line end
};

// The line that holds `offset`, without its line end.
Line line_around(std::string_view source, uint64_t offset);

// `text` without the blanks at either end.
std::string_view trimmed(std::string_view text);

// The word (letters, digits, `_`, and a leading `:`) that holds `offset` or
// ends there.
ByteRange word_around(std::string_view source, uint64_t offset);

// Which part of the source a line stands in, read line by line as the
// sections open and close.
enum class Context {
  kTop,
  kSetup,
  kBriefingSetup,
  kObjectData,
  kObject,
  kPageData,
  kPage,
  kCommands,
  kTagData,
  kTextData,
  kText,  // the lines of a text
  kEnd,   // after `:efile`
};

// The context that governs the line holding `offset`.
Context context_at(std::string_view source, uint64_t offset);

// --- Page commands and what their numbers name -----------------------------------

using Target = CommandTarget;

// What the second number of `command` (its first after the time) names:
// the target of its row in page_commands.def.
Target target_of(std::string_view command);

// The page command whose line holds `offset`, read again.
std::optional<KeyRead> command_at(const Analysis& analysis, uint64_t offset);

// The number of `read` that holds `offset`, or null.
const NumberRead* number_at(const KeyRead& read, uint64_t offset);

// The name of object type `type`, or "type N" for one the game has none for.
std::string type_name(int16_t type);

}  // namespace language_detail
}  // namespace tarnvel

#endif  // TARNVEL_LANGUAGE_FEATURES_INTERNAL_H_
