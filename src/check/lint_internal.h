// The parts the families of lint rules share: the walker that holds the
// source, its map and briefing and keeps what the rules find, and the
// helpers more than one family uses. The rules are its methods, defined by
// family: keys and numbers in lint_keys.cc; sections, pages and their
// commands, and what no page uses in lint_structure.cc; texts and tags in
// lint_texts.cc.
#ifndef TARNVEL_CHECK_LINT_INTERNAL_H_
#define TARNVEL_CHECK_LINT_INTERNAL_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/lint.h"
#include "model/event_opcode.h"

namespace tarnvel {
namespace lint_detail {

bool is_token_char(unsigned char c);
std::string hex_byte(unsigned char c);

// The length of a well-formed UTF-8 sequence of two to four bytes at `at`,
// or 0.
std::size_t utf8_length(std::string_view bytes, std::size_t at);

class Linter {
 public:
  explicit Linter(const LintInput& input) : in_(input) {}

  std::vector<Diagnostic> run();

 private:
  Diagnostic& add(Severity severity, uint64_t offset, std::string message, std::string_view rule) {
    offset = std::min<uint64_t>(offset, in_.source.size());
    const bool head = severity != Severity::kNote || notes_stand_alone(rule);
    if (head && in_.max_per_rule != 0) {
      auto kept = kept_.find(rule);
      if (kept == kept_.end()) kept = kept_.emplace(std::string(rule), 0).first;
      leaving_out_ = kept->second == in_.max_per_rule;
      if (leaving_out_) {
        LeftOut& count = left_out_[std::string(rule)];
        if (count.count++ == 0) count.first = offset;
      } else {
        ++kept->second;
      }
    }
    if (leaving_out_) {
      // Counted, not kept; its notes and fix-its go with it.
      discarded_ = Diagnostic();
      return discarded_;
    }
    out_.push_back(finding(severity, offset, std::move(message), rule));
    return out_.back();
  }
  Diagnostic& warn(uint64_t offset, std::string message, std::string_view rule) {
    return add(Severity::kWarning, offset, std::move(message), rule);
  }
  void note(uint64_t offset, std::string message, std::string_view rule) {
    add(Severity::kNote, offset, std::move(message), rule);
  }
  uint64_t line(uint64_t offset) const { return in_.lines.line_of(offset); }

  // True when the line holding `offset` has a letter, digit, colon or
  // underscore before it: the line is a key's, not one of bare numbers.
  bool keyword_before(uint64_t offset) const {
    for (uint64_t at = offset; at > 0 && in_.source[at - 1] != '\n'; --at) {
      const auto c = static_cast<unsigned char>(in_.source[at - 1]);
      if (is_token_char(c) && !(c >= '0' && c <= '9')) return true;
    }
    return false;
  }

  // Keys and numbers (lint_keys.cc).
  void numbers(const KeyRead& key);
  void lost_lines(const KeyRead& key, std::size_t first);
  void number_text(const NumberRead& number);
  void objects();

  // Sections, pages and their commands, what no page uses
  // (lint_structure.cc).
  void sections();
  void pages();
  void page_events(const PagePlace& place);
  void command_index(const KeyRead& key, const PageCommand& command);
  void missing_end_cmds(const PagePlace& place, int16_t last_time);
  void unused();

  // What readers of the briefing file take as they find it: the pages'
  // durations, the texts they hold and read, and other editors' limits
  // (lint_readers.cc).
  void page_durations();
  void text_limits();
  void other_readers();

  // Texts and tags (lint_texts.cc).
  void high_bytes(std::string_view bytes, uint64_t start, std::string_view where);
  void tags();
  void texts();
  void text_lines(const TextPlace& text);
  void glued(const std::string& line, uint64_t start, const std::string& next, std::size_t named);
  static std::optional<std::vector<BriefingText>> texts_read_alone(std::string_view slice, bool on);
  static bool same_text(const BriefingText& a, const BriefingText& b);
  // Texts `named` to `through` and the one after, read again alone as they
  // are and with a fix-it applied.
  struct TextsReadAgain {
    std::vector<BriefingText> before;
    std::vector<BriefingText> after;
  };
  std::optional<TextsReadAgain> read_again(const FixIt& fix, std::size_t named,
                                           std::size_t through) const;
  bool through_carries(std::size_t through) const;
  bool only_line_end_goes(const FixIt& fix, std::size_t named, std::size_t through) const;
  bool only_a_space_comes(const FixIt& fix, std::size_t named) const;
  std::pair<uint64_t, uint64_t> text_lines_at(std::size_t n) const;
  std::optional<FixIt> caret_mend(const TextPlace& text, uint64_t caret, uint64_t next,
                                  const std::string& line_break, bool next_line_in_text) const;
  std::optional<FixIt> caret_and_texts_after(std::size_t named, std::size_t through,
                                             uint64_t caret) const;
  void text_line(const std::string& line, uint64_t start, bool next_line_in_text,
                 const TextPlace& text);
  bool section_can_end_at(uint64_t line_start, const std::string& line_break);

  const LintInput& in_;
  // How many sources mended on trial (section_can_end_at) this run made.
  int trials_ = 0;
  std::vector<Diagnostic> out_;
  std::map<std::string, std::size_t, std::less<>> kept_;
  bool leaving_out_ = false;
  Diagnostic discarded_;

 public:
  std::map<std::string, LeftOut, std::less<>> left_out_;
};

}  // namespace lint_detail
}  // namespace tarnvel

#endif  // TARNVEL_CHECK_LINT_INTERNAL_H_
