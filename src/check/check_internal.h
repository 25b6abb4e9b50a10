// The parts of the checker its driver (check.cc) shares with the rule
// registry (rules.cc) and the explanations of the assembler's diagnostics
// (explanations.cc).
#ifndef TARNVEL_CHECK_CHECK_INTERNAL_H_
#define TARNVEL_CHECK_CHECK_INTERNAL_H_

#include <string_view>
#include <vector>

#include "briefing_file/briefing_writer.h"
#include "check/check.h"
#include "check/position.h"
#include "check/recovery.h"
#include "check/source_map.h"
#include "model/briefing.h"
#include "model/diagnostic.h"
#include "source/source_reader.h"

namespace tarnvel {
namespace check_detail {

// True when the diagnostics of `rule` are kept under `options`; a
// diagnostic without a rule always is.
bool rule_on(std::string_view rule, const CheckOptions& options);

// Notes and fix-its for a keyword that no keyword of its level matched,
// appended to `out`. `marks` are those recorded before the keyword was
// refused.
void explain_unknown_keyword(std::string_view source, const LineIndex& lines, Diagnostic& error,
                             const Refusal& refusal, const std::vector<Mark>& marks,
                             std::vector<Diagnostic>& out);

// The note and fix-it for a keyword that a level around the refusing one
// accepts: the blocks still open before it lack their ends.
void explain_unclosed(std::string_view source, const LineIndex& lines, Diagnostic& error,
                      const Refusal& refusal, const std::vector<Mark>& marks,
                      std::vector<Diagnostic>& out);

// Positions a refusal of the writer, which names no place itself, and adds
// the notes that explain it.
void place_refusal(std::string_view source, Diagnostic& error, const BriefingRefusal& refusal,
                   const SourceMap& map, std::vector<Diagnostic>& notes);

// Did-you-mean notes and a fix-it for the assembler's warnings about a value
// that matched no name, a note of what the briefing file keeps instead, and
// the exact place of a cut name or cargo.
void place_warning(std::string_view source, Diagnostic& warning, const Briefing& briefing,
                   const SourceMap& map, std::vector<Diagnostic>& notes);

}  // namespace check_detail
}  // namespace tarnvel

#endif  // TARNVEL_CHECK_CHECK_INTERNAL_H_
