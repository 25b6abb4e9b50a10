#include "check/report.h"

#include <nlohmann/json.hpp>

#include "check/position.h"

namespace tarnvel {
namespace {

const char* severity_name(Severity severity) {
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

const char* severity_color(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return "\033[1;31m";
    case Severity::kWarning:
      return "\033[1;35m";
    case Severity::kNote:
      break;
  }
  return "\033[1;36m";
}

// The assembler's messages end with their line end; shown, they do not.
std::string_view shown_message(const std::string& message) {
  std::string_view text = message;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

void print_text_report(const CheckedFile& file, bool color, std::ostream& out) {
  const LineIndex lines(file.source);
  const char* bold = color ? "\033[1m" : "";
  const char* reset = color ? "\033[0m" : "";
  for (const Diagnostic& diagnostic : file.diagnostics) {
    const LineColumn place = lines.locate(diagnostic.offset);
    out << bold << file.name << ':' << place.line << ':' << place.column << ":" << reset << ' '
        << (color ? severity_color(diagnostic.severity) : "") << severity_name(diagnostic.severity)
        << ':' << reset << ' ' << bold << shown_message(diagnostic.message) << reset;
    if (!diagnostic.rule.empty()) out << " [" << diagnostic.rule << ']';
    out << '\n';
    // The line as the designer sees it, and a caret under the column: tabs
    // before the column are kept so that the caret lines up.
    const std::string text = lines.line_text(diagnostic.offset);
    out << text << '\n';
    std::string caret;
    for (uint64_t i = 0; i + 1 < place.column && i < text.size(); ++i) {
      caret.push_back(text[i] == '\t' ? '\t' : ' ');
    }
    out << caret << (color ? "\033[1;32m" : "") << '^' << reset << '\n';
  }
}

void print_json_report(const std::vector<CheckedFile>& files, std::ostream& out) {
  nlohmann::ordered_json diagnostics = nlohmann::ordered_json::array();
  for (const CheckedFile& file : files) {
    const LineIndex lines(file.source);
    for (const Diagnostic& diagnostic : file.diagnostics) {
      const LineColumn place = lines.locate(diagnostic.offset);
      nlohmann::ordered_json entry;
      entry["file"] = file.name;
      entry["line"] = place.line;
      entry["column"] = place.column;
      entry["offset"] = diagnostic.offset;
      entry["severity"] = severity_name(diagnostic.severity);
      entry["rule"] = diagnostic.rule;
      entry["message"] = std::string(shown_message(diagnostic.message));
      diagnostics.push_back(std::move(entry));
    }
  }
  nlohmann::ordered_json document;
  document["diagnostics"] = std::move(diagnostics);
  // Names and messages may hold bytes that are not UTF-8; they are replaced
  // rather than refused.
  out << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

}  // namespace tarnvel
