/*
 * Pins the exact text that print_dump writes for a Briefing, down to blank lines, trailing spaces
 * and the order of sections. Each test fills a Briefing in memory, renders it through dump() and
 * compares the whole string, so one stray character fails it. Where the scalars keep their
 * constructed values, listing() builds the expected text around the part under test; the tests
 * that set scalars spell the text out in full. The tests share no state beyond the constant
 * kDefaultScalars and can run in any order.
 */
#include "assembler/listing.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "model/event_opcode.h"

namespace tarnvel {
namespace {

std::string dump(const Briefing& briefing) {
  std::ostringstream out;
  print_dump(briefing, out);
  return out.str();
}

// The scalar lines of a Briefing left as constructed.
const char kDefaultScalars[] =
    "\ng_data:\n"
    "map_top: 0 0 0\n"
    "map_bot: 0 0 0\n"
    "map_set: 0 0 0\n"
    "full_top: 0 0 0\n"
    "full_bot: 0 0 0\n"
    "page_count: 0\n"
    "clock_period: 0\n"
    "map_style: 0\n"
    "object_count: 0\n"
    "coords_sets: 1\n"
    "tag_count: 0\n"
    "text_count: 0\n"
    "minutes: 0\n";

// The listing of a briefing whose scalars are all as constructed, given what
// its four lists print.
std::string listing(const std::string& objects, const std::string& tags, const std::string& texts,
                    const std::string& pages) {
  // The separators are uneven on purpose. An object ends with its own blank line, so tg_data
  // follows the objects directly, while tx_data and p_data each get a line break in front and
  // kDefaultScalars starts with one for g_data. With four empty arguments this gives "o_data:",
  // "tg_data:", a blank line, "tx_data:", a blank line, "p_data:", a blank line and the scalars.
  return "o_data:\n" + objects + "tg_data:\n" + tags + "\ntx_data:\n" + texts + "\np_data:\n" +
         pages + kDefaultScalars;
}

TEST(PrintDumpTest, EmptyListsPrintHeadingsAndScalarsInModelOrder) {
  Briefing briefing;
  // The values run from 1 to 23 without a repeat, so two swapped fields, or two swapped
  // coordinates within one, show up in the comparison.
  briefing.map_top = {1, 2, 3};
  briefing.map_bot = {4, 5, 6};
  briefing.map_set = {7, 8, 9};
  briefing.full_top = {10, 11, 12};
  briefing.full_bot = {13, 14, 15};
  briefing.page_count = 16;
  briefing.clock_period = 17;
  briefing.map_style = 18;
  briefing.object_count = 19;
  briefing.coords_sets = 20;
  briefing.tag_count = 21;
  briefing.text_count = 22;
  briefing.minutes = 23;
  // The counters are printed as stored, whatever the lists hold.
  EXPECT_EQ(dump(briefing),
            "o_data:\n"
            "tg_data:\n"
            "\n"
            "tx_data:\n"
            "\n"
            "p_data:\n"
            "\n"
            "g_data:\n"
            "map_top: 1 2 3\n"
            "map_bot: 4 5 6\n"
            "map_set: 7 8 9\n"
            "full_top: 10 11 12\n"
            "full_bot: 13 14 15\n"
            "page_count: 16\n"
            "clock_period: 17\n"
            "map_style: 18\n"
            "object_count: 19\n"
            "coords_sets: 20\n"
            "tag_count: 21\n"
            "text_count: 22\n"
            "minutes: 23\n");
}

TEST(PrintDumpTest, DefaultObject) {
  Briefing briefing;
  // The object is added without touching object_count, and listing() still expects "object_count:
  // 0": the objects printed come from the list itself. A constructed object has 1 for both its
  // type and its number appearing, and 0 in the other numbers.
  briefing.objects.emplace_back();
  EXPECT_EQ(dump(briefing), listing("Name: \n"
                                    "Cargo: \n"
                                    "Type#: 1\n"
                                    "coords0: 0 0 0\n"
                                    "coords1: 0 0 0\n"
                                    "reaction: 0\n"
                                    "# appearing: 1\n"
                                    "formation: 0\n"
                                    "\n",
                                    "", "", ""));
}

TEST(PrintDumpTest, ObjectsInOrderWithFullFieldsAndNegativeValues) {
  Briefing briefing;
  BriefingObject first;
  // Sixteen characters in both strings must come out whole, with no cut and no padding.
  first.name = "ABCDEFGHIJKLMNOP";
  first.cargo = "0123456789abcdef";
  first.type = 48;
  first.coords0 = {-1000, 2000, 0};
  // The two ends of the signed 16-bit range, which must print as plain signed decimals.
  first.coords1 = {-32768, 32767, -1};
  first.reaction = 2;
  first.appearing = -3;
  first.formation = -4;
  BriefingObject second;
  second.name = "B";
  // The bytes are not valid UTF-8 and must pass through unchanged. The other fields of this object
  // stay as constructed, so a value carried over from the first object would show.
  second.cargo = "\xE9t\xE9";
  briefing.objects = {first, second};
  EXPECT_EQ(dump(briefing), listing("Name: ABCDEFGHIJKLMNOP\n"
                                    "Cargo: 0123456789abcdef\n"
                                    "Type#: 48\n"
                                    "coords0: -1000 2000 0\n"
                                    "coords1: -32768 32767 -1\n"
                                    "reaction: 2\n"
                                    "# appearing: -3\n"
                                    "formation: -4\n"
                                    "\n"
                                    "Name: B\n"
                                    "Cargo: \xE9t\xE9\n"
                                    "Type#: 1\n"
                                    "coords0: 0 0 0\n"
                                    "coords1: 0 0 0\n"
                                    "reaction: 0\n"
                                    "# appearing: 1\n"
                                    "formation: 0\n"
                                    "\n",
                                    "", "", ""));
}

TEST(PrintDumpTest, NegativeScalars) {
  Briefing briefing;
  // listing() cannot serve here because it ends in the default scalars, so the whole text is
  // written out. Fields left alone keep their constructed values, among them the 1 of coords_sets.
  briefing.map_top = {-1000, 2000, 0};
  briefing.full_bot = {-1, -32768, 32767};
  briefing.clock_period = -1;
  briefing.minutes = -32768;
  EXPECT_EQ(dump(briefing),
            "o_data:\ntg_data:\n\ntx_data:\n\np_data:\n\ng_data:\n"
            "map_top: -1000 2000 0\n"
            "map_bot: 0 0 0\n"
            "map_set: 0 0 0\n"
            "full_top: 0 0 0\n"
            "full_bot: -1 -32768 32767\n"
            "page_count: 0\n"
            "clock_period: -1\n"
            "map_style: 0\n"
            "object_count: 0\n"
            "coords_sets: 1\n"
            "tag_count: 0\n"
            "text_count: 0\n"
            "minutes: -32768\n");
}

TEST(PrintDumpTest, PageWithoutEvents) {
  Briefing briefing;
  BriefingPage page;
  // The length is left as constructed and prints as 0, followed by a space before the line break.
  // A page begins with a blank line instead of ending with one, so what separates the last page
  // from g_data is the break that opens kDefaultScalars.
  page.view_coord_set = 3;
  briefing.pages.push_back(page);
  EXPECT_EQ(dump(briefing), listing("", "", "",
                                    "\n"
                                    "Length: 0 \n"
                                    "Display coords: 3\n"));
}

TEST(PrintDumpTest, PagesWithEventsPrintTimeAndOpcodeOnly) {
  Briefing briefing;
  BriefingPage first;
  first.length = 9;
  first.view_coord_set = 0;
  // The arguments 100, 200, 0 have no trace in the expected text: the event prints as "0: 15", its
  // time and the numeric value of its opcode.
  append_event(first, {0, kCenter, {100, 200, 0}});
  // A time earlier than the one before it checks that events print in the order they were appended
  // and are not sorted by time.
  append_event(first, {-5, kATag, {1, 2, 3}});
  BriefingPage second;
  second.length = 4;
  second.view_coord_set = -1;
  append_event(second, {7, kClearText, {}});
  append_event(second, {300, kEndCmds, {}});
  briefing.pages = {first, second};
  EXPECT_EQ(dump(briefing), listing("", "", "",
                                    "\n"
                                    "Length: 9 \n"
                                    "Display coords: 0\n"
                                    "0: 15\n"
                                    "-5: 27\n"
                                    "\n"
                                    "Length: 4 \n"
                                    "Display coords: -1\n"
                                    "7: 10\n"
                                    "300: 41\n"));
}

TEST(PrintDumpTest, TagsAndTextsInOrderIncludingEmptyOnes) {
  Briefing briefing;
  // The numbers 4, 0 and 2 do not reach the listing, and the empty tag still takes a line of its
  // own, so a tag's position can be counted off the output.
  briefing.tags = {{4, "BASE"}, {0, ""}, {2, "\xFF!"}};
  // A line break inside a text is written as it is, so the second text covers two lines of the
  // listing. The list of numbers beside each text, one per character and five for "AB\nCD", is not
  // printed.
  briefing.texts = {{0, "", {}}, {5, "AB\nCD", {0, 1, 0, 1, 1}}, {1, "\xE9", {1}}};
  EXPECT_EQ(dump(briefing), listing("",
                                    "Tag: BASE\n"
                                    "Tag: \n"
                                    "Tag: \xFF!\n",
                                    "Text: \n"
                                    "Text: AB\nCD\n"
                                    "Text: \xE9\n",
                                    ""));
}

}  // namespace
}  // namespace tarnvel
