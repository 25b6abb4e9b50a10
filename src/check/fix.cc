#include "check/fix.h"

#include <algorithm>

#include "check/position.h"

namespace tarnvel {

std::string apply_fixes(std::string_view source, const std::vector<Diagnostic>& diagnostics,
                        std::vector<FixIt>* applied, std::vector<FixIt>* originals) {
  std::vector<const FixIt*> fixes;
  for (const Diagnostic& diagnostic : diagnostics) {
    for (const FixIt& fix : diagnostic.fixes) {
      if (fix.start <= fix.end && fix.end <= source.size()) fixes.push_back(&fix);
    }
  }
  std::stable_sort(fixes.begin(), fixes.end(),
                   [](const FixIt* a, const FixIt* b) { return a->start < b->start; });
  std::string out;
  out.reserve(source.size());
  uint64_t copied = 0;
  // Two insertions at one place would leave their order to chance; the
  // second is left out as an overlap.
  bool inserted_here = false;
  for (const FixIt* fix : fixes) {
    if (fix->start < copied || (fix->start == copied && inserted_here)) continue;
    out.append(source.substr(copied, fix->start - copied));
    if (applied != nullptr) {
      FixIt moved = *fix;
      moved.end = out.size() + fix->replacement.size();
      moved.start = out.size();
      applied->push_back(std::move(moved));
    }
    if (originals != nullptr) originals->push_back(*fix);
    out += fix->replacement;
    inserted_here = fix->start == fix->end;
    copied = fix->end;
  }
  out.append(source.substr(copied));
  return out;
}

CheckCounts count_check(const CheckResult& result) {
  CheckCounts counts;
  counts.failed = result.failed;
  for (const Diagnostic& diagnostic : result.diagnostics) {
    if (diagnostic.severity == Severity::kWarning) ++counts.warnings;
  }
  return counts;
}

bool no_worse(const CheckCounts& before, const CheckCounts& after) {
  if (after.failed) return before.failed;
  return before.failed || after.warnings <= before.warnings;
}

namespace {

// The diagnostics that offer a mend.
std::size_t offering_mends(const CheckResult& result) {
  std::size_t count = 0;
  for (const Diagnostic& diagnostic : result.diagnostics) count += !diagnostic.fixes.empty();
  return count;
}

}  // namespace

FixOutcome fix_source(std::string_view source, const CheckOptions& options, int most_rounds) {
  // Each round mends every error and warning the check before it found; the
  // check reports every error, reading on past each, so a round is needed
  // again only for what a mend lets the reading reach (the inside of a
  // block whose misspelt opener it mended) or for a mend that had to wait
  // (two at one place, the numbers a key takes back): a few rounds however
  // many mends there are. A mend never offers itself again, so rounds reach
  // a source that offers none; `most_rounds` bounds them all the same.
  CheckOptions all = options;
  all.max_per_rule = 0;
  FixOutcome outcome;
  CheckResult result = check_source(source, all);
  outcome.before = count_check(result);
  outcome.after = outcome.before;
  outcome.fixed = std::string(source);
  std::size_t kept_offering = offering_mends(result);
  std::string current(source);
  std::vector<FixChange> changes;
  for (int round = 0; round < most_rounds; ++round) {
    std::vector<FixIt> this_round;
    std::vector<FixIt> originals;
    // A key's numbers put back on its line give the lines after it their
    // meaning again, which changes what the rest of the page says: such
    // mends go alone in their round, and the next check sees their effect.
    std::vector<Diagnostic> chosen;
    for (const Diagnostic& diagnostic : result.diagnostics) {
      if (diagnostic.rule == "numbers-past-line" && !diagnostic.fixes.empty()) {
        chosen.push_back(diagnostic);
      }
    }
    std::string next =
        apply_fixes(current, chosen.empty() ? result.diagnostics : chosen, &this_round, &originals);
    if (this_round.empty() || next == current) {
      outcome.settled = outcome.fixed == current;
      break;
    }
    const LineIndex lines(current);
    for (const FixIt& fix : originals) changes.push_back({lines.locate(fix.start), fix.label});
    current = std::move(next);
    result = check_source(current, all);
    const CheckCounts counts = count_check(result);
    if (no_worse(outcome.before, counts)) {
      outcome.fixed = current;
      outcome.changes = changes;
      outcome.after = counts;
      kept_offering = offering_mends(result);
    }
  }
  if (!outcome.settled) outcome.unmended = kept_offering;
  return outcome;
}

}  // namespace tarnvel
