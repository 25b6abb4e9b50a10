#include "briefing_file/briefing_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "briefing_file/file_layout.h"
#include "model/capped_diagnostics.h"

namespace tarnvel {
namespace {

// Ends the read: thrown from any depth, caught by read_briefing.
struct ReadError {
  Diagnostic diagnostic;
};

// Two upper-case digits with a leading zero: 10 gives "0x0A". With the closing zero that is five
// characters, so the buffer of eight is enough.
std::string hex_byte(uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// A forward walk over the file's bytes; every read is checked against the
// bytes left.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes, CappedDiagnostics& diagnostics)
      : bytes_(bytes), diagnostics_(diagnostics) {}

  uint64_t offset() const { return at_; }
  // The subtraction is unsigned, so `at_` must not pass the end: it would wrap to a huge count and
  // later checks would pass.
  uint64_t left() const { return bytes_.size() - at_; }
  std::string_view bytes() const { return bytes_; }

  [[noreturn]] void error(uint64_t offset, const std::string& message) const {
    Diagnostic diagnostic;
    diagnostic.message = message;
    diagnostic.offset = offset;
    throw ReadError{diagnostic};
  }

  // A warning of the kind `kind`: at most so many of a kind are kept.
  void warn(uint64_t offset, const std::string& message, const char* kind) {
    Diagnostic diagnostic;
    diagnostic.message = message;
    diagnostic.severity = Severity::kWarning;
    diagnostic.offset = offset;
    diagnostic.rule = kind;
    diagnostics_.add(std::move(diagnostic));
  }

  // Fails unless `size` more bytes are there for `what`.
  void need(uint64_t size, const char* block, const std::string& what) const {
    // Compared with the bytes left rather than by adding `size` to `at_`, so a large size cannot
    // wrap around and pass.
    if (size > left()) {
      error(at_, std::string(block) + ": " + std::to_string(size) + " bytes needed for " + what +
                     ", but the file ends after " + std::to_string(left()));
    }
  }

  // Low byte first: the bytes FE FF give 0xFFFE, which is -2. The casts to `uint8_t` keep a
  // negative `char` from spreading its sign into the high byte. Nothing is checked here, so the
  // caller must have called `need` or compared with `left` first.
  int16_t word() {
    const auto low = static_cast<uint8_t>(bytes_[at_]);
    const auto high = static_cast<uint8_t>(bytes_[at_ + 1]);
    at_ += 2;
    return static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
  }

  // `count` words into `out`; the caller has checked that they are there.
  void words(int16_t* out, uint64_t count) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(bytes_.data() + at_);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // On a little-endian host the file's byte order is already that of memory, so one copy does.
    // The test for zero matters because an empty vector may hand over a null pointer, which
    // `memcpy` must not be given.
    if (count != 0) std::memcpy(out, bytes, 2 * count);
#else
    for (uint64_t i = 0; i < count; ++i) {
      out[i] = static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    }
#endif
    at_ += 2 * count;
  }

  // A word the assembler always writes as `expected`.
  void constant(int16_t expected, const std::string& what) {
    // Kept before `word` moves on, so that the warning points at the word itself.
    const uint64_t at = at_;
    const int16_t found = word();
    if (found != expected) {
      warn(at, what + " is " + std::to_string(found) + ", expected " + std::to_string(expected),
           "constant-word");
    }
  }

  Coord3 coords() {
    Coord3 coords;
    coords.x = word();
    coords.y = word();
    coords.z = word();
    return coords;
  }

  // The result is a view into the file's bytes, not a copy. `substr` would shorten a size that
  // runs past the end while `at_` still moved by the full size, so callers check the size first.
  std::string_view take(uint64_t size) {
    const std::string_view taken = bytes_.substr(at_, size);
    at_ += size;
    return taken;
  }

  // `size` bytes that the assembler always writes as zeros: one warning for
  // the first that is not, with the number of such bytes.
  void zeros(uint64_t size, const std::string& what) {
    const std::string_view run = take(size);
    uint64_t nonzero = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < run.size(); ++i) {
      // The count goes up only for non-zero bytes, and `first` is set while it is still 0: for the
      // bytes 0, 5, 0, 7 it ends with `first` 1 and `nonzero` 2.
      if (run[i] != 0 && nonzero++ == 0) first = i;
    }
    if (nonzero != 0) {
      // `take` has already moved past the run, so its start is `at_ - size`.
      warn(at_ - size + first,
           what + " holds " + std::to_string(nonzero) + " non-zero byte" +
               (nonzero == 1 ? "" : "s") + ", the first " +
               hex_byte(static_cast<uint8_t>(run[first])) + ", expected 0",
           "zero-bytes");
    }
  }

