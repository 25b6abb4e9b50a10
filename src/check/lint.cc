#include "check/lint.h"

#include "check/layout_lint.h"

#include <algorithm>
#include <set>
#include <string>

#include "model/event_opcode.h"
#include "source/keywords.h"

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
  void add(Severity severity, uint64_t offset, std::string message, std::string_view rule) {
    out_.push_back(
        finding(severity, std::min<uint64_t>(offset, in_.source.size()), std::move(message), rule));
  }
  void warn(uint64_t offset, std::string message, std::string_view rule) {
    add(Severity::kWarning, offset, std::move(message), rule);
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
      warn(key.key_start,
           name + " wants " + std::to_string(wanted) + (wanted == 1 ? " number" : " numbers") +
               " and takes the " + ordinal(i + 1) + " from line " +
               std::to_string(line(number.start)),
           "numbers-past-line");
      note(number.start, "'" + number.text + "' is taken by " + name + " here",
           "numbers-past-line");
      break;
    }
    for (const NumberRead& number : key.numbers) {
      if (number.missing) continue;
      number_text(number);
    }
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
      first = false;
      previous_time = time;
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
          if (value == 0) {
            warn(index.start,
                 shown +
                     "shows text 0, the empty text at the start of the text block; the texts "
                     "of :text_data are numbered from 1",
                 "text-index");
          } else if (value < 0 || value > texts) {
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
    if (!has_end)
      warn(token_start(in_.source, place.open), "this page has no end_cmds", "missing-end-cmds");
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
    std::string line;
    uint64_t line_start = 0;
    for (std::size_t i = 0; i < kept; ++i) {
      if (line.empty()) line_start = pieces[i].start;
      line += pieces[i].bytes;
      if (line.back() == '\n' || i + 1 == kept) {
        text_line(line, line_start);
        line.clear();
      }
    }
  }

  void text_line(const std::string& line, uint64_t start) {
    const bool ends = !line.empty() && line.back() == '\n';
    const std::string_view body(line.data(), line.size() - (ends ? 1 : 0));
    std::size_t first = 0;
    std::size_t last = body.size();
    while (first < last && (body[first] == ' ' || body[first] == '\t')) ++first;
    while (last > first && (body[last - 1] == ' ' || body[last - 1] == '\t')) --last;
    const std::string_view trimmed = body.substr(first, last - first);
    if (trimmed == keyword::kText || trimmed == keyword::kEtextData) {
      warn(offset_of_taken(in_.source, start, first),
           trimmed == keyword::kText
               ? std::string("'text' inside a text: the empty line before it is missing, so it "
                             "joins the text above")
               : std::string("':etext_data' inside a text: the empty line before it is missing, "
                             "so it is text and the section goes on"),
           "text-keyword-line");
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
        warn(offset_of_taken(in_.source, start, body.size() - 1),
             "'^' at the end of a line keeps the line end in the text as a character",
             "caret-line-end");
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
      if (texts_shown.count(static_cast<int>(i) + 1) == 0) {
        note(token_start(in_.source, in_.map.texts[i].keyword),
             "text " + std::to_string(i + 1) + " is shown by no page", "unused-text");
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
  if (source[first_kept] == ' ') {
    out.push_back(finding(Severity::kWarning, first_kept,
                          "the " + std::string(what) + " begins with a space, which it keeps",
                          "edge-spaces"));
  }
  if (source[last_kept] == ' ') {
    out.push_back(finding(Severity::kWarning, last_kept,
                          "the " + std::string(what) + " ends with a space, which it keeps",
                          "edge-spaces"));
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

std::vector<Diagnostic> run_lint(const LintInput& input) {
  std::vector<Diagnostic> found = Linter(input).run();
  lint_screen_layout(input, found);
  return found;
}

}  // namespace tarnvel
