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

// `FILE:LINE:COLUMN: error|warning|note: MESSAGE [rule]`, then the source
// line and a caret under the column; with `color`, in the terminal's colours.
void print_text_report(const CheckedFile& file, bool color, std::ostream& out);

// One JSON document holding every diagnostic of every file.
void print_json_report(const std::vector<CheckedFile>& files, std::ostream& out);

}  // namespace tarnvel

#endif  // TARNVEL_CHECK_REPORT_H_
