// The lint rules: mistakes that the assembler accepts without a word.
#ifndef TARNVEL_CHECK_LINT_H_
#define TARNVEL_CHECK_LINT_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "check/position.h"
#include "check/source_map.h"
#include "model/briefing.h"
#include "model/diagnostic.h"

namespace tarnvel {

struct LintInput {
  std::string_view source;
  const Briefing& briefing;
  const SourceMap& map;
  const LineIndex& lines;
  // The most findings of one rule kept, each with its notes (0: all); the
  // others are only counted, so that a source with a million of one
  // mistake takes no memory for them.
  std::size_t max_per_rule = 0;
};

// The findings of one rule a lint run counted but did not keep.
struct LeftOut {
  std::size_t count = 0;
  uint64_t first = 0;  // the offset of the first one
};

// Runs every rule over a source that assembled; each finding is a warning
// (or, for the rules about what no page shows, a note) followed by the
// notes that explain it.
std::vector<Diagnostic> run_lint(const LintInput& input,
                                 std::map<std::string, LeftOut, std::less<>>* left_out = nullptr);

// Findings about one name, cargo or type value whose read begins at
// `value_start`: characters dropped, spaces at either end (`what` says which
// value). Appended to `out`.
void lint_line_value(std::string_view source, uint64_t value_start, std::string_view what,
                     bool check_spaces, std::vector<Diagnostic>& out);

// The offset of the character at which a name or cargo value whose read
// begins at `value_start` is cut to 16 characters.
uint64_t field_cut_offset(std::string_view source, uint64_t value_start);

// The offset where the line holding `offset` ends: its line end (a carriage
// return before it included), or the source's end.
uint64_t line_end_of(std::string_view source, uint64_t offset);

// The line end the line holding `offset` uses ("\r\n" or "\n"); an inserted
// line takes the same, and so does one inserted into a last line without.
std::string line_break_of(std::string_view source, uint64_t offset);

// The offset of the first byte of the line holding `offset`.
uint64_t line_start_of(std::string_view source, uint64_t offset);

// The offset of the first byte of the line after the one holding `offset`
// (the source's size when there is none).
uint64_t next_line_start(std::string_view source, uint64_t offset);

// A fix-it replacing [start, end) by `replacement`.
FixIt make_fix(uint64_t start, uint64_t end, std::string replacement, std::string label);

// True for a rule whose notes stand on their own, explaining nothing before
// them: what no page uses, and what other readers of the file take
// differently.
bool notes_stand_alone(std::string_view rule);

// A diagnostic of a checker rule.
Diagnostic finding(Severity severity, uint64_t offset, std::string message, std::string_view rule);

}  // namespace tarnvel

#endif  // TARNVEL_CHECK_LINT_H_
