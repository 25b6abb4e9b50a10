#include "check/lint.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "check/layout_lint.h"
#include "model/diagnostic_sink.h"
#include "model/event_opcode.h"
#include "source/keywords.h"
#include "source/sections.h"
#include "source/source_writer.h"

namespace tarnvel {
namespace {

// Longest piece of a text line read at once; a line of a multiple of this
// length has its line end read as a piece of its own.
constexpr std::size_t kTextPiece = 253;
// A text holds fewer characters than this, line ends included, while read.
constexpr std::size_t kTextLimit = 1024;

// The bytes 128 to 255 as the game shows them (code page 437), in UTF-8.
constexpr const char* kCodePage437[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00a0",
};

bool is_token_char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' ||
         c == '_';
}

std::string hex_byte(unsigned char c) {
  const char* digits = "0123456789ABCDEF";
  return std::string("0x") + digits[c >> 4] + digits[c & 15];
}

// The length of a well-formed UTF-8 sequence of two to four bytes at `at`,
// or 0.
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

// What the game shows for the bytes at `at` (one byte, or a UTF-8 sequence
// the designer typed as one character), and how many bytes that covers.
std::string describe_high_bytes(std::string_view bytes, std::size_t at, std::size_t* covered) {
  std::size_t length = utf8_length(bytes, at);
  std::string shown;
  std::string hex;
  for (std::size_t i = 0; i < std::max<std::size_t>(length, 1); ++i) {
    const auto c = static_cast<unsigned char>(bytes[at + i]);
    shown += c >= 128 ? kCodePage437[c - 128] : std::string(1, static_cast<char>(c));
    hex += (i == 0 ? "" : " ") + hex_byte(c);
  }
  *covered = std::max<std::size_t>(length, 1);
  if (length != 0) {
    return "'" + std::string(bytes.substr(at, length)) + "' written in UTF-8 (" + hex +
           ") shows in the game's code page 437 as '" + shown + "'";
  }
  return "byte " + hex + " shows in the game's code page 437 as '" + shown + "'";
}

// The source offset of the `index`th byte that a reader takes from `start`
// on (carriage returns are not taken).
uint64_t offset_of_taken(std::string_view source, uint64_t start, std::size_t index) {
  uint64_t at = start;
  for (;; ++at) {
    if (at >= source.size()) return source.size();
    if (source[at] == '\r') continue;
    if (index == 0) return at;
    --index;
  }
}

std::string ordinal(std::size_t n) {
  const char* suffix = "th";
  if (n % 100 < 11 || n % 100 > 13) {
    if (n % 10 == 1) suffix = "st";
    if (n % 10 == 2) suffix = "nd";
    if (n % 10 == 3) suffix = "rd";
  }
  return std::to_string(n) + suffix;
}

// How many of a kind the briefing has and the numbers they go by, counted
// from `first`: "no tags", "1 tag (0)", "3 tags (0 to 2)".
std::string how_many(int count, const std::string& noun, int first) {
  if (count == 0) return "no " + noun + "s";
  if (count == 1) return "1 " + noun + " (" + std::to_string(first) + ")";
  return std::to_string(count) + " " + noun + "s (" + std::to_string(first) + " to " +
         std::to_string(first + count - 1) + ")";
}

class Linter {
 public:
  explicit Linter(const LintInput& input) : in_(input) {}

  std::vector<Diagnostic> run() {
    sections();
    for (uint64_t key : in_.map.setup_keys) numbers(reread_key(in_.source, key));
    objects();
    pages();
    tags();
    texts();
    unused();
    return std::move(out_);
  }

