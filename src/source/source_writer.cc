#include "source/source_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>

#include "briefing_file/file_layout.h"
#include "model/capped_diagnostics.h"
#include "model/event_opcode.h"
#include "model/object_types.h"

namespace tarnvel {
namespace {

using namespace std::string_view_literals;

// What the source reader makes of texts and tags.
// A text line and its newline must fit one piece of 253 characters.
constexpr std::size_t kLongestTextLine = 252;
// A source line of a text is read in pieces of this many characters.
constexpr std::size_t kTextPiece = 253;
// A command keyword and its `=`, with room to copy sixteen bytes at once.
struct KeywordEquals {
  char bytes[16];
  std::size_t length;
};

constexpr std::array<KeywordEquals, std::size(kPageCommands)> make_keyword_equals() {
  std::array<KeywordEquals, std::size(kPageCommands)> table{};
  for (std::size_t c = 0; c < table.size(); ++c) {
    const std::string_view keyword = kPageCommands[c].keyword;
    for (std::size_t i = 0; i < keyword.size(); ++i) table[c].bytes[i] = keyword[i];
    table[c].bytes[keyword.size()] = '=';
    table[c].length = keyword.size() + 1;
  }
  return table;
}

constexpr std::array<KeywordEquals, std::size(kPageCommands)> kKeywordEquals =
    make_keyword_equals();

// Writes `value` in decimal at `at` and gives the end. After the sign eight
// bytes are stored whatever the length, so `at` needs room for nine. The
// length is found without a branch: numbers of every length follow one
// another at random.
char* put_decimal(char* at, int16_t value) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const uint32_t negative = static_cast<uint16_t>(value) >> 15;
  *at = '-';
  at += negative;
  const uint32_t magnitude =
      static_cast<uint32_t>((static_cast<int32_t>(value) ^ -static_cast<int32_t>(negative)) +
                            static_cast<int32_t>(negative));
  // The five digits as bytes, the highest place first in memory.
  uint64_t text = 0;
  uint32_t rest = magnitude;
  for (int place = 0; place < 5; ++place) {
    text |= static_cast<uint64_t>(rest % 10) << (8 * (4 - place));
    rest /= 10;
  }
  const unsigned count =
      1 + (magnitude >= 10) + (magnitude >= 100) + (magnitude >= 1000) + (magnitude >= 10000);
  // Leading zeros go.
  text = (text + 0x3030303030) >> (8 * (5 - count));
  std::memcpy(at, &text, sizeof text);
  return at + count;
#else
  return std::to_chars(at, at + 8, value).ptr;
#endif
}

// Writes the line of one event whose words are all there, "keyword=time,
// a, b, c" and its newline, at `at`, and gives its end. Stores sixteen
// bytes for the keyword and nine for each number whatever their lengths, so
// `at` needs room for 64.
template <int kArgs>
char* put_command_line(char* at, const KeywordEquals& keyword, const int16_t* event) {
  std::memcpy(at, keyword.bytes, sizeof keyword.bytes);
  at = put_decimal(at + keyword.length, event[0]);
  for (int a = 0; a < kArgs; ++a) {
    at[0] = ',';
    at[1] = ' ';
    at = put_decimal(at + 2, event[2 + a]);
  }
  *at++ = '\n';
  return at;
}

// The lines of one text, newlines included, hold fewer characters than this.
constexpr std::size_t kTextLimit = 1024;
// Longest tag the tag section reads back whole (a value of 254 leaves its
// newline to be read as an empty token).
constexpr std::size_t kLongestTag = 253;
// Text lines are broken near this width when the text has room for it.
constexpr std::size_t kTextWidth = 72;

std::string hex_byte(uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// The bytes of a tag or text as the writer puts them in the file: `length`
// of them, zeros standing in past the end of what the model holds.
template <typename Bytes>
std::string counted_bytes(const Bytes& bytes, int16_t length) {
  const std::size_t count = layout::counted(length);
  std::string taken(count, '\0');
  std::copy_n(bytes.begin(), std::min(count, bytes.size()), taken.begin());
  return taken;
}

// Bytes the source reader never gives to a tag or text: a zero byte ends
// what a read takes, a carriage return is dropped and Ctrl-Z ends the input.
bool unreadable(char c) { return c == '\0' || c == '\r' || c == 26; }

// A piece the text reader takes is blank when it has no character from 33
// to 126; a blank piece ends the text.
bool blank(std::string_view piece) {
  return std::none_of(piece.begin(), piece.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 33 && byte <= 126;
  });
}

// One text as source lines. `chars` and `highlight` are what the text must
// give; `state` is the highlight state the text begins with.
//
// A `^` flips the state and is removed, as is every line end, except a line
// end or `^` right after a removed `^`, which stays as a character. So a `^`
// goes wherever a character's highlight differs from the one before it, and
// a literal `^` or line end needs exactly such a change before it.
class TextLines {
 public:
  TextLines(std::string chars, std::vector<uint8_t> highlight, bool state)
      : chars_(std::move(chars)), highlight_(std::move(highlight)), state_(state) {}

  // Gives the highlight a character is written with; the writer changes it
  // where the source cannot give the one asked for.
  std::vector<uint8_t>& highlight() { return highlight_; }
  const std::string& chars() const { return chars_; }
  void drop_last(std::size_t count) {
    chars_.resize(chars_.size() - count);
    highlight_.resize(highlight_.size() - count);
  }

