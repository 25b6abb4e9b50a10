#include "check/check.h"

#include <algorithm>
#include <map>
#include <new>
#include <optional>

#include "assembler/assemble.h"
#include "briefing_file/briefing_writer.h"
#include "check/check_internal.h"
#include "check/lint.h"
#include "check/position.h"
#include "check/recovery.h"
#include "check/source_map.h"
#include "model/diagnostic_sink.h"
#include "source/keywords.h"

namespace tarnvel {
namespace {

using check_detail::explain_unclosed;
using check_detail::explain_unknown_keyword;
using check_detail::place_refusal;
using check_detail::place_warning;
using check_detail::rule_on;

bool is_head(const Diagnostic& diagnostic) { return stands_alone(diagnostic); }

// Sorts diagnostics by offset, each keeping the notes that follow it.
void sort_in_source_order(std::vector<Diagnostic>& diagnostics) {
  std::vector<std::vector<Diagnostic>> groups;
  for (Diagnostic& diagnostic : diagnostics) {
    if (groups.empty() || is_head(diagnostic)) groups.emplace_back();
    groups.back().push_back(std::move(diagnostic));
  }
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
    return a.front().offset < b.front().offset;
  });
  diagnostics.clear();
  for (auto& group : groups) {
    for (Diagnostic& diagnostic : group) diagnostics.push_back(std::move(diagnostic));
  }
}

// Drops what the options switch off, and what passes a rule's cap: a
// diagnostic and the notes after it. Errors always stay. A closing note for
// each capped rule, at the first diagnostic it left out, says how many.
void apply_options(std::vector<Diagnostic>& diagnostics, const CheckOptions& options,
                   const std::map<std::string, LeftOut, std::less<>>& lint_left_out) {
  std::vector<Diagnostic> kept;
  struct Capped {
    std::size_t shown = 0;
    std::size_t left_out = 0;
    uint64_t first_left_out = 0;
  };
  std::map<std::string, Capped, std::less<>> per_rule;
  bool keeping = true;
  for (Diagnostic& diagnostic : diagnostics) {
    if (is_head(diagnostic)) {
      keeping = diagnostic.severity == Severity::kError || rule_on(diagnostic.rule, options);
      if (keeping && diagnostic.severity != Severity::kError && options.max_per_rule != 0) {
        Capped& count = per_rule[diagnostic.rule];
        if (count.shown == options.max_per_rule) {
          if (count.left_out++ == 0) count.first_left_out = diagnostic.offset;
          keeping = false;
        } else {
          ++count.shown;
        }
      }
    }
    if (keeping) kept.push_back(std::move(diagnostic));
  }
  // What the lint run counted past the cap without keeping it.
  for (const auto& [rule, left] : lint_left_out) {
    if (!rule_on(rule, options)) continue;
    Capped& count = per_rule[rule];
    if (count.left_out == 0 || left.first < count.first_left_out) count.first_left_out = left.first;
    count.left_out += left.count;
  }
  for (const auto& [rule, count] : per_rule) {
    if (count.left_out == 0) continue;
    Diagnostic closing = finding(Severity::kNote, count.first_left_out,
                                 std::to_string(count.left_out) + " more [" + rule +
                                     "] not shown (--max-diagnostics=0 shows all)",
                                 rule);
    // It closes the list rather than explaining the diagnostic before it.
    closing.rule = "max-diagnostics";
    kept.push_back(std::move(closing));
  }
  diagnostics = std::move(kept);
}

// The rule of a keyword the reader refused, from where it stood: a block
// left open before it, a key whose value its level refuses (the number of
// coordinate sets is the only one), or a word its level does not know.
std::string_view refusal_rule(const Refusal& refusal) {
  if (!refusal.unclosed.empty()) return "missing-block-end";
  if (refusal.level == ReadLevel::kSetup && refusal.token == keyword::kNumberOfCoordinateSets) {
    return "coord-sets";
  }
  return "unknown-keyword";
}

// What ended the reading, when something did.
struct ReadEnd {
  std::optional<Diagnostic> failure;
  // What the briefing file could not hold, when that is the failure.
  BriefingRefusal unfit;
  // The source was read to its end into a briefing that fits: what the
  // lint rules count on.
  bool read_whole = false;
};

