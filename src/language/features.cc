/*
 * Answers an editor's questions about a source from one check of it, with places as byte offsets
 * into that source. The checker runs once, in `analyse`, and the result is shared unchanged; the
 * queries that take an `Analysis` read its map of marks, its parsed briefing and its sorted list
 * of command offsets. Commands are read again from those offsets when asked for, so the offsets
 * and the source must stay together. Completion needs no check: it works from the bare text,
 * finding the section a line stands in by reading from the top.
 */
#include "language/features.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "model/event_opcode.h"
#include "model/object_types.h"
#include "source/keyword_docs.h"
#include "source/keywords.h"
#include "source/source_reader.h"

namespace tarnvel {
namespace {

using namespace keyword;

// --- Reading the text around an offset ------------------------------------------

bool is_word_byte(char c) {
  // Plain ASCII ranges, so the answer depends on no locale and a `char` with a negative value is
  // simply no word byte. The bytes of a character outside ASCII therefore end a word.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// `\r` counts as blank, so lines that end in `\r\n` trim to the same word as lines that end in
// `\n`. `\n` does not, and a caller that may run across lines has to test for it as well.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A half-open range of byte offsets; `start == end` for an empty line.
struct Line {
  uint64_t start = 0;
  uint64_t end = 0;  // before its line end
};

// The line that holds `offset`; a `\n` belongs to the line it ends. In `ab\ncd`, offset 2 gives
// {0, 2} and offset 3 gives {3, 5}. An offset past the source counts as its end. Because `\r` is
// cut off too, `offset` may lie beyond the returned `end`.
Line line_around(std::string_view source, uint64_t offset) {
  offset = std::min<uint64_t>(offset, source.size());
  Line line;
  // At offset 0 there is nothing before to search, and `offset - 1` would wrap round to a huge
  // number and make `rfind` search the whole source from its end.
  const std::size_t before = offset == 0 ? std::string_view::npos : source.rfind('\n', offset - 1);
  line.start = before == std::string_view::npos ? 0 : before + 1;
  const std::size_t after = source.find('\n', offset);
  line.end = after == std::string_view::npos ? source.size() : after;
  while (line.end > line.start && source[line.end - 1] == '\r') --line.end;
  return line;
}

// The result is a view into the same bytes, never a copy; `hover_at` relies on that when it turns
// a trimmed value back into an offset.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// The word (letters, digits, `_`, and a leading `:`) that holds `offset` or
// ends there.
ByteRange word_around(std::string_view source, uint64_t offset) {
  // Grows outwards from the offset in both directions. In `:tag`, offset 2 gives {0, 4}. Where no
  // word byte or colon touches the offset the range is empty, which callers must expect.
  offset = std::min<uint64_t>(offset, source.size());
  uint64_t start = offset;
  while (start > 0 && is_word_byte(source[start - 1])) --start;
  // The colon is taken even with no letter after it, so when only `:` has been typed the range
  // covers it and a completion replaces it instead of adding a second one.
  if (start > 0 && source[start - 1] == ':') --start;
  uint64_t end = offset;
  while (end < source.size() && is_word_byte(source[end])) ++end;
  return {start, end};
}

// Which part of the source a line stands in, read line by line as the
// sections open and close.
enum class Context {
  // Outside every section; a closing keyword of a section leads back here.
  kTop,
  kSetup,
  kBriefingSetup,
  kObjectData,
  kObject,
  kPageData,
  kPage,
  kCommands,
  kTagData,
  kTextData,
  kText,  // the lines of a text
  kEnd,   // after `:efile`
};

// Gives the context for the line after `line`. The whole trimmed line must equal a keyword that is
// expected in the present context; anything else leaves the context as it was, so a half-typed or
// misplaced line does not disturb the lines below it.
Context next_context(Context context, std::string_view line) {
  const std::string_view word = trimmed(line);
  switch (context) {
    case Context::kTop:
      if (word == kSetup) return Context::kSetup;
      if (word == kBriefingSetup) return Context::kBriefingSetup;
      if (word == kObjectData) return Context::kObjectData;
      if (word == kPageData) return Context::kPageData;
      if (word == kTagData) return Context::kTagData;
      if (word == kTextData) return Context::kTextData;
      if (word == kEfile) return Context::kEnd;
      break;
    case Context::kSetup:
      if (word == kEsetup) return Context::kTop;
      break;
    case Context::kBriefingSetup:
      if (word == kEbriefingSetup) return Context::kTop;
      break;
    case Context::kObjectData:
      if (word == kObject) return Context::kObject;
      if (word == kEobjectData) return Context::kTop;
      break;
    case Context::kObject:
      if (word == kEobject) return Context::kObjectData;
      break;
    case Context::kPageData:
      if (word == kPage) return Context::kPage;
      if (word == kEpageData) return Context::kTop;
      break;
    case Context::kPage:
      if (word == kCommands) return Context::kCommands;
      if (word == kEpage) return Context::kPageData;
      break;
    case Context::kCommands:
      if (word == kEcommands) return Context::kPage;
      break;
    case Context::kTagData:
      if (word == kEtagData) return Context::kTop;
      break;
    case Context::kTextData:
      if (word == kText) return Context::kText;
      if (word == kEtextData) return Context::kTop;
      break;
    case Context::kText:
      // Only a line that is empty, or nothing but `\r`, ends a text. The untrimmed line is tested,
      // so a line of spaces is still part of the text, and so is one that looks like a keyword.
      if (line.find_first_not_of('\r') == std::string_view::npos) return Context::kTextData;
      break;
    // Final: no later line leads out of here.
    case Context::kEnd:
      break;
  }
  return context;
}

// The context that governs the line holding `offset`.
Context context_at(std::string_view source, uint64_t offset) {
  // Replays every line before the target's from the start of the source, so the cost grows with
  // the offset. The target line itself is not read: on a line that opens a section, the context is
  // still the one around that section.
  const Line target = line_around(source, offset);
  Context context = Context::kTop;
  uint64_t at = 0;
  while (at < target.start) {
    std::size_t end = source.find('\n', at);
    if (end == std::string_view::npos) end = source.size();
    context = next_context(context, source.substr(at, end - at));
    at = end + 1;
  }
  return context;
}

// --- Page commands and what their numbers name -----------------------------------

enum class Target { kNone, kText, kObject, kTag };

// What the second number of `command` (its first after the time) names.
Target target_of(std::string_view command) {
  // Commands are compared by their bare key, without `=`. In `a_id=12, 3` the 12 is the time and
  // the 3 is an object's index. A key not listed here gives `kNone`, which callers take to mean
  // that its second number names nothing.
  if (command == "header" || command == "main") return Target::kText;
  if (command == "a_id" || command == "b_id" || command == "c_id" || command == "d_id") {
    return Target::kObject;
  }
  if (command == "a_tag" || command == "b_tag" || command == "c_tag" || command == "d_tag") {
    return Target::kTag;
  }
  return Target::kNone;
}

// The page command whose line holds `offset`, read again.
std::optional<KeyRead> command_at(const Analysis& analysis, uint64_t offset) {
  // Needs `commands` sorted. `upper_bound` finds the first mark past the offset, so the one before
  // it is the last mark at or before it: with marks 10 and 50, offset 30 gives 10.
  const auto after = std::upper_bound(analysis.commands.begin(), analysis.commands.end(), offset);
  if (after == analysis.commands.begin()) return std::nullopt;
  KeyRead read = reread_key(analysis.source, *(after - 1));
  // The nearest mark may belong to a command far above, so the offset must also fall between the
  // key's first byte and the end of the last number. That end is included, so a cursor right
  // behind the last digit still counts.
  const uint64_t end =
      read.numbers.empty() ? read.key_start + read.key.size() : read.numbers.back().end;
  if (offset < read.key_start || offset > end) return std::nullopt;
  return read;
}

// The pointer goes into `read.numbers`, so `read` must outlive it. Callers compare it with the
// addresses of the first and second numbers to learn which position was hit. Null means the offset
// is on the key or a separator, or the number is missing. Both ends of a number count as inside
// it.
const NumberRead* number_at(const KeyRead& read, uint64_t offset) {
  for (const NumberRead& number : read.numbers) {
    if (!number.missing && offset >= number.start && offset <= number.end) return &number;
  }
  return nullptr;
}

// Where the thing of `target` with `index` is defined: its keyword's token.
std::optional<ByteRange> definition_of(const Analysis& analysis, Target target, int index) {
  // Has to come before the cast below, which would turn a negative index into a huge one.
  if (index < 0) return std::nullopt;
  const SourceMap& map = analysis.check.map;
  const auto i = static_cast<std::size_t>(index);
  // Stays `kNoOffset` for a target of `kNone` and for an index past the end, so both come out as
  // no definition.
  uint64_t mark = kNoOffset;
  // Texts are numbered from 1: text 0 is the empty text, defined nowhere.
  if (target == Target::kText && i >= 1 && i <= map.texts.size()) mark = map.texts[i - 1].keyword;
  if (target == Target::kTag && i < map.tags.size()) mark = map.tags[i];
  if (target == Target::kObject && i < map.objects.size()) mark = map.objects[i].open;
  if (mark == kNoOffset) return std::nullopt;
  const uint64_t start = token_start(analysis.source, mark);
  const Line line = line_around(analysis.source, start);
  return ByteRange{start, line.end};
}

// The text, tag or object whose definition holds `offset`.
std::optional<std::pair<Target, int>> defined_at(const Analysis& analysis, uint64_t offset) {
  // The reverse of `definition_of`: the index it gives is the number a command would use, so the
  // first text is 1 while the first tag and object are 0. Tags are tried first, then texts, then
  // objects, and the first match wins.
  const SourceMap& map = analysis.check.map;
  const std::string_view source = analysis.source;
  for (std::size_t i = 0; i < map.tags.size(); ++i) {
    const Line line = line_around(source, token_start(source, map.tags[i]));
    if (offset >= line.start && offset <= line.end) return std::make_pair(Target::kTag, int(i));
  }
  for (std::size_t i = 0; i < map.texts.size(); ++i) {
    const uint64_t start = token_start(source, map.texts[i].keyword);
    // The `max` lets a text whose recorded end is not past its keyword still hold the keyword's
    // first byte.
    if (offset >= start && offset < std::max(map.texts[i].end, start + 1)) {
      return std::make_pair(Target::kText, int(i) + 1);
    }
  }
  for (std::size_t i = 0; i < map.objects.size(); ++i) {
    const uint64_t start = token_start(source, map.objects[i].open);
    // An object reaches up to the next one's opening mark. The last object has no such limit, so
    // its range is left empty and only the line of its keyword counts, through the second test
    // below.
    const uint64_t end = i + 1 < map.objects.size() ? map.objects[i + 1].open : start;
    const Line line = line_around(source, start);
    if ((offset >= start && offset < end) || (offset >= line.start && offset <= line.end)) {
      return std::make_pair(Target::kObject, int(i));
    }
  }
  return std::nullopt;
}

// The first line of a text as the game shows it, highlighted parts in bold.
std::string text_preview(const Analysis& analysis, std::size_t index, std::size_t most) {
  // `index` counts from 0 here, one less than the number a command writes. `most` limits the bytes
  // taken from the text; the stars and the ellipsis come on top.
  const std::vector<BriefingText>& texts = analysis.check.briefing.texts;
  if (index >= texts.size()) return {};
  const BriefingText& text = texts[index];
  std::string shown;
  bool bold = false;
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.chars.size() && count < most; ++i, ++count) {
    // Bytes beyond the end of `highlight` count as plain.
    const bool highlighted = i < text.highlight.size() && text.highlight[i] != 0;
    // Stars are written only where the state changes: `abc` with highlights 0, 1, 0 becomes
    // `a**b**c`.
    if (highlighted != bold) {
      shown += "**";
      bold = highlighted;
    }
    shown.push_back(text.chars[i]);
  }
  // Closes bold that is still open at the end or at the cut, before the ellipsis, so the markdown
  // stays balanced and the ellipsis stays plain.
  if (bold) shown += "**";
  if (count < text.chars.size()) shown += "…";
  return shown;
}

// A reaction of 1 or 2 decides the side by itself; otherwise the type's usual side is taken. The
// range is tested before the table is indexed, and an unknown type is neutral.
std::string_view side_of(const BriefingObject& object) {
  if (object.reaction == 1) return "friend";
  if (object.reaction == 2) return "foe";
  if (object.type >= 0 && object.type < kObjectTypeCount) {
    return side_name(kObjectTypeLooks[object.type].usual_side);
  }
  return "neutral";
}

// A type outside the table keeps its number, so -1 reads `type -1`.
std::string type_name(int16_t type) {
  if (type >= 0 && type < kObjectTypeCount) return std::string(kObjectTypeNames[type]);
  return "type " + std::to_string(type);
}

// For a word `w` with parameters `x y` this gives `w=x y` as code, then an empty line and the
// summary; without parameters the `=` is left out as well.
std::string doc_markdown(const WordDoc& doc) {
  std::string text = "`" + std::string(doc.word);
  if (!doc.parameters.empty()) text += "=" + std::string(doc.parameters);
  return text + "`\n\n" + doc.summary;
}

}  // namespace

std::shared_ptr<const Analysis> analyse(std::string source, const CheckOptions& options) {
  auto analysis = std::make_shared<Analysis>();
  analysis->source = std::move(source);
  // Checks the stored string, because `source` has been moved from by now. The offsets in the
  // result refer to this stored string.
  analysis->check = check_source(analysis->source, options);
  for (const PagePlace& page : analysis->check.map.pages) {
    analysis->commands.insert(analysis->commands.end(), page.commands.begin(), page.commands.end());
  }
  // Pages need not deliver their commands in ascending order across the whole source, but the
  // binary searches in `command_at` and `inlay_hints` depend on it.
  std::sort(analysis->commands.begin(), analysis->commands.end());
  return analysis;
}

// Turns the checker's flat list into entries with notes: a diagnostic that does not stand alone is
// attached to the latest entry before it, so the order of the list matters.
std::vector<LanguageDiagnostic> diagnostics_of(const Analysis& analysis) {
  std::vector<LanguageDiagnostic> out;
  const std::string_view source = analysis.source;
  for (const Diagnostic& diagnostic : analysis.check.diagnostics) {
    std::string message = diagnostic.message;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
      message.pop_back();
    }
    // Clamped so that a diagnostic at or past the end of the source gives an empty range there and
    // nothing is read outside it.
    const uint64_t offset = std::min<uint64_t>(diagnostic.offset, source.size());
    // A note with no entry before it becomes an entry itself, which also keeps `out.back()` from
    // being called on an empty vector. A note keeps only its place and message.
    if (!stands_alone(diagnostic) && !out.empty()) {
      out.back().notes.push_back({offset, std::move(message)});
      continue;
    }
    LanguageDiagnostic entry;
    entry.range.start = offset;
    entry.range.end = offset;
    // The checker gives one offset, and the mark is stretched to the next blank or line end. For
    // `a_id=5, 9` with offset 0 it covers the 7 bytes of `a_id=5,`. An offset on a blank leaves
    // the range empty.
    while (entry.range.end < source.size() && !is_blank(source[entry.range.end]) &&
           source[entry.range.end] != '\n') {
      ++entry.range.end;
    }
    entry.severity = diagnostic.severity;
    entry.rule = diagnostic.rule;
    entry.message = std::move(message);
    // `rfind` from position 0 can match only at the start, so this is a test for the prefix.
    entry.unnecessary = diagnostic.rule.rfind("unused-", 0) == 0;
    entry.fixes = diagnostic.fixes;
    out.push_back(std::move(entry));
  }
  return out;
}