 private:
  std::string_view bytes_;
  CappedDiagnostics& diagnostics_;
  uint64_t at_ = 0;
};

// A name or cargo field: its characters up to the first zero byte.
std::string read_field(Cursor& in, const std::string& what) {
  const uint64_t at = in.offset();
  const std::string_view field = in.take(kObjectFieldWidth);
  // A field with no zero byte makes `find` give `npos`, and the minimum then keeps the full width
  // as its text.
  const std::size_t end = std::min(field.find('\0'), field.size());
  for (std::size_t i = end; i < field.size(); ++i) {
    if (field[i] != 0) {
      in.warn(at + i,
              what + " holds " + hex_byte(static_cast<uint8_t>(field[i])) +
                  " after the zero byte that ends it, expected 0",
              "field-after-zero");
      // One warning a field is enough, however many stray bytes follow.
      break;
    }
  }
  return std::string(field.substr(0, end));
}

void read_objects(Cursor& in, Briefing& briefing) {
  // The object count and the coordinate set count are the two words just read, so the count lies 4
  // bytes back and the set count 2. With the header's first word before them, the offsets are 2
  // and 4.
  const uint64_t at = in.offset() - 4;
  const int16_t count = briefing.object_count;
  if (count < 0 || count > layout::kMaxObjects) {
    in.error(at, "file header: object count " + std::to_string(count) + " is not between 0 and " +
                     std::to_string(layout::kMaxObjects));
  }
  if (briefing.coords_sets != 1 && briefing.coords_sets != 2) {
    in.error(at + 2, "file header: coordinate set count " + std::to_string(briefing.coords_sets) +
                         " is not 1 or 2");
  }
  const uint64_t objects = static_cast<uint64_t>(count);
  const uint64_t per_object =
      layout::kCoordEntrySize * static_cast<uint64_t>(briefing.coords_sets) +
      layout::kObjectEntrySize;
  // Both counts are within range by now, so the product stays small, and the check comes before
  // `resize` so that a short file does not cause the allocation.
  in.need(objects * per_object, "object blocks",
          "the coordinates and entries of " + std::to_string(objects) +
              (objects == 1 ? " object" : " objects"));
  briefing.objects.resize(objects);
  // Coordinates are not stored with their object: the first set of all objects comes first, then
  // the second set if there is one, then the entries. The three loops must keep this order.
  for (BriefingObject& object : briefing.objects) object.coords0 = in.coords();
  if (briefing.coords_sets == 2) {
    for (BriefingObject& object : briefing.objects) object.coords1 = in.coords();
  }
  for (std::size_t i = 0; i < objects; ++i) {
    BriefingObject& object = briefing.objects[i];
    const std::string what = "object entry " + std::to_string(i + 1);
    object.type = in.word();
    object.reaction = in.word();
    object.appearing = in.word();
    in.constant(0, what + ": word 4");
    object.name = read_field(in, what + ": name");
    object.cargo = read_field(in, what + ": cargo");
    in.zeros(layout::kEntryPaddingSize, what + ": padding");
    object.formation = in.word();
    for (std::size_t w = 0; w < 3; ++w) {
      // `w` runs from 0 to 2, so the messages number these words 30 to 32, counting from 1 at the
      // entry's type.
      in.constant(layout::kEntryTail[w], what + ": word " + std::to_string(30 + w));
    }
  }
}

void read_map_block(Cursor& in, Briefing& briefing) {
  in.need(layout::kMapBlockSize, "map block", "the map block");
  in.constant(layout::kFormatWord, "map block: first word");
  for (std::size_t r = 0; r < layout::kMapRowCount; ++r) {
    const layout::MapRow& row = layout::kMapRows[r];
    const std::string what = "map block: row " + std::to_string(r + 1) + " word ";
    if (row.coords != nullptr) {
      // `row.coords` is a pointer to a member of `Briefing`, so the table decides which field a
      // row fills. A row with a null pointer has no field, and its three words are checked against
      // fixed values instead.
      briefing.*row.coords = in.coords();
    } else {
      in.constant(row.fixed.x, what + "1");
      in.constant(row.fixed.y, what + "2");
      in.constant(row.fixed.z, what + "3");
    }
    in.constant(row.row_word, what + "4");
    in.constant(row.last_word, what + "5");
  }
}