// Reads `source` into `result` as the assembler does, with marks on and
// reading on past each keyword it refuses (`recovery` keeps them).
ReadEnd read_marked(std::string_view source, std::vector<Mark>& marks,
                    std::vector<Diagnostic>& warnings, CheckRecovery& recovery,
                    CheckResult& result) {
  ReadEnd end;
  try {
    SourceReader reader = make_memory_reader(source);
    reader.marks = &marks;
    reader.recovery = &recovery;
    DiagnosticSink sink(warnings);
    result.dump_requested = read_source(reader, result.briefing, sink);
    end.read_whole = true;
    // What the briefing file cannot hold is the assembler's error only
    // when reading met none.
    BriefingRefusal refusal = briefing_refusal(result.briefing);
    const bool fits = refusal.kind == BriefingRefusal::Kind::kNone;
    if (!fits && recovery.refusals().empty()) {
      end.failure = error_diagnostic(std::move(refusal.message));
      end.unfit = std::move(refusal);
    } else if (!fits || recovery.stopped()) {
      // The lint rules count on a briefing that fits, read to its end.
      end.read_whole = false;
    }
  } catch (AssemblyError& error) {
    // Moved, not copied: its message may quote a token a whole line long.
    end.failure = std::move(error.diagnostic);
  } catch (const std::bad_alloc&) {
    end.failure = error_diagnostic("Out of memory.\n");
  }
  return end;
}

// Appends each keyword the reader refused, placed and with its notes, to
// `found`; returns the offset of the last one (0 when there is none).
uint64_t add_refusals(std::string_view source, std::vector<Refusal>& refusals,
                      const std::vector<Mark>& marks, std::vector<Diagnostic>& found) {
  uint64_t last_refusal = 0;
  // Made once for every error's notes: a source may hold errors on most of
  // its lines.
  const LineIndex refusal_lines(refusals.empty() ? std::string_view() : source);
  for (Refusal& refusal : refusals) {
    last_refusal = refusal.error.offset;
    Diagnostic error = std::move(refusal.error);
    error.rule = std::string(refusal_rule(refusal));
    error.offset = token_start(source, error.offset);
    std::vector<Diagnostic> notes;
    if (!refusal.unclosed.empty()) {
      explain_unclosed(source, refusal_lines, error, refusal, marks, notes);
    } else if (error.rule == "unknown-keyword") {
      explain_unknown_keyword(source, refusal_lines, error, refusal, marks, notes);
    }
    found.push_back(std::move(error));
    for (Diagnostic& note : notes) found.push_back(std::move(note));
  }
  return last_refusal;
}

// Appends the assembler's warnings, placed and with their notes, to
// `found`; those from `warnings_read` on came from reading on past an error.
void add_warnings(std::string_view source, std::vector<Diagnostic>& warnings,
                  std::size_t warnings_read, const Briefing& briefing, const SourceMap& map,
                  std::vector<Diagnostic>& found) {
  for (std::size_t i = 0; i < warnings.size(); ++i) {
    Diagnostic& warning = warnings[i];
    warning.after_recovery = i >= warnings_read;
    std::vector<Diagnostic> notes;
    place_warning(source, warning, briefing, map, notes);
    found.push_back(std::move(warning));
    for (Diagnostic& note : notes) found.push_back(std::move(note));
  }
}

// Appends the error that ended the reading, placed and with its notes, to
// `found`.
void add_failure(std::string_view source, ReadEnd& end, bool after_refusals, const SourceMap& map,
                 std::vector<Diagnostic>& found) {
  // An error that ended the reading: the assembler's, unless reading
  // had gone on past an earlier one.
  // Every keyword the reader refused was a refusal above: what ends
  // the reading here is what the briefing file cannot hold (or memory
  // running out).
  Diagnostic error = std::move(*end.failure);
  error.rule = "unfit-briefing";
  error.after_recovery = after_refusals;
  std::vector<Diagnostic> notes;
  if (error.offset == kNoOffset) {
    if (end.read_whole) place_refusal(source, error, end.unfit, map, notes);
    if (error.offset == kNoOffset) error.offset = source.size();
  } else {
    error.offset = token_start(source, error.offset);
  }
  found.push_back(std::move(error));
  for (Diagnostic& note : notes) found.push_back(std::move(note));
}

