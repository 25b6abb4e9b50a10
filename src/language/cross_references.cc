// Definition and references: the text, tag or object a page command's
// number names, and every command naming it.
#include <algorithm>
#include <utility>

#include "language/features.h"
#include "language/features_internal.h"

namespace tarnvel {

using namespace language_detail;

namespace {

// Where the thing of `target` with `index` is defined: its keyword's token.
std::optional<ByteRange> definition_of(const Analysis& analysis, Target target, int index) {
  // Must come before the cast, which would turn -1 into a huge index.
  if (index < 0) return std::nullopt;
  const SourceMap& map = analysis.check.map;
  const auto i = static_cast<std::size_t>(index);
  // Stays `kNoOffset` when the target is `kNone` or the index is past the end of its list, and the
  // function then finds nothing.
  uint64_t mark = kNoOffset;
  if (target == Target::kText) {
    // Texts are numbered differently from their place in the map, so the number is converted here
    // and `text_number` converts it back in `defined_at`. Tags and objects use their index
    // directly.
    const std::ptrdiff_t text = text_index(index, map.texts.size());
    if (text >= 0) mark = map.texts[static_cast<std::size_t>(text)].keyword;
  }
  if (target == Target::kTag && i < map.tags.size()) mark = map.tags[i];
  if (target == Target::kObject && i < map.objects.size()) mark = map.objects[i].open;
  if (mark == kNoOffset) return std::nullopt;
  const uint64_t start = token_start(analysis.source, mark);
  const Line line = line_around(analysis.source, start);
  return ByteRange{start, line.end};
}

// The text, tag or object whose definition holds `offset`.
std::optional<std::pair<Target, int>> defined_at(const Analysis& analysis, uint64_t offset) {
  const SourceMap& map = analysis.check.map;
  const std::string_view source = analysis.source;
  // Tags, then texts, then objects are tried, and the first hit wins. A tag owns its whole line,
  // including the position just after its last character.
  for (std::size_t i = 0; i < map.tags.size(); ++i) {
    const Line line = line_around(source, token_start(source, map.tags[i]));
    if (offset >= line.start && offset <= line.end) return std::make_pair(Target::kTag, int(i));
  }
  for (std::size_t i = 0; i < map.texts.size(); ++i) {
    const uint64_t start = token_start(source, map.texts[i].keyword);
    // The `max` gives a text at least one byte, so one whose end is not past its start can still
    // be hit at its first byte.
    if (offset >= start && offset < std::max(map.texts[i].end, start + 1)) {
      return std::make_pair(Target::kText, text_number(i));
    }
  }
  for (std::size_t i = 0; i < map.objects.size(); ++i) {
    const uint64_t start = token_start(source, map.objects[i].open);
    // An object reaches to the opening of the next one. The last has no next, so its end equals
    // its start and only its opening line counts.
    const uint64_t end = i + 1 < map.objects.size() ? map.objects[i + 1].open : start;
    const Line line = line_around(source, start);
    if ((offset >= start && offset < end) || (offset >= line.start && offset <= line.end)) {
      return std::make_pair(Target::kObject, int(i));
    }
  }
  return std::nullopt;
}

}  // namespace

// Only the second number of a command names a target, so a cursor on the key or on another number
// gives nothing. `number_at` points into `command->numbers`, which is why comparing addresses is
// enough.
std::optional<ByteRange> definition_at(const Analysis& analysis, uint64_t offset) {
  const std::optional<KeyRead> command = command_at(analysis, offset);
  if (!command || command->numbers.size() < 2) return std::nullopt;
  const NumberRead* number = number_at(*command, offset);
  if (number != &command->numbers[1]) return std::nullopt;
  return definition_of(analysis, target_of(command->key), number->value);
}

// Works from either end: the cursor may be on a command's second number or on the definition
// itself. The definition, if wanted, comes first in the result, then the references in the order
// of `analysis.commands`.
std::vector<ByteRange> references_at(const Analysis& analysis, uint64_t offset,
                                     bool include_definition) {
  std::optional<std::pair<Target, int>> target;
  if (const std::optional<KeyRead> command = command_at(analysis, offset)) {
    const NumberRead* number = number_at(*command, offset);
    if (command->numbers.size() >= 2 && number == &command->numbers[1]) {
      target = std::make_pair(target_of(command->key), int(number->value));
    }
  }
  if (!target) target = defined_at(analysis, offset);
  std::vector<ByteRange> found;
  // A command whose key names no target still sets `target`, with `kNone`, so it stops here
  // without `defined_at` being tried.
  if (!target || target->first == Target::kNone) return found;
  if (include_definition) {
    if (const auto definition = definition_of(analysis, target->first, target->second)) {
      found.push_back(*definition);
    }
  }
  for (const uint64_t mark : analysis.commands) {
    // `analysis.commands` holds only offsets, so each command is read again from the source to get
    // its numbers and their ranges.
    const KeyRead read = reread_key(analysis.source, mark);
    if (read.numbers.size() < 2 || target_of(read.key) != target->first) continue;
    const NumberRead& number = read.numbers[1];
    // A missing number is skipped whatever its value, since it was not written as a reference.
    if (!number.missing && number.value == target->second) {
      found.push_back({number.start, number.end});
    }
  }
  return found;
}

}  // namespace tarnvel