  // Lines of at most `width` characters where a line end can go: after a
  // space when there is one, never right after a `^`. Each entry holds its
  // line's text and the index of its first character.
  struct Line {
    std::string text;
    std::size_t first;
    // The line ends with a line end that stays in the text.
    bool hard = false;
  };
  std::vector<Line> lines(std::size_t width) const {
    const Source text = source();
    if (width == std::string::npos) return lines_at_line_ends(text);
    const std::size_t count = chars_.size();
    const std::vector<std::size_t>& starts = text.starts;
    std::vector<Line> lines;
    const auto emit = [&](std::size_t a, std::size_t b) { lines.push_back(line_of(text, a, b)); };
    std::size_t first = 0;
    const std::vector<std::size_t> shown = shown_before(text);
    // The source length of a line of characters [a, b): a line end that
    // stays in the text is the line's own end.
    const auto length = [&](std::size_t a, std::size_t b) {
      return starts[b] - starts[a] - (chars_[b - 1] == '\n' ? 1 : 0);
    };
    // A line [a, b) can stand when it fits a piece and shows a character.
    const auto stands = [&](std::size_t a, std::size_t b) {
      return length(a, b) <= kLongestTextLine && shown[b] > shown[a];
    };
    const std::vector<uint8_t> feasible = feasible_ends(text, shown);

    // Lines end near `width`, after a space where one allows it, and only
    // where the rest can still be laid out.
    std::size_t last_space = 0;  // 0: none yet
    std::size_t last_any = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (i > first) {
        if (stands(first, i) && feasible[i]) {
          last_any = i;
          if (chars_[i - 1] == ' ') last_space = i;
        }
        if (length(first, i + 1) > width || length(first, i + 1) > kLongestTextLine) {
          std::size_t at = last_space != 0 ? last_space : (last_any == i ? i : 0);
          if (at == 0 && length(first, i + 1) > kLongestTextLine) at = last_any != 0 ? last_any : i;
          if (at != 0) {
            emit(first, at);
            first = at;
            last_space = last_any = 0;
            // The boundaries between the new line's start and here.
            for (std::size_t j = first + 1; j <= i; ++j) {
              if (stands(first, j) && feasible[j]) {
                last_any = j;
                if (chars_[j - 1] == ' ') last_space = j;
              }
            }
          }
        }
      }
      if (chars_[i] == '\n') {
        emit(first, i + 1);
        first = i + 1;
        last_space = last_any = 0;
      }
    }
    if (first < count) emit(first, count);
    join_blank_lines(lines);
    return lines;
  }

  // A layout for texts that no width allows: lines of any length, each read
  // in pieces of which none is blank, so that a run of blank characters may
  // reach as far as the last character of a piece. Lines are taken as long
  // as they can be. Empty when even such lines cannot hold the text.
  std::vector<Line> lines_in_pieces() const;

  // A line without a character from 33 to 126 would end the text: it is
  // joined to the line before or after it where the two fit one line.
  static void join_blank_lines(std::vector<Line>& lines);

  bool state_after() const { return chars_.empty() ? state_ : highlight_.back() != 0; }
  bool state_before(std::size_t i) const { return i == 0 ? state_ : highlight_[i - 1] != 0; }

 private:
  // The text's source without line breaks: each character, after a `^`
  // where its highlight differs from the one before it. starts[i] is where
  // character i's source begins, starts[count] the source's length.
  struct Source {
    std::string text;
    std::vector<std::size_t> starts;
  };
  Source source() const;
  // The line of characters [a, b) of `source`; a line end that stays in the
  // text is the line's own end.
  Line line_of(const Source& source, std::size_t a, std::size_t b) const;

  // As few lines as the line ends that stay allow; the reader takes a
  // longer line in pieces.
  std::vector<Line> lines_at_line_ends(const Source& text) const {
    const std::size_t count = chars_.size();
    std::vector<Line> lines;
    std::size_t first = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (chars_[i] != '\n') continue;
      lines.push_back(line_of(text, first, i + 1));
      first = i + 1;
    }
    if (first < count) lines.push_back(line_of(text, first, count));
    return lines;
  }

  // How many characters before i show: are not blank themselves or have a
  // `^` before them.
  std::vector<std::size_t> shown_before(const Source& text) const {
    const std::size_t count = chars_.size();
    const std::vector<std::size_t>& starts = text.starts;
    std::vector<std::size_t> shown(count + 1, 0);
    for (std::size_t i = 0; i < count; ++i) {
      const bool flip = starts[i + 1] - starts[i] == 2;
      const bool shows = flip || !blank(std::string_view(&chars_[i], 1));
      shown[i + 1] = shown[i] + (shows ? 1 : 0);
    }
    return shown;
  }

  // Where lines may start so that the rest of the text can still be laid
  // out, given `shown` from shown_before:
  std::vector<uint8_t> feasible_ends(const Source& text,
                                     const std::vector<std::size_t>& shown) const {
    const std::size_t count = chars_.size();
    const std::vector<std::size_t>& starts = text.starts;
    // feasible[i]: the characters from i on can be laid out in lines that
    // stand, none running past a line end that stays in the text.
    // A line [a, b) stands and runs past no such line end when b lies after
    // the first character from a on that shows and either ends no later
    // than that line end with at most 252 bytes of source, or ends right
    // after it with at most 253 (the line end being the line's own). Walking
    // a down, those bounds only move left, and `later` counts the feasible
    // ends in any range at once: the pass is linear in the text.
    std::vector<uint8_t> feasible(count + 1, 0);
    // later[b]: how many of feasible[b..count] are set.
    std::vector<std::size_t> later(count + 2, 0);
    feasible.back() = 1;  // feasible[count], which GCC 12 at -O3 misreads as out of range
    later[count] = 1;
    std::size_t line_end = count;  // the first line end that stays, from a on
    std::size_t shows_at = count;  // the first character that shows, from a on
    std::size_t reach = count;     // the last end within 252 bytes of source
    for (std::size_t a = count; a-- > 0;) {
      if (chars_[a] == '\n') line_end = a;
      if (shown[a + 1] > shown[a]) shows_at = a;
      while (starts[reach] - starts[a] > kLongestTextLine) --reach;
      bool found = false;
      if (shows_at < count) {
        const std::size_t lowest = shows_at + 1;
        const std::size_t highest = std::min(line_end, reach);
        found = lowest <= highest && later[lowest] > later[highest + 1];
        if (!found && line_end < count && line_end + 1 >= lowest) {
          found =
              starts[line_end + 1] - starts[a] <= kLongestTextLine + 1 && feasible[line_end + 1];
        }
      }
      feasible[a] = found ? 1 : 0;
      later[a] = later[a + 1] + (found ? 1 : 0);
    }

    return feasible;
  }

  std::string chars_;
  std::vector<uint8_t> highlight_;
  bool state_;
};