void read_page_block(Cursor& in, Briefing& briefing) {
  in.need(layout::kPageBlockHeaderSize, "page block", "the page count and clock period");
  const uint64_t count_at = in.offset();
  briefing.page_count = in.word();
  briefing.clock_period = in.word();
  if (briefing.page_count < 1) {
    in.error(count_at, "page block: page count " + std::to_string(briefing.page_count) +
                           " is less than the one page a briefing holds");
  }
  // Only the first page's header lacks the leading constant word. Both kinds then hold the length,
  // the view coordinate set and a closing constant.
  for (int p = 0; p < briefing.page_count; ++p) {
    const bool first = p == 0;
    const std::string what = "page block: page " + std::to_string(p + 1);
    const uint64_t header_at = in.offset();
    in.need(first ? layout::kFirstPageHeaderSize : layout::kLaterPageHeaderSize, "page block",
            "the header of page " + std::to_string(p + 1));
    if (!first) in.constant(layout::kLaterPageFirstWord, what + ": first header word");
    BriefingPage& page = briefing.pages.emplace_back();
    page.length = in.word();
    page.view_coord_set = in.word();
    in.constant(first ? layout::kFirstPageLastWord : layout::kLaterPageLastWord,
                what + ": last header word");
    // Errors about the length point at its word, the first of the first
    // page's header and the second of every later page's.
    const uint64_t length_at = header_at + (first ? 0 : 2);
    if (page.length < 0) {
      in.error(length_at, what + " has a negative length " + std::to_string(page.length));
    }
    const uint64_t words = static_cast<uint64_t>(page.length);
    // Tested before `resize`, so a length the file cannot hold never sizes the vector. `words`
    // counts 16-bit words, hence the factor of 2.
    if (2 * words > in.left()) {
      in.error(length_at, what + " claims " + std::to_string(words) +
                              " words but the file ends after " + std::to_string(in.left() / 2));
    }
    // The page's words are taken at once, then walked event by event: the
    // opcodes decide where each event ends.
    const uint64_t events_at = in.offset();
    std::vector<int16_t>& event_words = page.event_words;
    event_words.resize(words);
    in.words(event_words.data(), words);
    uint64_t w = 0;
    while (w < words) {
      const uint64_t event_at = events_at + 2 * w;
      // An event takes at least two words, the second being its opcode, so this also keeps the
      // read of `event_words[w + 1]` inside the page.
      if (words - w < 2) {
        in.error(event_at, what + ": " + std::to_string(words - w) +
                               " word left over after its last whole event");
      }
      const int16_t opcode = event_words[w + 1];
      // Two words plus the arguments of this opcode: an event with three arguments takes 5 words,
      // and if 4 are left the page is rejected. The walk stores nothing; it proves that the events
      // fill the page exactly.
      const uint64_t size = 2 + static_cast<uint64_t>(event_arg_count(opcode));
      if (size > words - w) {
        in.error(event_at, what + ": event of opcode " + std::to_string(opcode) + " needs " +
                               std::to_string(size) + " words but the page has " +
                               std::to_string(words - w) + " left");
      }
      w += size;
    }
  }
}

void read_minutes_and_zero_blocks(Cursor& in, Briefing& briefing) {
  in.need(layout::kMinutesBlockSize, "minutes block", "the minutes block");
  briefing.minutes = in.word();
  in.constant(0, "minutes block: word 2");
  in.constant(0, "minutes block: word 3");
  // The map style is the fourth word of the minutes block, not part of the map block.
  briefing.map_style = in.word();
  const std::size_t zero_size = layout::zero_block_size(briefing.object_count);
  in.need(zero_size, "zero block", "the zero block");
  in.zeros(zero_size, "zero block");
}

void read_tag_block(Cursor& in, Briefing& briefing) {
  in.need(layout::kTagBlockHeaderSize, "tag block", "the slot count");
  in.constant(layout::kSlotsWord, "tag block: slot count");
  // Every slot has its length word; the tags end with the last one that
  // holds characters, the empty slots after it being the fill.
  std::size_t used = 0;
  for (int slot = 0; slot < layout::kTagSlots; ++slot) {
    const uint64_t at = in.offset();
    const std::string what = "tag block: tag " + std::to_string(slot + 1);
    in.need(2, "tag block", "the length of tag " + std::to_string(slot + 1));
    const int16_t length = in.word();
    if (length < 0) in.error(at, what + " has a negative length " + std::to_string(length));
    // The negative case is gone by now; cast to unsigned, a length of -1 would become a huge
    // number.
    if (static_cast<uint64_t>(length) > in.left()) {
      in.error(at, what + " claims " + std::to_string(length) +
                       " characters but the file ends after " + std::to_string(in.left()));
    }
    BriefingTag& tag = briefing.tags.emplace_back();
    tag.length = length;
    tag.chars = std::string(in.take(static_cast<uint64_t>(length)));
    // Empty slots between used ones count: if slots 1 and 3 hold characters and the rest are
    // empty, `used` ends as 3 and slot 2 stays as an empty tag, so later tags keep their numbers.
    if (length > 0) used = briefing.tags.size();
  }
  briefing.tags.resize(used);
  briefing.tag_count = static_cast<int16_t>(used);
}