 private:
  Diagnostic& add(Severity severity, uint64_t offset, std::string message, std::string_view rule) {
    offset = std::min<uint64_t>(offset, in_.source.size());
    const bool head = severity != Severity::kNote || rule.rfind("unused-", 0) == 0;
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

  void numbers(const KeyRead& key) {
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
      Diagnostic& warning =
          warn(key.key_start,
               name + " wants " + std::to_string(wanted) + (wanted == 1 ? " number" : " numbers") +
                   " and takes the " + ordinal(i + 1) + " from line " +
                   std::to_string(line(number.start)),
               "numbers-past-line");
      // The numbers it still needs, on its own line, give the lines after
      // it back their meaning.
      std::string needed;
      for (std::size_t k = i; k < wanted; ++k) needed += " 0";
      warning.fixes.push_back(make_fix(
          line_end_of(in_.source, key.key_start), line_end_of(in_.source, key.key_start), needed,
          "insert the " + std::to_string(wanted - i) +
              (wanted - i == 1 ? " number " : " numbers ") + name + " still needs"));
      note(number.start, "'" + number.text + "' is taken by " + name + " here",
           "numbers-past-line");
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
  void lost_lines(const KeyRead& key, std::size_t first) {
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
      at = end;
      while (at < in_.source.size() && in_.source[at] != '\n') ++at;
      ++at;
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

  void number_text(const NumberRead& number) {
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

  void sections() {
    const auto& sections = in_.map.sections;
    const std::string_view data[] = {keyword::kObjectData, keyword::kPageData, keyword::kTagData,
                                     keyword::kTextData};
    // The last section of each data kind so far, and the last of any kind.
    const SectionPlace* last_of[4] = {nullptr, nullptr, nullptr, nullptr};
    const SectionPlace* last_data = nullptr;
    for (const SectionPlace& section : sections) {
      if (section.keyword == keyword::kSetup && last_data != nullptr) {
        warn(token_start(in_.source, section.offset),
             "':setup' after '" + last_data->keyword +
                 "' starts the counters again: give :setup before the data sections",
             "section-order");
        note(token_start(in_.source, last_data->offset), "'" + last_data->keyword + "' is here",
             "section-order");
      }
      for (std::size_t kind = 0; kind < 4; ++kind) {
        if (section.keyword != data[kind]) continue;
        if (const SectionPlace* earlier = last_of[kind]) {
          warn(token_start(in_.source, section.offset),
               "'" + section.keyword + "' is given again: its list starts afresh and the " +
                   std::to_string(earlier->elements) + " read before are lost",
               "section-order");
          note(token_start(in_.source, earlier->offset),
               "the earlier '" + earlier->keyword + "' is here", "section-order");
        }
        last_of[kind] = &section;
        last_data = &section;
      }
    }
    if (!sections.empty() && !sections.back().closed) {
      const SectionPlace& last = sections.back();
      warn(token_start(in_.source, last.offset),
           "the source ends inside '" + last.keyword + "', before its ':e" +
               last.keyword.substr(1) + "'",
           "unclosed");
      if (last.keyword == keyword::kObjectData && !in_.map.objects.empty() &&
          !in_.map.objects.back().closed) {
        warn(token_start(in_.source, in_.map.objects.back().open),
             "the source ends inside this ':object', before its ':eobject'", "unclosed");
      }
      if (last.keyword == keyword::kPageData && !in_.map.pages.empty()) {
        const PagePlace& page = in_.map.pages.back();
        if (!page.closed) {
          warn(token_start(in_.source, page.open),
               "the source ends inside this ':page', before its ':epage'", "unclosed");
        }
        if (page.open_commands != kNoOffset) {
          warn(token_start(in_.source, page.open_commands),
               "the source ends inside this ':commands', before its ':ecommands'", "unclosed");
        }
      }
    }
  }

  // A name, cargo or type value: what was dropped or cut from it.
  void objects() {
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

  void pages() {
    const Briefing& briefing = in_.briefing;
    const std::size_t count = std::min(briefing.pages.size(), in_.map.pages.size());
    for (std::size_t p = 0; p < count; ++p) {
      const PagePlace& place = in_.map.pages[p];
      for (const uint64_t offset : place.keys) {
        const KeyRead key = reread_key(in_.source, offset);
        numbers(key);
        const int16_t set = key.numbers.empty() ? 0 : key.numbers[0].value;
        if (!key.numbers.empty() && !key.numbers[0].missing &&
            (set < 0 || set >= briefing.coords_sets)) {
          warn(key.numbers[0].start,
               "the page views coordinate set " + std::to_string(set) + ", but the briefing has " +
                   (briefing.coords_sets == 1 ? std::string("one set (0)") : "two sets (0 and 1)") +
                   "; number_of_coordinate_sets gives how many",
               "coord-set");
        }
      }
      page_events(place);
    }
  }

  void page_events(const PagePlace& place) {
    const Briefing& briefing = in_.briefing;
    bool has_end = false;
    bool told_after_end = false;
    uint64_t end_at = 0;
    uint64_t previous_at = 0;
    int16_t previous_time = 0;
    bool first = true;
    int16_t last_time = 0;
    // The first command of each replacing kind at each time, by time and
    // opcode.
    std::map<std::pair<int16_t, int16_t>, uint64_t> first_of_kind;
    for (const uint64_t offset : place.commands) {
      const KeyRead key = reread_key(in_.source, offset);
      numbers(key);
      const PageCommand* command = find_page_command(key.key);
      if (command == nullptr || key.numbers.empty()) continue;
      const int16_t time = key.numbers[0].value;
      if (!first && time < previous_time && !key.numbers[0].missing) {
        warn(key.numbers[0].start,
             "time " + std::to_string(time) + " is earlier than " + std::to_string(previous_time) +
                 ", the time of the command before it",
             "time-order");
        note(previous_at, "the command before it is here", "time-order");
      }
      if (first || time > last_time) last_time = time;
      first = false;
      previous_time = time;
      if (event_replaces_its_kind(command->opcode) && !key.numbers[0].missing) {
        const auto placed =
            first_of_kind.emplace(std::make_pair(time, command->opcode), key.key_start);
        if (!placed.second) {
          warn(key.key_start,
               "a second '" + key.key + "' at time " + std::to_string(time) +
                   " takes the place of the first before it is shown",
               "duplicate-command");
          note(placed.first->second,
               "the first '" + key.key + "' at time " + std::to_string(time) + " is here",
               "duplicate-command");
        }
      }
      previous_at = key.key_start;
      if (has_end && !told_after_end) {
        warn(key.key_start, "'" + key.key + "' comes after end_cmds", "after-end-cmds");
        note(end_at, "end_cmds is here", "after-end-cmds");
        told_after_end = true;
      }
      if (command->opcode == kEndCmds && !has_end) {
        has_end = true;
        end_at = key.key_start;
      }
      if (key.numbers.size() < 2 || key.numbers[1].missing) continue;
      const NumberRead& index = key.numbers[1];
      const int value = index.value;
      const std::string shown = "'" + key.key + "' ";
      switch (command->opcode) {
        case kHeader:
        case kMain: {
          const int texts = static_cast<int>(briefing.texts.size());
          if (text_index(value, briefing.texts.size()) >= 0) break;
          if (value == 0) {
            warn(index.start,
                 shown +
                     "shows text 0, the empty text at the start of the text block; the texts "
                     "of :text_data are numbered from 1",
                 "text-index");
          } else {
            warn(index.start,
                 shown + "shows text " + std::to_string(value) + ", but the briefing has " +
                     how_many(texts, "text", 1),
                 "text-index");
          }
          break;
        }
        case kAId:
        case kBId:
        case kCId:
        case kDId: {
          const int objects = static_cast<int>(briefing.objects.size());
          if (value < 0 || value >= objects) {
            warn(index.start,
                 shown + "marks object " + std::to_string(value) + ", but the briefing has " +
                     how_many(objects, "object", 0),
                 "object-index");
          }
          break;
        }
        case kATag:
        case kBTag:
        case kCTag:
        case kDTag: {
          const int tags = static_cast<int>(briefing.tags.size());
          if (value < 0 || value >= tags) {
            warn(index.start,
                 shown + "shows tag " + std::to_string(value) + ", but the briefing has " +
                     how_many(tags, "tag", 0),
                 "tag-index");
          }
          break;
        }
        default:
          break;
      }
    }
    if (!has_end) {
      if (place.commands_end == kNoOffset) {
        warn(token_start(in_.source, place.open), "this page has no end_cmds", "missing-end-cmds");
      } else {
        // end_cmds goes on a line of its own before `:ecommands`, at the
        // time of the page's last command.
        const uint64_t at = token_start(in_.source, place.commands_end);
        const uint64_t line_start = line_start_of(in_.source, at);
        const std::string_view indent = in_.source.substr(line_start, at - line_start);
        const bool alone = indent.find_first_not_of(" \t") == std::string_view::npos;
        std::string end_line = "=" + std::to_string(last_time);
        for (const PageCommand& command : kPageCommands) {
          if (command.opcode == kEndCmds) end_line.insert(0, command.keyword);
        }
        Diagnostic& warning =
            warn(at, "this page has no end_cmds before its ':ecommands'", "missing-end-cmds");
        // Indented as `:ecommands` is when it stands alone on its line.
        const uint64_t insert_at = alone ? line_start : at;
        warning.fixes.push_back(make_fix(insert_at, insert_at,
                                         (alone ? std::string(indent) : std::string()) + end_line +
                                             line_break_of(in_.source, at),
                                         "insert '" + end_line + "'"));
        note(token_start(in_.source, place.open), "the page is here", "missing-end-cmds");
      }
    }
  }

  // Bytes of 128 and more in `bytes`, whose first byte stands at `start`.
  void high_bytes(std::string_view bytes, uint64_t start, std::string_view where) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (static_cast<unsigned char>(bytes[i]) < 128) continue;
      std::size_t covered = 0;
      const std::string what = describe_high_bytes(bytes, i, &covered);
      warn(offset_of_taken(in_.source, start, i), std::string(where) + ": " + what, "high-bytes");
      return;
    }
  }

  void tags() {
    for (std::size_t t = 0; t < in_.map.tags.size() && t < in_.briefing.tags.size(); ++t) {
      SourceReader reader = make_memory_reader_at(in_.source, in_.map.tags[t]);
      std::string token;
      read_token(reader, token);
      high_bytes(in_.briefing.tags[t].chars, source_offset(reader), "in a tag");
    }
  }

  void texts() {
    for (const TextPlace& text : in_.map.texts) text_lines(text);
  }

  void text_lines(const TextPlace& text) {
    SourceReader reader = make_memory_reader_at(in_.source, text.keyword);
    std::string piece;
    read_token(reader, piece);
    struct Piece {
      uint64_t start;
      std::string bytes;
    };
    std::vector<Piece> pieces;
    while (source_offset(reader) < text.end && !reader.at_end) {
      Piece read{source_offset(reader), {}};
      if (!read_raw_line(reader, read.bytes, static_cast<int>(kTextPiece) + 1)) break;
      pieces.push_back(std::move(read));
    }
    // The pieces the text kept: up to a blank one, or one that would have
    // brought it to kTextLimit characters.
    std::size_t kept = 0;
    std::size_t gathered = 0;
    while (kept < pieces.size() && is_nonblank(pieces[kept].bytes) &&
           gathered + pieces[kept].bytes.size() < kTextLimit) {
      gathered += pieces[kept].bytes.size();
      ++kept;
    }
    if (kept < pieces.size() && pieces[kept].bytes == "\n" && kept > 0 &&
        pieces[kept - 1].bytes.size() == kTextPiece && pieces[kept - 1].bytes.back() != '\n') {
      warn(pieces[kept].start,
           "this text line is a multiple of 253 characters long: its line end is read on its own "
           "as an empty line, which ends the text; the lines after it are read as keywords",
           "text-line-253");
    }
    // Whole lines of the text, from the pieces it kept.
    std::vector<Piece> lines;
    for (std::size_t i = 0; i < kept; ++i) {
      if (lines.empty() || lines.back().bytes.back() == '\n')
        lines.push_back({pieces[i].start, {}});
      lines.back().bytes += pieces[i].bytes;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string* next = i + 1 < lines.size() ? &lines[i + 1].bytes : nullptr;
      text_line(lines[i].bytes, lines[i].start, next != nullptr, text);
      if (next != nullptr) glued(lines[i].bytes, lines[i].start, *next);
    }
  }

  // A text line ending in a letter or digit and the next line of the text
  // beginning with one: the text joins its lines with nothing between them,
  // so the two words run together. Highlight marks in pairs at the ends do
  // not part them.
  void glued(const std::string& line, uint64_t start, const std::string& next) {
    if (line.empty() || line.back() != '\n') return;
    std::size_t end = line.size() - 1;
    std::size_t carets = 0;
    while (end > 0 && line[end - 1] == '^') {
      --end;
      ++carets;
    }
    if (carets % 2 == 1 || end == 0) return;
    std::size_t begin = 0;
    while (begin < next.size() && next[begin] == '^') ++begin;
    const auto is_word_char = [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    };
    if (!is_word_char(line[end - 1]) || begin == next.size() || !is_word_char(next[begin])) return;
    std::size_t word_start = end - 1;
    while (word_start > 0 && is_word_char(line[word_start - 1])) --word_start;
    std::size_t word_end = begin;
    while (word_end < next.size() && is_word_char(next[word_end])) ++word_end;
    // A line reading `text` or `:etext_data` is told about on its own.
    std::string_view next_trimmed(next);
    while (!next_trimmed.empty() && (next_trimmed.back() == '\n' || next_trimmed.back() == ' ' ||
                                     next_trimmed.back() == '\t')) {
      next_trimmed.remove_suffix(1);
    }
    if (next_trimmed == keyword::kText || next_trimmed == keyword::kEtextData) return;
    // The words shown are cut to a length a person reads at a glance.
    constexpr std::size_t kShownWord = 16;
    word_start = std::max(word_start, end - 1 >= kShownWord ? end - kShownWord : 0);
    word_end = std::min(word_end, begin + kShownWord);
    const std::string joined =
        line.substr(word_start, end - word_start) + next.substr(begin, word_end - begin);
    // The space goes right after the last character of the line, before any
    // marks and the line end; counted back from the line end in the source,
    // since the read of a text line drops some bytes.
    uint64_t at = line_end_of(in_.source, start);
    for (std::size_t k = 0; k < carets && at > start && in_.source[at - 1] == '^'; ++k) --at;
    Diagnostic& warning =
        warn(at,
             "this line ends in a letter and the next begins with one: the lines are joined with "
             "nothing between them, so the text shows '" +
                 joined + "'",
             "glued-words");
    const auto last = static_cast<unsigned char>(at > start ? in_.source[at - 1] : ' ');
    if (is_word_char(static_cast<char>(last))) {
      warning.fixes.push_back(make_fix(at, at, " ", "insert a space at the end of the line"));
    }
  }

  // The texts whose source is `slice` (from a `text` keyword to where the
  // reading of a later text stopped) read on their own, begun with the
  // highlight `on`, and after them one text "x" whose highlight is the one
  // they leave on; nothing when they no longer read so.
  static std::optional<std::vector<BriefingText>> texts_read_alone(std::string_view slice,
                                                                   bool on) {
    std::string texts = on ? "text\n^x\n\n" : "";
    texts += slice;
    texts += "text\nx\n\n:etext_data\n";
    try {
      SourceReader reader = make_memory_reader(texts);
      std::vector<Diagnostic> warnings;
      DiagnosticSink sink(warnings);
      Briefing briefing;
      parse_text_data(reader, briefing, sink);
      if (on && !briefing.texts.empty()) briefing.texts.erase(briefing.texts.begin());
      return std::move(briefing.texts);
    } catch (const AssemblyError&) {
      return std::nullopt;
    }
  }

  static bool same_text(const BriefingText& a, const BriefingText& b) {
    return a.chars == b.chars && a.highlight == b.highlight;
  }

  // True when `fix`, applied alone, leaves texts `named` + 1 to `through`
  // as they were and the highlight they leave on (which carries into the
  // texts after them) as it was, and text `named` without one line end it
  // kept and otherwise as it was. Only those texts are read again: the
  // check stays linear in the source however many such mends it offers.
  bool only_line_end_goes(const FixIt& fix, std::size_t named, std::size_t through) const {
    const std::string_view source = in_.source;
    const uint64_t from = token_start(source, in_.map.texts[named].keyword);
    const uint64_t to = std::min<uint64_t>(in_.map.texts[through].end, source.size());
    if (fix.start < from || fix.end > to || from >= to) return false;
    const std::string_view slice = source.substr(from, to - from);
    const std::size_t count = through - named + 2;  // the texts and the one after
    // The highlight text `named` begins with: the one under which it reads
    // as it did (its characters' highlights differ under the other).
    std::optional<std::vector<BriefingText>> before;
    bool on = false;
    for (const bool begin : {false, true}) {
      before = texts_read_alone(slice, begin);
      on = begin;
      if (before && before->size() == count &&
          same_text(before->front(), in_.briefing.texts[named]))
        break;
      before.reset();
    }
    if (!before) return false;
    std::string edited(slice);
    edited.replace(fix.start - from, fix.end - fix.start, fix.replacement);
    const std::optional<std::vector<BriefingText>> after = texts_read_alone(edited, on);
    if (!after || after->size() != count) return false;
    // What the last text leaves on matters only to texts after it.
    const bool carried = through + 1 < in_.map.texts.size();
    for (std::size_t i = 1; i < count; ++i) {
      if (i + 1 == count && !carried) break;
      if (!same_text((*after)[i], (*before)[i])) return false;
    }
    const BriefingText& now = after->front();
    const BriefingText& was = before->front();
    if (now.chars.size() + 1 != was.chars.size()) return false;
    std::size_t gone = 0;
    while (gone < now.chars.size() && now.chars[gone] == was.chars[gone] &&
           now.highlight[gone] == was.highlight[gone]) {
      ++gone;
    }
    return was.chars[gone] == '\n' &&
           now.chars.compare(gone, std::string::npos, was.chars, gone + 1, std::string::npos) ==
               0 &&
           std::equal(now.highlight.begin() + static_cast<std::ptrdiff_t>(gone),
                      now.highlight.end(),
                      was.highlight.begin() + static_cast<std::ptrdiff_t>(gone) + 1);
  }

  // Where the lines of text `n` stand: from the line after its `text` to
  // where their reading stopped, less the blank line that ended them.
  std::pair<uint64_t, uint64_t> text_lines_at(std::size_t n) const {
    const std::string_view source = in_.source;
    const TextPlace& place = in_.map.texts[n];
    const uint64_t keyword_line_end = source.find('\n', token_start(source, place.keyword));
    const uint64_t first =
        keyword_line_end == std::string_view::npos ? source.size() : keyword_line_end + 1;
    uint64_t last = std::max<uint64_t>(first, std::min<uint64_t>(place.end, source.size()));
    if (last > first) {
      const uint64_t blank = line_start_of(source, last - 1);
      if (blank >= first && !is_nonblank(source.substr(blank, last - blank))) last = blank;
    }
    return {first, last};
  }

  // The mend of a '^' at the end of a line of text `text`: it goes, and the
  // line end it kept with it, while every other character of every text
  // keeps its highlight. Moved to the next line of the text (or, when that
  // line begins with a '^', the two taken out together); on the text's last
  // line removed, and where the highlight it leaves on would carry into the
  // texts after it, those texts are written again in the same edit with the
  // marks that keep them as they were. Each candidate is read again and
  // only one that keeps the texts is given.
  std::optional<FixIt> caret_mend(const TextPlace& text, uint64_t caret, uint64_t next,
                                  const std::string& line_break, bool next_line_in_text) const {
    const std::string_view source = in_.source;
    const auto named = static_cast<std::size_t>(&text - in_.map.texts.data());
    if (named >= in_.briefing.texts.size()) return std::nullopt;
    next = std::min<uint64_t>(next, source.size());
    // Each candidate, with the last text it touches, is read again; the
    // first that keeps the other texts is the mend.
    const auto keeps = [&](const FixIt& candidate, std::size_t through) {
      return only_line_end_goes(candidate, named, through);
    };
    if (next_line_in_text) {
      FixIt moved = make_fix(caret, next, line_break + "^", "move the '^' to the next line");
      if (keeps(moved, named)) return moved;
      if (next < source.size() && source[next] == '^') {
        FixIt both = make_fix(caret, next + 1, line_break,
                              "remove the '^' and the one starting the next line");
        if (keeps(both, named)) return both;
      }
      return std::nullopt;
    }
    FixIt removed = make_fix(caret, caret + 1, "", "remove the '^'");
    if (keeps(removed, named)) return removed;
    const BriefingText& own = in_.briefing.texts[named];
    const std::size_t last_text = std::min(in_.map.texts.size(), in_.briefing.texts.size());
    if (own.chars.empty() || own.chars.back() != '\n') return std::nullopt;
    // The highlight passes on through empty texts: a few texts on, the
    // writer's marks have met a text that takes it.
    constexpr std::size_t kTextsRewritten = 4;
    for (std::size_t through = named + 1; through < last_text && through <= named + kTextsRewritten;
         ++through) {
      std::optional<FixIt> rewrite = caret_and_texts_after(named, through, caret);
      if (rewrite && keeps(*rewrite, through)) return rewrite;
    }
    return std::nullopt;
  }

  // The '^' at `caret` (ending text `named`) removed, and texts named + 1
  // to `through` written again as the source writer writes them from the
  // highlight the text then leaves on.
  std::optional<FixIt> caret_and_texts_after(std::size_t named, std::size_t through,
                                             uint64_t caret) const {
    const std::string_view source = in_.source;
    Briefing wanted;
    wanted.texts.assign(in_.briefing.texts.begin() + static_cast<std::ptrdiff_t>(named),
                        in_.briefing.texts.begin() + static_cast<std::ptrdiff_t>(through) + 1);
    BriefingText& own = wanted.texts.front();
    own.chars.pop_back();
    own.highlight.pop_back();
    own.length = static_cast<int16_t>(own.chars.size());
    wanted.text_count = static_cast<int16_t>(wanted.texts.size());
    const SourceText written = write_source(wanted);
    if (!written.warnings.empty()) return std::nullopt;
    // Each text is written as `text`, its lines, then a blank line.
    const std::string& out = written.source;
    std::size_t at = out.find(":text_data\n");
    if (at == std::string::npos) return std::nullopt;
    at += 11;
    std::size_t from = 0;
    std::size_t to = 0;
    for (std::size_t n = 0; n < wanted.texts.size(); ++n) {
      if (out.compare(at, 5, "text\n") != 0) return std::nullopt;
      const std::size_t end = out.find("\n\n", at + 5);
      if (end == std::string::npos) return std::nullopt;
      if (n == 1) from = at + 5;
      to = end + 1;
      at = end + 2;
    }
    std::string lines = out.substr(from, to - from);
    if (line_break_of(source, caret) == "\r\n") {
      std::string crlf;
      for (const char c : lines) {
        if (c == '\n') crlf += '\r';
        crlf += c;
      }
      lines = std::move(crlf);
    }
    const uint64_t first = text_lines_at(named + 1).first;
    const uint64_t last = text_lines_at(through).second;
    if (first <= caret || last < first) return std::nullopt;
    return make_fix(caret, last, std::string(source.substr(caret + 1, first - caret - 1)) + lines,
                    "remove the '^', and write the texts after it again with their highlight");
  }

  void text_line(const std::string& line, uint64_t start, bool next_line_in_text,
                 const TextPlace& text) {
    const bool ends = !line.empty() && line.back() == '\n';
    const std::string_view body(line.data(), line.size() - (ends ? 1 : 0));
    std::size_t first = 0;
    std::size_t last = body.size();
    while (first < last && (body[first] == ' ' || body[first] == '\t')) ++first;
    while (last > first && (body[last - 1] == ' ' || body[last - 1] == '\t')) --last;
    const std::string_view trimmed = body.substr(first, last - first);
    if (trimmed == keyword::kText || trimmed == keyword::kEtextData) {
      const uint64_t at = offset_of_taken(in_.source, start, first);
      const uint64_t line_start = line_start_of(in_.source, at);
      Diagnostic& found = warn(
          at,
          trimmed == keyword::kText
              ? std::string("'text' inside a text: the empty line before it is missing, so it "
                            "joins the text above")
              : std::string("':etext_data' inside a text: the empty line before it is missing, "
                            "so it is text and the section goes on"),
          "text-keyword-line");
      // A `text` line made a text of its own numbers every text after it
      // one higher, and the pages' numbers would name other texts: the
      // empty line is offered only where no text follows, or before
      // `:etext_data`, which ends the section and numbers nothing.
      const bool renumbers = trimmed == keyword::kText && &text != &in_.map.texts.back();
      if (!renumbers) {
        found.fixes.push_back(make_fix(line_start, line_start, line_break_of(in_.source, at),
                                       "insert an empty line before it"));
      } else {
        note(at,
             "an empty line before it makes it a text of its own and numbers every text after "
             "it one higher, so that the pages' numbers would name other texts",
             "text-keyword-line");
      }
    }
    bool has_token_char = false;
    for (const char c : body)
      has_token_char = has_token_char || is_token_char(static_cast<unsigned char>(c));
    if (!has_token_char && is_nonblank(body)) {
      warn(offset_of_taken(in_.source, start, first),
           "a line of only punctuation is kept inside a text (elsewhere it would be skipped)",
           "punctuation-line");
    }
    if (ends) {
      std::size_t carets = 0;
      while (carets < body.size() && body[body.size() - 1 - carets] == '^') ++carets;
      if (carets % 2 == 1) {
        const uint64_t at = offset_of_taken(in_.source, start, body.size() - 1);
        // The '^' the fix-it moves, found back from the line end in the
        // source, since the read of a text line drops some bytes.
        const uint64_t after = line_end_of(in_.source, at);
        const uint64_t caret = after > 0 ? after - 1 : 0;
        const std::string line_break = line_break_of(in_.source, at);
        const uint64_t next = after + line_break.size();
        std::optional<FixIt> fix;
        if (in_.source[caret] == '^')
          fix = caret_mend(text, caret, next, line_break, next_line_in_text);
        Diagnostic& warning =
            warn(at, "'^' at the end of a line keeps the line end in the text as a character",
                 "caret-line-end");
        if (fix) {
          warning.fixes.push_back(std::move(*fix));
        } else if (in_.source[caret] == '^') {
          note(caret,
               "no fix-it: moving or removing this '^' would change how the texts after it "
               "are highlighted",
               "caret-line-end");
        }
      }
    }
    high_bytes(body, start, "in a text");
  }

  void unused() {
    const Briefing& briefing = in_.briefing;
    std::set<int> texts_shown;
    std::set<int> tags_shown;
    std::set<int> objects_marked;
    for (const BriefingPage& page : briefing.pages) {
      for (const PageEvent event : events_of(page)) {
        if (event.opcode == kHeader || event.opcode == kMain) texts_shown.insert(event.args[0]);
        if (event.opcode >= kATag && event.opcode <= kDTag) tags_shown.insert(event.args[0]);
        if (event.opcode >= kAId && event.opcode <= kDId) objects_marked.insert(event.args[0]);
      }
    }
    for (std::size_t i = 0; i < in_.map.texts.size(); ++i) {
      if (texts_shown.count(text_number(i)) == 0) {
        note(token_start(in_.source, in_.map.texts[i].keyword),
             "text " + std::to_string(text_number(i)) + " is shown by no page", "unused-text");
      }
    }
    for (std::size_t i = 0; i < in_.map.tags.size(); ++i) {
      if (tags_shown.count(static_cast<int>(i)) == 0) {
        note(token_start(in_.source, in_.map.tags[i]),
             "tag " + std::to_string(i) + " is shown by no page", "unused-tag");
      }
    }
    for (std::size_t i = 0; i < in_.map.objects.size(); ++i) {
      if (objects_marked.count(static_cast<int>(i)) == 0) {
        note(token_start(in_.source, in_.map.objects[i].open),
             "object " + std::to_string(i) + " is marked by no page", "unused-object");
      }
    }
  }

  const LintInput& in_;
  std::vector<Diagnostic> out_;
  std::map<std::string, std::size_t, std::less<>> kept_;
  bool leaving_out_ = false;
  Diagnostic discarded_;

 public:
  std::map<std::string, LeftOut, std::less<>> left_out_;
};

}  // namespace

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

std::vector<Diagnostic> run_lint(const LintInput& input,
                                 std::map<std::string, LeftOut, std::less<>>* left_out) {
  Linter linter(input);
  std::vector<Diagnostic> found = linter.run();
  if (left_out != nullptr) *left_out = std::move(linter.left_out_);
  lint_screen_layout(input, found);
  return found;
}

uint64_t line_end_of(std::string_view source, uint64_t offset) {
  uint64_t at = std::min<uint64_t>(offset, source.size());
  while (at < source.size() && source[at] != '\n') ++at;
  if (at > 0 && source[at - 1] == '\r') --at;
  return at;
}

std::string line_break_of(std::string_view source, uint64_t offset) {
  const uint64_t end = line_end_of(source, offset);
  if (end < source.size() && source[end] == '\r') return "\r\n";
  if (end == source.size() && end > 0) {
    // A last line without an end: the line before it says which kind.
    const uint64_t start = line_start_of(source, end);
    if (start >= 2 && source[start - 2] == '\r') return "\r\n";
  }
  return "\n";
}

uint64_t line_start_of(std::string_view source, uint64_t offset) {
  uint64_t at = std::min<uint64_t>(offset, source.size());
  while (at > 0 && source[at - 1] != '\n') --at;
  return at;
}

FixIt make_fix(uint64_t start, uint64_t end, std::string replacement, std::string label) {
  FixIt fix;
  fix.start = start;
  fix.end = end;
  fix.replacement = std::move(replacement);
  fix.label = std::move(label);
  return fix;
}

}  // namespace tarnvel
