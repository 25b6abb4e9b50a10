/*
 * Feeds page sections to parse_page_data and checks the pages it leaves in the briefing. A page
 * stores its events as a run of 16-bit words, each event being a time, an opcode and as many
 * arguments as that opcode takes; the helper events splits them up again so that tests can compare
 * whole lists. The page's length counts those words, not the events. The run helper also checks in
 * every test that no message was printed, so what goes wrong here shows up in the failure text
 * alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "model/diagnostic.h"
#include "run_section.h"
#include "source/sections.h"

namespace tarnvel {
namespace {

// Runs the page section over `source`, which starts just after
// `:page_data`.
SectionOutcome run(const std::string& source, Briefing& briefing) {
  SectionOutcome outcome = run_section(parse_page_data, source, briefing);
  EXPECT_EQ(outcome.messages, "") << "the page section prints no warnings";
  return outcome;
}

// An event as its words: time, opcode, arguments.
std::vector<std::vector<int16_t>> events(const BriefingPage& page) {
  std::vector<std::vector<int16_t>> result;
  // The opcode decides how many arguments are copied, so each inner list has 2 + event_arg_count
  // words, and a wrong count for one opcode would show up as a mismatch.
  for (const PageEvent event : events_of(page)) {
    std::vector<int16_t> words = {event.time, event.opcode};
    words.insert(words.end(), event.args.begin(),
                 event.args.begin() + event_arg_count(event.opcode));
    result.push_back(words);
  }
  return result;
}

using Events = std::vector<std::vector<int16_t>>;

TEST(ParsePageDataTest, EveryCommandGivesItsOpcodeAndArguments) {
  struct Command {
    const char* keyword;
    int16_t opcode;
    int arg_count;
  };
  const Command commands[] = {
      {"clear_text", 10, 0}, {"header", 11, 1},    {"main", 12, 1},       {"center", 15, 2},
      {"zoom", 16, 2},       {"clear_ids", 21, 0}, {"a_id", 22, 1},       {"b_id", 23, 1},
      {"c_id", 24, 1},       {"d_id", 25, 1},      {"clear_tags", 26, 0}, {"a_tag", 27, 3},
      {"b_tag", 28, 3},      {"c_tag", 29, 3},     {"d_tag", 30, 3},      {"end_cmds", 41, 0},
  };
  for (const Command& command : commands) {
    SCOPED_TRACE(command.keyword);
    // The time is negative to show that it is stored as signed, and each argument differs so that
    // swapped ones show. For center the line is "center=-7, 100, 200", which gives the words -7,
    // 15, 100, 200 and a length of 4.
    std::string line = std::string(command.keyword) + "=-7";
    std::vector<int16_t> expected = {-7, command.opcode};
    for (int i = 1; i <= command.arg_count; ++i) {
      line += ", " + std::to_string(i * 100);
      expected.push_back(static_cast<int16_t>(i * 100));
    }
    Briefing briefing;
    const SectionOutcome outcome =
        run(":page\n:commands\n" + line + "\n:ecommands\n:epage\n:epage_data\n", briefing);
    EXPECT_EQ(outcome.failure, "");
    ASSERT_EQ(briefing.pages.size(), 1u);
    EXPECT_EQ(events(briefing.pages[0]), Events{expected});
    EXPECT_EQ(briefing.pages[0].length, 2 + command.arg_count);
  }
}

TEST(ParsePageDataTest, CommandBlocksOfOnePageAddUp) {
  Briefing briefing;
  // As with objects, the count is added to, 4 + 2 = 6, while the old pages are replaced.
  briefing.page_count = 4;
  briefing.pages.resize(4);
  const SectionOutcome outcome =
      run("\n:page\nview_coord_set=1\n:commands\nheader=5, 3\n\n   \n***\ncenter=10, 100, -50\n"
          ":ecommands\nview_coord_set=2\n\n:commands\nb_tag=0, 1, 2, 3\nmain\n6\n7\n:ecommands\n"
          ":epage\n:page\n:commands\n:ecommands\n:epage\n\n:epage_data\n:tag_data\n",
          briefing);
  EXPECT_EQ(outcome.failure, "");
  EXPECT_EQ(outcome.rest, ":tag_data\n");
  EXPECT_EQ(briefing.page_count, 6);
  ASSERT_EQ(briefing.pages.size(), 2u);
  const BriefingPage& page = briefing.pages[0];
  // The later view_coord_set wins, although it stands between the two command blocks. Events stay
  // in source order and are not sorted by time: 0 follows 10. The length sums both blocks, 3 + 4 +
  // 5 + 3 = 15 words.
  EXPECT_EQ(page.view_coord_set, 2);
  EXPECT_EQ(events(page), (Events{{5, 11, 3}, {10, 15, 100, -50}, {0, 28, 1, 2, 3}, {6, 12, 7}}));
  EXPECT_EQ(page.length, 15);
  EXPECT_EQ(briefing.pages[1].length, 0);
  EXPECT_EQ(briefing.pages[1].view_coord_set, 0);
  EXPECT_TRUE(events(briefing.pages[1]).empty());
}

TEST(ParsePageDataTest, PagesLongerOrShorterThanTheOneBeforeKeepTheirEvents) {
  // A page starts with room for as many words as the page before it holds;
  // a much shorter page gives the spare room back.
  const std::size_t commands[] = {500, 3, 0, 700, 40, 2000, 1};
  std::string source;
  for (const std::size_t count : commands) {
    source += ":page\n:commands\n";
    for (std::size_t i = 0; i < count; ++i) source += "a_id=" + std::to_string(i) + ", 9\n";
    source += ":ecommands\n:epage\n";
  }
  Briefing briefing;
  EXPECT_EQ(run(source + ":epage_data\n", briefing).failure, "");
  ASSERT_EQ(briefing.pages.size(), std::size(commands));
  for (std::size_t p = 0; p < std::size(commands); ++p) {
    SCOPED_TRACE(p);
    const BriefingPage& page = briefing.pages[p];
    const Events got = events(page);
    ASSERT_EQ(got.size(), commands[p]);
    for (std::size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i], (std::vector<int16_t>{static_cast<int16_t>(i), 22, 9})) << i;
    }
    EXPECT_EQ(page.length, static_cast<int16_t>(3 * commands[p]));
    // An a_id event takes 3 words. The page of 3 commands holds 9 words after one of 1500, so its
    // room must shrink to 64 or less; the page of 40 holds 120 after 2100 and may keep up to 240.
    EXPECT_LE(page.event_words.capacity(), std::max<std::size_t>(64, 2 * page.event_words.size()));
  }
}

TEST(ParsePageDataTest, APageWithoutCommandsIsEmpty) {
  Briefing briefing;
  const SectionOutcome outcome = run(":page\nview_coord_set=1\n:epage\n:epage_data\n", briefing);
  EXPECT_EQ(outcome.failure, "");
  ASSERT_EQ(briefing.pages.size(), 1u);
  EXPECT_EQ(briefing.pages[0].view_coord_set, 1);
  EXPECT_EQ(briefing.pages[0].length, 0);
  EXPECT_TRUE(briefing.pages[0].event_words.empty());
}

TEST(ParsePageDataTest, TheEndOfInputKeepsTheOpenPageAndCommand) {
  Briefing briefing;
  // Neither `:ecommands` nor `:epage` is needed at the end of input. The two arguments d_tag lacks
  // are stored as -1 and still count: 2 + 5 = 7 words.
  const SectionOutcome outcome =
      run(":page\n:epage\n:page\n:commands\nclear_text=1\nd_tag=5, 6", briefing);
  EXPECT_EQ(outcome.failure, "");
  EXPECT_EQ(briefing.page_count, 2);
  ASSERT_EQ(briefing.pages.size(), 2u);
  EXPECT_EQ(events(briefing.pages[1]), (Events{{1, 10}, {5, 30, 6, -1, -1}}));
  EXPECT_EQ(briefing.pages[1].length, 7);
}

TEST(ParsePageDataTest, UnknownKeywordsEndTheAssembly) {
  // Each level knows its own keywords only: header is unknown outside `:commands`, and `:epage`
  // inside it. Without `=` the whole line becomes the keyword, less its spaces and commas, so
  // "zoom 10, 2, 3" reads as zoom1023. A header takes a time and one argument, so a third number
  // is left over and read as the next keyword.
  const std::pair<std::string, std::string> cases[] = {
      {":epage\n", ":page_data command :epage not recognized.\n"},
      {":commands\n", ":page_data command :commands not recognized.\n"},
      {":page\nheader=1, 2\n", ":page command header not recognized.\n"},
      {":page\n:epage_data\n", ":page command :epage_data not recognized.\n"},
      {":page\n:ecommands\n", ":page command :ecommands not recognized.\n"},
      {":page\nView_coord_set=1\n", ":page command View_coord_set not recognized.\n"},
      {":page\n:commands\n:epage\n", ":command command: :epage not recognized.\n"},
      {":page\n:commands\nZoom=1, 2, 3\n", ":command command: Zoom not recognized.\n"},
      {":page\n:commands\nzoom 10, 2, 3\n", ":command command: zoom1023 not recognized.\n"},
      {":page\n:commands\nheader=1, 2, 3\n", ":command command: 3 not recognized.\n"},
  };
  for (const auto& [source, failure] : cases) {
    SCOPED_TRACE(source);
    Briefing briefing;
    EXPECT_EQ(run(source, briefing).failure, failure);
  }
}

}  // namespace
}  // namespace tarnvel
