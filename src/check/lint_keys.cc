// The rules on keys and their numbers, and on the values of objects.
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "check/lint_internal.h"
#include "model/event_opcode.h"
#include "source/keywords.h"
#include "source/source_reader.h"

namespace tarnvel {
namespace lint_detail {
namespace {

std::string ordinal(std::size_t n) {
  const char* suffix = "th";
  if (n % 100 < 11 || n % 100 > 13) {
    if (n % 10 == 1) suffix = "st";
    if (n % 10 == 2) suffix = "nd";
    if (n % 10 == 3) suffix = "rd";
  }
  return std::to_string(n) + suffix;
}

template <std::size_t N>
bool listed(const std::string_view (&keys)[N], std::string_view word) {
  return std::find(std::begin(keys), std::end(keys), word) != std::end(keys);
}

// True when `other`, the keyword of a line, is none (the reader passes
// such a line over) or a key of the block `key` belongs to that neither
// opens nor ends a block.
bool key_of_same_block(std::string_view key, std::string_view other) {
  if (other.empty()) return true;
  if (other.front() == ':') return false;
  if (find_page_command(key) != nullptr) return find_page_command(other) != nullptr;
  if (listed(keyword::kSetupKeys, key)) return listed(keyword::kSetupKeys, other);
  if (listed(keyword::kBriefingSetupKeys, key)) return listed(keyword::kBriefingSetupKeys, other);
  if (listed(keyword::kObjectKeys, key)) return listed(keyword::kObjectKeys, other);
  if (listed(keyword::kPageKeys, key)) return listed(keyword::kPageKeys, other);
  return false;
}

// The keyword the reader takes from the line starting at `at`.
std::string keyword_of_line(std::string_view source, uint64_t at) {
  SourceReader reader = make_memory_reader_at(source, at);
  std::string word;
  read_token(reader, word);
  return word;
}

}  // namespace

void Linter::numbers(const KeyRead& key) {
  const std::string name = "'" + key.key + "'";
  const std::size_t wanted = key.numbers.size();
  // Numbers that the end of the source cut off.
  for (std::size_t i = 0; i < wanted; ++i) {
    if (!key.numbers[i].missing) continue;
    warn(key.key_start,
         name + " wants " + std::to_string(wanted) + (wanted == 1 ? " number" : " numbers") +
             ", but the source ends after " + std::to_string(i) + ": the missing ones read as -1",
         "missing-number");
    break;
  }
  // Numbers taken from the lines after the key's.
  const uint64_t key_line = line(key.key_start);
  for (std::size_t i = 0; i < wanted; ++i) {
    const NumberRead& number = key.numbers[i];
    if (number.missing || line(number.start) == key_line) continue;
    const uint64_t first_line = line(key.numbers[0].start);
    bool one_line = !key.numbers[0].missing && first_line != key_line;
    for (const NumberRead& other : key.numbers) {
      one_line = one_line && !other.missing && line(other.start) == first_line;
    }
    if (one_line && !keyword_before(key.numbers[0].start)) break;  // key alone, numbers below
    Diagnostic& warning = warn(
        key.key_start,
        name + " wants " + std::to_string(wanted) + (wanted == 1 ? " number" : " numbers") +
            " and takes the " + ordinal(i + 1) + " from line " + std::to_string(line(number.start)),
        "numbers-past-line");
    // The numbers it still needs, on its own line, give the lines after
    // it back their meaning: where each number it took stands after a key
    // of its line. A line of bare numbers given back would be read as a
    // keyword, an error where the source now assembles: no fix-it there,
    // the designer decides whether those numbers were meant for this key.
    // Every line given back must start with a key of the key's own block
    // (none that opens or ends one), or the blocks would change around it.
    bool lines_are_keys = true;
    uint64_t last_taken = number.start;
    for (std::size_t k = i; k < wanted; ++k) {
      const NumberRead& taken = key.numbers[k];
      if (!taken.missing && line(taken.start) != key_line) {
        lines_are_keys = lines_are_keys && keyword_before(taken.start);
        last_taken = taken.start;
      }
      // A number the source ended before: the search for it read every
      // line to the end.
      if (taken.missing) last_taken = in_.source.size();
    }
    for (uint64_t at = next_line_start(in_.source, key.key_start);
         lines_are_keys && at <= last_taken && at < in_.source.size();
         at = next_line_start(in_.source, at)) {
      lines_are_keys = key_of_same_block(key.key, keyword_of_line(in_.source, at));
    }
    if (lines_are_keys) {
      std::string needed;
      for (std::size_t k = i; k < wanted; ++k) needed += " 0";
      // A key written without '=' would read the digits put after it as
      // part of its word: the '=' comes first there.
      const uint64_t line_end = line_end_of(in_.source, key.key_start);
      const std::string_view key_line_text =
          in_.source.substr(key.key_start, line_end - key.key_start);
      if (key_line_text.find('=') == std::string_view::npos) needed[0] = '=';
      warning.fixes.push_back(make_fix(line_end, line_end, needed,
                                       "insert the " + std::to_string(wanted - i) +
                                           (wanted - i == 1 ? " number " : " numbers ") + name +
                                           " still needs"));
    }
    note(number.start, "'" + number.text + "' is taken by " + name + " here", "numbers-past-line");
    lost_lines(key, i);
    break;
  }
  for (const NumberRead& number : key.numbers) {
    if (number.missing) continue;
    number_text(number);
  }
}

// A note naming the keys on the lines whose numbers `key` took from its
// `first` number on: they were read as numbers and do nothing.
void Linter::lost_lines(const KeyRead& key, std::size_t first) {
  uint64_t last = kNoOffset;
  for (std::size_t i = first; i < key.numbers.size(); ++i) {
    if (!key.numbers[i].missing) last = key.numbers[i].start;
  }
  if (last == kNoOffset) return;
  std::vector<std::string> keys;
  std::vector<uint64_t> lines_of_keys;
  uint64_t first_at = kNoOffset;
  for (uint64_t at = line_start_of(in_.source, key.numbers[first].start);
       at <= last && at < in_.source.size();) {
    const uint64_t end = line_end_of(in_.source, at);
    std::string_view text = in_.source.substr(at, end - at);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    bool has_word = false;
    for (const char c : text) {
      has_word =
          has_word || (is_token_char(static_cast<unsigned char>(c)) && !(c >= '0' && c <= '9'));
    }
    if (has_word && text.size() <= 40) {
      if (first_at == kNoOffset) first_at = at;
      keys.push_back("'" + std::string(text) + "'");
      lines_of_keys.push_back(line(at));
    }
    at = next_line_start(in_.source, at);
  }
  if (keys.empty()) return;
  std::string what;
  std::string where;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const char* glue = k == 0 ? "" : (k + 1 == keys.size() ? " and " : ", ");
    what += glue + keys[k];
    where += glue + std::to_string(lines_of_keys[k]);
  }
  note(first_at,
       what + (keys.size() == 1 ? " on line " : " on lines ") + where +
           (keys.size() == 1 ? " was" : " were") + " read as numbers of '" + key.key + "' and " +
           (keys.size() == 1 ? "has" : "have") + " no effect",
       "numbers-past-line");
}

void Linter::number_text(const NumberRead& number) {
  const std::string& text = number.text;
  if (text == "-") {
    warn(number.start, "'-' without digits reads as the number 0", "number-junk");
    return;
  }
  const bool negative = text[0] == '-';
  const std::string digits = text.substr(negative ? 1 : 0);
  std::size_t first = 0;
  while (first + 1 < digits.size() && digits[first] == '0') ++first;
  const std::string significant = digits.substr(first);
  bool outside = significant.size() > 5;
  if (!outside) {
    const long value = std::stol(significant);
    outside = negative ? value > 32768 : value > 32767;
  }
  if (outside) {
    warn(number.start,
         text + " is outside -32768 to 32767: it wraps and is stored as " +
             std::to_string(number.value),
         "number-range");
  }
  if (number.end + 1 < in_.source.size()) {
    const auto stop = static_cast<unsigned char>(in_.source[number.end]);
    const auto after = static_cast<unsigned char>(in_.source[number.end + 1]);
    const bool inside = stop == '.' || (is_token_char(stop) && !(stop >= '0' && stop <= '9')) ||
                        (stop == '-' && after >= '0' && after <= '9');
    if (inside && (is_token_char(after) || stop != '.' || (after >= '0' && after <= '9'))) {
      warn(number.end,
           "'" + std::string(1, static_cast<char>(stop)) + "' inside a number: " + text +
               " ends here, and what follows is read on its own",
           "number-junk");
      if (stop == '.' && after >= '0' && after <= '9') {
        uint64_t fraction_end = number.end + 1;
        while (fraction_end < in_.source.size() && in_.source[fraction_end] >= '0' &&
               in_.source[fraction_end] <= '9') {
          ++fraction_end;
        }
        // The key assembled, so the fraction's digits were taken as its
        // next number: dropping them would leave it a number short, and
        // it would take one from the lines after it. No fix-it.
        const std::string fraction(in_.source.substr(number.end, fraction_end - number.end));
        note(number.end,
             "the number ends at the '.': '" + fraction.substr(1) +
                 "' is read as a separate token, here the next number; a number has only "
                 "digits, and the key needs all its numbers written",
             "number-junk");
      }
    }
  }
}

// A name, cargo or type value: what was dropped or cut from it.
void Linter::objects() {
  for (const ObjectPlace& object : in_.map.objects) {
    for (const uint64_t offset : object.keys) {
      const KeyRead key = reread_key(in_.source, offset);
      if (key.key == keyword::kName || key.key == keyword::kCargo) {
        lint_line_value(in_.source, key.value_start, key.key, true, out_);
      } else if (key.key == keyword::kType) {
        lint_line_value(in_.source, key.value_start, key.key, false, out_);
      } else {
        numbers(key);
      }
    }
  }
}

}  // namespace lint_detail