class Writer {
 public:
  // With `drain`, the source is handed over in blocks as it is written and
  // `consumed` (when given) loses each page's event words once the page is
  // written; `consumed` must be the briefing being written.
  Writer(const Briefing& briefing, const SourceDrain* drain, Briefing* consumed)
      : briefing_(briefing),
        offsets_{briefing},
        minutes_block_(offsets_.minutes_block()),
        drain_(drain),
        consumed_(consumed) {}

  SourceText write() {
    if (drain_ != nullptr) {
      out_.reserve(kDrainBlock + 4096);
    } else {
      // A command line takes at most 7 characters per word; reserving them
      // spares the copies of a growing source.
      std::size_t words = 0;
      for (const BriefingPage& page : briefing_.pages) words += page.event_words.size();
      out_.reserve(4096 + 7 * words + 96 * briefing_.objects.size() + 300 * briefing_.tags.size() +
                   1100 * briefing_.texts.size());
    }
    setup();
    objects();
    briefing_setup();
    pages();
    tags();
    texts();
    if (!ended_in_text_) out_ += ":efile\n";
    if (drain_ != nullptr) spill(0);
    return {std::move(out_), warnings_.take()};
  }

  // Source is handed to the drain once this much of it is pending.
  static constexpr std::size_t kDrainBlock = std::size_t{1} << 16;

 private:
  // Hands the pending source to the drain once it holds `least` bytes.
  void spill(std::size_t least) {
    if (drain_ == nullptr || out_.size() < least || out_.empty()) return;
    (*drain_)(out_);
    out_.clear();
  }

  // A warning of the kind `kind`: at most so many of a kind are kept.
  void warn(const char* kind, uint64_t offset, std::string message) {
    Diagnostic diagnostic;
    diagnostic.message = std::move(message);
    diagnostic.severity = Severity::kWarning;
    diagnostic.offset = offset;
    diagnostic.rule = kind;
    warnings_.add(std::move(diagnostic));
  }

  void number(long value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out_.append(digits, result.ptr);
  }

  void key(std::string_view name, long value) {
    out_ += name;
    out_ += '=';
    number(value);
    out_ += '\n';
  }

  void coords_key(std::string_view name, const Coord3& coords) {
    out_ += name;
    out_ += '=';
    number(coords.x);
    out_ += ' ';
    number(coords.y);
    out_ += ' ';
    number(coords.z);
    out_ += '\n';
  }

  // Gives a space for every character of a tag's or text's `chars` (at
  // `offset` in the file) that `unwritable` picks, warning once, at the
  // first, that the source does so for every one of `picked`.
  template <typename Pick>
  void space_out(std::string& chars, uint64_t offset, const std::string& what, Pick unwritable,
                 const char* picked) {
    bool warned = false;
    for (std::size_t i = 0; i < chars.size(); ++i) {
      if (!unwritable(chars[i])) continue;
      if (!warned) {
        warn("unwritable-character", offset + i,
             what + ": character " + hex_byte(static_cast<uint8_t>(chars[i])) + " at position " +
                 std::to_string(i + 1) +
                 " cannot be written; the source gives a space for it and every "
                 "other " +
                 picked);
        warned = true;
      }
      chars[i] = ' ';
    }
  }

  // A counter that the source sets by counting the elements it gives.
  void check_count(uint64_t offset, const char* counter, int16_t stored, std::size_t listed,
                   const char* elements) {
    if (stored < 0 || static_cast<std::size_t>(stored) != listed) {
      warn("count", offset,
           std::string(counter) + " count " + std::to_string(stored) + " differs from the " +
               std::to_string(listed) + " " + elements + "; the source counts " +
               std::to_string(listed));
    }
  }

  void setup() {
    int16_t sets = briefing_.coords_sets;
    if (sets != 1 && sets != 2) {
      warn("coordinate-sets", 4,
           "coordinate set count " + std::to_string(sets) +
               " cannot be written; the source gives 1");
      sets = 1;
    }
    check_count(2, "object", briefing_.object_count, briefing_.objects.size(), "objects");
    out_ += ":setup\n";
    key("number_of_coordinate_sets", sets);
    key("minutes", briefing_.minutes);
    out_ += ":esetup\n";
  }