// Gives the empty entries the text block lacks to hold its 32: none for a
// file of today's form, 31 - (texts + 16) for one of the older form.
uint64_t read_text_block(Cursor& in, Briefing& briefing) {
  in.need(layout::kTextBlockHeaderSize + layout::kTextTrailerSize, "text block",
          "the text block's header and trailer");
  in.constant(layout::kSlotsWord, "text block: first word");
  in.constant(layout::kTextBlockSecondWord, "text block: second word");
  // Texts follow one another up to the trailer, the file's last 32 bytes.
  // A run of empty texts that is as long as the empty entries after the
  // texts before it, or as the trailer, may have been the end of a
  // briefing (of today's form or the older one) that bytes follow:
  // `run_start` is where the current run of empty texts began, after
  // `texts_before_run` texts.
  uint64_t run_start = in.offset();
  uint64_t texts_before_run = 0;
  const auto ended_at = [&]() -> uint64_t {
    const std::string_view rest = in.bytes().substr(run_start);
    const std::size_t zeros = std::min(rest.find_first_not_of('\0'), rest.size());
    if (zeros == rest.size()) return 0;
    const uint64_t fill = layout::text_fill_size(texts_before_run);
    if (zeros >= fill) return run_start + fill;
    return zeros >= layout::kTextTrailerSize ? run_start + layout::kTextTrailerSize : 0;
  };
  const auto check_end = [&]() {
    if (const uint64_t end = ended_at()) {
      in.error(end, "text block: " + std::to_string(in.bytes().size() - end) +
                        " bytes after the end of the briefing");
    }
  };
  const auto fail = [&](uint64_t at, const std::string& what) {
    check_end();
    in.error(at, "text block: " + what);
  };
  while (in.left() > layout::kTextTrailerSize) {
    const uint64_t at = in.offset();
    const std::string what = "text " + std::to_string(briefing.texts.size() + 1);
    const uint64_t room = in.left() - layout::kTextTrailerSize;
    if (room < 2) fail(at, "1 byte left before the 32-byte trailer");
    const int16_t length = in.word();
    if (length < 0) fail(at, what + " has a negative length " + std::to_string(length));
    if (2 * static_cast<uint64_t>(length) > room - 2) {
      fail(at, what + " claims " + std::to_string(length) + " characters but the file ends after " +
                   std::to_string(in.left()) + " bytes, 32 of them the trailer");
    }
    BriefingText& text = briefing.texts.emplace_back();
    text.length = length;
    text.chars = std::string(in.take(static_cast<uint64_t>(length)));
    const std::string_view highlight = in.take(static_cast<uint64_t>(length));
    text.highlight.assign(highlight.begin(), highlight.end());
    for (std::size_t i = 0; i < highlight.size(); ++i) {
      if (highlight[i] != 0 && highlight[i] != 1) {
        in.warn(in.offset() - highlight.size() + i,
                "text block: " + what + ": highlight byte of character " + std::to_string(i + 1) +
                    " is " + hex_byte(static_cast<uint8_t>(highlight[i])) + ", expected 0 or 1",
                "highlight-byte");
      }
    }
    if (length != 0) {
      run_start = in.offset();
      texts_before_run = briefing.texts.size();
    }
  }
  const std::string_view trailer = in.bytes().substr(in.offset());
  const std::size_t leading_zeros = std::min(trailer.find_first_not_of('\0'), trailer.size());
  // The trailer is the only end mark the file has: a file cut short or
  // lengthened shows here, so anything but zeros is an error.
  if (leading_zeros < trailer.size()) {
    check_end();
    in.error(in.offset() + leading_zeros,
             "text block: the file does not end with the 32 zero bytes of the trailer: it has " +
                 hex_byte(static_cast<uint8_t>(trailer[leading_zeros])) + " here");
  }
  // With 32 entries and at most 15 texts, the empty entries after the last
  // text that has characters are the block's fill, which cannot be told
  // from empty texts: the texts end with the last one that has characters,
  // as the writer gives the same bytes for both. With fewer entries the
  // file is of the older form, whose texts are all the entries before the
  // trailer.
  const uint64_t entries = briefing.texts.size() + 16;
  const uint64_t wanted = layout::kTextSlots - 1;
  if (entries == wanted) briefing.texts.resize(texts_before_run);
  briefing.text_count = static_cast<int16_t>(briefing.texts.size());
  return entries < wanted ? wanted - entries : 0;
}

}  // namespace