using lint_detail::hex_byte;
using lint_detail::utf8_length;

void lint_line_value(std::string_view source, uint64_t value_start, std::string_view what,
                     bool check_spaces, std::vector<Diagnostic>& out) {
  uint64_t first_kept = kNoOffset;
  uint64_t last_kept = kNoOffset;
  bool told = false;
  uint64_t at = value_start;
  for (; at < source.size(); ++at) {
    const auto c = static_cast<unsigned char>(source[at]);
    if (c == '\n' || c == 255 || c == 26) break;
    if (c == '\r') continue;
    if (c >= 32 && c <= 126) {
      if (first_kept == kNoOffset) first_kept = at;
      last_kept = at;
      continue;
    }
    if (told) continue;
    told = true;
    std::string dropped;
    if (c == '\t') {
      dropped = "a tab";
    } else if (c < 128) {
      dropped = "control byte " + hex_byte(c);
    } else {
      const std::size_t length = utf8_length(source, at);
      dropped = length != 0 ? "'" + std::string(source.substr(at, length)) + "' (UTF-8)"
                            : "byte " + hex_byte(c);
    }
    out.push_back(finding(Severity::kWarning, at,
                          "the " + std::string(what) + " drops " + dropped +
                              " here: it keeps only the characters from space to '~'",
                          "dropped-characters"));
  }
  if (!check_spaces || first_kept == kNoOffset) return;
  // A value of spaces alone gets no fix-it: what it should hold is the
  // designer's choice.
  uint64_t inner_first = first_kept;
  while (inner_first <= last_kept && source[inner_first] == ' ') ++inner_first;
  const bool only_spaces = inner_first > last_kept;
  if (source[first_kept] == ' ') {
    out.push_back(finding(Severity::kWarning, first_kept,
                          "the " + std::string(what) + " begins with a space, which it keeps",
                          "edge-spaces"));
    if (!only_spaces) {
      out.back().fixes.push_back(make_fix(first_kept, inner_first, "",
                                          "remove the spaces before the " + std::string(what)));
    }
  }
  if (source[last_kept] == ' ') {
    out.push_back(finding(Severity::kWarning, last_kept,
                          "the " + std::string(what) + " ends with a space, which it keeps",
                          "edge-spaces"));
    uint64_t inner_last = last_kept;
    while (inner_last > first_kept && source[inner_last] == ' ') --inner_last;
    if (!only_spaces) {
      out.back().fixes.push_back(make_fix(inner_last + 1, last_kept + 1, "",
                                          "remove the spaces after the " + std::string(what)));
    }
  }
}

uint64_t field_cut_offset(std::string_view source, uint64_t value_start) {
  std::size_t kept = 0;
  for (uint64_t at = value_start; at < source.size(); ++at) {
    const auto c = static_cast<unsigned char>(source[at]);
    if (c == '\n' || c == 255 || c == 26) break;
    if (c >= 32 && c <= 126 && kept++ == kObjectFieldWidth) return at;
  }
  return value_start;
}

}  // namespace tarnvel
