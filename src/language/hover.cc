// Hover: what the number or word under an offset means.
#include <algorithm>
#include <string>

#include "language/features.h"
#include "language/features_internal.h"
#include "model/event_opcode.h"
#include "model/game_clock.h"
#include "model/object_types.h"
#include "model/tick_seconds.h"
#include "source/keyword_docs.h"
#include "source/keywords.h"

namespace tarnvel {

using namespace keyword;
using namespace language_detail;

namespace {

// The first line of a text as the game shows it, highlighted parts in bold.
std::string text_preview(const Analysis& analysis, std::size_t index, std::size_t most) {
  // Previews at most `most` characters; the bold marks and the closing ellipsis come on top of
  // that count. An index past the last text gives an empty string.
  const std::vector<BriefingText>& texts = analysis.check.briefing.texts;
  if (index >= texts.size()) return {};
  const BriefingText& text = texts[index];
  std::string shown;
  bool bold = false;
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.chars.size() && count < most; ++i, ++count) {
    // A highlight list shorter than the characters leaves the remaining ones plain.
    const bool highlighted = i < text.highlight.size() && text.highlight[i] != 0;
    // Bold marks are written only where the highlight changes, so a whole run shares one pair.
    // Four characters abcd highlighted 0, 1, 1, 0 with `most` at 3 give a, then bc in bold, then
    // the ellipsis.
    if (highlighted != bold) {
      shown += "**";
      bold = highlighted;
    }
    shown.push_back(text.chars[i]);
  }
  // The limit can fall inside a highlighted run, which would otherwise leave the bold open for the
  // rest of the hover.
  if (bold) shown += "**";
  if (count < text.chars.size()) shown += "…";
  return shown;
}

// The side depends on the type and the reaction together, so both go to drawn_side.
std::string_view side_of(const BriefingObject& object) {
  return side_name(drawn_side(object.type, object.reaction));
}

std::string doc_markdown(const WordDoc& doc) {
  std::string text = "`" + std::string(doc.word);
  if (!doc.parameters.empty()) text += "=" + std::string(doc.parameters);
  return text + "`\n\n" + doc.summary;
}

}  // namespace

// Tries the numbers of a page command first, then the value after an `=`, then the keyword under
// the offset. A command whose word rather than a number is under the offset falls through to the
// keyword lookup.
std::optional<HoverInfo> hover_at(const Analysis& analysis, uint64_t offset) {
  const std::string_view source = analysis.source;
  // An offset past the end is treated as the end, so the lookups below stay inside the source.
  offset = std::min<uint64_t>(offset, source.size());
  const Briefing& briefing = analysis.check.briefing;
  if (const std::optional<KeyRead> command = command_at(analysis, offset)) {
    if (const NumberRead* number = number_at(*command, offset)) {
      const ByteRange range{number->start, number->end};
      // number_at points into command->numbers, so comparing addresses tells which number it is,
      // even when two have the same value.
      if (number == &command->numbers.front()) {
        return HoverInfo{range, "time " + std::to_string(number->value) + ": " +
                                    tick_seconds(number->value) + " s (" +
                                    std::to_string(kTicksPerSecond) + " ticks a second)"};
      }
      // Numbers after the second get no hover. Index 1 exists here, because the number found is
      // not the first.
      if (number != &command->numbers[1]) return std::nullopt;
      const int index = number->value;
      switch (target_of(command->key)) {
        case Target::kText: {
          // Text numbers are not used as positions directly: text_index gives the position, and a
          // negative result means no such text.
          const std::ptrdiff_t text = text_index(index, briefing.texts.size());
          if (index == 0) {
            return HoverInfo{range, "text 0: the empty text at the start of the text block"};
          }
          if (text < 0) return HoverInfo{range, "text " + std::to_string(index) + ": no such text"};
          return HoverInfo{range, "text " + std::to_string(index) + ": " +
                                      text_preview(analysis, std::size_t(text), 200)};
        }
        case Target::kObject: {
          // Objects count from 0. With three objects, 0 to 2 are found, while 3 and -1 get an
          // answer saying so instead of no hover.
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
      return std::nullopt;
    }
  }
  const Context context = context_at(source, offset);
  // Words inside a text are prose, and may match a keyword by chance, so they get no
  // documentation.
  if (context == Context::kText || context == Context::kEnd) return std::nullopt;
  const Line line = line_around(source, offset);
  const std::string_view text = source.substr(line.start, line.end - line.start);
  const std::size_t equals = text.find('=');
  // The `=` itself still belongs to the key: with it 4 bytes into the line, offset 4 goes to the
  // keyword lookup below and offset 5 is a value.
  if (equals != std::string_view::npos && offset > line.start + equals) {
    // A value: the type name is the rest of the line, a reaction or map
    // style a word.
    const std::string_view key = trimmed(text.substr(0, equals));
    const std::string_view value = trimmed(text.substr(equals + 1));
    // `value` is a view into `text`, so the distance between their data pointers is its place in
    // the line. In `type = X` that is 7.
    const uint64_t value_start = line.start + (value.data() - text.data());
    if (key == kClockPeriod && context == Context::kBriefingSetup) {
      // The number as the reader takes it: digits after an optional sign.
      const ByteRange number = word_around(source, offset);
      const std::string digits(source.substr(number.start, number.end - number.start));
      // std::stoi below throws on a word without digits or on a number too large for int. Six
      // characters at most keep it to 999999.
      if (digits.empty() || digits == "-" || digits.size() > 6 ||
          digits.find_first_not_of("0123456789", digits[0] == '-' ? 1 : 0) != std::string::npos) {
        return std::nullopt;
      }
      return HoverInfo{number, "clock_period " + digits +
                                   ": the first page's duration, in ticks of 1/" +
                                   std::to_string(kTicksPerSecond) +
                                   " s: " + tick_seconds(std::stoi(digits)) + " s"};
    }
    const WordDoc* doc = nullptr;
    // A type is looked up by the whole trimmed value, since its name may hold blanks; the other
    // two keys use just the word under the offset. Values of other keys leave `doc` null and get
    // no hover.
    if (key == kType) doc = find_word_doc(value, WordKind::kObjectType);
    const ByteRange word = word_around(source, offset);
    const std::string_view name = source.substr(word.start, word.end - word.start);
    if (key == kReaction) doc = find_word_doc(name, WordKind::kReaction);
    if (key == kMapStyle) doc = find_word_doc(name, WordKind::kMapStyle);
    if (doc == nullptr) return std::nullopt;
    // The marked range matches what was looked up, so a type name of several words is marked as a
    // whole.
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

}  // namespace tarnvel