BriefingRead read_briefing(std::string_view bytes) {
  BriefingRead result;
  CappedDiagnostics warnings;
  Cursor in(bytes, warnings);
  Briefing briefing;
  try {
    in.need(layout::kHeaderSize, "file header", "the header");
    in.constant(layout::kFormatWord, "file header: first word");
    briefing.object_count = in.word();
    briefing.coords_sets = in.word();
    read_objects(in, briefing);
    read_map_block(in, briefing);
    read_page_block(in, briefing);
    read_minutes_and_zero_blocks(in, briefing);
    read_tag_block(in, briefing);
    result.text_entries_missing = read_text_block(in, briefing);
    result.briefing = std::move(briefing);
    result.diagnostics = warnings.take();
  } catch (const ReadError& error) {
    result.diagnostics = warnings.take();
    result.diagnostics.push_back(error.diagnostic);
  }
  return result;
}

// Gives 0 when `head` already shows a count or length that `read_briefing` refuses. Otherwise `at`
// advances by the sizes that `head` states, and at the first word it does not hold, the largest
// size of all that remains is added. A longer head thus replaces more assumptions by real lengths.
uint64_t briefing_size_bound(std::string_view head) {
  // Whether `size` bytes at `at` are in `head`.
  const auto have = [&](uint64_t at, uint64_t size) { return at + size <= head.size(); };
  // Reads low byte first without a check, so each use must follow a `have` for the same place.
  const auto word_at = [&](uint64_t at) {
    const auto low = static_cast<uint8_t>(head[at]);
    const auto high = static_cast<uint8_t>(head[at + 1]);
    return static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
  };
  if (!have(0, layout::kHeaderSize)) return layout::kLargestFileSize;
  const int16_t objects = word_at(2);
  const int16_t sets = word_at(4);
  if (objects < 0 || objects > layout::kMaxObjects || (sets != 1 && sets != 2)) return 0;
  uint64_t at =
      layout::kHeaderSize +
      static_cast<uint64_t>(objects) *
          (static_cast<uint64_t>(sets) * layout::kCoordEntrySize + layout::kObjectEntrySize) +
      layout::kMapBlockSize;
  // The blocks after the page block at their largest.
  const uint64_t after_pages = layout::kMinutesBlockSize + layout::zero_block_size(objects) +
                               layout::kLargestTagBlockSize + layout::kLargestTextBlockSize;
  if (!have(at, layout::kPageBlockHeaderSize)) {
    // The header gave the exact size of the object blocks, so only the page block and what follows
    // it are assumed.
    return at + layout::kLargestPageBlockSize + after_pages;
  }
  const int16_t pages = word_at(at);
  if (pages < 1) return 0;
  at += layout::kPageBlockHeaderSize;
  for (int p = 0; p < pages; ++p) {
    const bool first = p == 0;
    const uint64_t header = first ? layout::kFirstPageHeaderSize : layout::kLaterPageHeaderSize;
    if (!have(at, header)) {
      // This page and the ones after it at their largest.
      const auto later = static_cast<uint64_t>(pages - p - 1);
      // `header` belongs to the page at hand, the later ones are added whole. With 3 pages and `p`
      // at 1, that is this page plus 1 more.
      return at + header + layout::kLargestPageSize +
             later * (layout::kLaterPageHeaderSize + layout::kLargestPageSize) + after_pages;
    }
    const int16_t length = word_at(at + (first ? 0 : 2));
    if (length < 0) return 0;
    // May move past the end of `head`; that is harmless, as the next `have` then fails before
    // anything is read.
    at += header + 2 * static_cast<uint64_t>(length);
  }
  at += layout::kMinutesBlockSize + layout::zero_block_size(objects) + layout::kTagBlockHeaderSize;
  for (int slot = 0; slot < layout::kTagSlots; ++slot) {
    if (!have(at, 2)) {
      // Slots already passed are in `at` with their real lengths. Each of the others, this one
      // included, counts as a length word and the most characters that word can state.
      return at + static_cast<uint64_t>(layout::kTagSlots - slot) * (2 + layout::kLargestWord) +
             layout::kLargestTextBlockSize;
    }
    const int16_t length = word_at(at);
    if (length < 0) return 0;
    at += 2 + static_cast<uint64_t>(length);
  }
  // The text block states no total size, so it counts at its largest even when `head` reaches into
  // it.
  return at + layout::kLargestTextBlockSize;
}

}  // namespace tarnvel
