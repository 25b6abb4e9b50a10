// Checking a source: the assembler's own errors and warnings, each pointing
// at where it arises, and lint rules for mistakes the assembler accepts.
#ifndef TARNVEL_CHECK_CHECK_H_
#define TARNVEL_CHECK_CHECK_H_

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check/source_map.h"
#include "model/briefing.h"
#include "model/diagnostic.h"

namespace tarnvel {

// A rule of the checker that can be switched off (or, when off by default,
// on) by name. The assembler's warnings have rules too.
struct CheckRule {
  std::string_view name;
  bool on_by_default;
  std::string_view summary;
};

// Every rule, in the order the manual lists them.
const std::vector<CheckRule>& check_rules();

// True when `name` names a rule.
bool is_check_rule(std::string_view name);

struct CheckOptions {
  // Rules switched on or off from their default.
  std::set<std::string, std::less<>> enabled;
  std::set<std::string, std::less<>> disabled;
  // The lint rules run. When false, only the rules named in `enabled` do,
  // and otherwise just the assembler's own errors and warnings are reported.
  bool lint = true;
  // The most diagnostics of one rule kept for a source, each with its notes;
  // a closing note says how many more there were. 0 keeps them all.
  std::size_t max_per_rule = 100;
};

// Switches the rule `name` on or off from its default; `unused` names the
// three rules about what no page shows. False when no rule has the name.
bool set_check_rule(std::string_view name, bool on, CheckOptions& options);

struct CheckResult {
  // Every diagnostic in source order; the notes that explain one follow it
  // directly. Offsets lie within the source (its size at most).
  std::vector<Diagnostic> diagnostics;
  // The assembly failed: the last diagnostic with severity error is why.
  bool failed = false;
  // What the assembler read; the lint rules looked at it.
  Briefing briefing;
  // Where the sections, objects, pages, tags and texts that were read stand.
  SourceMap map;
  bool dump_requested = false;
};

// True for a diagnostic that stands on its own: not a note, or a note that
// explains nothing before it (a rule about what no page shows, the closing
// note of a capped rule). The notes that follow one explain it.
bool stands_alone(const Diagnostic& diagnostic);

// Assembles `source` in memory as the assembler does (writing nothing) and
// reports what it finds. The messages of the assembler's own diagnostics are
// its exact texts, line ends included.
CheckResult check_source(std::string_view source, const CheckOptions& options);

}  // namespace tarnvel

#endif  // TARNVEL_CHECK_CHECK_H_