// Tries three things in turn: a number of a page command, the value after an `=`, and last the
// keyword under the offset. On the key of a command no number is hit, so it falls through to the
// keyword's documentation.
std::optional<HoverInfo> hover_at(const Analysis& analysis, uint64_t offset) {
  const std::string_view source = analysis.source;
  offset = std::min<uint64_t>(offset, source.size());
  const Briefing& briefing = analysis.check.briefing;
  if (const std::optional<KeyRead> command = command_at(analysis, offset)) {
    if (const NumberRead* number = number_at(*command, offset)) {
      const ByteRange range{number->start, number->end};
      // Compares addresses, not values, so in a command with two equal numbers the time is still
      // told from the index.
      if (number == &command->numbers.front()) {
        char seconds[32];
        // The cast avoids integer division: a value of `kTicksPerSecond` / 2 would otherwise show
        // as 0.00.
        std::snprintf(seconds, sizeof seconds, "%.2f", double(number->value) / kTicksPerSecond);
        return HoverInfo{range, "time " + std::to_string(number->value) + ": " + seconds + " s (" +
                                    std::to_string(kTicksPerSecond) + " ticks a second)"};
      }
      // The second number exists here, since one was hit that is not the first. Numbers after the
      // second have no hover.
      if (number != &command->numbers[1]) return std::nullopt;
      const int index = number->value;
      switch (target_of(command->key)) {
        case Target::kText:
          // Texts are numbered from 1; text 0 is the empty text.
          if (index == 0) return HoverInfo{range, "text 0: the empty text"};
          // With three texts, 3 is the last valid number, hence `>` here and the `- 1` in the
          // lookup. Objects and tags count from 0 and use `>=`.
          if (index < 0 || std::size_t(index) > briefing.texts.size()) {
            return HoverInfo{range, "text " + std::to_string(index) + ": no such text"};
          }
          return HoverInfo{range, "text " + std::to_string(index) + ": " +
                                      text_preview(analysis, std::size_t(index) - 1, 200)};
        case Target::kObject: {
          if (index < 0 || std::size_t(index) >= briefing.objects.size()) {
            return HoverInfo{range, "object " + std::to_string(index) + ": no such object"};
          }
          const BriefingObject& object = briefing.objects[std::size_t(index)];
          return HoverInfo{range, "object " + std::to_string(index) + ": **" + object.name +
                                      "**, " + type_name(object.type) + ", " +
                                      std::string(side_of(object))};
        }
        case Target::kTag:
          if (index < 0 || std::size_t(index) >= briefing.tags.size()) {
            return HoverInfo{range, "tag " + std::to_string(index) + ": no such tag"};
          }
          return HoverInfo{range, "tag " + std::to_string(index) + ": " +
                                      briefing.tags[std::size_t(index)].chars};
        case Target::kNone:
          break;
      }
      // A number that names nothing ends the search here; it is not looked up as a word below.
      return std::nullopt;
    }
  }
  const Context context = context_at(source, offset);
  if (context == Context::kText || context == Context::kEnd) return std::nullopt;
  const Line line = line_around(source, offset);
  const std::string_view text = source.substr(line.start, line.end - line.start);
  const std::size_t equals = text.find('=');
  // The offset must be past the `=`. A cursor directly before it still belongs to the key and gets
  // the key's documentation.
  if (equals != std::string_view::npos && offset > line.start + equals) {
    // A value: the type name is the rest of the line, a reaction or map
    // style a word.
    const std::string_view key = trimmed(text.substr(0, equals));
    const std::string_view value = trimmed(text.substr(equals + 1));
    // `value` is a view into `text`, so the distance between the two pointers is its position in
    // the line.
    const uint64_t value_start = line.start + (value.data() - text.data());
    const WordDoc* doc = nullptr;
    if (key == kType) doc = find_word_doc(value, WordKind::kObjectType);
    const ByteRange word = word_around(source, offset);
    const std::string_view name = source.substr(word.start, word.end - word.start);
    if (key == kReaction) doc = find_word_doc(name, WordKind::kReaction);
    if (key == kMapStyle) doc = find_word_doc(name, WordKind::kMapStyle);
    // Also the way out for the value of any other key, for which nothing was looked up.
    if (doc == nullptr) return std::nullopt;
    const ByteRange range =
        key == kType ? ByteRange{value_start, value_start + value.size()} : word;
    return HoverInfo{range, "`" + std::string(doc->word) + "`\n\n" + doc->summary};
  }
  if (context == Context::kTagData && text.find('=') != std::string_view::npos &&
      offset > line.start + text.find('=')) {
    return std::nullopt;
  }
  const ByteRange word = word_around(source, offset);
  if (word.start == word.end) return std::nullopt;
  const WordDoc* doc = find_keyword_doc(source.substr(word.start, word.end - word.start));
  if (doc == nullptr) return std::nullopt;
  return HoverInfo{word, doc_markdown(*doc)};
}

