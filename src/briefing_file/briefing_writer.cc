/*
 * Writes a Briefing as the block sequence that read_briefing walks, and decides beforehand whether
 * it can be written. briefing_refusal compares counters and limits with the lists and gives the
 * first problem it finds; write_briefing repeats none of those checks, so it has to run after
 * them. All output goes in order through one ByteSink, and briefing_file_size adds up the same
 * blocks without writing them.
 */
#include "briefing_file/briefing_writer.h"

#include <algorithm>

#include "briefing_file/file_layout.h"
#include "model/diagnostic.h"

namespace tarnvel {
namespace {

using layout::counted;
using layout::kSlotsWord;

// Writes `count` bytes of `bytes`, zero bytes standing in past its end.
template <typename Bytes>
void put_counted(ByteSink& sink, const Bytes& bytes, std::size_t count) {
  // The output is exactly count bytes whatever the container holds: with a count of 5, three bytes
  // are followed by two zeros, and of eight bytes the last three are dropped. This keeps the data
  // in step with the length word before it.
  const std::size_t have = std::min(count, bytes.size());
  put_bytes(sink, bytes.data(), have);
  put_zeros(sink, count - have);
}

void put_coords(ByteSink& sink, const Coord3& coords) {
  put_word(sink, coords.x);
  put_word(sink, coords.y);
  put_word(sink, coords.z);
}

// A name or cargo field: its characters, then zero bytes up to 16.
void put_field(ByteSink& sink, const std::string& value) {
  // Without a zero byte find gives npos, so the minimum is the field width and a 20-character name
  // is cut to 16. A value of AB, a zero byte and C is written as AB and 14 zeros.
  const std::size_t length = std::min(value.find('\0'), kObjectFieldWidth);
  put_counted(sink, value, length);
  put_zeros(sink, kObjectFieldWidth - length);
}

void put_object_entry(ByteSink& sink, const BriefingObject& object) {
  put_word(sink, object.type);
  put_word(sink, object.reaction);
  put_word(sink, object.appearing);
  put_word(sink, 0);
  put_field(sink, object.name);
  put_field(sink, object.cargo);
  put_zeros(sink, layout::kEntryPaddingSize);
  put_word(sink, object.formation);
  for (const int16_t word : layout::kEntryTail) put_word(sink, word);
}

void put_map_block(ByteSink& sink, const Briefing& briefing) {
  put_word(sink, layout::kFormatWord);
  for (const layout::MapRow& row : layout::kMapRows) {
    // A row either names a Briefing member through a pointer to member or, when that is null,
    // carries fixed coordinates.
    put_coords(sink, row.coords != nullptr ? briefing.*row.coords : row.fixed);
    put_word(sink, row.row_word);
    put_word(sink, row.last_word);
  }
}

void put_page_block(ByteSink& sink, const Briefing& briefing) {
  put_word(sink, briefing.page_count);
  put_word(sink, briefing.clock_period);
  bool first = true;
  for (const BriefingPage& page : briefing.pages) {
    // Later page headers have one word more than the first, so the length is the first word of
    // page 1's header but the second word of the others.
    if (!first) put_word(sink, layout::kLaterPageFirstWord);
    put_word(sink, page.length);
    put_word(sink, page.view_coord_set);
    put_word(sink, first ? layout::kFirstPageLastWord : layout::kLaterPageLastWord);
    first = false;
    // read_page_block takes as many words as page.length says, so that value has to equal the size
    // of this list for the next header to be found.
    put_words(sink, page.event_words.data(), page.event_words.size());
  }
}

// The refusal of a counter that disagrees with its list, or "".
std::string count_mismatch(const char* counter, const char* elements, int16_t stored,
                           std::size_t read) {
  // The sign is tested before the cast, because -1 would turn into a huge std::size_t.
  if (stored >= 0 && static_cast<std::size_t>(stored) == read) return {};
  return std::string(counter) + " count " + std::to_string(stored) + " does not match the " +
         std::to_string(read) + " " + elements + " read.\n";
}

// The refusal of the first page whose event words its length word cannot
// hold (it is signed), or none.
BriefingRefusal overlong_page(const Briefing& briefing) {
  for (std::size_t i = 0; i < briefing.pages.size(); ++i) {
    const std::size_t words = briefing.pages[i].event_words.size();
    // A page of 32767 words passes and one of 32768 is refused. The refusal carries the index from
    // 0, while its message counts pages from 1.
    if (words > kMaxPageWords) {
      return {BriefingRefusal::Kind::kPageTooLong, i,
              "Page " + std::to_string(i + 1) + " holds " + std::to_string(words) +
                  " words (at most 32767).\n"};
    }
  }
  return {};
}

}  // namespace

// Counter mismatches are mostly looked for before limits, and only the first refusal is returned.
// The texts need no counter check, since text_count is not written and the text fill follows from
// the list's size.
BriefingRefusal briefing_refusal(const Briefing& briefing) {
  using Kind = BriefingRefusal::Kind;
  std::string message =
      count_mismatch("Object", "objects", briefing.object_count, briefing.objects.size());
  if (!message.empty()) return {Kind::kObjectCount, 0, std::move(message)};
  message = count_mismatch("Page", "pages", briefing.page_count, briefing.pages.size());
  if (!message.empty()) return {Kind::kPageCount, 0, std::move(message)};
  BriefingRefusal page = overlong_page(briefing);
  if (page.kind != Kind::kNone) return page;
  message = count_mismatch("Tag", "tags", briefing.tag_count, briefing.tags.size());
  if (!message.empty()) return {Kind::kTagCount, 0, std::move(message)};
  // The page counter already matched its list, so it is 0 here.
  if (briefing.pages.empty()) {
    return {Kind::kNoPages, 0, "No pages to write: a briefing needs at least one page.\n"};
  }
  if (briefing.objects.size() > kMaxObjects) {
    return {Kind::kTooManyObjects, 0,
            "Too many objects: " + std::to_string(briefing.objects.size()) + " (at most 361).\n"};
  }
  if (briefing.tags.size() > kMaxTags) {
    return {Kind::kTooManyTags, 0,
            "Too many tags: " + std::to_string(briefing.tags.size()) + " (at most 32).\n"};
  }
  return {};
}

std::string check_briefing_fits(const Briefing& briefing) {
  // The message is empty when the briefing fits, which is what assemble tests for.
  return briefing_refusal(briefing).message;
}

void write_briefing(const Briefing& briefing, ByteSink& sink) {
  put_word(sink, layout::kFormatWord);
  put_word(sink, briefing.object_count);
  put_word(sink, briefing.coords_sets);
  // Coordinates are grouped by set, not by object: two objects A and B with two sets give A0, B0,
  // A1, B1, and only then the object entries.
  for (const BriefingObject& object : briefing.objects) put_coords(sink, object.coords0);
  if (briefing.coords_sets == 2) {
    for (const BriefingObject& object : briefing.objects) put_coords(sink, object.coords1);
  }
  for (const BriefingObject& object : briefing.objects) put_object_entry(sink, object);
  put_map_block(sink, briefing);
  put_page_block(sink, briefing);

  put_word(sink, briefing.minutes);
  put_word(sink, 0);
  put_word(sink, 0);
  put_word(sink, briefing.map_style);

  put_zeros(sink, layout::zero_block_size(briefing.object_count));

  put_word(sink, kSlotsWord);
  for (const BriefingTag& tag : briefing.tags) {
    put_word(sink, tag.length);
    put_counted(sink, tag.chars, counted(tag.length));
  }
  // A zero word reads back as a tag of length 0, so these zeros stand for the unused slots.
  put_zeros(sink, layout::tag_fill_size(briefing.tag_count));

  put_word(sink, kSlotsWord);
  put_word(sink, layout::kTextBlockSecondWord);
  for (const BriefingText& text : briefing.texts) {
    put_word(sink, text.length);
    put_counted(sink, text.chars, counted(text.length));
    // The highlight takes one byte per character and shares the text's length word, so a text of
    // length 5 fills 2 + 5 + 5 = 12 bytes.
    put_counted(sink, text.highlight, counted(text.length));
  }
  // The file has to end in zeros, as read_text_block treats anything else in the trailer as an
  // error.
  put_zeros(sink, layout::text_fill_size(briefing.texts.size()));
}

std::string briefing_bytes(const Briefing& briefing) {
  ByteSink sink;
  write_briefing(briefing, sink);
  // pending is a member of a local, which a plain return would copy, hence the explicit move.
  return std::move(sink.pending);
}

// The minutes block's offset covers everything before it, and the later blocks are added one by
// one. A change to what write_briefing puts out has to be matched here.
uint64_t briefing_file_size(const Briefing& briefing) {
  uint64_t size = layout::Offsets{briefing}.minutes_block();
  size += layout::kMinutesBlockSize + layout::zero_block_size(briefing.object_count);
  size += layout::kTagBlockHeaderSize + layout::tag_fill_size(briefing.tag_count);
  for (const BriefingTag& tag : briefing.tags) size += 2 + counted(tag.length);
  size += layout::kTextBlockHeaderSize + layout::text_fill_size(briefing.texts.size());
  for (const BriefingText& text : briefing.texts) size += 2 + 2 * counted(text.length);
  return size;
}

}  // namespace tarnvel
