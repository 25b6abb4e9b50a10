/*
 * Feeds short section sources to parse_tag_data and parse_text_data through run_section and
 * compares the resulting tags, texts, running counts, messages and failure with values written out
 * by hand. as_text turns highlight bytes into a string of digits, so that texts compare and print
 * plainly. walk_text is a slow, plain model of how line ends and marks go; two tests with seeded
 * random input hold the parser and join_text against it. The highlight state carries over from one
 * text to the next within a section, so the model has to run over the texts in their order.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "run_section.h"
#include "source/sections.h"
#include "source/text_marks.h"

namespace tarnvel {
namespace {

using namespace std::string_literals;

std::vector<std::string> tag_chars(const Briefing& briefing) {
  std::vector<std::string> chars;
  for (const BriefingTag& tag : briefing.tags) {
    EXPECT_EQ(static_cast<std::size_t>(tag.length), tag.chars.size());
    chars.push_back(tag.chars);
  }
  return chars;
}

// The doubled blank is where the offending token would stand: the message quotes the token, and
// here it is empty, as at the end of the source or on a blank line.
constexpr char kEmptyTagToken[] = ":tag_data command  not recognized.\n";

struct TagCase {
  std::string source;
  std::vector<std::string> tags;
  std::string failure;
};

TEST(ParseTagDataTest, TakesEachValueAsARawLine) {
  // With 253 characters the newline is still taken along with the line; with 254 it stays behind
  // and is read as an empty token. Whatever else stays behind is read as a token too, so
  // :etag_data directly after 254 characters ends the section normally.
  const std::string a253(253, 'a');
  const std::string a254(254, 'a');
  // The value is the raw line after the separator: "tag = Alpha" keeps the blank behind the '=',
  // and a newline also separates, so after "tag\n" even :etag_data becomes a value. A zero byte
  // cuts off the rest of its line. A source that stops inside a value, as "tag=Alpha" does, ends
  // the section quietly; with a newline after it another token is sought, and the empty one found
  // there fails.
  const TagCase cases[] = {
      {"tag=Alpha\n:etag_data\n", {"Alpha"}, ""},
      {"tag = Alpha\n:etag_data\n", {" Alpha"}, ""},
      {"tag\nAlpha\n:etag_data\n", {"Alpha"}, ""},
      {"tag=\n:etag_data\n", {""}, ""},
      {"tag\n:etag_data\n:etag_data\n", {":etag_data"}, ""},
      {"tag=^x\t \x80\xff \n:etag_data\n", {"^x\t \x80\xff "}, ""},
      {"tag=ab\0cd\ntag=ef\n:etag_data\n"s, {"ab", "ef"}, ""},
      {"tag=Alpha\r\ntag=Beta\r\n:etag_data\r\n", {"Alpha", "Beta"}, ""},
      {"tag=" + a253 + "\n:etag_data\n", {a253}, ""},
      {"tag=" + a254 + "\n:etag_data\n", {a254}, kEmptyTagToken},
      {"tag=" + a254 + ":etag_data\n", {a254}, ""},
      {"tag=Alpha", {"Alpha"}, ""},
      {"tag=Alpha\n", {"Alpha"}, kEmptyTagToken},
      {"tag", {""}, ""},
      {"tag=", {""}, ""},
      {"tag\n", {""}, ""},
      {"", {}, kEmptyTagToken},
      {"\n:etag_data\n", {}, kEmptyTagToken},
      {"   \n", {}, kEmptyTagToken},
      {"tag=A\n*****\n", {"A"}, kEmptyTagToken},
      {"Tag=Alpha\n", {}, ":tag_data command Tag not recognized.\n"},
      {"tag=A\n:etext_data\n", {"A"}, ":tag_data command :etext_data not recognized.\n"},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.source));
    Briefing briefing;
    const SectionOutcome outcome = run_section(parse_tag_data, c.source, briefing);
    EXPECT_EQ(tag_chars(briefing), c.tags);
    EXPECT_EQ(briefing.tag_count, static_cast<int16_t>(c.tags.size()));
    EXPECT_EQ(outcome.failure, c.failure);
    EXPECT_EQ(outcome.messages, "");
  }
}

TEST(ParseTagDataTest, EmptiesTheListAndKeepsCounting) {
  Briefing briefing;
  // Two empty tags and a count of 2 stand ready so that the two can be told apart: the list is
  // replaced by the one new tag, while the count goes on from 2 to 3.
  briefing.tag_count = 2;
  briefing.tags.resize(2);
  const SectionOutcome outcome =
      run_section(parse_tag_data, "tag=X\n:etag_data\n:text_data\n", briefing);
  EXPECT_EQ(outcome.failure, "");
  EXPECT_EQ(outcome.rest, ":text_data\n");
  EXPECT_EQ(tag_chars(briefing), std::vector<std::string>{"X"});
  EXPECT_EQ(briefing.tag_count, 3);
}

// A text as its characters and its highlight bytes written as '0' and '1'.
struct Text {
  std::string chars;
  std::string highlight;
  bool operator==(const Text& other) const {
    return chars == other.chars && highlight == other.highlight;
  }
};

void PrintTo(const Text& text, std::ostream* os) {
  *os << testing::PrintToString(text.chars) << " / " << text.highlight;
}

Text as_text(const BriefingText& text) {
  EXPECT_EQ(static_cast<std::size_t>(text.length), text.chars.size());
  std::string highlight;
  for (const uint8_t byte : text.highlight) highlight += static_cast<char>('0' + byte);
  return {text.chars, highlight};
}

std::vector<Text> texts(const Briefing& briefing) {
  std::vector<Text> result;
  for (const BriefingText& text : briefing.texts) result.push_back(as_text(text));
  return result;
}

struct TextCase {
  std::string source;
  std::vector<Text> texts;
  std::string messages;
  std::string failure;
};

TEST(ParseTextDataTest, JoinsLinesAndTurnsMarksIntoHighlights) {
  // Inside a text :etext_data is ordinary text; it takes a blank line to end the text first. A
  // line of nothing but blanks, tabs and bytes such as 0x80 and 0xFF counts as blank. The rest of
  // the "text=" line is the first line, so when it is blank the text is empty and Hello below it
  // is read as a token.
  const TextCase cases[] = {
      {"text\nHello \nworld\n\n:etext_data\n", {{"Hello world", "00000000000"}}, "", ""},
      {"text=Hello\nworld\n\n:etext_data\n", {{"Helloworld", "0000000000"}}, "", ""},
      {"text\n^Red^ alert\n\ntext\nx\n\n:etext_data\n",
       {{"Red alert", "111000000"}, {"x", "0"}},
       "",
       ""},
      {"text\na^^b\n\ntext\nc\n\n:etext_data\n", {{"a^b", "011"}, {"c", "1"}}, "", ""},
      {"text\nend^\n\ntext\nx\n\n:etext_data\n", {{"end\n", "0001"}, {"x", "1"}}, "", ""},
      {"text\na^^^b\n\n:etext_data\n", {{"a^b", "010"}}, "", ""},
      {"text\nab\n^cd\n\n:etext_data\n", {{"abcd", "0011"}}, "", ""},
      {"text\na^\n^b\n\n:etext_data\n", {{"a\nb", "010"}}, "", ""},
      {"text\nab\n^^cd\n\n:etext_data\n", {{"ab^cd", "00111"}}, "", ""},
      {"text\n^a\n\n\n  \n\ntext\nb\n\n:etext_data\n", {{"a", "1"}, {"b", "1"}}, "", ""},
      {"\n\n  \ntext\n\n\n***\ntext\nA\n:etext_data\n",
       {{"", ""}, {"A:etext_data", "000000000000"}},
       "",
       ""},
      {"text\na\t\x80"
       "b\n \t\x80\xff\nZZ\n",
       {{"a\t\x80"
         "b",
         "0000"}},
       "",
       ":text_data command ZZ not recognized.\n"},
      {"text\nab\0cd\nef\n\n:etext_data\n"s, {{"abef", "0000"}}, "", ""},
      {"text\r\nA\r\nB\r\n\r\n:etext_data\r\n", {{"AB", "00"}}, "", ""},
      {"text\nlast", {{"last", "0000"}}, "", ""},
      {"text=\nHello\n", {{"", ""}}, "", ":text_data command Hello not recognized.\n"},
      {"text=   \n:etext_data\n", {{"", ""}}, "", ""},
      {"text", {{"", ""}}, "", ""},
      {"Text\n", {}, "", ":text_data command Text not recognized.\n"},
      {":etag_data\n", {}, "", ":text_data command :etag_data not recognized.\n"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.source));
    Briefing briefing;
    const SectionOutcome outcome = run_section(parse_text_data, c.source, briefing);
    EXPECT_EQ(texts(briefing), c.texts);
    EXPECT_EQ(briefing.text_count, static_cast<int16_t>(c.texts.size()));
    EXPECT_EQ(outcome.messages, c.messages);
    EXPECT_EQ(outcome.failure, c.failure);
  }
}

// The processing of a gathered text as the walk states it, position by
// position, for the property test below.
Text walk_text(std::string chars, bool& highlighted) {
  std::string highlight;
  // A position loses at most one line end and then at most one mark, and the character that moves
  // in is kept whatever it is. In "a^^b" the mark at 1 goes and turns highlighting on, the second
  // moves into its place and stays as text: "a^b" with 011.
  for (std::size_t p = 0; p < chars.size(); ++p) {
    // The line end has to go first: in "ab\n^cd" that brings the mark to position 2, where it is
    // taken as a mark, and "abcd" gets 0011. The other way round the '^' would stay as text.
    if (chars[p] == '\n') chars.erase(p, 1);
    if (p < chars.size() && chars[p] == '^') {
      chars.erase(p, 1);
      highlighted = !highlighted;
    }
    if (p < chars.size()) highlight += highlighted ? '1' : '0';
  }
  return {chars, highlight};
}

TEST(ParseTextDataTest, LongTextsMatchTheWalkPositionByPosition) {
  std::mt19937 random(2024);
  for (int round = 0; round < 400; ++round) {
    // Texts of one to sixteen lines of every length up to 60, dense with
    // marks, so that marks and line ends fall at every place in a word of
    // eight characters; each line starts with a letter, so none is blank.
    std::string source;
    std::vector<Text> expected;
    // Declared outside the loop over the texts because the state carries over to the next text;
    // each round is a new section and starts at false.
    bool highlighted = false;
    const int text_count = 1 + static_cast<int>(random() % 3);
    for (int t = 0; t < text_count; ++t) {
      std::string gathered;
      // Sixteen lines of at most 59 characters and a newline make 960, below the 1023 a text can
      // hold, so no round overflows.
      const int lines = 1 + static_cast<int>(random() % 16);
      for (int l = 0; l < lines; ++l) {
        std::string line(1, 'A');
        const std::size_t length = random() % 60;
        while (line.size() < length) line += "ab ^^"[random() % 5];
        gathered += line + "\n";
      }
      source += "text\n" + gathered + "\n";
      expected.push_back(walk_text(gathered, highlighted));
    }
    source += ":etext_data\n";
    SCOPED_TRACE(testing::PrintToString(source));
    Briefing briefing;
    const SectionOutcome outcome = run_section(parse_text_data, source, briefing);
    ASSERT_EQ(outcome.failure, "");
    ASSERT_EQ(texts(briefing), expected);
  }
}

TEST(JoinTextTest, EveryWayMatchesTheWalk) {
  // Texts of every length a text can have, made of few characters among
  // which marks and line ends are frequent: they stand side by side, in
  // runs, at both ends and across every boundary of a block of eight or
  // sixteen characters.
  std::vector<TextJoin> ways = {TextJoin::kEightAtOnce};
  if (quickest_text_join() == TextJoin::kSixteenAtOnce) ways.push_back(TextJoin::kSixteenAtOnce);
  // The first alphabet is nothing but marks and line ends, the last has one mark among 28
  // characters, so both crowded blocks and long plain stretches come up.
  const std::string alphabets[] = {"^\n", "ab^\n", "abcdefgh ^\n", "abcdefghijklmnopqrstuvwxyz ^"};
  std::mt19937 random(77);
  for (int round = 0; round < 4000; ++round) {
    const std::string& alphabet = alphabets[round % std::size(alphabets)];
    const std::size_t length = round % 10 == 0 ? random() % kTextLimit : random() % 70;
    std::string gathered;
    while (gathered.size() < length) gathered += alphabet[random() % alphabet.size()];
    const bool start = random() % 2 == 0;
    // walk_text writes the state back, so it gets a copy: start is needed again for each way. The
    // final state is compared as well, because the next text would begin with it.
    bool walked = start;
    const Text expected = walk_text(gathered, walked);
    for (const TextJoin how : ways) {
      SCOPED_TRACE(testing::Message()
                   << "way " << static_cast<int>(how) << ", " << testing::PrintToString(gathered));
      BriefingText text;
      bool highlighted = start;
      join_text(gathered, text, highlighted, how);
      ASSERT_EQ(as_text(text), expected);
      ASSERT_EQ(highlighted, walked);
    }
  }
}

TEST(ParseTextDataTest, ANewSectionStartsUnhighlighted) {
  Briefing briefing;
  briefing.text_count = 5;
  // The single mark leaves the first section highlighted at its end; c still gets 0, so the state
  // belongs to one section and not to the briefing.
  const SectionOutcome first = run_section(parse_text_data, "text\nA^b\n\n:etext_data\n", briefing);
  const SectionOutcome second =
      run_section(parse_text_data, "text\nc\n\n:etext_data\n:efile\n", briefing);
  EXPECT_EQ(first.failure, "");
  EXPECT_EQ(second.failure, "");
  EXPECT_EQ(second.rest, ":efile\n");
  EXPECT_EQ(texts(briefing), (std::vector<Text>{{"c", "0"}}));
  EXPECT_EQ(briefing.text_count, 7);
}

TEST(ParseTextDataTest, ALaterSectionReplacesEveryTextOfTheOneBefore) {
  // More texts than are let go at a time, replaced by fewer, then by more.
  const auto section = [](int count, char letter) {
    std::string source;
    for (int i = 0; i < count; ++i) {
      // Each text has its own length, from 10 up to 450 for the twelfth, so a leftover from an
      // earlier section shows in length as well as in letter.
      source += "text\n" + std::string(static_cast<std::size_t>(10 + 40 * i), letter) + "\n\n";
    }
    return source + ":etext_data\n";
  };
  Briefing briefing;
  for (const auto& [count, letter] : {std::pair{12, 'a'}, std::pair{3, 'b'}, std::pair{7, 'c'}}) {
    SCOPED_TRACE(letter);
    const SectionOutcome outcome = run_section(parse_text_data, section(count, letter), briefing);
    EXPECT_EQ(outcome.failure, "");
    std::vector<Text> expected;
    for (int i = 0; i < count; ++i) {
      const auto length = static_cast<std::size_t>(10 + 40 * i);
      expected.push_back({std::string(length, letter), std::string(length, '0')});
    }
    EXPECT_EQ(texts(briefing), expected);
  }
  EXPECT_EQ(briefing.text_count, 22);
}

TEST(ParseTextDataTest, LongLinesArriveInPiecesOf253) {
  const std::string a253(253, 'a');
  const std::string a254(254, 'a');
  // A line of exactly 253 characters fills its piece, so its newline arrives alone, counts as a
  // blank line and ends the text; "next" is then read as a token. With 254 the second piece is "a"
  // and the newline, and the two pieces join.
  const TextCase cases[] = {
      {"text\n" + a253 + "\nnext\n",
       {{a253, std::string(253, '0')}},
       "",
       ":text_data command next not recognized.\n"},
      {"text\n" + a254 + "\n\n:etext_data\n", {{a254, std::string(254, '0')}}, "", ""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.source.size());
    Briefing briefing;
    const SectionOutcome outcome = run_section(parse_text_data, c.source, briefing);
    EXPECT_EQ(texts(briefing), c.texts);
    EXPECT_EQ(outcome.messages, c.messages);
    EXPECT_EQ(outcome.failure, c.failure);
  }
}

constexpr char kOverflow[] = ":text_data string overflow.  Extraneous characters ignored.\n";

TEST(ParseTextDataTest, ATextHoldsAtMost1023CharactersBeforeItsMarksGo) {
  // Four lines of 249 characters and their newlines: 1000 characters.
  std::string thousand;
  for (int i = 0; i < 4; ++i) thousand += std::string(249, 'a') + "\n";
  // The limit counts characters as gathered, line ends included. The join then takes the newlines,
  // so 1000 gathered characters leave 996, and the 1023 of the first case leave 1018.
  const std::string joined(996, 'a');
  const TextCase cases[] = {
      // 23 more make 1023; any further piece overflows and is dropped.
      {"text\n" + thousand + std::string(22, 'b') + "\nx\n\n:etext_data\n",
       {{joined + std::string(22, 'b'), std::string(1018, '0')}},
       kOverflow,
       ""},
      // 24 more would make 1024: that piece is dropped and the lines after it are
      // read as tokens.
      {"text\n" + thousand + std::string(23, 'b') + "\nzz top\n",
       {{joined, std::string(996, '0')}},
       kOverflow,
       ":text_data command zztop not recognized.\n"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.source.size());
    Briefing briefing;
    const SectionOutcome outcome = run_section(parse_text_data, c.source, briefing);
    EXPECT_EQ(texts(briefing), c.texts);
    EXPECT_EQ(outcome.messages, c.messages);
    EXPECT_EQ(outcome.failure, c.failure);
  }
}

}  // namespace
}  // namespace tarnvel