// Only the text between the line's start and the cursor decides what is offered: with an `=` in
// it, the values of that key; without one, the words that may begin a line in this context. An
// empty list is a normal answer.
Completions complete_at(std::string_view source, uint64_t offset) {
  offset = std::min<uint64_t>(offset, source.size());
  Completions completions;
  const Line line = line_around(source, offset);
  const std::string_view before = source.substr(line.start, offset - line.start);
  const Context context = context_at(source, offset);
  if (context == Context::kText || context == Context::kEnd) return completions;
  auto add_values = [&](const std::string_view* first, std::size_t count, WordKind kind) {
    for (std::size_t i = 0; i < count; ++i) {
      CompletionEntry entry;
      entry.label = std::string(first[i]);
      entry.kind = CompletionKind::kValue;
      entry.insert = entry.label;
      if (const WordDoc* doc = find_word_doc(first[i], kind)) entry.documentation = doc->summary;
      completions.entries.push_back(std::move(entry));
    }
  };
  const std::size_t equals = before.find('=');
  if (equals != std::string_view::npos) {
    const std::string_view key = trimmed(before.substr(0, equals));
    // Blanks after the `=` are kept: in `x= ab` at the start of the source, with the cursor at 5,
    // the range to replace is {3, 5}. The scan stops at the cursor, so with only blanks typed the
    // range is empty.
    uint64_t value_start = line.start + equals + 1;
    while (value_start < offset && is_blank(source[value_start])) ++value_start;
    completions.replace = {value_start, offset};
    // Key and context must both fit. Any other key returns the range with no entries.
    if (key == kType && context == Context::kObject) {
      // A type name is the rest of the line, spaces and all.
      add_values(kObjectTypeNames, kObjectTypeCount, WordKind::kObjectType);
    } else if (key == kReaction && context == Context::kObject) {
      // These values are single words, so the range starts at the word and not at the first byte
      // after the `=`. It is cut at the cursor, leaving what stands behind the cursor alone.
      completions.replace = word_around(source, offset);
      completions.replace.end = offset;
      add_values(kReactions, std::size(kReactions), WordKind::kReaction);
    } else if (key == kMapStyle && context == Context::kBriefingSetup) {
      completions.replace = word_around(source, offset);
      completions.replace.end = offset;
      add_values(kMapStyles, std::size(kMapStyles), WordKind::kMapStyle);
    }
    return completions;
  }
  ByteRange word = word_around(source, offset);
  word.end = offset;
  // A keyword is offered only as the first word of its line; anything but blanks before it gives
  // an empty list.
  if (!trimmed(source.substr(line.start, word.start - line.start)).empty()) return completions;
  completions.replace = word;
  auto add_words = [&](const std::string_view* first, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      CompletionEntry entry;
      entry.label = std::string(first[i]);
      const WordDoc* doc = find_keyword_doc(first[i]);
      const bool key = doc != nullptr && doc->kind == WordKind::kKey;
      entry.kind = key ? CompletionKind::kKey : CompletionKind::kKeyword;
      // Keys get their `=` along with the word. `kTag` is named separately so that it gets one
      // whatever its documentation says, or with none at all.
      entry.insert = entry.label + (key || first[i] == kTag ? "=" : "");
      if (doc != nullptr) entry.documentation = doc->summary;
      completions.entries.push_back(std::move(entry));
    }
  };
  switch (context) {
    case Context::kTop:
      add_words(kTopLevel, std::size(kTopLevel));
      break;
    case Context::kSetup:
      add_words(kSetupKeys, std::size(kSetupKeys));
      break;
    case Context::kBriefingSetup:
      add_words(kBriefingSetupKeys, std::size(kBriefingSetupKeys));
      break;
    case Context::kObjectData:
      add_words(kObjectDataKeywords, std::size(kObjectDataKeywords));
      break;
    case Context::kObject:
      add_words(kObjectKeys, std::size(kObjectKeys));
      break;
    case Context::kPageData:
      add_words(kPageDataKeywords, std::size(kPageDataKeywords));
      break;
    case Context::kPage:
      add_words(kPageKeys, std::size(kPageKeys));
      break;
    case Context::kCommands:
      for (const PageCommand& command : kPageCommands) {
        CompletionEntry entry;
        entry.label = std::string(command.keyword);
        entry.kind = CompletionKind::kCommand;
        entry.insert = entry.label + "=";
        const WordDoc* doc = find_word_doc(command.keyword, WordKind::kPageCommand);
        // The plain `insert` ends at the `=`, while the snippet goes on with the numbers. For
        // `header` with parameters `time text` it becomes `header=${1:time}, ${2:text}`.
        entry.snippet = entry.insert;
        // One placeholder per number, named as the manual names it.
        std::string_view names = doc != nullptr ? doc->parameters : "time";
        // Counts from 1, since placeholder 0 in a snippet marks where the cursor ends up. A
        // command without documentation gets the single placeholder `time`.
        int placeholder = 1;
        while (!names.empty()) {
          const std::size_t space = names.find(' ');
          const std::string_view name = names.substr(0, space);
          if (placeholder > 1) entry.snippet += ", ";
          entry.snippet += "${" + std::to_string(placeholder++) + ":" + std::string(name) + "}";
          // After the last name `space` is `npos`, and `npos + 1` wraps to 0: without this test
          // the same name would be taken again and the loop would not end.
          names = space == std::string_view::npos ? std::string_view() : names.substr(space + 1);
        }
        if (doc != nullptr) entry.documentation = doc->summary;
        completions.entries.push_back(std::move(entry));
      }
      // The keyword that closes the section is offered among its commands; `&kEcommands` with a
      // count of 1 passes it as a list of one.
      add_words(&kEcommands, 1);
      break;
    case Context::kTagData:
      add_words(kTagDataKeywords, std::size(kTagDataKeywords));
      break;
    case Context::kTextData:
      add_words(kTextDataKeywords, std::size(kTextDataKeywords));
      break;
    case Context::kText:
    case Context::kEnd:
      break;
  }
  return completions;
}

