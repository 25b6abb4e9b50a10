// The lint rules: mistakes that the assembler accepts without a word.
#ifndef TARNVEL_CHECK_LINT_H_
#define TARNVEL_CHECK_LINT_H_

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
};

// Runs every rule over a source that assembled; each finding is a warning
// (or, for the rules about what no page shows, a note) followed by the
// notes that explain it.
std::vector<Diagnostic> run_lint(const LintInput& input);

// Findings about one name, cargo or type value whose read begins at
// `value_start`: characters dropped, spaces at either end (`what` says which
// value). Appended to `out`.
void lint_line_value(std::string_view source, uint64_t value_start, std::string_view what,
                     bool check_spaces, std::vector<Diagnostic>& out);

// The offset of the character at which a name or cargo value whose read
// begins at `value_start` is cut to 16 characters.
uint64_t field_cut_offset(std::string_view source, uint64_t value_start);

// A diagnostic of a checker rule.
Diagnostic finding(Severity severity, uint64_t offset, std::string message, std::string_view rule);

}  // namespace tarnvel

#endif  // TARNVEL_CHECK_LINT_H_
