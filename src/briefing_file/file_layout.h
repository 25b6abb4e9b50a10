// The layout of the briefing file, defined once for the writer and the
// reader: the order and sizes of its ten blocks and every constant they hold.
//
// Blocks, in file order: file header, coordinate set 0, coordinate set 1
// (only with two sets), object entries, map block, page block, minutes
// block, zero block, tag block, text block. Words are 16 bits, low byte
// first; blocks follow one another with nothing between them.
#ifndef TARNVEL_BRIEFING_FILE_FILE_LAYOUT_H_
#define TARNVEL_BRIEFING_FILE_FILE_LAYOUT_H_

#include <cstddef>
#include <cstdint>

#include "model/briefing.h"

namespace tarnvel::layout {

// The first word of the file and of the map block.
constexpr int16_t kFormatWord = 2;

// File header: the format word, `object_count`, `coords_sets`.
constexpr std::size_t kHeaderSize = 6;

// One object's x, y, z in a coordinate block.
constexpr std::size_t kCoordEntrySize = 6;

// Object entry: type, reaction, appearing, a zero word, name, cargo, 16 zero
// bytes, formation, then the words 0, 64, 0.
constexpr std::size_t kObjectEntrySize = 64;
constexpr std::size_t kEntryTypeOffset = 0;
constexpr std::size_t kEntryReactionOffset = 2;
constexpr std::size_t kEntryAppearingOffset = 4;
constexpr std::size_t kEntrySpareOffset = 6;
constexpr std::size_t kEntryNameOffset = 8;
constexpr std::size_t kEntryCargoOffset = 24;
constexpr std::size_t kEntryPaddingOffset = 40;
constexpr std::size_t kEntryPaddingSize = 16;
constexpr std::size_t kEntryFormationOffset = 56;
// The three words that close an entry.
constexpr std::size_t kEntryTailOffset = 58;
constexpr int16_t kEntryTail[3] = {0, 64, 0};

// Map block: the format word, then ten rows of five words: x, y, z, the row
// word and a last word. Rows taken from the briefing name their triple; the
// others hold fixed values.
constexpr std::size_t kMapBlockSize = 102;
constexpr std::size_t kMapRowCount = 10;
constexpr std::size_t kMapRowSize = 10;
constexpr int16_t kMapRowWord = 212;

struct MapRow {
  // The briefing's triple shown in this row, or nullptr for a fixed row.
  Coord3 Briefing::*coords;
  Coord3 fixed;
  int16_t row_word;
  int16_t last_word;
};

constexpr MapRow kMapRows[kMapRowCount] = {
    {&Briefing::map_top, {}, kMapRowWord, 1},
    {&Briefing::map_bot, {}, kMapRowWord, 1},
    {nullptr, {}, 0, 0},
    {nullptr, {}, 0, 0},
    {&Briefing::map_set, {}, kMapRowWord, 1},
    {&Briefing::full_top, {}, kMapRowWord, 1},
    {&Briefing::full_bot, {}, kMapRowWord, 1},
    {nullptr, {}, 0, 0},
    {nullptr, {}, 0, 0},
    {nullptr, {12, 0, 24}, kMapRowWord, 0},
};
static_assert(2 + kMapRowCount * kMapRowSize == kMapBlockSize);

// Page block: `page_count`, `clock_period`, then the pages. The first page's
// header is length, view_coord_set, 0; every later page's is 1, length,
// view_coord_set, 1. The events follow their page's header.
constexpr std::size_t kPageBlockHeaderSize = 4;
constexpr std::size_t kFirstPageHeaderSize = 6;
constexpr std::size_t kLaterPageHeaderSize = 8;
constexpr int16_t kFirstPageLastWord = 0;
constexpr int16_t kLaterPageFirstWord = 1;
constexpr int16_t kLaterPageLastWord = 1;

// The first word of a page's header as the file's readers frame it, which
// they take as the page's duration in ticks: `clock_period` for the first
// page, kLaterPageFirstWord for every later one.
inline int16_t page_duration(const Briefing& briefing, std::size_t page) {
  return page == 0 ? briefing.clock_period : kLaterPageFirstWord;
}

// Minutes block: minutes, two zero words, map_style.
constexpr std::size_t kMinutesBlockSize = 8;

// Zero block: 90 bytes per object and 192 more.
constexpr long kZeroBytesPerObject = 90;
constexpr long kZeroBytesFixed = 192;

// Most objects a briefing holds: beyond them the zero block's size leaves
// the range of a signed word.
constexpr int kMaxObjects = 361;

// The tag and text blocks open with the number of tag slots.
constexpr int16_t kSlotsWord = 32;
constexpr int kTagSlots = 32;

// Tag block: the slots word, each tag as its length word and characters,
// then two zero bytes for every slot left empty.
constexpr std::size_t kTagBlockHeaderSize = 2;

// Text block: the slots word, then its entries, each a length word,
// characters and highlight bytes: the empty entry 0 (a zero word), the
// texts, and empty entries (zero words) up to the 32 the slots word counts,
// at least 16 of them: readers take the count at its word and read 32
// entries. The last 16 empty entries are the trailer, the file's last 32
// bytes. Files written before the block held its 32 entries (the older
// form) end after the texts and the trailer whatever their number.
constexpr std::size_t kTextBlockHeaderSize = 4;
constexpr int16_t kTextBlockSecondWord = 0;
constexpr std::size_t kTextTrailerSize = 32;
constexpr int kTextSlots = 32;

// The zero bytes after the texts: 2 × max(16, 31 − texts).
inline uint64_t text_fill_size(uint64_t texts) {
  const uint64_t fill_entries = texts + 16 < kTextSlots - 1 ? kTextSlots - 1 - texts : 16;
  return 2 * fill_entries;
}

// The largest a briefing file can be. Every count and length in the file is
// a signed word, so none exceeds 32,767: at most 361 objects with two
// coordinate sets; at most 32,767 pages (the page count), each of at most
// 32,767 event words (its length); 32 tags (the slots), each of at most
// 32,767 characters; and the texts, which the file does not count, at most
// 32,767 of them (a briefing counts its texts in a signed word too, and page
// commands name them by one), each of at most 32,767 characters and as many
// highlight bytes, and the trailer (the empty entries after fewer texts take
// less room than the texts they stand for). About 4.3 GB: nothing larger is
// read as a briefing file.
constexpr uint64_t kLargestWord = 32767;
constexpr uint64_t kLargestObjectsSize =
    static_cast<uint64_t>(kMaxObjects) * (2 * kCoordEntrySize + kObjectEntrySize);
constexpr uint64_t kLargestPageSize = 2 * kLargestWord;
constexpr uint64_t kLargestPageBlockSize = kPageBlockHeaderSize + kFirstPageHeaderSize +
                                           (kLargestWord - 1) * kLaterPageHeaderSize +
                                           kLargestWord * kLargestPageSize;
constexpr uint64_t kLargestZeroBlockSize =
    static_cast<uint64_t>(kZeroBytesPerObject) * kMaxObjects + kZeroBytesFixed;
constexpr uint64_t kLargestTagBlockSize =
    kTagBlockHeaderSize + static_cast<uint64_t>(kTagSlots) * (2 + kLargestWord);
constexpr uint64_t kLargestTextSize = 2 + 2 * kLargestWord;
constexpr uint64_t kLargestTextBlockSize =
    kTextBlockHeaderSize + kLargestWord * kLargestTextSize + kTextTrailerSize;
constexpr uint64_t kLargestFileSize =
    kHeaderSize + kLargestObjectsSize + kMapBlockSize + kLargestPageBlockSize + kMinutesBlockSize +
    kLargestZeroBlockSize + kLargestTagBlockSize + kLargestTextBlockSize;

inline std::size_t zero_block_size(int16_t object_count) {
  const long size = kZeroBytesPerObject * object_count + kZeroBytesFixed;
  return size > 0 ? static_cast<std::size_t>(size) : 0;
}

inline std::size_t tag_fill_size(int16_t tag_count) {
  const long size = 2L * kTagSlots - 2L * tag_count;
  return size > 0 ? static_cast<std::size_t>(size) : 0;
}

// Characters a tag or text takes from its `chars`: as many as its `length`.
inline std::size_t counted(int16_t length) {
  return length > 0 ? static_cast<std::size_t>(length) : 0;
}

// Where the blocks and elements of a briefing's file begin, as the writer
// lays them out; a briefing read from a file has the same offsets.
struct Offsets {
  const Briefing& briefing;

  uint64_t objects() const { return kHeaderSize; }
  uint64_t coords1() const { return kHeaderSize + kCoordEntrySize * briefing.objects.size(); }
  uint64_t entries() const {
    const uint64_t sets = briefing.coords_sets == 2 ? 2 : 1;
    return kHeaderSize + sets * kCoordEntrySize * briefing.objects.size();
  }
  uint64_t entry(std::size_t object) const { return entries() + kObjectEntrySize * object; }
  uint64_t map_block() const { return entry(briefing.objects.size()); }
  uint64_t page_block() const { return map_block() + kMapBlockSize; }
  // Follows from the sizes of the pages' event word lists.
  uint64_t minutes_block() const {
    uint64_t offset = page_block() + kPageBlockHeaderSize;
    bool first = true;
    for (const BriefingPage& page : briefing.pages) {
      offset += first ? kFirstPageHeaderSize : kLaterPageHeaderSize;
      first = false;
      offset += 2 * page.event_words.size();
    }
    return offset;
  }
};

}  // namespace tarnvel::layout

#endif  // TARNVEL_BRIEFING_FILE_FILE_LAYOUT_H_