std::optional<ByteRange> definition_at(const Analysis& analysis, uint64_t offset) {
  const std::optional<KeyRead> command = command_at(analysis, offset);
  // The count is tested before the address of the second number is taken below.
  if (!command || command->numbers.size() < 2) return std::nullopt;
  const NumberRead* number = number_at(*command, offset);
  // A null `number` fails this test too, so it can be dereferenced afterwards.
  if (number != &command->numbers[1]) return std::nullopt;
  return definition_of(analysis, target_of(command->key), number->value);
}

// Works from either end: from a command's second number, or from inside the definition itself. The
// definition, if wanted and found, comes first, and the uses follow in the order of their marks.
// Uses of an index that is defined nowhere are still listed.
std::vector<ByteRange> references_at(const Analysis& analysis, uint64_t offset,
                                     bool include_definition) {
  std::optional<std::pair<Target, int>> target;
  if (const std::optional<KeyRead> command = command_at(analysis, offset)) {
    const NumberRead* number = number_at(*command, offset);
    if (command->numbers.size() >= 2 && number == &command->numbers[1]) {
      // The target is set even when it is `kNone`. That keeps `defined_at` from being asked about
      // a number that names nothing, and the test below returns the empty list.
      target = std::make_pair(target_of(command->key), int(number->value));
    }
  }
  if (!target) target = defined_at(analysis, offset);
  std::vector<ByteRange> found;
  if (!target || target->first == Target::kNone) return found;
  if (include_definition) {
    if (const auto definition = definition_of(analysis, target->first, target->second)) {
      found.push_back(*definition);
    }
  }
  // Goes through every command of the source, reading each one again. A use counts only if its
  // command names the same kind of thing, so object 3 and text 3 are not mixed up.
  for (const uint64_t mark : analysis.commands) {
    const KeyRead read = reread_key(analysis.source, mark);
    if (read.numbers.size() < 2 || target_of(read.key) != target->first) continue;
    const NumberRead& number = read.numbers[1];
    if (!number.missing && number.value == target->second) {
      found.push_back({number.start, number.end});
    }
  }
  return found;
}

