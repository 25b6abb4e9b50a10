// Where the warnings of an assembly go as they arise.
#ifndef TARNVEL_MODEL_DIAGNOSTIC_SINK_H_
#define TARNVEL_MODEL_DIAGNOSTIC_SINK_H_

#include <ostream>
#include <utility>
#include <vector>

#include "model/diagnostic.h"

namespace tarnvel {

// The assembler prints each warning's text the moment it arises, so that
// warnings and the dump listing come out in the order they always have; a
// checker keeps the warnings, positions and all, to show them its own way.
class DiagnosticSink {
 public:
  explicit DiagnosticSink(std::ostream& print) : print_(&print) {}
  explicit DiagnosticSink(std::vector<Diagnostic>& keep) : keep_(&keep) {}

  void report(Diagnostic diagnostic) {
    if (print_ != nullptr) {
      *print_ << diagnostic.message;
    } else {
      keep_->push_back(std::move(diagnostic));
    }
  }

 private:
  std::ostream* print_ = nullptr;
  std::vector<Diagnostic>* keep_ = nullptr;
};

// A warning of the assembler: its text (line end included), where it points
// and the name of the rule that switches it off in a checker.
inline Diagnostic warning_diagnostic(std::string message, uint64_t offset, std::string rule) {
  Diagnostic diagnostic;
  diagnostic.message = std::move(message);
  diagnostic.status = 0;
  diagnostic.severity = Severity::kWarning;
  diagnostic.offset = offset;
  diagnostic.rule = std::move(rule);
  return diagnostic;
}

}  // namespace tarnvel

#endif  // TARNVEL_MODEL_DIAGNOSTIC_SINK_H_
