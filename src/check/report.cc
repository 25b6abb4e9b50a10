#include "check/report.h"

#include <algorithm>

#include "check/check.h"
#include "check/position.h"
#include "json/json_writer.h"

namespace tarnvel {
namespace {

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

// The assembler's messages end with their line end; shown, they do not. A
// message that quotes a huge token (a keyword a whole line long) is shown
// with its middle cut out, so that the output stays in proportion.
std::string shown_message(const std::string& message) {
  constexpr std::size_t kMostShown = 1024;
  constexpr std::size_t kEachEnd = 400;
  std::string_view text = message;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.size() <= kMostShown) return std::string(text);
  std::size_t head = kEachEnd;
  std::size_t tail = text.size() - kEachEnd;
  // A cut never falls inside a character written in UTF-8.
  while (head > 0 && (static_cast<unsigned char>(text[head]) & 0xC0) == 0x80) --head;
  while (tail < text.size() && (static_cast<unsigned char>(text[tail]) & 0xC0) == 0x80) ++tail;
  return std::string(text.substr(0, head)) + "..." + std::string(text.substr(tail));
}

bool is_continuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

// A control byte, shown by its code so that it cannot act on the terminal.
bool is_control(unsigned char byte) { return (byte < 0x20 && byte != '\t') || byte == 0x7F; }

std::string control_name(unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("<U+00") + kHex[byte >> 4] + kHex[byte & 0xF] + ">";
}

// The bytes of a source line as shown: a window of at most kShownLineWidth
// bytes around a column, `...` where it is cut, carriage returns left out
// and control bytes named. pad_to() gives the blanks that put a mark under
// a byte of the window.
class ShownLine {
 public:
  ShownLine(std::string_view source, const LineIndex& lines, uint64_t offset) : source_(source) {
    const uint64_t start = lines.line_start(offset);
    const uint64_t end = lines.line_end(offset);
    from_ = start;
    to_ = end;
    if (end - start > kShownLineWidth) {
      // A third of the window before the column, the rest after it.
      const uint64_t before = kShownLineWidth / 3;
      from_ = offset - start > before ? offset - before : start;
      to_ = std::min(end, from_ + kShownLineWidth);
      if (to_ == end) from_ = end - kShownLineWidth;
      // A cut never falls inside a character written in UTF-8.
      while (from_ > start && from_ < end && is_continuation(byte(from_))) ++from_;
      while (to_ < end && to_ > from_ && is_continuation(byte(to_))) --to_;
    }
    cut_before_ = from_ > start;
    cut_after_ = to_ < end;
  }

  std::string text() const {
    std::string shown = cut_before_ ? "..." : "";
    for (uint64_t at = from_; at < to_; ++at) {
      const unsigned char c = byte(at);
      if (c == '\r') continue;
      if (is_control(c)) {
        shown += control_name(c);
      } else {
        shown.push_back(static_cast<char>(c));
      }
    }
    if (cut_after_) shown += "...";
    return shown;
  }

  // False when `offset` lies outside the window.
  bool shows(uint64_t offset) const {
    return offset >= from_ && (offset < to_ || (offset == to_ && !cut_after_));
  }

  std::string pad_to(uint64_t offset) const {
    std::string pad = cut_before_ ? "   " : "";
    for (uint64_t at = from_; at < offset && at < to_; ++at) {
      const unsigned char c = byte(at);
      if (c == '\r' || is_continuation(c)) continue;
      if (c == '\t') {
        pad.push_back('\t');
      } else {
        pad.append(is_control(c) ? control_name(c).size() : 1, ' ');
      }
    }
    return pad;
  }

 private:
  unsigned char byte(uint64_t at) const { return static_cast<unsigned char>(source_[at]); }

  std::string_view source_;
  uint64_t from_ = 0;
  uint64_t to_ = 0;
  bool cut_before_ = false;
  bool cut_after_ = false;
};

// A replacement that can stand under the bytes it replaces: one line of
// printable bytes, not all of them blank.
bool fits_under(const FixIt& fix) {
  bool visible = false;
  for (const char c : fix.replacement) {
    if (c == '\n' || c == '\r' || is_control(static_cast<unsigned char>(c))) return false;
    visible = visible || (c != ' ' && c != '\t');
  }
  return visible;
}

void write_position(JsonWriter& json, const LineIndex& lines, uint64_t offset) {
  const LineColumn place = lines.locate(offset);
  json.begin_object();
  json.key("line");
  json.unsigned_number(place.line);
  json.key("column");
  json.unsigned_number(place.column);
  json.key("offset");
  json.unsigned_number(offset);
  json.end_object();
}

void write_fixes(JsonWriter& json, const LineIndex& lines, const Diagnostic& diagnostic) {
  json.key("fixes");
  json.begin_array();
  for (const FixIt& fix : diagnostic.fixes) {
    json.begin_object();
    json.key("range");
    json.begin_object();
    json.key("start");
    write_position(json, lines, fix.start);
    json.key("end");
    write_position(json, lines, fix.end);
    json.end_object();
    json.key("replacement");
    json.text(fix.replacement);
    json.key("label");
    json.text(fix.label);
    json.end_object();
  }
  json.end_array();
}

// The members of one diagnostic's entry that give its place and text.
void write_entry_head(JsonWriter& json, const LineIndex& lines, const Diagnostic& diagnostic) {
  const LineColumn place = lines.locate(diagnostic.offset);
  json.key("line");
  json.unsigned_number(place.line);
  json.key("column");
  json.unsigned_number(place.column);
  json.key("offset");
  json.unsigned_number(diagnostic.offset);
  json.key("severity");
  json.string(severity_name(diagnostic.severity));
  json.key("rule");
  json.text(diagnostic.rule);
  json.key("message");
  json.text(shown_message(diagnostic.message));
  // Only where the check read on past an earlier error.
  if (diagnostic.after_recovery) {
    json.key("after_recovery");
    json.boolean(true);
  }
}

}  // namespace