// Builds the sections first, since `place` sorts every later part into one of them by its offset.
// Within a section, parts have to be placed in source order for their ranges to come out right.
std::vector<DocumentSymbol> document_symbols(const Analysis& analysis) {
  const std::string_view source = analysis.source;
  const SourceMap& map = analysis.check.map;
  const Briefing& briefing = analysis.check.briefing;
  std::vector<DocumentSymbol> sections;
  for (std::size_t i = 0; i < map.sections.size(); ++i) {
    DocumentSymbol section;
    section.name = map.sections[i].keyword;
    section.kind = SymbolKind::kSection;
    const uint64_t start = token_start(source, map.sections[i].offset);
    section.selection = {start, std::min<uint64_t>(start + section.name.size(), source.size())};
    section.range = {start, i + 1 < map.sections.size()
                                ? token_start(source, map.sections[i + 1].offset)
                                : source.size()};
    // The protocol wants a symbol's selection to lie within its range, which this keeps even if
    // the next section starts before the keyword's end.
    section.range.end = std::max(section.range.end, section.selection.end);
    sections.push_back(std::move(section));
  }
  // Each part goes into the section that holds it, and reaches up to the
  // next part of that section or the section's end.
  auto place = [&](DocumentSymbol symbol) {
    // A part that starts in none of the sections is left out of the outline.
    for (DocumentSymbol& section : sections) {
      if (symbol.selection.start >= section.range.start &&
          symbol.selection.start < section.range.end) {
        if (!section.children.empty()) {
          DocumentSymbol& last = section.children.back();
          // Each part first reaches to the section's end and is cut when the next arrives. In a
          // section 0 to 100 with parts at 10 and 40, the first is 10 to 100, then 10 to 40, and
          // the second 40 to 100. It is not cut shorter than its own selection.
          last.range.end = std::max(last.selection.end, symbol.range.start);
        }
        symbol.range.end = std::max(section.range.end, symbol.selection.end);
        section.range.end = std::max(section.range.end, symbol.range.end);
        section.children.push_back(std::move(symbol));
        return;
      }
    }
  };
  auto symbol_at = [&](uint64_t mark, SymbolKind kind, std::string name, std::string detail) {
    DocumentSymbol symbol;
    const uint64_t start = token_start(source, mark);
    const Line line = line_around(source, start);
    symbol.name = name.empty() ? std::string(" ") : std::move(name);
    symbol.detail = std::move(detail);
    symbol.kind = kind;
    symbol.selection = {start, std::max(line.end, start)};
    symbol.range = symbol.selection;
    return symbol;
  };
  for (std::size_t i = 0; i < map.objects.size(); ++i) {
    std::string name = "object " + std::to_string(i);
    std::string detail;
    // An object may be in the map with no record in the briefing; it then keeps its numbered name
    // and an empty detail. Pages, tags and texts below are guarded in the same way.
    if (i < briefing.objects.size()) {
      if (!briefing.objects[i].name.empty()) name = briefing.objects[i].name;
      detail = type_name(briefing.objects[i].type);
    }
    place(symbol_at(map.objects[i].open, SymbolKind::kObject, name, detail));
  }
  for (std::size_t i = 0; i < map.pages.size(); ++i) {
    std::string detail;
    if (i < briefing.pages.size()) {
      // A page lasts until its end_cmds, or its last command without one.
      int16_t end = 0;
      // Times are taken from the events as they come, the last one read winning. Events at 0, 300
      // and an end at 900 give 900 ticks; a page without events shows 0.00 s.
      for (const PageEvent event : events_of(briefing.pages[i])) {
        end = event.time;
        if (event.opcode == kEndCmds) break;
      }
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.2f s", double(end) / kTicksPerSecond);
      detail = seconds;
    }
    place(symbol_at(map.pages[i].open, SymbolKind::kPage, "page " + std::to_string(i), detail));
  }
  for (std::size_t i = 0; i < map.tags.size(); ++i) {
    const std::string chars = i < briefing.tags.size() ? briefing.tags[i].chars : std::string();
    place(symbol_at(map.tags[i], SymbolKind::kTag, "tag " + std::to_string(i), chars));
  }
  // The name uses `i + 1`, matching the number that commands write for the text.
  for (std::size_t i = 0; i < map.texts.size(); ++i) {
    std::string words;
    if (i < briefing.texts.size()) {
      words = briefing.texts[i].chars.substr(0, 40);
      if (briefing.texts[i].chars.size() > 40) words += "…";
    }
    place(
        symbol_at(map.texts[i].keyword, SymbolKind::kText, "text " + std::to_string(i + 1), words));
  }
  return sections;
}

