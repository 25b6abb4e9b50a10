// Showing the diagnostics of a check: the compilers' text form, or JSON.
#ifndef TARNVEL_CHECK_REPORT_H_
#define TARNVEL_CHECK_REPORT_H_

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "model/diagnostic.h"

namespace tarnvel {

// One checked file and what was found in it.
struct CheckedFile {
  std::string name;
  std::string source;
  std::vector<Diagnostic> diagnostics;
};

// How many bytes of a source line a diagnostic shows at most: a longer line
// is shown as a window around the column, with `...` where it is cut.
constexpr uint64_t kShownLineWidth = 160;

// `FILE:LINE:COLUMN: error|warning|note: MESSAGE [rule]`, then the source
// line (a window of it when long, control bytes shown as `<U+001B>`) and a
// caret under the column, then each fix-it: its replacement under the bytes
// it replaces when it stays on the line, else a `fix-it:` line with its
// place and label. With `color`, in the terminal's colours.
void print_text_diagnostics(std::string_view name, std::string_view source,
                            const std::vector<Diagnostic>& diagnostics, bool color,
                            std::ostream& out);

// print_text_diagnostics for one file.
void print_text_report(const CheckedFile& file, bool color, std::ostream& out);

// A JSON document of every diagnostic of every file, written as the files
// are checked: begin() writes its opening, add() one file's diagnostics
// (whose source may be released afterwards), end() its close. Each
// diagnostic is an entry of the flat list "diagnostics" with its file, line,
// column, offset, severity, rule and message, its "fixes" (each a range of a
// start and an end, each a line, column and offset, a replacement and a
// label) and, for one that is not a note, its "notes" (each with its own
// position); the notes also stand in the flat list after it, as before.
class JsonReport {
 public:
  explicit JsonReport(std::ostream& out) : out_(out) {}
  void begin();
  void add(std::string_view name, std::string_view source,
           const std::vector<Diagnostic>& diagnostics);
  void end();

 private:
  std::ostream& out_;
  bool has_entry_ = false;
};

// One JSON document holding every diagnostic of every file.
void print_json_report(const std::vector<CheckedFile>& files, std::ostream& out);

}  // namespace tarnvel

#endif  // TARNVEL_CHECK_REPORT_H_
