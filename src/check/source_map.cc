/*
 * Turns the flat list of marks recorded during parsing into lists of sections, objects, pages,
 * tags and texts, and reads single keys again from the source. build_source_map walks the marks
 * once and lets a key or an end mark complete the element opened last, so an opening must come
 * before what belongs to it. The map holds offsets rather than values; reread_key starts a fresh
 * reader at such an offset and recovers the key, its numbers and their exact places.
 */
#include "check/source_map.h"

#include "model/event_opcode.h"
#include "source/keywords.h"

namespace tarnvel {

std::string token_at(std::string_view source, uint64_t offset) {
  SourceReader reader = make_memory_reader_at(source, offset);
  std::string token;
  read_token(reader, token);
  return token;
}

// The counts must match what the parser reads for the same key, or reread_key would stop short or
// run on into the next key.
int numbers_of_key(std::string_view key) {
  using namespace keyword;
  if (key == kNumberOfCoordinateSets || key == kMinutes || key == kClockPeriod || key == kId ||
      key == kAppearing || key == kFormation || key == kViewCoordSet) {
    return 1;
  }
  if (key == kMapTop || key == kMapBot || key == kMapSet || key == kFullTop || key == kFullBot ||
      key == kCoords0 || key == kCoords1) {
    return 3;
  }
  // One number is read beyond arg_count, so a command with two arguments gives 3.
  if (const PageCommand* command = find_page_command(key)) return 1 + command->arg_count;
  return 0;
}

KeyRead reread_key(std::string_view source, uint64_t offset) {
  KeyRead read;
  SourceReader reader = make_memory_reader_at(source, offset);
  read_token(reader, read.key);
  read.key_start = token_start(source, offset);
  read.value_start = source_offset(reader);
  const int count = numbers_of_key(read.key);
  for (int i = 0; i < count; ++i) {
    NumberRead number;
    // The start has to be taken before read_number moves the reader on; the next round begins
    // where this read stopped.
    number.start = number_start(source, source_offset(reader));
    number.value = read_number(reader);
    number.missing = number.start >= source.size() ||
                     (source[number.start] != '-' &&
                      !(source[number.start] >= '0' && source[number.start] <= '9'));
    uint64_t at = number.start;
    if (!number.missing) {
      number.text.push_back(source[at++]);
      for (; at < source.size(); ++at) {
        const char c = source[at];
        // A carriage return among the digits is passed over and left out of text: 1, CR, 2 gives
        // 12.
        if (c == '\r') continue;
        if (c < '0' || c > '9') break;
        number.text.push_back(c);
      }
    }
    number.end = at;
    read.numbers.push_back(std::move(number));
  }
  return read;
}

SourceMap build_source_map(std::string_view source, const std::vector<Mark>& marks) {
  SourceMap map;
  std::string_view section;
  for (const Mark& mark : marks) {
    switch (mark.kind) {
      case MarkKind::kSection: {
        SectionPlace place;
        place.keyword = token_at(source, mark.offset);
        place.offset = mark.offset;
        place.closed = place.keyword == keyword::kDumpData || place.keyword == keyword::kEfile;
        map.sections.push_back(std::move(place));
        // This views the string inside the last element of sections. Growing that vector may move
        // its strings, so the view is set again after each push_back.
        section = map.sections.back().keyword;
        // The list of the repeated kind starts over, while the all_ lists keep what the earlier
        // section opened.
        if (section == keyword::kObjectData) map.objects.clear();
        if (section == keyword::kPageData) map.pages.clear();
        if (section == keyword::kTagData) map.tags.clear();
        if (section == keyword::kTextData) map.texts.clear();
        break;
      }
      case MarkKind::kSectionEnd:
        map.sections.back().closed = true;
        break;
      case MarkKind::kObject:
        map.objects.push_back({mark.offset, {}, false});
        map.all_objects.push_back(mark.offset);
        ++map.sections.back().elements;
        break;
      case MarkKind::kObjectEnd:
        map.objects.back().closed = true;
        break;
      case MarkKind::kKey:
        if (section == keyword::kObjectData) {
          map.objects.back().keys.push_back(mark.offset);
        } else if (section == keyword::kPageData) {
          map.pages.back().keys.push_back(mark.offset);
        } else {
          map.setup_keys.push_back(mark.offset);
        }
        break;
      case MarkKind::kPage:
        map.pages.emplace_back().open = mark.offset;
        map.all_pages.push_back(mark.offset);
        ++map.sections.back().elements;
        break;
      case MarkKind::kPageEnd:
        map.pages.back().closed = true;
        map.pages.back().close = mark.offset;
        break;
      case MarkKind::kCommands:
        map.pages.back().open_commands = mark.offset;
        break;
      case MarkKind::kCommandsEnd:
        // An offset still set here after the last mark means a block that was not closed. When a
        // page has several blocks, commands_end keeps the end of the last one closed.
        map.pages.back().open_commands = kNoOffset;
        map.pages.back().commands_end = mark.offset;
        break;
      case MarkKind::kCommand:
        map.pages.back().commands.push_back(mark.offset);
        break;
      case MarkKind::kTag:
        map.tags.push_back(mark.offset);
        map.all_tags.push_back(mark.offset);
        ++map.sections.back().elements;
        break;
      case MarkKind::kText:
        // Both offsets start at the keyword, so a text without an end mark has an empty range.
        map.texts.push_back({mark.offset, mark.offset});
        ++map.sections.back().elements;
        break;
      case MarkKind::kTextEnd:
        map.texts.back().end = mark.offset;
        break;
    }
  }
  return map;
}

}  // namespace tarnvel
