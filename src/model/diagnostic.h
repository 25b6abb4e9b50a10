// Diagnostics: what the tools report about a source or a briefing file, and
// how a failed assembly reaches its caller.
#ifndef TARNVEL_MODEL_DIAGNOSTIC_H_
#define TARNVEL_MODEL_DIAGNOSTIC_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tarnvel {

enum class Severity { kNote, kWarning, kError };

// A severity as the checker's report and the studio name it.
inline const char* severity_name(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return "error";
    case Severity::kWarning:
      return "warning";
    case Severity::kNote:
      break;
  }
  return "note";
}

// A diagnostic that is about no particular byte.
constexpr uint64_t kNoOffset = UINT64_MAX;

// A mend of the source that a diagnostic offers: the bytes [start, end) are
// replaced by `replacement` (an insertion has start == end, a removal an
// empty replacement). `label` says it in words, for a menu or a listing.
struct FixIt {
  uint64_t start = 0;
  uint64_t end = 0;
  std::string replacement;
  std::string label;
};

// One report: its severity, where it points (a byte offset in the source or
// the briefing file it is about), its text and, for a lint finding, the name
// of the rule that made it. The library never prints a diagnostic; the tool
// decides how to show it. For the assembler's own messages `message` is the
// exact text it prints, line end included. The notes that explain a
// diagnostic (each a Diagnostic of severity note with its own offset) follow
// it in the list that holds it.
struct Diagnostic {
  std::string message;
  // The exit status of a failure that ends the run.
  int status = 1;
  Severity severity = Severity::kError;
  uint64_t offset = kNoOffset;
  std::string rule;
  // The mends it offers, in source order, never overlapping.
  std::vector<FixIt> fixes;
  // Found by a checker that read on past an earlier error, where the
  // assembler would have stopped.
  bool after_recovery = false;
};

// Thrown from deep inside the reader and the parsers; caught where the
// library hands its result to a caller (assemble, run_tarnvel), which turns
// it back into a value.
struct AssemblyError {
  Diagnostic diagnostic;
};

// An error that ends the run with `message` and exit status 1.
inline Diagnostic error_diagnostic(std::string message) {
  Diagnostic diagnostic;
  diagnostic.message = std::move(message);
  return diagnostic;
}

// Ends the assembly with `message` and exit status 1.
[[noreturn]] inline void fail(std::string message) {
  throw AssemblyError{error_diagnostic(std::move(message))};
}

}  // namespace tarnvel

#endif  // TARNVEL_MODEL_DIAGNOSTIC_H_