  // A name or cargo value: read_line_value keeps only characters from 32 to
  // 126, so any other stands as a space.
  void field(std::string_view name, const std::string& value, uint64_t offset,
             const std::string& what) {
    const std::size_t length = std::min({value.find('\0'), value.size(), kObjectFieldWidth});
    if (length == 0) return;
    out_ += name;
    out_ += '=';
    bool warned = false;
    for (std::size_t i = 0; i < length; ++i) {
      const auto c = static_cast<unsigned char>(value[i]);
      if (c < 32 || c > 126) {
        if (!warned) {
          warn("field-character", offset + i,
               what + " character " + hex_byte(c) + " at position " + std::to_string(i + 1) +
                   " cannot be written; the source gives a space for it and for "
                   "every other character outside 32 to 126");
          warned = true;
        }
        out_ += ' ';
      } else {
        out_ += static_cast<char>(c);
      }
    }
    out_ += '\n';
  }

  void objects() {
    if (briefing_.objects.empty()) return;
    out_ += ":object_data\n";
    for (std::size_t i = 0; i < briefing_.objects.size(); ++i) {
      const BriefingObject& object = briefing_.objects[i];
      const uint64_t entry = offsets_.entry(i);
      const std::string what = "object " + std::to_string(i + 1);
      out_ += ":object\n";
      if (object.type >= 0 && object.type < kObjectTypeCount) {
        out_ += "type=";
        out_ += kObjectTypeNames[object.type];
        out_ += '\n';
      } else {
        warn("object-type", entry + layout::kEntryTypeOffset,
             what + ": type " + std::to_string(object.type) +
                 " has no name; the source leaves it at its default, 1 (xwing)");
      }
      field("name", object.name, entry + layout::kEntryNameOffset, what + ": name");
      field("cargo", object.cargo, entry + layout::kEntryCargoOffset, what + ": cargo");
      coords_key("coords0", object.coords0);
      if (briefing_.coords_sets == 2) coords_key("coords1", object.coords1);
      static constexpr std::string_view kReactions[] = {"default", "friend", "foe"};
      if (object.reaction >= 0 && object.reaction < 3) {
        out_ += "reaction=";
        out_ += kReactions[object.reaction];
        out_ += '\n';
      } else {
        warn("reaction", entry + layout::kEntryReactionOffset,
             what + ": reaction " + std::to_string(object.reaction) +
                 " has no name; the source leaves it at its default, 0 (default)");
      }
      key("appearing", object.appearing);
      key("formation", object.formation);
      out_ += ":eobject\n";
      spill(kDrainBlock);
    }
    out_ += ":eobject_data\n";
  }

  void briefing_setup() {
    out_ += ":briefing_setup\n";
    coords_key("map_top", briefing_.map_top);
    coords_key("map_bot", briefing_.map_bot);
    coords_key("map_set", briefing_.map_set);
    coords_key("full_top", briefing_.full_top);
    coords_key("full_bot", briefing_.full_bot);
    if (briefing_.map_style == 1) {
      out_ += "map_style=surface\n";
    } else {
      if (briefing_.map_style != 0) {
        warn("map-style", minutes_block_ + 6,
             "map style " + std::to_string(briefing_.map_style) +
                 " has no name; the source gives 0 (space)");
      }
      out_ += "map_style=space\n";
    }
    key("clock_period", briefing_.clock_period);
    out_ += ":ebriefing_setup\n";
  }

  // The command of an opcode, or nullptr when no command produces it.
  static const PageCommand* command_of(int16_t opcode) {
    static const auto table = [] {
      std::array<const PageCommand*, 64> commands{};
      for (const PageCommand& command : kPageCommands) {
        commands[static_cast<std::size_t>(command.opcode)] = &command;
      }
      return commands;
    }();
    return opcode >= 0 && static_cast<std::size_t>(opcode) < table.size()
               ? table[static_cast<std::size_t>(opcode)]
               : nullptr;
  }

  // The command that stands for an opcode no command produces: one with as
  // many arguments, so that only the opcode word differs.
  static const PageCommand& stand_in(int arg_count) {
    for (const PageCommand& command : kPageCommands) {
      if (command.arg_count == arg_count) return command;
    }
    return kPageCommands[0];
  }