// Covers commands whose key starts in [start, end). The marks only find where to begin; each
// command's `key_start`, read again, decides whether it belongs.
std::vector<InlayHint> inlay_hints(const Analysis& analysis, uint64_t start, uint64_t end) {
  std::vector<InlayHint> hints;
  const Briefing& briefing = analysis.check.briefing;
  auto first = std::lower_bound(analysis.commands.begin(), analysis.commands.end(), start);
  for (auto mark = first; mark != analysis.commands.end(); ++mark) {
    const KeyRead read = reread_key(analysis.source, *mark);
    // The commands are sorted, so the first one past the range ends the search.
    if (read.key_start >= end) break;
    if (read.key_start < start || read.numbers.size() < 2 || read.numbers[1].missing) continue;
    const int index = read.numbers[1].value;
    std::string label;
    switch (target_of(read.key)) {
      case Target::kText:
        // Text 0 and numbers without a text leave the label empty, and an empty label gives no
        // hint.
        if (index >= 1 && std::size_t(index) <= briefing.texts.size()) {
          const std::string& chars = briefing.texts[std::size_t(index) - 1].chars;
          std::string shown = chars.substr(0, 40);
          if (chars.size() > 40) shown += "…";
          label = "\"" + shown + "\"";
        }
        break;
      case Target::kObject:
        if (index >= 0 && std::size_t(index) < briefing.objects.size()) {
          label = briefing.objects[std::size_t(index)].name;
        }
        break;
      case Target::kTag:
      case Target::kNone:
        break;
    }
    // Placed after the command's last number, not after the index itself, so the hint does not
    // split the list of numbers.
    if (!label.empty()) hints.push_back({read.numbers.back().end, " " + label});
  }
  return hints;
}