// Appends what the lint rules find to `found`, those `options` runs;
// `last_refusal` is the offset of the last keyword the reader refused.
void add_lint(std::string_view source, const CheckOptions& options, const Briefing& briefing,
              const SourceMap& map, uint64_t last_refusal,
              std::map<std::string, LeftOut, std::less<>>& lint_left_out,
              std::vector<Diagnostic>& found) {
  const LineIndex lines(source);
  // A block opened before an error and left open at the source's end,
  // or a page without end_cmds, is most likely what reading on past
  // the error skipped: not reported again.
  bool keeping = true;
  for (Diagnostic& diagnostic :
       run_lint({source, briefing, map, lines, options.max_per_rule}, &lint_left_out)) {
    if (is_head(diagnostic)) {
      keeping = options.lint || options.enabled.count(diagnostic.rule) != 0;
      if ((diagnostic.rule == "unclosed" || diagnostic.rule == "missing-end-cmds") &&
          diagnostic.offset < last_refusal) {
        keeping = false;
      }
    }
    if (keeping) found.push_back(std::move(diagnostic));
  }
}

// What stands after the first error was found by reading on past it; its
// notes with it.
void mark_after_first_error(std::vector<Diagnostic>& found) {
  bool past_first_error = false;
  bool head_after = false;
  for (Diagnostic& diagnostic : found) {
    if (is_head(diagnostic)) {
      head_after = diagnostic.after_recovery || past_first_error;
      if (diagnostic.severity == Severity::kError) past_first_error = true;
    }
    diagnostic.after_recovery = head_after;
  }
}

}  // namespace

Diagnostic finding(Severity severity, uint64_t offset, std::string message, std::string_view rule) {
  Diagnostic diagnostic;
  diagnostic.message = std::move(message);
  diagnostic.status = severity == Severity::kError ? 1 : 0;
  diagnostic.severity = severity;
  diagnostic.offset = offset;
  diagnostic.rule = std::string(rule);
  return diagnostic;
}

bool stands_alone(const Diagnostic& diagnostic) {
  return diagnostic.severity != Severity::kNote || notes_stand_alone(diagnostic.rule) ||
         diagnostic.rule == "max-diagnostics";
}

CheckResult check_source(std::string_view source, const CheckOptions& options) {
  CheckResult result;
  std::vector<Diagnostic> warnings;
  std::vector<Mark> marks;
  std::vector<Diagnostic> found;
  std::map<std::string, LeftOut, std::less<>> lint_left_out;
  // Keywords refused on the way: reading went on after each.
  CheckRecovery recovery(source, marks, result.briefing, warnings);
  ReadEnd end = read_marked(source, marks, warnings, recovery, result);

  const SourceMap map = build_source_map(source, marks);
  // The errors first, so that a warning or finding at the same offset
  // comes after the error it follows in the reading.
  std::vector<Refusal>& refusals = recovery.refusals();
  const uint64_t last_refusal = add_refusals(source, refusals, marks, found);
  // The assembler stops at its first error: the warnings after it come
  // from reading on.
  const std::size_t warnings_read =
      refusals.empty() ? warnings.size() : refusals.front().warnings_before;
  add_warnings(source, warnings, warnings_read, result.briefing, map, found);
  sort_in_source_order(found);
  if (end.failure) {
    add_failure(source, end, !refusals.empty(), map, found);
  } else {
    if (end.read_whole && (options.lint || !options.enabled.empty())) {
      add_lint(source, options, result.briefing, map, last_refusal, lint_left_out, found);
    }
    sort_in_source_order(found);
  }
  result.failed = end.failure.has_value() || !refusals.empty();
  mark_after_first_error(found);
  apply_options(found, options, lint_left_out);
  result.diagnostics = std::move(found);
  result.map = map;
  return result;
}

}  // namespace tarnvel
