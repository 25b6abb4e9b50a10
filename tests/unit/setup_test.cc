/*
 * Checks how the setup and briefing setup sections are read, first through the section parsers
 * alone and then through a whole assembly. The parser tests hand a source and a Briefing to
 * run_section, then compare the changed Briefing with the error, the warnings and the unread rest.
 * Fields are often given odd values beforehand, so that a field the parser writes can be told from
 * one it leaves alone. The assembly tests add what a caller sees: starting values, the order of
 * warning and error, and an empty file after a failure.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "assembler/assemble.h"
#include "run_section.h"
#include "source/sections.h"

namespace tarnvel {
namespace {

constexpr char kBadCoordSets[] = "Incorrect number of coord sets.  Valid values are 1 or 2.\n";

// One source and what parse_setup leaves behind. The two numbers are checked for failing sources
// too, since the parser stores a count before it rejects it: a count of 3 ends in the error with
// coords_sets at 3.
struct SetupCase {
  std::string source;
  int16_t coords_sets;
  int16_t minutes;
  std::string failure;
};

TEST(ParseSetupTest, ReadsTheCoordinateSetCountAndMinutes) {
  // Numbers are kept in 16 bits, so 65537 wraps to 1 and passes as a valid count. A number missing
  // at the end of input reads as -1, which the count check rejects but minutes accepts. Blanks
  // inside a keyword are dropped and do not end it, so "minutes 10" is the unknown keyword
  // minutes10, while "=" or a line end does end it. A blank does end a number, so in "10 min" the
  // rest is read as the next keyword.
  const SetupCase cases[] = {
      {"number_of_coordinate_sets=1\nminutes=12\n:esetup\n", 1, 12, ""},
      {"number_of_coordinate_sets=2\n:esetup\n", 2, 99, ""},
      {"number_of_coordinate_sets=65537\n:esetup\n", 1, 99, ""},
      {"number_of_coordinate_sets=0\n", 0, 99, kBadCoordSets},
      {"number_of_coordinate_sets=3\n", 3, 99, kBadCoordSets},
      {"number_of_coordinate_sets=-1\n", -1, 99, kBadCoordSets},
      {"number_of_coordinate_sets", -1, 99, kBadCoordSets},
      {"minutes=12\n:esetup\n", 1, 12, ""},
      {"minutes = 10\n:esetup\n", 1, 10, ""},
      {"minutes=\n10\n:esetup\n", 1, 10, ""},
      {"minutes\n10\n:esetup\n", 1, 10, ""},
      {"minutes=12\r\n:esetup\r\n", 1, 12, ""},
      {"minutes=1\nminutes=2\n:esetup\n", 1, 2, ""},
      {"\n   \n*****\nminutes=4\n\n:esetup\n", 1, 4, ""},
      {"minutes=3\n", 1, 3, ""},
      {"minutes", 1, -1, ""},
      {"minutes 10\n", 1, 99, ":setup command minutes10 not recognized.\n"},
      {"minutes=10 min\n:esetup\n", 1, 10, ":setup command min not recognized.\n"},
      {"MINUTES=1\n", 1, 99, ":setup command MINUTES not recognized.\n"},
      {":ebriefing_setup\n", 1, 99, ":setup command :ebriefing_setup not recognized.\n"},
  };
  for (const SetupCase& c : cases) {
    SCOPED_TRACE(c.source);
    Briefing briefing;
    // 99 stands out as a value no source here gives: where it survives, the section never wrote
    // minutes. The count, by contrast, becomes 1 when the source gives none.
    briefing.minutes = 99;
    const SectionOutcome outcome = run_section(parse_setup, c.source, briefing);
    EXPECT_EQ(briefing.coords_sets, c.coords_sets);
    EXPECT_EQ(briefing.minutes, c.minutes);
    EXPECT_EQ(outcome.failure, c.failure);
    EXPECT_EQ(outcome.messages, "");
  }
}

// The section resets the four counts to 0 and the coordinate sets to 1 even when it holds no keys,
// but keeps minutes and the list contents. After it, a count may therefore differ from the size of
// its list, here 0 against 5 objects.
TEST(ParseSetupTest, StartsTheCountersAndLeavesTheListsAlone) {
  Briefing briefing;
  briefing.object_count = 5;
  briefing.page_count = 4;
  briefing.tag_count = 3;
  briefing.text_count = 2;
  briefing.coords_sets = 2;
  briefing.minutes = 7;
  briefing.objects.resize(5);
  briefing.tags.resize(3);
  const SectionOutcome outcome = run_section(parse_setup, "\n:esetup\n:object_data\n", briefing);
  EXPECT_EQ(outcome.failure, "");
  // The end keyword is consumed together with its line end, so the next section keyword is the
  // first thing left.
  EXPECT_EQ(outcome.rest, ":object_data\n");
  EXPECT_EQ(briefing.object_count, 0);
  EXPECT_EQ(briefing.page_count, 0);
  EXPECT_EQ(briefing.tag_count, 0);
  EXPECT_EQ(briefing.text_count, 0);
  EXPECT_EQ(briefing.coords_sets, 1);
  EXPECT_EQ(briefing.minutes, 7);
  EXPECT_EQ(briefing.objects.size(), 5u);
  EXPECT_EQ(briefing.tags.size(), 3u);
}

// Compares all three parts, so one call can report up to three mismatches; a failure names the
// line in this helper, not the calling line.
void expect_coords(const Coord3& coords, int16_t x, int16_t y, int16_t z) {
  EXPECT_EQ(coords.x, x);
  EXPECT_EQ(coords.y, y);
  EXPECT_EQ(coords.z, z);
}

// Numbers may be parted by blanks, commas or line ends, and a key may be indented or stand without
// "=".
TEST(ParseBriefingSetupTest, FillsEveryKey) {
  Briefing briefing;
  const SectionOutcome outcome = run_section(parse_briefing_setup,
                                             "map_top=-1000 2000 0\n"
                                             "  map_bot = 1000,-250,0\n"
                                             "\n"
                                             "map_set\n7\n8 9\n"
                                             "full_top=100 200 300\n"
                                             "full_bot=-100 -200 -300\n"
                                             "map_style=surface\n"
                                             "clock_period=4\n"
                                             ":ebriefing_setup\n:page_data\n",
                                             briefing);
  EXPECT_EQ(outcome.failure, "");
  EXPECT_EQ(outcome.messages, "");
  EXPECT_EQ(outcome.rest, ":page_data\n");
  expect_coords(briefing.map_top, -1000, 2000, 0);
  expect_coords(briefing.map_bot, 1000, -250, 0);
  expect_coords(briefing.map_set, 7, 8, 9);
  expect_coords(briefing.full_top, 100, 200, 300);
  expect_coords(briefing.full_bot, -100, -200, -300);
  EXPECT_EQ(briefing.map_style, 1);
  EXPECT_EQ(briefing.clock_period, 4);
}

// The first run ends at the end of input without an end keyword, which is no error. Keys absent
// from the second run keep their values, and of a key given twice the last one counts, so 5
// replaces 9.
TEST(ParseBriefingSetupTest, ASecondSectionOverwritesOnlyTheKeysItGives) {
  Briefing briefing;
  run_section(parse_briefing_setup, "map_top=1 2 3\nclock_period=4\nmap_style=surface\n", briefing);
  const SectionOutcome outcome = run_section(
      parse_briefing_setup, "clock_period=9\nclock_period=5\n:ebriefing_setup\n", briefing);
  EXPECT_EQ(outcome.failure, "");
  expect_coords(briefing.map_top, 1, 2, 3);
  EXPECT_EQ(briefing.map_style, 1);
  EXPECT_EQ(briefing.clock_period, 5);
}

TEST(ParseBriefingSetupTest, MissingNumbersComeFromTheFollowingLines) {
  Briefing briefing;
  const SectionOutcome outcome =
      run_section(parse_briefing_setup, "map_top=1 2\nmap_bot=4 5 6\n:ebriefing_setup\n", briefing);
  // The search for the third number passes over "map_bot=" and takes its 4. The remaining " 5 6"
  // is then read as a keyword, and with its blanks dropped it becomes 56.
  expect_coords(briefing.map_top, 1, 2, 4);
  EXPECT_EQ(outcome.failure, ":brf_setup command 56 not recognized.\n");
}

TEST(ParseBriefingSetupTest, NumbersCutShortByTheEndOfInputAreMinusOne) {
  Briefing briefing;
  const SectionOutcome outcome =
      run_section(parse_briefing_setup, "clock_period=3\nfull_top=8", briefing);
  EXPECT_EQ(outcome.failure, "");
  EXPECT_EQ(briefing.clock_period, 3);
  expect_coords(briefing.full_top, 8, -1, -1);
}

struct MapStyleCase {
  std::string source;
  int16_t map_style;
  std::string messages;
  std::string failure;
};

TEST(ParseBriefingSetupTest, MapStyleIsASecondToken) {
  // The style is read like a keyword, so "sur face" joins to surface and case matters. A line end
  // straight after "=" gives an empty style, but without "=" that line end only closes the key and
  // the next line is the style. That way the end keyword itself can be taken as the style, and the
  // section runs on into :page_data.
  const MapStyleCase cases[] = {
      {"map_style=space\n:ebriefing_setup\n", 0, "", ""},
      {"map_style = surface\n:ebriefing_setup\n", 1, "", ""},
      {"map_style=sur face\n:ebriefing_setup\n", 1, "", ""},
      {"map_style\nsurface\n:ebriefing_setup\n", 1, "", ""},
      {"map_style=Surface\n:ebriefing_setup\n", 0,
       "Map style Surface not recognized, defaulting to space.\n", ""},
      {"map_style=\n:ebriefing_setup\n", 0, "Map style  not recognized, defaulting to space.\n",
       ""},
      {"map_style\n:ebriefing_setup\n:page_data\n", 0,
       "Map style :ebriefing_setup not recognized, defaulting to space.\n",
       ":brf_setup command :page_data not recognized.\n"},
      {"map_style\n:ebriefing_setup\n", 0,
       "Map style :ebriefing_setup not recognized, defaulting to space.\n", ""},
  };
  for (const MapStyleCase& c : cases) {
    SCOPED_TRACE(c.source);
    Briefing briefing;
    // 7 is neither style, so a 0 afterwards shows that the fallback to space was really stored.
    briefing.map_style = 7;
    const SectionOutcome outcome = run_section(parse_briefing_setup, c.source, briefing);
    EXPECT_EQ(briefing.map_style, c.map_style);
    EXPECT_EQ(outcome.messages, c.messages);
    EXPECT_EQ(outcome.failure, c.failure);
    EXPECT_EQ(outcome.rest, "");
  }
}

TEST(ParseBriefingSetupTest, UnknownKeysEndTheAssembly) {
  // The end keyword of another section is as unknown here as a misspelt key. Hyphens vanish from a
  // keyword just as blanks do, so map-top is reported as maptop.
  const std::pair<std::string, std::string> cases[] = {
      {":esetup\n", ":brf_setup command :esetup not recognized.\n"},
      {"map-top = 1 2 3\n", ":brf_setup command maptop not recognized.\n"},
      {"\n ** \nMap_top=1 2 3\n", ":brf_setup command Map_top not recognized.\n"},
      {":briefing_setup\n", ":brf_setup command :briefing_setup not recognized.\n"},
  };
  for (const auto& [source, failure] : cases) {
    SCOPED_TRACE(source);
    Briefing briefing;
    EXPECT_EQ(run_section(parse_briefing_setup, source, briefing).failure, failure);
  }
}

TEST(AssembleTest, FieldsNoSectionSetsAreZero) {
  std::ostringstream messages;
  const Assembly assembly = assemble(
      ":page_data\n:page\n:commands\nend_cmds=1\n:ecommands\n:epage\n:epage_data\n", messages);
  // The message is streamed only when the assertion fails, so the empty failure is not
  // dereferenced on success.
  ASSERT_FALSE(assembly.failure.has_value()) << assembly.failure->message;
  const Briefing& briefing = assembly.briefing;
  for (const Coord3* coords : {&briefing.map_top, &briefing.map_bot, &briefing.map_set,
                               &briefing.full_top, &briefing.full_bot}) {
    expect_coords(*coords, 0, 0, 0);
  }
  EXPECT_EQ(briefing.clock_period, 0);
  EXPECT_EQ(briefing.map_style, 0);
  EXPECT_EQ(briefing.minutes, 0);
  EXPECT_EQ(briefing.object_count, 0);
  EXPECT_EQ(briefing.tag_count, 0);
  EXPECT_EQ(briefing.text_count, 0);
  EXPECT_EQ(briefing.page_count, 1);
  // Without a setup section the coordinate set count is still 1, the one number here besides the
  // page count that does not start at 0.
  EXPECT_EQ(briefing.coords_sets, 1);
  ASSERT_EQ(briefing.pages.size(), 1u);
  EXPECT_EQ(briefing.pages[0].view_coord_set, 0);
  EXPECT_EQ(messages.str(), "");
}

// The unknown style only warns and goes to the stream; the unknown key zoom then stops the
// assembly. Its message is returned in the failure and not written to the stream, and what was
// read earlier, such as minutes, stays in the briefing.
TEST(AssembleTest, AnErrorEndsTheAssemblyAfterTheWarningsBeforeIt) {
  std::ostringstream messages;
  const Assembly assembly =
      assemble(":setup\nminutes=5\n:esetup\n:briefing_setup\nmap_style=flat\nzoom=1\n:page_data\n",
               messages);
  ASSERT_TRUE(assembly.failure.has_value());
  EXPECT_EQ(assembly.failure->message, ":brf_setup command zoom not recognized.\n");
  EXPECT_EQ(assembly.failure->status, 1);
  EXPECT_EQ(messages.str(), "Map style flat not recognized, defaulting to space.\n");
  EXPECT_EQ(assembly.file, "");
  EXPECT_EQ(assembly.briefing.minutes, 5);
}

TEST(AssembleTest, ABadCoordinateSetCountWritesNoFile) {
  std::ostringstream messages;
  const Assembly assembly = assemble(":setup\nnumber_of_coordinate_sets=3\n:esetup\n", messages);
  ASSERT_TRUE(assembly.failure.has_value());
  EXPECT_EQ(assembly.failure->message, kBadCoordSets);
  EXPECT_EQ(assembly.failure->status, 1);
  EXPECT_EQ(assembly.file, "");
}

}  // namespace
}  // namespace tarnvel
