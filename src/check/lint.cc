// The lint run: every family of rules over one source, and the helpers
// they and the checker share.
#include "check/lint.h"

#include <algorithm>
#include <string>

#include "check/layout_lint.h"
#include "check/lint_internal.h"

namespace tarnvel {
namespace lint_detail {

// The ASCII ranges are spelled out, so the locale has no say and a byte of 0x80 or above is never
// a token character.
bool is_token_char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' ||
         c == '_';
}

std::string hex_byte(unsigned char c) {
  const char* digits = "0123456789ABCDEF";
  return std::string("0x") + digits[c >> 4] + digits[c & 15];
}

// Gives 0 for an ASCII byte as well as for a malformed or cut-off sequence, so 0 alone does not
// mean bad input. C3 A9 gives 2; `at` must lie inside `bytes`.
std::size_t utf8_length(std::string_view bytes, std::size_t at) {
  const auto c = static_cast<unsigned char>(bytes[at]);
  std::size_t length = 0;
  if (c >= 0xC2 && c <= 0xDF) length = 2;
  if (c >= 0xE0 && c <= 0xEF) length = 3;
  if (c >= 0xF0 && c <= 0xF4) length = 4;
  if (length == 0 || at + length > bytes.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(bytes[at + i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// Moves the findings out at the end, so a Linter is good for one run.
std::vector<Diagnostic> Linter::run() {
  sections();
  for (uint64_t key : in_.map.setup_keys) numbers(reread_key(in_.source, key));
  objects();
  pages();
  tags();
  texts();
  page_durations();
  text_limits();
  other_readers();
  unused();
  return std::move(out_);
}

}  // namespace lint_detail

std::vector<Diagnostic> run_lint(const LintInput& input,
                                 std::map<std::string, LeftOut, std::less<>>* left_out) {
  lint_detail::Linter linter(input);
  std::vector<Diagnostic> found = linter.run();
  // `left_out_` is read only after run() has returned.
  if (left_out != nullptr) *left_out = std::move(linter.left_out_);
  lint_screen_layout(input, found);
  return found;
}

uint64_t line_end_of(std::string_view source, uint64_t offset) {
  uint64_t at = std::min<uint64_t>(offset, source.size());
  while (at < source.size() && source[at] != '\n') ++at;
  // For an offset on the '\n' of a "\r\n" the result lies before the offset: in "ab\r\n", 3 gives
  // 2.
  if (at > 0 && source[at - 1] == '\r') --at;
  return at;
}

std::string line_break_of(std::string_view source, uint64_t offset) {
  const uint64_t end = line_end_of(source, offset);
  if (end < source.size() && source[end] == '\r') return "\r\n";
  if (end == source.size() && end > 0) {
    // A last line without an end: the line before it says which kind.
    const uint64_t start = line_start_of(source, end);
    // `start - 1` is the '\n' that ends the line before, so `start - 2` is where its '\r' would
    // be: in "a\r\nb", start is 3 and byte 1 is tested.
    if (start >= 2 && source[start - 2] == '\r') return "\r\n";
  }
  return "\n";
}

uint64_t line_start_of(std::string_view source, uint64_t offset) {
  uint64_t at = std::min<uint64_t>(offset, source.size());
  while (at > 0 && source[at - 1] != '\n') --at;
  return at;
}

// On the last line this gives the source's size, where no further line starts.
uint64_t next_line_start(std::string_view source, uint64_t offset) {
  const std::size_t end = source.find('\n', std::min<uint64_t>(offset, source.size()));
  return end == std::string_view::npos ? source.size() : end + 1;
}

bool notes_stand_alone(std::string_view rule) {
  return rule.rfind("unused-", 0) == 0 || rule == "other-readers";
}

// The bytes from `start` up to but not including `end` are replaced; equal offsets make an
// insertion.
FixIt make_fix(uint64_t start, uint64_t end, std::string replacement, std::string label) {
  FixIt fix;
  fix.start = start;
  fix.end = end;
  fix.replacement = std::move(replacement);
  fix.label = std::move(label);
  return fix;
}

}  // namespace tarnvel
