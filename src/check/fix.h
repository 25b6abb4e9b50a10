// Applying fix-its: the mends the diagnostics of a check offer, put into the
// source, and a source mended until it offers no more.
#ifndef TARNVEL_CHECK_FIX_H_
#define TARNVEL_CHECK_FIX_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "check/position.h"
#include "model/diagnostic.h"

namespace tarnvel {

// `source` with the fix-its of `diagnostics` applied, in source order. A
// fix-it that overlaps one applied before it, or that reaches past the
// source, is left out (two diagnostics may offer mends of the same bytes).
// `applied`, when given, receives each applied fix-it with its start moved
// to where its replacement stands in the result; `originals` each applied
// fix-it as it was.
std::string apply_fixes(std::string_view source, const std::vector<Diagnostic>& diagnostics,
                        std::vector<FixIt>* applied = nullptr,
                        std::vector<FixIt>* originals = nullptr);

// What a check found, counted: whether the assembly failed, and its
// warnings (the lint rules' included, none capped).
struct CheckCounts {
  bool failed = false;
  std::size_t warnings = 0;
};

CheckCounts count_check(const CheckResult& result);

// True when `after` is no worse than `before`: it fails only where `before`
// failed too, and a source that assembled keeps at most as many warnings.
bool no_worse(const CheckCounts& before, const CheckCounts& after);

// One mend made: where, in the source as it stood when it was made (the
// source given, for the mends of the first round), and what.
struct FixChange {
  LineColumn place;
  std::string label;
};

struct FixOutcome {
  // The mended source; equal to the source when nothing was applied or
  // when every mend would have made it worse.
  std::string fixed;
  // The mends that made `fixed`, in the order they were made.
  std::vector<FixChange> changes;
  CheckCounts before;
  CheckCounts after;
  // True when the rounds ended because the last check offered nothing more
  // to mend and its source was kept: mending `fixed` again changes nothing.
  // False when the rounds ran out first, or when the last mends were
  // dropped for making the source worse.
  bool settled = false;
  // When not settled: the diagnostics of `fixed` that still offer a mend,
  // which the tools report as left undone.
  std::size_t unmended = 0;
};

// The most rounds of check and mend that fix_source makes.
constexpr int kMostFixRounds = 64;

// Applies the fix-its of `source`'s check, checks the result and applies
// its fix-its in turn, until a check offers none (or `most_rounds` have
// passed). The last result that is no worse than `source` is kept. Each
// round costs a check and a pass over the source, and a round mends every
// diagnostic its check found, so the cost grows with the source, not with
// the number of its mistakes.
FixOutcome fix_source(std::string_view source, const CheckOptions& options,
                      int most_rounds = kMostFixRounds);

}  // namespace tarnvel

#endif  // TARNVEL_CHECK_FIX_H_