  void pages() {
    const uint64_t block = offsets_.page_block();
    check_count(block, "page", briefing_.page_count, briefing_.pages.size(), "pages");
    out_ += ":page_data\n";
    uint64_t offset = block + layout::kPageBlockHeaderSize;
    for (std::size_t p = 0; p < briefing_.pages.size(); ++p) {
      const BriefingPage& page = briefing_.pages[p];
      const std::string what = "page " + std::to_string(p + 1);
      const uint64_t length_at = offset + (p == 0 ? 0 : 2);
      offset += p == 0 ? layout::kFirstPageHeaderSize : layout::kLaterPageHeaderSize;
      const std::vector<int16_t>& words = page.event_words;
      if (static_cast<uint16_t>(page.length) != static_cast<uint16_t>(words.size())) {
        warn("page-length", length_at,
             what + ": length " + std::to_string(page.length) + " differs from its " +
                 std::to_string(words.size()) + " event words; the source counts the words");
      }
      out_ += ":page\n";
      key("view_coord_set", page.view_coord_set);
      if (!words.empty()) out_ += ":commands\n";
      std::size_t w = 0;
      while (w + 2 <= words.size()) {
        const int16_t opcode = words[w + 1];
        const int arg_count = event_arg_count(opcode);
        const PageCommand* command = command_of(opcode);
        if (command == nullptr) {
          command = &stand_in(arg_count);
          warn("opcode", offset + 2 * w + 2,
               what + ": opcode " + std::to_string(opcode) + " has no command; the source gives " +
                   std::string(command->keyword) + " (opcode " + std::to_string(command->opcode) +
                   ") with the same " + std::to_string(arg_count) + " arguments");
          if (opcode == kSecondCaption && !second_caption_noted_) {
            second_caption_noted_ = true;
            Diagnostic note;
            note.message =
                "opcode 14 with its one argument is a second caption, as files of the game's "
                "makers and other editors use it; no command writes it";
            note.severity = Severity::kNote;
            note.offset = offset + 2 * w + 2;
            note.rule = "second-caption";
            warnings_.add(std::move(note));
          }
        }
        // One command line, formatted in place: the keyword, the time and
        // up to three arguments fit easily. The last event, cut short by the
        // page's end, is written with its missing arguments as 0.
        const std::size_t event_words = 2 + static_cast<std::size_t>(arg_count);
        const int16_t* event = words.data() + w;
        int16_t cut_short[2 + kMostEventArgs] = {};
        if (w + event_words > words.size()) {
          std::copy(words.begin() + static_cast<std::ptrdiff_t>(w), words.end(), cut_short);
          event = cut_short;
        }
        const KeywordEquals& keyword =
            kKeywordEquals[static_cast<std::size_t>(command - kPageCommands)];
        char line[64];
        char* const end = with_arg_count(arg_count, [&](auto args) {
          return put_command_line<decltype(args)::value>(line, keyword, event);
        });
        out_.append(line, end);
        w += event_words;
        spill(kDrainBlock);
      }
      if (!words.empty()) out_ += ":ecommands\n";
      out_ += ":epage\n";
      offset += 2 * words.size();
      if (consumed_ != nullptr) std::vector<int16_t>().swap(consumed_->pages[p].event_words);
    }
    out_ += ":epage_data\n";
  }

  uint64_t tag_block() const {
    return minutes_block_ + layout::kMinutesBlockSize +
           layout::zero_block_size(briefing_.object_count);
  }

  void tags() {
    uint64_t offset = tag_block();
    check_count(offset, "tag", briefing_.tag_count, briefing_.tags.size(), "tags");
    offset += layout::kTagBlockHeaderSize;
    if (briefing_.tags.empty()) return;
    out_ += ":tag_data\n";
    for (std::size_t t = 0; t < briefing_.tags.size(); ++t) {
      const BriefingTag& tag = briefing_.tags[t];
      const std::string what = "tag " + std::to_string(t + 1);
      std::string chars = counted_bytes(tag.chars, tag.length);
      offset += 2;
      if (chars.size() > kLongestTag) {
        warn("tag-length", offset,
             what + ": " + std::to_string(chars.size()) +
                 " characters are more than a tag line gives back; the source gives the "
                 "first " +
                 std::to_string(kLongestTag));
        chars.resize(kLongestTag);
      }
      space_out(
          chars, offset, what, [](char c) { return unreadable(c) || c == '\n'; },
          "0x00, 0x0A, 0x0D and 0x1A");
      out_ += "tag=";
      out_ += chars;
      out_ += '\n';
      offset += layout::counted(tag.length);
      spill(kDrainBlock);
    }
    out_ += ":etag_data\n";
  }

  // Where a text's characters and highlight bytes stand in the file, and
  // its name in warnings.
  struct TextPlace {
    std::string what;
    uint64_t chars_at = 0;
    uint64_t highlight_at = 0;
  };

  void texts();
  // A text's characters and highlight with what the source cannot write
  // changed, warning for each change; `state` is the highlight it begins
  // with.
  TextLines writable_text(const BriefingText& text, const TextPlace& place, bool state);
  // The text's lines in the first layout that fits, dropping its last
  // characters (with a warning) until one does; `width` is the layout's.
  std::vector<TextLines::Line> fitting_lines(TextLines& text_lines, bool last,
                                             const TextPlace& place, std::size_t& width);
  // Mends the lines that the reader would find blank; true when a `^` after
  // the last line makes it show instead.
  bool mend_blank_lines(TextLines& text_lines, std::vector<TextLines::Line>& lines,
                        std::size_t width, const TextPlace& place);
  // Writes a text's lines, with the closing `^` when `caret_end`; true when
  // the source ends with them.
  bool put_text(const std::vector<TextLines::Line>& lines, bool caret_end, bool last);

  const Briefing& briefing_;
  layout::Offsets offsets_;
  // Follows from the pages' sizes, so it is found before any page's words
  // are let go.
  uint64_t minutes_block_;
  const SourceDrain* drain_;
  Briefing* consumed_;
  std::string out_;
  CappedDiagnostics warnings_;
  bool ended_in_text_ = false;
  // Whether the note on opcode 14 has been given: once a file.
  bool second_caption_noted_ = false;
};