void print_text_diagnostics(std::string_view name, std::string_view source,
                            const std::vector<Diagnostic>& diagnostics, bool color,
                            std::ostream& out) {
  const LineIndex lines(source);
  const char* bold = color ? "\033[1m" : "";
  const char* reset = color ? "\033[0m" : "";
  const char* green = color ? "\033[1;32m" : "";
  for (const Diagnostic& diagnostic : diagnostics) {
    const LineColumn place = lines.locate(diagnostic.offset);
    out << bold << name << ':' << place.line << ':' << place.column << ":" << reset << ' '
        << (color ? severity_color(diagnostic.severity) : "") << severity_name(diagnostic.severity)
        << ':' << reset << ' ' << bold << shown_message(diagnostic.message) << reset;
    if (!diagnostic.rule.empty()) out << " [" << diagnostic.rule << ']';
    out << '\n';
    // The line as the designer sees it, and a caret under the column: tabs
    // before the column are kept so that the caret lines up.
    const ShownLine shown(source, lines, diagnostic.offset);
    out << shown.text() << '\n' << shown.pad_to(diagnostic.offset) << green << '^' << reset << '\n';
    for (const FixIt& fix : diagnostic.fixes) {
      if (fits_under(fix) && lines.line_of(fix.start) == place.line && shown.shows(fix.start) &&
          shown.shows(fix.end)) {
        out << shown.pad_to(fix.start) << green << fix.replacement << reset << '\n';
      } else {
        const LineColumn at = lines.locate(fix.start);
        out << green << "fix-it:" << reset << ' ' << at.line << ':' << at.column << ": "
            << fix.label << '\n';
      }
    }
  }
}

void print_text_report(const CheckedFile& file, bool color, std::ostream& out) {
  print_text_diagnostics(file.name, file.source, file.diagnostics, color, out);
}

void JsonReport::begin() { out_ << "{\n  \"diagnostics\": ["; }

void JsonReport::add(std::string_view name, std::string_view source,
                     const std::vector<Diagnostic>& diagnostics) {
  const LineIndex lines(source);
  std::string buffer;
  for (std::size_t i = 0; i < diagnostics.size(); ++i) {
    const Diagnostic& diagnostic = diagnostics[i];
    out_ << (has_entry_ ? ",\n    " : "\n    ");
    has_entry_ = true;
    // Each entry is written at the depth it has in the document.
    JsonWriter json(buffer, 2);
    json.begin_object();
    json.key("file");
    json.text(name);
    write_entry_head(json, lines, diagnostic);
    write_fixes(json, lines, diagnostic);
    if (diagnostic.severity != Severity::kNote) {
      json.key("notes");
      json.begin_array();
      for (std::size_t n = i + 1; n < diagnostics.size() && !stands_alone(diagnostics[n]); ++n) {
        json.begin_object();
        write_entry_head(json, lines, diagnostics[n]);
        write_fixes(json, lines, diagnostics[n]);
        json.end_object();
      }
      json.end_array();
    }
    json.end_object();
    // The entry stands two levels deep in the document: its lines are
    // indented by two levels more than the writer gives them.
    std::string indented;
    indented.reserve(buffer.size() + 64);
    for (const char c : buffer) {
      indented.push_back(c);
      if (c == '\n') indented += "    ";
    }
    out_ << indented;
    buffer.clear();
  }
}

void JsonReport::end() {
  out_ << (has_entry_ ? "\n  ]\n}\n" : "]\n}\n");
  out_.flush();
}

void print_json_report(const std::vector<CheckedFile>& files, std::ostream& out) {
  JsonReport report(out);
  report.begin();
  for (const CheckedFile& file : files) report.add(file.name, file.source, file.diagnostics);
  report.end();
}

}  // namespace tarnvel
