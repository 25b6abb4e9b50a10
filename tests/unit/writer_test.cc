/*
 * Builds briefings in memory, writes them with the briefing writer and compares the result with
 * bytes spelled out by hand. Small helpers turn hex pairs into strings and keep a briefing's
 * counts in step with its lists. The smallest briefing gives fixed offsets, so most tests change
 * one thing in it and look at a short window of the file, while the worked example pins a whole
 * file. The size function and the check for what fits are held to the same layout. The last tests
 * cover the way to disk: the file created, failures turned into messages, and the sink handing
 * over its blocks.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "briefing_file/briefing_writer.h"
#include "model/diagnostic.h"
#include "model/event_opcode.h"
#include "platform/file_io.h"
#include "support/file_bytes.h"
#include "tools/tarnvel/driver.h"

namespace tarnvel {
namespace {

using test_support::file_bytes;

namespace fs = std::filesystem;

// Bytes from hex digit pairs; blanks between them are ignored: "04 00 42".
std::string hex(std::string_view text) {
  // Blanks go first, so pairs are formed over the digits alone: "04 00 42" becomes "040042" and
  // gives the three bytes 4, 0 and 66.
  std::string digits;
  for (const char c : text) {
    if (c != ' ') digits.push_back(c);
  }
  std::string bytes;
  // The bound i + 1 leaves a last unpaired digit out of the bytes; the parity check below then
  // fails the test and prints the text, so a mistyped constant is not mistaken for a writer error.
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  EXPECT_EQ(digits.size() % 2, 0u) << text;
  return bytes;
}

std::string zeros(std::size_t count) { return std::string(count, '\0'); }

// The empty entries that end the text block after `texts` texts, as the
// format frames the block: entry 0, the texts, then empty entries up to the
// 32 its count gives, and never fewer than 16.
std::string text_fill(std::size_t texts) {
  // Two bytes an empty entry: 0 texts leave 31 entries, 14 leave 17, and 15 or more leave 16. The
  // inner min keeps the unsigned subtraction from wrapping round past 31 texts, where max would
  // pick the huge result.
  return zeros(2 * std::max<std::size_t>(16, 31 - std::min<std::size_t>(texts, 31)));
}

std::string repeat(const std::string& bytes, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += bytes;
  return all;
}

// Keeps the held length equal to the words appended: two for tick and opcode plus the opcode's
// arguments. A header event followed by end_cmds gives 3 + 2 = 5. The writer puts out this held
// value, so a test that changes the events later must set the length itself.
BriefingPage make_page(int16_t view_coord_set, const std::vector<PageEvent>& events) {
  BriefingPage page;
  page.view_coord_set = view_coord_set;
  for (const PageEvent& event : events) {
    append_event(page, event);
    page.length = static_cast<int16_t>(page.length + 2 + event_arg_count(event.opcode));
  }
  return page;
}

// The count rises with the list because check_briefing_fits refuses a briefing where the two
// differ. The helpers for objects and tags below keep the same rule.
void add_page(Briefing& briefing, BriefingPage page) {
  briefing.pages.push_back(std::move(page));
  ++briefing.page_count;
}

void add_object(Briefing& briefing, BriefingObject object) {
  briefing.objects.push_back(std::move(object));
  ++briefing.object_count;
}

void add_tag(Briefing& briefing, const std::string& chars) {
  briefing.tags.push_back({static_cast<int16_t>(chars.size()), chars});
  ++briefing.tag_count;
}

// The highlight must hold one byte for each character: the file gives a text's length once and
// then both stretches, so "FLY" needs three marks.
void add_text(Briefing& briefing, const std::string& chars, std::vector<uint8_t> highlight) {
  briefing.texts.push_back({static_cast<int16_t>(chars.size()), chars, std::move(highlight)});
  ++briefing.text_count;
}

// The smallest briefing the file can hold: no objects, one empty page,
// every scalar 0. Its file is 450 bytes; the tag block starts at 318.
Briefing minimal_briefing() {
  Briefing briefing;
  add_page(briefing, make_page(0, {}));
  return briefing;
}

// The blocks add up as 6 (header) + 102 (map) + 4 (page count and clock period) + 6 (page header)
// + 8 (minutes) + 192 (zeros) + 66 (tags) + 66 (texts).
constexpr std::size_t kMinimalSize = 450;
// 6 + 102 + 4 + 6. It holds while there are no objects, since their coordinates and entries come
// before the map block.
constexpr std::size_t kMinimalPageEvents = 118;  // first event of the page
// 118 + 8 + 192, for a page without events; each event word moves the tag block two bytes further.
constexpr std::size_t kMinimalTagBlock = 318;

// The map block of a briefing whose five map triples are all 0, 0, 0.
std::string zero_map_block() {
  // One ten-byte row: three zero words for the triple, then the two fixed words that end each used
  // row. Five such rows, two unused stretches of 20 bytes, the leading word and the closing ten
  // bytes make the block's 102 bytes.
  const std::string used = zeros(6) + hex("D4 00 01 00");
  return hex("02 00") + used + used + zeros(20) + used + used + used + zeros(20) +
         hex("0C 00 00 00 18 00 D4 00 00 00");
}

// The briefing of the documented worked example.
Briefing worked_example() {
  // Nearly every field has a value of its own, so two fields written in each other's place change
  // the bytes. One object, page, tag and text also make this the valid starting point for the
  // checks of what fits.
  Briefing briefing;
  briefing.coords_sets = 1;
  briefing.minutes = 5;
  briefing.clock_period = 8;
  briefing.map_style = 0;
  briefing.map_top = {10, 20, 30};
  briefing.map_bot = {-10, -20, -30};
  briefing.map_set = {0, 0, 0};
  briefing.full_top = {100, 200, 300};
  briefing.full_bot = {-100, -200, -300};
  BriefingObject object;
  object.type = 1;
  object.coords0 = {5, -5, 0};
  object.reaction = 2;
  object.appearing = 3;
  object.formation = 1;
  object.name = "ALPHA";
  object.cargo = "FOOD";
  add_object(briefing, object);
  add_page(briefing, make_page(0, {{0, kHeader, {7, 0, 0}}, {10, kEndCmds, {}}}));
  add_tag(briefing, "BASE");
  add_text(briefing, "FLY", {0, 1, 1});
  return briefing;
}

// The worked example's file, row by row as documented, each row checked to
// start at its documented offset.
std::string worked_example_bytes() {
  struct Row {
    std::size_t offset;
    std::string bytes;
  };
  // The offsets follow from the sizes: the object takes 6 bytes of coordinates and 64 of entry, so
  // the map block starts at 76, not 6. The 282 zeros at 206 are the object's 90 bytes after the
  // minutes block and the fixed 192.
  const Row rows[] = {
      {0, hex("02 00 01 00 01 00")},
      {6, hex("05 00 FB FF 00 00")},
      {12, hex("01 00 02 00 03 00 00 00")},
      {20, hex("41 4C 50 48 41") + zeros(11)},
      {36, hex("46 4F 4F 44") + zeros(12)},
      {52, zeros(16)},
      {68, hex("01 00 00 00 40 00 00 00")},
      {76, hex("02 00")},
      {78, hex("0A 00 14 00 1E 00 D4 00 01 00")},
      {88, hex("F6 FF EC FF E2 FF D4 00 01 00")},
      {98, zeros(20)},
      {118, hex("00 00 00 00 00 00 D4 00 01 00")},
      {128, hex("64 00 C8 00 2C 01 D4 00 01 00")},
      {138, hex("9C FF 38 FF D4 FE D4 00 01 00")},
      {148, zeros(20)},
      {168, hex("0C 00 00 00 18 00 D4 00 00 00")},
      {178, hex("01 00 08 00")},
      {182, hex("05 00 00 00 00 00")},
      {188, hex("00 00 0B 00 07 00")},
      {194, hex("0A 00 29 00")},
      {198, hex("05 00 00 00 00 00 00 00")},
      {206, zeros(282)},
      {488, hex("20 00")},
      {490, hex("04 00 42 41 53 45")},
      {496, zeros(62)},
      {558, hex("20 00 00 00")},
      {562, hex("03 00 46 4C 59 00 01 01")},
      {570, text_fill(1)},
  };
  std::string bytes;
  // Each row is checked against the bytes gathered so far, so a slip in the table is reported by
  // its own offset before the writer's output is compared with it.
  for (const Row& row : rows) {
    EXPECT_EQ(bytes.size(), row.offset) << "the rows above do not add up";
    bytes += row.bytes;
  }
  EXPECT_EQ(bytes.size(), 630u);
  return bytes;
}

TEST(WriteBriefingTest, WorkedExampleGivesTheDocumentedBytes) {
  const Briefing briefing = worked_example();
  const std::string expected = worked_example_bytes();
  const std::string actual = briefing_bytes(briefing);
  // Sizes must agree before the loop, which indexes both strings. The loop stops at the first
  // difference, as everything after a shifted byte would differ too.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(static_cast<uint8_t>(actual[i]), static_cast<uint8_t>(expected[i]))
        << "first difference at offset " << i;
  }
  EXPECT_EQ(briefing_file_size(briefing), 630u);
}

TEST(WriteBriefingTest, SecondPageFollowsTheFirstPagesEventsWithItsOwnHeader) {
  Briefing briefing = worked_example();
  add_page(briefing, make_page(1, {{20, kClearText, {}}}));
  ASSERT_EQ(briefing.pages[1].length, 2);

  std::string expected = worked_example_bytes();
  // The low byte of the page count, at 178 in the worked example.
  expected[178] = 2;
  // Offset 198 is where the first page's events end and the minutes block begins. The 12 bytes are
  // an eight-byte page header, with length 2 and coordinate set 1 between two words of 1, and then
  // tick 20 with opcode 10.
  expected.insert(198, hex("01 00 02 00 01 00 01 00 14 00 0A 00"));
  EXPECT_EQ(briefing_bytes(briefing), expected);
  EXPECT_EQ(expected.size(), 642u);
  EXPECT_EQ(briefing_file_size(briefing), 642u);
}

TEST(WriteBriefingTest, BriefingWithoutObjectsTagsOrTexts) {
  const std::string expected = hex("02 00 00 00 01 00") + zero_map_block() + hex("01 00 00 00") +
                               zeros(6) +                          // page block
                               zeros(8) + zeros(192) +             // minutes, zero block
                               hex("20 00") + zeros(64) +          // tag block
                               hex("20 00 00 00") + text_fill(0);  // text block
  // Ties the constant to the bytes spelled out here; the tests below count their offsets and sizes
  // from it.
  ASSERT_EQ(expected.size(), kMinimalSize);
  EXPECT_EQ(briefing_bytes(minimal_briefing()), expected);
}

TEST(WriteBriefingTest, LaterPagesHaveTheirOwnHeaderEvenWithoutEvents) {
  Briefing briefing = minimal_briefing();
  add_page(briefing, make_page(1, {}));
  add_page(briefing, make_page(0, {{4, kClearIds, {}}}));
  const std::string bytes = briefing_bytes(briefing);
  // The window starts at the page count and takes in 4 + 6 + 8 + 8 + 4 + 2 bytes. Both later pages
  // begin with the word 1, so that word is no page number. Unlike theirs, the first page's header
  // has no leading word and ends in 0.
  EXPECT_EQ(bytes.substr(108, 32), hex("03 00 00 00"              // page_count, clock_period
                                       "00 00 00 00 00 00"        // first page, no events
                                       "01 00 00 00 01 00 01 00"  // second page, no events
                                       "01 00 02 00 00 00 01 00"  // third page
                                       "04 00 15 00") +           // its clear_ids event
                                       zeros(2));                 // minutes
}

TEST(WriteBriefingTest, PageLengthIsWrittenAsHeldNotCounted) {
  Briefing briefing = minimal_briefing();
  briefing.pages[0] = make_page(3, {{1, kHeader, {2, 0, 0}}});
  // make_page counted 3 words. The file must show 99 (63 hex) followed by the same single event,
  // so the writer neither recounts the length nor pads the page up to it.
  briefing.pages[0].length = 99;
  EXPECT_EQ(briefing_bytes(briefing).substr(112, 12), hex("63 00 03 00 00 00 01 00 0B 00 02 00"));
}

TEST(WriteBriefingTest, EventsCarryTheArgumentsOfTheirOpcode) {
  struct Case {
    const char* name;
    PageEvent event;
    const char* words;
  };
  // Arguments beyond those an opcode takes are filled with nonzero values, so one written by
  // mistake shows: clear_text holds 1, 2, 3 and still gives just tick and opcode. Opcodes without
  // a name, -1 among them, are written with no arguments.
  const Case cases[] = {
      {"clear_text", {0, kClearText, {1, 2, 3}}, "00 00 0A 00"},
      {"header", {1, kHeader, {7, 8, 9}}, "01 00 0B 00 07 00"},
      {"main", {2, kMain, {-2, 8, 9}}, "02 00 0C 00 FE FF"},
      {"center", {3, kCenter, {100, 200, 9}}, "03 00 0F 00 64 00 C8 00"},
      {"zoom", {4, kZoom, {5, 6, 9}}, "04 00 10 00 05 00 06 00"},
      {"clear_ids", {5, kClearIds, {1, 2, 3}}, "05 00 15 00"},
      {"d_id", {6, kDId, {3, 8, 9}}, "06 00 19 00 03 00"},
      {"clear_tags", {7, kClearTags, {1, 2, 3}}, "07 00 1A 00"},
      {"a_tag", {5, kATag, {1, 2, 3}}, "05 00 1B 00 01 00 02 00 03 00"},
      {"d_tag", {8, kDTag, {-1, 0, 300}}, "08 00 1E 00 FF FF 00 00 2C 01"},
      {"opcode 31", {9, kUnnamedTag, {4, 5, 6}}, "09 00 1F 00 04 00 05 00 06 00"},
      {"end_cmds", {10, kEndCmds, {1, 2, 3}}, "0A 00 29 00"},
      {"opcode 13", {11, 13, {1, 2, 3}}, "0B 00 0D 00"},
      {"opcode 14", {12, kSecondCaption, {5, 2, 3}}, "0C 00 0E 00 05 00"},
      {"opcode 32", {12, 32, {1, 2, 3}}, "0C 00 20 00"},
      {"opcode 9", {13, 9, {1, 2, 3}}, "0D 00 09 00"},
      {"opcode 42", {14, 42, {1, 2, 3}}, "0E 00 2A 00"},
      {"opcode -1", {-1, -1, {1, 2, 3}}, "FF FF FF FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Briefing briefing = minimal_briefing();
    briefing.pages[0] = make_page(0, {c.event});
    const std::string words = hex(c.words);
    const std::string bytes = briefing_bytes(briefing);
    ASSERT_EQ(bytes.size(), kMinimalSize + words.size());
    // The page length counts words, not bytes: a_tag's ten bytes give 5. The longest event here
    // has five words, so the high byte is 0.
    const std::string length{static_cast<char>(words.size() / 2), '\0'};
    EXPECT_EQ(bytes.substr(112, 2), length);
    EXPECT_EQ(bytes.substr(kMinimalPageEvents, words.size()), words);
    // The block after the event must begin right behind its last word, which catches an argument
    // too many or too few.
    EXPECT_EQ(bytes.substr(kMinimalPageEvents + words.size(), 8), zeros(8));  // minutes block
  }
}

// The number of argument words of each opcode, as the file format lists it.
int documented_arg_count(int opcode) {
  // Plain numbers rather than the named constants, so this list stays independent of the table it
  // is compared with. Opcodes not listed, such as 13 and 32, take no arguments.
  switch (opcode) {
    case 11:
    case 12:
    case 14:
    case 22:
    case 23:
    case 24:
    case 25:
      return 1;
    case 15:
    case 16:
      return 2;
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
      return 3;
    default:
      return 0;
  }
}

TEST(WriteBriefingTest, EveryOpcodeHasItsDocumentedArgumentCount) {
  // The counter is an int: an int16_t could never exceed INT16_MAX, and the loop would not end.
  for (int opcode = INT16_MIN; opcode <= INT16_MAX; ++opcode) {
    ASSERT_EQ(event_arg_count(static_cast<int16_t>(opcode)), documented_arg_count(opcode))
        << "opcode " << opcode;
  }
}

TEST(WriteBriefingTest, TwoCoordinateSetsComeAsTwoWholeBlocks) {
  Briefing briefing = minimal_briefing();
  BriefingObject first;
  first.type = 7;
  first.coords0 = {1, 2, 3};
  first.coords1 = {7, 8, 9};
  BriefingObject second;
  second.coords0 = {4, 5, 6};
  second.coords1 = {10, 11, 12};
  add_object(briefing, first);
  add_object(briefing, second);

  briefing.coords_sets = 2;
  std::string bytes = briefing_bytes(briefing);
  // The coordinates are grouped by set, not by object: 1 to 6 are both objects' first set, 7 to 12
  // their second. The entries start at 6 + 12 + 12 = 30.
  EXPECT_EQ(bytes.substr(0, 32), hex("02 00 02 00 02 00"
                                     "01 00 02 00 03 00 04 00 05 00 06 00"
                                     "07 00 08 00 09 00 0A 00 0B 00 0C 00"
                                     "07 00"));   // first object entry
  // 30 + 64, one entry further. The second object's type was left at its default, which is written
  // as 1.
  EXPECT_EQ(bytes.substr(94, 2), hex("01 00"));   // second object entry
  EXPECT_EQ(bytes.substr(158, 2), hex("02 00"));  // map block
  // With two sets an object costs 12 bytes of coordinates and 64 of entry before the map block,
  // and 90 after the minutes block.
  EXPECT_EQ(bytes.size(), kMinimalSize + 2 * (76 + 90));

  // Any other count leaves the second set out.
  for (const int sets : {1, 0, 3}) {
    // The count itself is still written as held, 0 and 3 included; only 2 brings in the second
    // set.
    SCOPED_TRACE(sets);
    briefing.coords_sets = static_cast<int16_t>(sets);
    bytes = briefing_bytes(briefing);
    const std::string header = hex("02 00 02 00") + std::string{static_cast<char>(sets), '\0'};
    // With one set the first entry, type 7, follows the six coordinate words at once, at offset 18
    // instead of 30.
    EXPECT_EQ(bytes.substr(0, 20), header + hex("01 00 02 00 03 00 04 00 05 00 06 00 07 00"));
    EXPECT_EQ(bytes.size(), kMinimalSize + 2 * (70 + 90));
  }
}

TEST(WriteBriefingTest, ObjectEntryLayout) {
  Briefing briefing = minimal_briefing();
  BriefingObject object;
  object.type = 48;
  object.reaction = 1;
  object.appearing = -2;
  object.formation = 300;
  object.name = "N";
  object.cargo = "C";
  add_object(briefing, object);
  // The entry starts at 12, after the 6-byte header and one set of coordinates. Formation comes
  // after the name, the cargo and 16 zero bytes, not beside reaction and appearing; 300 is 2C 01
  // with the low byte first.
  EXPECT_EQ(briefing_bytes(briefing).substr(12, 64), hex("30 00 01 00 FE FF 00 00 4E") + zeros(15) +
                                                         hex("43") + zeros(15) + zeros(16) +
                                                         hex("2C 01 00 00 40 00 00 00"));
}

TEST(WriteBriefingTest, NameAndCargoFillSixteenBytes) {
  struct Case {
    std::string value;
    std::string field;
  };
  // Sixteen characters fill the field with no closing zero, and shorter values are padded with
  // zeros. The explicit length 16 keeps the zero inside the string, and bytes above 7F must pass
  // through unchanged.
  const Case cases[] = {
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
      {"ABCDEFGHIJKLMNO", std::string("ABCDEFGHIJKLMNO\0", 16)},
      {"", zeros(16)},
      {"\xE9t\xFF", "\xE9t\xFF" + zeros(13)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Briefing briefing = minimal_briefing();
    BriefingObject object;
    object.name = c.value;
    object.cargo = c.value;
    add_object(briefing, object);
    const std::string bytes = briefing_bytes(briefing);
    EXPECT_EQ(bytes.substr(20, 16), c.field);
    EXPECT_EQ(bytes.substr(36, 16), c.field);
    // The 16 bytes after the cargo stay zero even when name and cargo fill their fields, so
    // neither runs over into what follows.
    EXPECT_EQ(bytes.substr(52, 16), zeros(16));
    EXPECT_EQ(bytes.size(), kMinimalSize + 70 + 90);
  }
}

TEST(WriteBriefingTest, NegativeValuesInTwosComplement) {
  Briefing briefing = minimal_briefing();
  // -300 is FED4 in sixteen bits and appears as D4 FE; -32768, the lowest value, appears as 00 80.
  briefing.map_top = {-1, -300, -32768};
  briefing.full_bot = {32767, -2, 0};
  briefing.clock_period = -1;
  briefing.minutes = -300;
  briefing.map_style = -32768;
  briefing.pages[0] = make_page(-5, {{-7, kHeader, {-32768, 0, 0}}});
  const std::string bytes = briefing_bytes(briefing);
  EXPECT_EQ(bytes.substr(8, 10), hex("FF FF D4 FE 00 80 D4 00 01 00"));   // map_top row
  EXPECT_EQ(bytes.substr(68, 10), hex("FF 7F FE FF 00 00 D4 00 01 00"));  // full_bot row
  EXPECT_EQ(bytes.substr(108, 4), hex("01 00 FF FF"));                    // clock_period
  EXPECT_EQ(bytes.substr(112, 6), hex("03 00 FB FF 00 00"));              // page header
  EXPECT_EQ(bytes.substr(118, 6), hex("F9 FF 0B 00 00 80"));              // event
  // The page's one event has three words, so the minutes block starts at 118 + 6. Minutes is its
  // first word and map_style its last.
  EXPECT_EQ(bytes.substr(124, 8), hex("D4 FE 00 00 00 00 00 80"));        // minutes block
}

TEST(WriteBriefingTest, TagBlockHoldsThirtyTwoLengthWords) {
  struct Case {
    const char* name;
    std::vector<std::string> tags;
    std::string block;
  };
  // Each tag is a length word and its characters, and each missing tag is a zero length word. One
  // tag therefore leaves 31 words, or 62 bytes, and 32 tags leave none. An empty tag gives the
  // same bytes as a missing one.
  const Case cases[] = {
      {"no tags", {}, hex("20 00") + zeros(64)},
      {"one tag", {"BASE"}, hex("20 00 04 00 42 41 53 45") + zeros(62)},
      {"empty tag", {""}, hex("20 00 00 00") + zeros(62)},
      {"two tags in order", {"AB", "\xFF"}, hex("20 00 02 00 41 42 01 00 FF") + zeros(60)},
      {"32 tags", std::vector<std::string>(32, "T"), hex("20 00") + repeat(hex("01 00 54"), 32)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Briefing briefing = minimal_briefing();
    for (const std::string& tag : c.tags) add_tag(briefing, tag);
    // The text block follows the tag block directly.
    EXPECT_EQ(briefing_bytes(briefing).substr(kMinimalTagBlock),
              c.block + hex("20 00 00 00") + text_fill(0));
  }
}

TEST(WriteBriefingTest, TextBlockHoldsCharactersThenHighlights) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> texts;
    std::string entries;
  };
  // The highlight bytes follow all the characters of their text rather than alternating with them:
  // "A\nB" gives 41 0A 42 and then 01 00 01. The line break counts as a character and has its own
  // mark.
  const Case cases[] = {
      {"no texts", {}, ""},
      {"one text", {{"FLY", {0, 1, 1}}}, hex("03 00 46 4C 59 00 01 01")},
      {"empty text", {{"", {}}}, hex("00 00")},
      {"two texts in order",
       {{"A\nB", {1, 0, 1}}, {"\xE9", {0}}},
       hex("03 00 41 0A 42 01 00 01 01 00 E9 00")},
      // 32 entries up to 15 texts, 16 empty ones after more.
      {"14 texts", std::vector<std::pair<std::string, std::vector<uint8_t>>>(14, {"T", {1}}),
       repeat(hex("01 00 54 01"), 14)},
      {"15 texts", std::vector<std::pair<std::string, std::vector<uint8_t>>>(15, {"T", {1}}),
       repeat(hex("01 00 54 01"), 15)},
      {"16 texts", std::vector<std::pair<std::string, std::vector<uint8_t>>>(16, {"T", {1}}),
       repeat(hex("01 00 54 01"), 16)},
      {"40 empty texts", std::vector<std::pair<std::string, std::vector<uint8_t>>>(40), zeros(80)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Briefing briefing = minimal_briefing();
    for (const auto& [chars, highlight] : c.texts) add_text(briefing, chars, highlight);
    // With no tags the tag block is 2 + 64 bytes long, so the text block starts 66 bytes after it.
    EXPECT_EQ(briefing_bytes(briefing).substr(kMinimalTagBlock + 66),
              hex("20 00 00 00") + c.entries + text_fill(c.texts.size()));
  }
}

TEST(WriteBriefingTest, TextOfMaximalLength) {
  Briefing briefing = minimal_briefing();
  const std::string chars(1023, 'x');
  std::vector<uint8_t> highlight(1023, 0);
  // A single mark on the last character shows that the highlight stretch is written to its end and
  // starts after the characters.
  highlight[1022] = 1;
  add_text(briefing, chars, highlight);
  const std::string bytes = briefing_bytes(briefing);
  // The text's entry takes 2 + 2 * 1023 bytes, but the fill shrinks by one two-byte entry, from 31
  // to 30.
  ASSERT_EQ(bytes.size(), kMinimalSize + 2 * 1023);  // the text takes an empty entry's place
  // The text block's own four bytes come before the first text.
  const std::size_t text = kMinimalTagBlock + 66 + 4;
  EXPECT_EQ(bytes.substr(text, 2), hex("FF 03"));
  EXPECT_EQ(bytes.substr(text + 2, 1023), chars);
  EXPECT_EQ(bytes.substr(text + 2 + 1023, 1023), zeros(1022) + hex("01"));
}

// The file size as the format adds it up, block by block.
uint64_t documented_size(const Briefing& briefing) {
  const uint64_t n = briefing.objects.size();
  // The entries are counted from the list, while the 90 bytes for each object further down use the
  // count. The two agree for a briefing that check_briefing_fits accepts, which the caller asserts
  // first.
  uint64_t size = 6 + (briefing.coords_sets == 2 ? 76 : 70) * n + 102;
  size += 4;
  for (std::size_t i = 0; i < briefing.pages.size(); ++i) {
    // The first page has a header of 6 bytes, each later one 8. The held length counts words,
    // hence the factor 2.
    size += (i == 0 ? 6 : 8) + 2 * static_cast<uint64_t>(briefing.pages[i].length);
  }
  size += 8 + 90 * static_cast<uint64_t>(briefing.object_count) + 192;
  size += 2 + 64;  // the 32 length words
  for (const BriefingTag& tag : briefing.tags) size += static_cast<uint64_t>(tag.length);
  size += 4 + 2 * std::max<uint64_t>(16, 31 - std::min<uint64_t>(briefing.texts.size(), 31));
  for (const BriefingText& text : briefing.texts) {
    size += 2 + 2 * static_cast<uint64_t>(text.length);
  }
  return size;
}

std::vector<Briefing> varied_briefings() {
  // The order matters: the file test further down takes the large briefing by its index 2, so add
  // new ones after it.
  std::vector<Briefing> briefings{minimal_briefing(), worked_example()};

  Briefing many = worked_example();
  many.coords_sets = 2;
  // Together with the worked example's own object and tag this gives 361 objects and 32 tags, the
  // most that check_briefing_fits lets through.
  for (int i = 0; i < 360; ++i) add_object(many, BriefingObject{});
  for (int i = 0; i < 31; ++i) add_tag(many, std::string(static_cast<std::size_t>(i), 't'));
  // Every character and highlight byte depends on its position, so that a
  // stretch written twice or skipped changes the file.
  uint32_t state = 1;
  for (int i = 0; i < 70; ++i) {
    std::string chars(1000, ' ');
    std::vector<uint8_t> highlight(1000);
    for (std::size_t j = 0; j < chars.size(); ++j) {
      state = state * 1103515245u + 12345u;
      // Gives the characters from '!' to '~', 94 in all.
      chars[j] = static_cast<char>('!' + (state >> 16) % 94);
      highlight[j] = static_cast<uint8_t>((state >> 8) & 1);
    }
    add_text(many, chars, highlight);
  }
  for (int i = 0; i < 5; ++i) {
    // Each page holds 5 + 5 + 4 + 2 + 2 = 18 words. Opcode 77 has no name and no arguments, so the
    // size must be right for unknown events too.
    add_page(many, make_page(1, {{1, kATag, {1, 2, 3}},
                                 {2, kUnnamedTag, {4, 5, 6}},
                                 {3, kCenter, {7, 8, 0}},
                                 {4, 77, {}},
                                 {5, kEndCmds, {}}}));
  }
  briefings.push_back(many);

  Briefing surface = minimal_briefing();
  surface.map_style = 1;
  add_tag(surface, "");
  add_text(surface, "", {});
  add_page(surface, make_page(0, {}));
  briefings.push_back(surface);
  return briefings;
}

TEST(BriefingFileSizeTest, AgreesWithTheBytesWritten) {
  const std::vector<Briefing> briefings = varied_briefings();
  for (std::size_t i = 0; i < briefings.size(); ++i) {
    SCOPED_TRACE(i);
    const Briefing& briefing = briefings[i];
    // The two sizes are compared only for a briefing whose counts match its lists, as the size may
    // be reckoned from either.
    ASSERT_EQ(check_briefing_fits(briefing), "");
    EXPECT_EQ(briefing_file_size(briefing), briefing_bytes(briefing).size());
    // The second comparison guards against the size function and the writer leaving out the same
    // block, which the first would not notice.
    EXPECT_EQ(briefing_file_size(briefing), documented_size(briefing));
  }
}

TEST(CheckBriefingFitsTest, RefusesWhatTheFileCannotHold) {
  struct Case {
    const char* name;
    void (*change)(Briefing&);
    const char* message;
  };
  // The cases also fix which message wins when several things are wrong: object, page and overlong
  // page first, then tag count, no pages, too many objects, too many tags. Reordering the checks
  // in check_briefing_fits fails the cases that hold two faults.
  const Case cases[] = {
      {"worked example", [](Briefing&) {}, ""},
      {"text count is not used", [](Briefing& b) { b.text_count = 7; }, ""},
      {"object counted twice", [](Briefing& b) { b.object_count = 2; },
       "Object count 2 does not match the 1 objects read.\n"},
      {"objects emptied after counting", [](Briefing& b) { b.objects.clear(); },
       "Object count 1 does not match the 0 objects read.\n"},
      {"negative object count", [](Briefing& b) { b.object_count = -1; },
       "Object count -1 does not match the 1 objects read.\n"},
      {"page count", [](Briefing& b) { b.page_count = 0; },
       "Page count 0 does not match the 1 pages read.\n"},
      {"tag count", [](Briefing& b) { b.tag_count = 3; },
       "Tag count 3 does not match the 1 tags read.\n"},
      {"object mismatch comes before the others",
       [](Briefing& b) {
         b.object_count = 0;
         b.page_count = 5;
         b.tag_count = 5;
       },
       "Object count 0 does not match the 1 objects read.\n"},
      {"page mismatch comes before tag mismatch",
       [](Briefing& b) {
         b.page_count = 5;
         b.tag_count = 5;
       },
       "Page count 5 does not match the 1 pages read.\n"},
      {"page of 32767 words", [](Briefing& b) { b.pages[0].event_words.resize(kMaxPageWords); },
       ""},
      {"page of 32768 words", [](Briefing& b) { b.pages[0].event_words.resize(kMaxPageWords + 1); },
       "Page 1 holds 32768 words (at most 32767).\n"},
      {"the words are counted, not the length word",
       [](Briefing& b) {
         // 65540 is 65536 + 4, so a count cut down to 16 bits would read 4, agree with the length
         // word and pass.
         b.pages[0].event_words.resize(65540);
         b.pages[0].length = 4;
       },
       "Page 1 holds 65540 words (at most 32767).\n"},
      {"the first overlong page is named",
       [](Briefing& b) {
         // The count is raised with the list, since a page mismatch would be reported before an
         // overlong page. The message numbers pages from 1, so index 1 is page 2.
         b.pages.resize(3);
         b.page_count = 3;
         b.pages[1].event_words.resize(40000);
         b.pages[2].event_words.resize(50000);
       },
       "Page 2 holds 40000 words (at most 32767).\n"},
      {"page mismatch comes before an overlong page",
       [](Briefing& b) {
         b.page_count = 2;
         b.pages[0].event_words.resize(40000);
       },
       "Page count 2 does not match the 1 pages read.\n"},
      {"overlong page comes before tag mismatch",
       [](Briefing& b) {
         b.tag_count = 2;
         b.pages[0].event_words.resize(40000);
       },
       "Page 1 holds 40000 words (at most 32767).\n"},
      {"no pages",
       [](Briefing& b) {
         // List and count are emptied together; with the count left at 1 the page mismatch would
         // be reported instead.
         b.pages.clear();
         b.page_count = 0;
       },
       "No pages to write: a briefing needs at least one page.\n"},
      {"tag mismatch comes before no pages",
       [](Briefing& b) {
         b.pages.clear();
         b.page_count = 0;
         b.tag_count = 0;
       },
       "Tag count 0 does not match the 1 tags read.\n"},
      {"361 objects",
       [](Briefing& b) {
         b.objects.resize(361);
         b.object_count = 361;
       },
       ""},
      {"362 objects",
       [](Briefing& b) {
         b.objects.resize(362);
         b.object_count = 362;
       },
       "Too many objects: 362 (at most 361).\n"},
      {"32 tags",
       [](Briefing& b) {
         b.tags.resize(32);
         b.tag_count = 32;
       },
       ""},
      {"33 tags",
       [](Briefing& b) {
         b.tags.resize(33);
         b.tag_count = 33;
       },
       "Too many tags: 33 (at most 32).\n"},
      {"no pages comes before too many objects and tags",
       [](Briefing& b) {
         b.pages.clear();
         b.page_count = 0;
         b.objects.resize(400);
         b.object_count = 400;
         b.tags.resize(40);
         b.tag_count = 40;
       },
       "No pages to write: a briefing needs at least one page.\n"},
      {"too many objects comes before too many tags",
       [](Briefing& b) {
         b.objects.resize(400);
         b.object_count = 400;
         b.tags.resize(40);
         b.tag_count = 40;
       },
       "Too many objects: 400 (at most 361).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh example for each case, so no change carries over into the next.
    Briefing briefing = worked_example();
    c.change(briefing);
    EXPECT_EQ(check_briefing_fits(briefing), c.message);
  }
}

class WriteBriefingFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be an array that can be changed,
    // not a pointer to a literal.
    char name[] = "/tmp/tarnvel-writer-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The message of the failure that ends the write, or "" when it succeeds.
  static std::string write_to(const fs::path& path, const Briefing& briefing) {
    // An AssemblyError is turned into its message, which a test can compare as a plain string; an
    // exception of another type passes through and fails the test.
    try {
      write_briefing_file(path.string(), briefing);
    } catch (const AssemblyError& error) {
      EXPECT_EQ(error.diagnostic.status, 1);
      return error.diagnostic.message;
    }
    return "";
  }

  fs::path dir_;
};

TEST_F(WriteBriefingFileTest, FileHoldsExactlyTheBriefingBytes) {
  // Over 64 KiB, so the bytes reach the file in several blocks; its texts
  // vary byte by byte, so a stretch repeated at a block end shows.
  const Briefing briefing = varied_briefings()[2];
  const std::string expected = briefing_bytes(briefing);
  // Makes sure the write crosses at least two block ends; if the block size grows or the briefing
  // shrinks, this fails rather than letting the test check less.
  ASSERT_GT(expected.size(), 2 * kSinkBlockSize);
  const fs::path path = dir_ / "MISSION.BRF";
  EXPECT_EQ(write_to(path, briefing), "");
  // Compared inside EXPECT_TRUE, so a failure does not print both long strings.
  EXPECT_TRUE(file_bytes(path) == expected);
}

TEST_F(WriteBriefingFileTest, NeverReplacesAnExistingFile) {
  const fs::path path = dir_ / "MISSION.BRF";
  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // the write is tried.
  std::ofstream(path) << "keep me";
  EXPECT_EQ(write_to(path, worked_example()), "Could not create file " + path.string() + "\n");
  EXPECT_EQ(file_bytes(path), "keep me");
}

TEST_F(WriteBriefingFileTest, MissingFolderCannotBeCreated) {
  const fs::path path = dir_ / "no such folder" / "MISSION.BRF";
  EXPECT_EQ(write_to(path, worked_example()), "Could not create file " + path.string() + "\n");
  // The writer must not make the missing folder on its way to failing.
  EXPECT_FALSE(fs::exists(path.parent_path()));
}

TEST(ByteSinkTest, FailedWriteIsReported) {
  ByteSink sink;
  // On Linux /dev/full opens normally and refuses each write with ENOSPC, so the failure comes
  // from writing and not from opening.
  FileDrain file{::open("/dev/full", O_WRONLY | O_CLOEXEC)};
  ASSERT_GE(file.fd, 0);
  drain_into(sink, file);
  write_briefing(worked_example(), sink);
  // The flush hands over what is still pending, so the failure has shown by now even if no full
  // block was written before. The sink keeps the error number for its caller.
  EXPECT_FALSE(flush_sink(sink));
  EXPECT_TRUE(sink.failed);
  EXPECT_EQ(sink.error, ENOSPC);
  ::close(file.fd);
}

// A sink with a drain hands over full blocks in order and keeps none; the
// bytes are those a sink in memory holds.
TEST(ByteSinkTest, DrainTakesTheBytesInFullBlocks) {
  std::vector<PageEvent> events;
  // Opcode 3 takes no arguments, so each event is two words and the page comes to 240000 bytes.
  // That is far more than check_briefing_fits allows, so the briefing goes straight to
  // write_briefing. Ticks and page length wrap in 16 bits, alike on both sides of the comparison.
  for (int i = 0; i < 60000; ++i) events.push_back({static_cast<int16_t>(i), 3, {1, 2, 3}});
  Briefing briefing = worked_example();
  add_page(briefing, make_page(1, events));
  std::vector<std::string> blocks;
  ByteSink sink;
  // The drain is a plain function that cannot capture, so the vector reaches it through the
  // context pointer. It must copy the bytes, as they are compared after the sink has moved on;
  // returning 0 reports success.
  sink.drain_context = &blocks;
  sink.drain = [](void* context, const char* bytes, std::size_t count) {
    static_cast<std::vector<std::string>*>(context)->emplace_back(bytes, count);
    return 0;
  };
  write_briefing(briefing, sink);
  // Before the flush less than one block may be left, which shows that full blocks were handed
  // over during the write and not gathered for the end.
  EXPECT_LT(sink.pending.size(), kSinkBlockSize);
  EXPECT_TRUE(flush_sink(sink));
  EXPECT_TRUE(sink.pending.empty());
  ASSERT_GT(blocks.size(), 2u);
  std::string all;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // The last block comes from the flush and may be shorter, so its size is not checked.
    if (i + 1 < blocks.size()) {
      EXPECT_EQ(blocks[i].size(), kSinkBlockSize) << i;
    }
    all += blocks[i];
  }
  EXPECT_TRUE(all == briefing_bytes(briefing));
}

}  // namespace
}  // namespace tarnvel