void TextLines::join_blank_lines(std::vector<Line>& lines) {
  std::size_t i = 0;
  while (i < lines.size()) {
    Line& line = lines[i];
    if (!blank(line.text)) {
      ++i;
      continue;
    }
    if (i > 0 && !lines[i - 1].hard &&
        lines[i - 1].text.size() + line.text.size() <= kLongestTextLine) {
      lines[i - 1].text += line.text;
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (i + 1 < lines.size() && !line.hard &&
               line.text.size() + lines[i + 1].text.size() <= kLongestTextLine) {
      lines[i + 1].text.insert(0, line.text);
      lines[i + 1].first = line.first;
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

// The end of the longest line from character a that lines_in_pieces can
// take: the highest feasible b up to `hard_end` for which `stands(a, b)`
// (or, at the text's end, a closing `^` makes the line show); 0 when none.
//
// Below `hard_end` a line ends inside the text with a line end the reader
// removes, so its source must not end on a piece boundary, every whole piece
// from the line's start must show a character and so must the piece it
// ends in. The ends are tried from the highest down among the feasible ones
// only, and an end whose last piece is blank rules out every end in that
// piece, so the search skips a piece at a time: a handful of steps for any
// line.
template <typename Stands, typename ShowsByCaret>
std::size_t longest_line(std::size_t a, std::size_t hard_end,
                         const std::vector<std::size_t>& starts,
                         const std::vector<std::size_t>& seen, const std::vector<uint8_t>& feasible,
                         const std::vector<std::size_t>& ends, const Stands& stands,
                         const ShowsByCaret& shows_by_caret) {
  const std::size_t count = starts.size() - 1;
  if (feasible[hard_end] && (stands(a, hard_end) || (hard_end == count && shows_by_caret(a)))) {
    return hard_end;
  }
  const std::size_t from = starts[a];
  const std::size_t size = seen.size() - 1;
  // Whole pieces from the line's start that show a character.
  std::size_t showing = 0;
  while (from + (showing + 1) * kTextPiece <= size &&
         seen[from + (showing + 1) * kTextPiece] > seen[from + showing * kTextPiece]) {
    ++showing;
  }
  // Ends lie before this offset of the source.
  std::size_t limit = from + (showing + 1) * kTextPiece;
  while (limit > from) {
    // The last character boundary below `limit`, short of `hard_end`.
    const auto bound =
        std::lower_bound(starts.begin() + static_cast<std::ptrdiff_t>(a) + 1,
                         starts.begin() + static_cast<std::ptrdiff_t>(hard_end), limit);
    const std::size_t highest = static_cast<std::size_t>(bound - starts.begin()) - 1;
    if (highest <= a) return 0;
    // The highest feasible end at or below it.
    const auto end_at = std::lower_bound(ends.begin(), ends.end(), highest, std::greater<>());
    if (end_at == ends.end() || *end_at <= a) return 0;
    const std::size_t b = *end_at;
    const std::size_t end = starts[b];
    const std::size_t piece = from + (end - from) / kTextPiece * kTextPiece;
    if (end != piece && seen[end] > seen[piece]) return b;
    limit = piece;
  }
  return 0;
}

std::vector<TextLines::Line> TextLines::lines_in_pieces() const {
  const std::size_t count = chars_.size();
  const Source text = source();
  const std::string& source = text.text;
  const std::vector<std::size_t>& starts = text.starts;
  // seen[x] counts the characters from 33 to 126 among the first x bytes of
  // the source.
  std::vector<std::size_t> seen(source.size() + 1, 0);
  for (std::size_t x = 0; x < source.size(); ++x) {
    seen[x + 1] = seen[x] + (blank(std::string_view(&source[x], 1)) ? 0 : 1);
  }
  // A line [a, b) ends with the text's own line end, which its source
  // holds, or with one the reader removes, written after it. Every piece
  // the reader takes must show a character; a removed line end read as a
  // piece of its own is blank too, except after the text's last line,
  // where it ends the text without loss.
  const auto stands = [&](std::size_t a, std::size_t b) {
    const std::size_t end = starts[b];
    for (std::size_t piece = starts[a]; piece < end; piece += kTextPiece) {
      if (seen[std::min(end, piece + kTextPiece)] == seen[piece]) return false;
    }
    const bool hard = chars_[b - 1] == '\n';
    return hard || b == count || (end - starts[a]) % kTextPiece != 0;
  };
  // The text's last line may be blank where a `^` after it can make it show.
  const auto shows_by_caret = [&](std::size_t a) {
    return chars_[count - 1] != '\n' && starts[count] - starts[a] <= kLongestTextLine;
  };
  // next[a]: where the longest line from a ends such that the rest can be
  // laid out too; 0 when none can.
  std::vector<std::size_t> next(count + 1, 0);
  std::vector<uint8_t> feasible(count + 1, 0);
  feasible[count] = 1;
  // A line from a runs at most to the first line end that stays in the
  // text from a on.
  std::size_t hard_end = count;
  // The feasible ends found so far, from the highest down.
  std::vector<std::size_t> ends{count};
  for (std::size_t a = count; a-- > 0;) {
    if (chars_[a] == '\n') hard_end = a + 1;
    next[a] = longest_line(a, hard_end, starts, seen, feasible, ends, stands, shows_by_caret);
    if (next[a] != 0) {
      feasible[a] = 1;
      ends.push_back(a);
    }
  }
  std::vector<Line> lines;
  if (!feasible[0]) return lines;
  for (std::size_t a = 0; a < count; a = next[a]) lines.push_back(line_of(text, a, next[a]));
  return lines;
}

TextLines::Source TextLines::source() const {
  const std::size_t count = chars_.size();
  Source source;
  source.text.reserve(2 * count);
  source.starts.assign(count + 1, 0);
  bool previous = state_;
  for (std::size_t i = 0; i < count; ++i) {
    source.starts[i] = source.text.size();
    const bool on = highlight_[i] != 0;
    if (on != previous) source.text += '^';
    previous = on;
    source.text += chars_[i];
  }
  source.starts[count] = source.text.size();
  return source;
}

TextLines::Line TextLines::line_of(const Source& source, std::size_t a, std::size_t b) const {
  Line line{source.text.substr(source.starts[a], source.starts[b] - source.starts[a]), a};
  if (chars_[b - 1] == '\n') {
    line.text.pop_back();
    line.hard = true;
  }
  return line;
}

// The characters of the text's lines, newlines included.
std::size_t gathered_size(const std::vector<TextLines::Line>& lines) {
  std::size_t size = 0;
  for (const TextLines::Line& line : lines) size += line.text.size() + 1;
  return size;
}

// The first piece of the lines that the reader would find blank, or
// nullptr: lines are read in pieces of 253 characters, newline included.
// A last line whose newline is a piece of its own ends the text there,
// which loses nothing.
const TextLines::Line* blank_piece(const std::vector<TextLines::Line>& lines) {
  for (const TextLines::Line& line : lines) {
    const std::string with_end = line.text + '\n';
    for (std::size_t at = 0; at < with_end.size(); at += kTextPiece) {
      const std::string_view piece = std::string_view(with_end).substr(at, kTextPiece);
      if (piece == "\n" && &line == &lines.back() && !line.hard) continue;
      if (blank(piece)) return &line;
    }
  }
  return nullptr;
}

// True when `line`, whose last piece is blank, is the text's last line, the
// pieces before that one show characters, and a `^` after its last
// character can make that piece show (see `caret_end` in Writer::texts).
bool caret_shows(const std::vector<TextLines::Line>& lines, const TextLines::Line* line) {
  if (line != &lines.back() || line->hard || gathered_size(lines) >= kTextLimit) return false;
  const std::size_t last_piece = line->text.size() / kTextPiece * kTextPiece;
  for (std::size_t at = 0; at < last_piece; at += kTextPiece) {
    if (blank(std::string_view(line->text).substr(at, kTextPiece))) return false;
  }
  return true;
}

// True when every piece of the lines shows a character, or the only blank
// one is a last line that a `^` can make show.
bool shows_all(const std::vector<TextLines::Line>& lines) {
  const TextLines::Line* line = blank_piece(lines);
  return line == nullptr || caret_shows(lines, line);
}

// The layout of a text's lines: near the usual width when the text has room
// for their line ends, else as long as a piece, else as few as its literal
// line ends allow. `last`: the text is the source's last, which may end with
// the source itself. False, with the last layout tried, when none fits.
bool lay_out(const TextLines& text_lines, bool last, std::vector<TextLines::Line>& lines,
             std::size_t& width) {
  // A layout without a blank piece is preferred to a narrower one; one
  // with a blank piece is taken only when no other fits. Each width's
  // lines are laid out once per attempt and tried against every rule.
  static constexpr std::size_t kWidths[] = {kTextWidth, kLongestTextLine, std::string::npos};
  std::vector<TextLines::Line> by_width[std::size(kWidths)];
  bool laid[std::size(kWidths)] = {};
  std::vector<TextLines::Line> in_pieces;
  bool pieces_laid = false;
  for (const bool any_piece : {false, true}) {
    for (const bool open_end : {false, true}) {
      if (open_end && !last) break;
      const auto fits = [&](const std::vector<TextLines::Line>& tried) {
        const std::size_t size = gathered_size(tried);
        return size < kTextLimit || (open_end && size == kTextLimit && !tried.back().hard);
      };
      for (std::size_t w = 0; w < std::size(kWidths); ++w) {
        if (!laid[w]) {
          by_width[w] = text_lines.lines(kWidths[w]);
          laid[w] = true;
        }
        width = kWidths[w];
        if (fits(by_width[w]) && (any_piece || shows_all(by_width[w]))) {
          lines = std::move(by_width[w]);
          return true;
        }
      }
      if (!any_piece) {
        // No width keeps every piece from being blank: lines as long as
        // their pieces allow.
        if (!pieces_laid) {
          in_pieces = text_lines.lines_in_pieces();
          pieces_laid = true;
        }
        if (!in_pieces.empty() && fits(in_pieces) && shows_all(in_pieces)) {
          lines = std::move(in_pieces);
          return true;
        }
      }
    }
  }
  // The last layout tried: as few lines as the literal line ends allow.
  lines = std::move(by_width[std::size(kWidths) - 1]);
  return false;
}

TextLines Writer::writable_text(const BriefingText& text, const TextPlace& place, bool state) {
  std::string chars = counted_bytes(text.chars, text.length);
  std::string bytes = counted_bytes(text.highlight, text.length);
  std::vector<uint8_t> highlight(bytes.begin(), bytes.end());
  space_out(chars, place.chars_at, place.what, unreadable, "0x00, 0x0D and 0x1A");
  for (std::size_t i = 0; i < highlight.size(); ++i) {
    if (highlight[i] > 1) {
      warn("highlight-byte", place.highlight_at + i,
           place.what + ": highlight byte " + hex_byte(highlight[i]) + " of character " +
               std::to_string(i + 1) + " cannot be written; the source gives 1");
      highlight[i] = 1;
    }
  }
  TextLines text_lines(std::move(chars), std::move(highlight), state);
  // A literal `^` or line end needs the highlight to change right before
  // it.
  for (std::size_t i = 0; i < text_lines.chars().size(); ++i) {
    const char c = text_lines.chars()[i];
    const bool before = text_lines.state_before(i);
    uint8_t& on = text_lines.highlight()[i];
    if ((c == '^' || c == '\n') && (on != 0) == before) {
      warn("literal-highlight", place.highlight_at + i,
           place.what + ": a " + std::string(c == '^' ? "'^'" : "line end") + " at position " +
               std::to_string(i + 1) + " with the highlight " + std::to_string(on) +
               " of the character before it cannot be written; the source gives it " +
               (before ? "0" : "1"));
      on = before ? 0 : 1;
    }
  }
  return text_lines;
}

std::vector<TextLines::Line> Writer::fitting_lines(TextLines& text_lines, bool last,
                                                   const TextPlace& place, std::size_t& width) {
  std::vector<TextLines::Line> lines;
  for (;;) {
    // More characters than a source text holds never fit, whatever the
    // layout: they are dropped without trying every layout on them, which
    // bounds the work of a text by what a source text can hold.
    if (text_lines.chars().size() < kTextLimit) {
      if (lay_out(text_lines, last, lines, width)) break;
    } else {
      width = std::string::npos;
      lines = text_lines.lines(width);
    }
    const std::size_t excess = gathered_size(lines) - (kTextLimit - 1);
    const std::size_t dropped = std::min(excess, text_lines.chars().size());
    warn("text-too-long", place.chars_at + text_lines.chars().size() - dropped,
         place.what + ": " + std::to_string(text_lines.chars().size()) +
             " characters and their highlight marks are more than a source text holds; the "
             "source drops the last " +
             std::to_string(dropped));
    text_lines.drop_last(dropped);
  }
  return lines;
}

bool Writer::mend_blank_lines(TextLines& text_lines, std::vector<TextLines::Line>& lines,
                              std::size_t width, const TextPlace& place) {
  // A blank line would end the text. When it is the text's last line, a
  // `^` after its last character shows without changing a highlight byte,
  // provided nothing follows that `^` in the text: the source ends right
  // after it (the last text); or it is the 253rd character of its line, so
  // that the line end is read as a blank piece of its own, which ends the
  // text; or a zero byte follows it, which ends what the read takes, line
  // end included. That `^` flips the state the next text begins with.
  // Otherwise the first character of such a line is given the other
  // highlight, whose `^` is not blank.
  for (int attempt = 0;; ++attempt) {
    const TextLines::Line* line = blank_piece(lines);
    if (line == nullptr) return false;
    if (caret_shows(lines, line)) return true;
    if (attempt >= 8 || line->text.size() > kLongestTextLine ||
        line->first >= text_lines.chars().size()) {
      // What would follow the blank piece would be read as keywords: the
      // text ends before that line.
      const std::size_t kept = std::min(line->first, text_lines.chars().size());
      if (kept == text_lines.chars().size()) return false;
      warn("blank-piece", place.chars_at + kept,
           place.what + ": the line from position " + std::to_string(kept + 1) +
               " is read in pieces of which one is blank; the source drops the "
               "last " +
               std::to_string(text_lines.chars().size() - kept) + " characters");
      text_lines.drop_last(text_lines.chars().size() - kept);
      lines = text_lines.lines(width);
      continue;
    }
    uint8_t& on = text_lines.highlight()[line->first];
    warn("blank-line", place.highlight_at + line->first,
         place.what + ": a line of only blank characters at position " +
             std::to_string(line->first + 1) +
             " would end the text; the source gives its first character the highlight " +
             std::to_string(on != 0 ? 0 : 1));
    on = on != 0 ? 0 : 1;
    lines = text_lines.lines(width);
  }
}

bool Writer::put_text(const std::vector<TextLines::Line>& lines, bool caret_end, bool last) {
  out_ += "text\n";
  for (const TextLines::Line& line : lines) {
    out_ += line.text;
    if (caret_end && &line == &lines.back()) {
      out_ += '^';
      // The `^` is the last piece's 253rd character, or a zero follows it.
      if (line.text.size() % kTextPiece < kLongestTextLine) {
        if (last) {
          // The source ends right after the `^`.
          ended_in_text_ = true;
          return true;
        }
        out_ += '\0';
      }
    }
    out_ += '\n';
  }
  if (gathered_size(lines) == kTextLimit) {
    // The source ends in the middle of its text section, right after
    // this text's last character.
    out_.pop_back();
    ended_in_text_ = true;
    return true;
  }
  out_ += '\n';
  return false;
}

void Writer::texts() {
  if (briefing_.texts.empty()) return;
  uint64_t offset = tag_block() + layout::kTagBlockHeaderSize;
  for (const BriefingTag& tag : briefing_.tags) offset += 2 + layout::counted(tag.length);
  offset += layout::tag_fill_size(briefing_.tag_count) + layout::kTextBlockHeaderSize;
  out_ += ":text_data\n";
  bool state = false;
  for (std::size_t t = 0; t < briefing_.texts.size(); ++t) {
    const BriefingText& text = briefing_.texts[t];
    TextPlace place;
    place.what = "text " + std::to_string(t + 1);
    place.chars_at = offset + 2;
    place.highlight_at = place.chars_at + layout::counted(text.length);
    offset = place.highlight_at + layout::counted(text.length);

    TextLines text_lines = writable_text(text, place, state);
    std::size_t width = kTextWidth;
    // The last text of the source may end with the source itself, with no
    // line end after its last line: one character more fits.
    const bool last = t + 1 == briefing_.texts.size();
    std::vector<TextLines::Line> lines = fitting_lines(text_lines, last, place, width);
    const bool caret_end = mend_blank_lines(text_lines, lines, width, place);
    if (put_text(lines, caret_end, last)) return;
    state = text_lines.state_after() != caret_end;
    spill(kDrainBlock);
  }
  out_ += ":etext_data\n";
}

}  // namespace

SourceText write_source(const Briefing& briefing) {
  return Writer(briefing, nullptr, nullptr).write();
}

std::vector<Diagnostic> write_source(Briefing&& briefing, const SourceDrain& drain) {
  return Writer(briefing, &drain, &briefing).write().warnings;
}

}  // namespace tarnvel