// Finds the highlighted stretches by following the `^` marks in the raw source. With `a^bc^d` at
// offset 10 the run is {12, 14}, just `bc`. No run contains a line end, which
// `PositionMapper::length` requires of its range.
std::vector<ByteRange> highlighted_runs(const Analysis& analysis) {
  const std::string_view source = analysis.source;
  std::vector<ByteRange> runs;
  // Declared outside the loop on purpose of its lifetime: a highlight left on at the end of one
  // text is still on when the next begins.
  bool highlighted = false;
  for (const TextPlace& text : analysis.check.map.texts) {
    // The text's lines begin after the line of its keyword.
    const std::size_t keyword_end = source.find('\n', token_start(source, text.keyword));
    if (keyword_end == std::string_view::npos) continue;
    const uint64_t end = std::min<uint64_t>(text.end, source.size());
    bool after_mark = false;
    uint64_t run_start = kNoOffset;
    // Ends the open run before `at`, leaving out any `\r` there, and drops it if nothing is left.
    // With no run open it does nothing, so it can be called at every mark and line end.
    auto close_run = [&](uint64_t at) {
      while (run_start != kNoOffset && at > run_start && source[at - 1] == '\r') --at;
      if (run_start != kNoOffset && at > run_start) runs.push_back({run_start, at});
      run_start = kNoOffset;
    };
    for (uint64_t at = keyword_end + 1; at < end; ++at) {
      const char c = source[at];
      // Skipped before anything else, so a `\r` neither starts a run nor changes `after_mark`.
      if (c == '\r') continue;
      // Only a `^` that does not follow a mark is one itself. In `a^^b` the first turns the
      // highlight on and the second is an ordinary character, so the run is `^b`.
      if (c == '^' && !after_mark) {
        // A mark: removed, and it flips the highlight.
        close_run(at);
        highlighted = !highlighted;
        after_mark = true;
        continue;
      }
      after_mark = false;
      if (c == '\n') {
        // Closes the run but leaves `highlighted` as it is, so a highlight over two lines gives
        // two runs.
        close_run(at);
        continue;
      }
      if (highlighted && run_start == kNoOffset) run_start = at;
      if (!highlighted) close_run(at);
    }
    // The last line of a text may end without a `\n`, and its run would otherwise be lost.
    close_run(end);
  }
  return runs;
}

}  // namespace tarnvel
