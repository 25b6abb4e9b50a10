#include "source/source_writer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "assembler/assemble.h"
#include "briefing_file/briefing_writer.h"
#include "model/event_opcode.h"

namespace tarnvel {
namespace {

Briefing one_page() {
  Briefing briefing;
  briefing.page_count = 1;
  briefing.pages.emplace_back();
  return briefing;
}

BriefingText text_of(const std::string& chars, const std::string& highlight) {
  BriefingText text;
  text.chars = chars;
  text.length = static_cast<int16_t>(chars.size());
  for (const char c : highlight) text.highlight.push_back(static_cast<uint8_t>(c - '0'));
  return text;
}

// The written source's `:text_data` section, between its keywords.
std::string text_section(const std::string& source) {
  const std::size_t begin = source.find(":text_data\n");
  const std::size_t end = source.find(":etext_data\n");
  if (begin == std::string::npos || end == std::string::npos) return {};
  return source.substr(begin + 11, end - begin - 11);
}

// Every value a word can hold, as the time and as each argument of
// commands of every argument count, is written as its decimal number: each
// command line reads as the words it came from, and the source assembles
// back to them.
TEST(SourceWriter, CommandsGiveEveryNumberExactly) {
  const PageCommand* const commands[] = {&kPageCommands[0], &kPageCommands[1], &kPageCommands[3],
                                         &kPageCommands[11]};
  Briefing briefing = one_page();
  std::vector<int16_t>& words = briefing.pages[0].event_words;
  std::string expected;
  for (int32_t value = -32768; value <= 32767; ++value) {
    const PageCommand& command = *commands[static_cast<std::size_t>(value & 3)];
    const auto word = static_cast<int16_t>(value);
    const int16_t others[] = {static_cast<int16_t>(-value - 1), static_cast<int16_t>(value / 7),
                              static_cast<int16_t>(value % 1000)};
    words.push_back(word);
    words.push_back(command.opcode);
    expected += std::string(command.keyword) + "=" + std::to_string(word);
    for (int a = 0; a < command.arg_count; ++a) {
      words.push_back(others[a]);
      expected += ", " + std::to_string(others[a]);
    }
    expected += "\n";
  }
  briefing.pages[0].length = static_cast<int16_t>(words.size() & 0x7FFF);
  const SourceText written = write_source(briefing);
  const std::size_t begin = written.source.find(":commands\n");
  const std::size_t end = written.source.find(":ecommands\n");
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  EXPECT_TRUE(written.source.substr(begin + 10, end - begin - 10) == expected);
  std::ostringstream messages;
  const Assembly assembly = assemble(written.source, messages);
  ASSERT_EQ(assembly.briefing.pages.size(), 1u);
  EXPECT_TRUE(assembly.briefing.pages[0].event_words == words);
}

struct TextCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> texts;  // chars, highlight digits
  std::string section;
};

// Texts that the source can give exactly: the written lines, and the round
// trip through the assembler.
TEST(SourceWriter, TextsGiveTheirHighlightExactly) {
  const std::string long_word(300, 'w');
  // Four pieces of 253 that each show a character, then seven blank ones:
  // 1021 characters with the line end before them, too many for a line end
  // between any two of them.
  std::string long_blank_tail;
  for (int piece = 0; piece < 4; ++piece) long_blank_tail += "a" + std::string(252, '\xcd');
  long_blank_tail += std::string(7, '\xcd');
  const TextCase cases[] = {
      {"plain", {{"Hello world", "00000000000"}}, "text\nHello world\n\n"},
      {"span", {{"Red alert", "111000000"}}, "text\n^Red^ alert\n\n"},
      {"state carries to the next text",
       {{"ab", "01"}, {"cd", "11"}, {"e", "0"}},
       "text\na^b\n\ntext\ncd\n\ntext\n^e\n\n"},
      {"literal caret", {{"a^b", "011"}}, "text\na^^b\n\n"},
      {"literal caret first, state on", {{"x", "1"}, {"^", "0"}}, "text\n^x\n\ntext\n^^\n\n"},
      {"literal line end", {{"end\n", "0001"}}, "text\nend^\n\n"},
      {"literal line end inside", {{"a\nb", "011"}}, "text\na^\nb\n\n"},
      {"empty text keeps the state",
       {{"a", "1"}, {"", ""}, {"b", "1"}},
       "text\n^a\n\ntext\n\ntext\nb\n\n"},
      {"blank characters with a change", {{"  ", "10"}}, "text\n^ ^ \n\n"},
      {"a line of blank characters grows until it shows one",
       {{"a" + std::string(150, '\xe0') + "b", std::string(152, '0')}},
       "text\na" + std::string(71, '\xe0') + "\n" + std::string(79, '\xe0') + "b\n\n"},
      {"a blank run no line could hold starts on the line before",
       {{"a" + std::string(400, '\xe0') + "b", std::string(402, '0')}},
       "text\na" + std::string(149, '\xe0') + "\n" + std::string(251, '\xe0') + "b\n\n"},
      {"a long blank tail begins its line early enough to fit",
       {{std::string(200, 'x') + "y" + std::string(240, '\xe0'), std::string(441, '0')}},
       "text\n" + std::string(72, 'x') + "\n" + std::string(72, 'x') + "\n" + std::string(56, 'x') +
           "\ny" + std::string(240, '\xe0') + "\n\n"},
      {"a blank run that only a piece's last character ends, with a literal line end after it",
       {{std::string(252, '\xcd') + "\\" + std::string(252, 'a') + "\n",
         std::string(505, '0') + "1"}},
       "text\n" + std::string(252, '\xcd') + "\\" + std::string(252, 'a') + "\n^\n\n"},
      {"bytes above 126 and 255", {{"\x80\xff!", "000"}}, "text\n\x80\xff!\n\n"},
      {"a blank line of 252 shows a caret as its 253rd character, flipping the next text's state",
       {{std::string(252, '\xe0'), std::string(252, '0')}, {"ab", "11"}},
       "text\n" + std::string(252, '\xe0') + "^\n\ntext\nab\n\n"},
      {"a shorter blank last line shows a caret followed by a zero byte",
       {{"x\n" + std::string(100, '\xcd'), "01" + std::string(100, '1')}, {"y", "0"}},
       "text\nx^\n" + std::string(100, '\xcd') + "^" + std::string(1, '\0') + "\n\ntext\ny\n\n"},
      {"a last line as long as the text allows, its last piece blank, shows a caret and a zero "
       "byte there",
       {{"x\n" + long_blank_tail, "01" + std::string(long_blank_tail.size(), '1')}, {"y", "0"}},
       "text\nx^\n" + long_blank_tail + "^" + std::string(1, '\0') + "\n\ntext\ny\n\n"},
      {"broken at spaces near 72",
       {{std::string(40, 'a') + " " + std::string(40, 'b'), std::string(81, '0')}},
       "text\n" + std::string(40, 'a') + " \n" + std::string(40, 'b') + "\n\n"},
      {"a word longer than a line is cut at the width",
       {{long_word, std::string(300, '0')}},
       "text\n" + std::string(72, 'w') + "\n" + std::string(72, 'w') + "\n" + std::string(72, 'w') +
           "\n" + std::string(72, 'w') + "\n" + std::string(12, 'w') + "\n\n"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    Briefing briefing = one_page();
    for (const auto& [chars, highlight] : c.texts)
      briefing.texts.push_back(text_of(chars, highlight));
    briefing.text_count = static_cast<int16_t>(briefing.texts.size());
    const SourceText text = write_source(briefing);
    EXPECT_TRUE(text.warnings.empty()) << text.warnings.front().message;
    EXPECT_EQ(text_section(text.source), c.section);
    std::ostream discarded(nullptr);
    const Assembly assembly = assemble(text.source, discarded);
    ASSERT_FALSE(assembly.failure) << assembly.failure->message;
    EXPECT_TRUE(assembly.file == briefing_bytes(briefing));
  }
}

// A text near the limit is written in fewer, longer lines so that its line
// ends fit: 1019 characters fit in lines of 252, 1022 only in one line, and
// 1023 only as the source's last line, without a line end.
TEST(SourceWriter, LongTextsUseFewerLineEnds) {
  for (const std::size_t length : {1000u, 1019u, 1022u, 1023u}) {
    SCOPED_TRACE(length);
    std::string chars;
    while (chars.size() < length) chars += "word ";
    chars.resize(length);
    chars.back() = 'x';
    Briefing briefing = one_page();
    briefing.texts.push_back(text_of(chars, std::string(length, '0')));
    const SourceText text = write_source(briefing);
    EXPECT_TRUE(text.warnings.empty());
    std::ostream discarded(nullptr);
    const Assembly assembly = assemble(text.source, discarded);
    ASSERT_FALSE(assembly.failure);
    EXPECT_TRUE(assembly.file == briefing_bytes(briefing));
    EXPECT_EQ(text.source.back() == 'x', length == 1023);
  }
}

// The last text, blank and with the highlight it begins with, ends the
// source right after a `^` that makes its line show.
TEST(SourceWriter, BlankLastTextEndsTheSourceAfterACaret) {
  for (const std::size_t length : {1u, 119u, 251u}) {
    SCOPED_TRACE(length);
    Briefing briefing = one_page();
    briefing.texts.push_back(text_of("x", "1"));
    briefing.texts.push_back(text_of(std::string(length, '\xff'), std::string(length, '1')));
    const SourceText text = write_source(briefing);
    EXPECT_TRUE(text.warnings.empty()) << text.warnings.front().message;
    EXPECT_EQ(text.source.substr(text.source.size() - length - 7),
              "\ntext\n" + std::string(length, '\xff') + "^");
    std::ostream discarded(nullptr);
    const Assembly assembly = assemble(text.source, discarded);
    ASSERT_FALSE(assembly.failure) << assembly.failure->message;
    EXPECT_TRUE(assembly.file == briefing_bytes(briefing));
  }
}

// A line read in pieces of which one is blank would leave the rest of the
// text to be read as keywords: the source drops the text from that line on.
TEST(SourceWriter, TextCutBeforeALineWithABlankPiece) {
  // A highlight change at each of the first 380 characters makes the source
  // too long for any line end, so the text is one line, read in pieces of
  // 253; the run of spaces fills the fourth piece. (As the source's last
  // text it could do without the line end after its last line, and two
  // lines would fit: a text follows it.)
  std::string chars;
  std::string highlight;
  for (int i = 0; i < 380; ++i) {
    chars += 'a';
    highlight += i % 2 == 0 ? '1' : '0';
  }
  chars[379] = ' ';
  chars += std::string(261, ' ') + "z";
  highlight += std::string(262, '0');
  Briefing briefing = one_page();
  briefing.texts.push_back(text_of(chars, highlight));
  briefing.texts.push_back(text_of("y", "0"));
  const SourceText text = write_source(briefing);
  ASSERT_EQ(text.warnings.size(), 1u);
  EXPECT_EQ(text.warnings[0].message,
            "text 1: the line from position 1 is read in pieces of which one is blank; the "
            "source drops the last 642 characters");
  std::ostream discarded(nullptr);
  const Assembly assembly = assemble(text.source, discarded);
  ASSERT_FALSE(assembly.failure) << assembly.failure->message;
}

// What a Briefing may hold but a source cannot give: a warning naming the
// offset in the briefing file, and the closest source.
TEST(SourceWriter, WarnsAboutWhatTheSourceCannotGive) {
  struct Case {
    const char* name;
    void (*change)(Briefing&);
    uint64_t offset;
    const char* message;
  };
  const Case cases[] = {
      {"object count", [](Briefing& b) { b.object_count = 2; }, 2,
       "object count 2 differs from the 0 objects; the source counts 0"},
      {"page count", [](Briefing& b) { b.page_count = 3; }, 108,
       "page count 3 differs from the 1 pages; the source counts 1"},
      {"tag count", [](Briefing& b) { b.tag_count = 1; }, 318,
       "tag count 1 differs from the 0 tags; the source counts 0"},
      {"coordinate sets", [](Briefing& b) { b.coords_sets = 0; }, 4,
       "coordinate set count 0 cannot be written; the source gives 1"},
      {"page length",
       [](Briefing& b) {
         b.pages[0].length = 4;
         b.pages[0].event_words = {0, 41};
       },
       112, "page 1: length 4 differs from its 2 event words; the source counts the words"},
      {"page length of a later page, at its header's second word",
       [](Briefing& b) {
         b.page_count = 2;
         b.pages.emplace_back();
         b.pages[1].length = 4;
         b.pages[1].event_words = {0, 41};
       },
       120, "page 2: length 4 differs from its 2 event words; the source counts the words"},
      {"tag holding a line end",
       [](Briefing& b) {
         b.tag_count = 1;
         b.tags.push_back({3, "A\nB"});
       },
       323,
       "tag 1: character 0x0A at position 2 cannot be written; the source gives a space for it and "
       "every other 0x00, 0x0A, 0x0D and 0x1A"},
      // The line end needs a `^` before it, one character more than a
      // source text holds even as the source's last text.
      {"last text of 1023 characters ending in a highlighted line end",
       [](Briefing& b) {
         b.texts.push_back(text_of(std::string(1022, 'x') + "\n", std::string(1022, '0') + "1"));
       },
       1412,
       "text 1: 1023 characters and their highlight marks are more than a source text holds; the "
       "source drops the last 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Briefing briefing = one_page();
    c.change(briefing);
    const SourceText text = write_source(briefing);
    ASSERT_EQ(text.warnings.size(), 1u);
    EXPECT_EQ(text.warnings[0].message, c.message);
    EXPECT_EQ(text.warnings[0].offset, c.offset);
    EXPECT_EQ(text.warnings[0].severity, Severity::kWarning);
    std::ostream discarded(nullptr);
    EXPECT_FALSE(assemble(text.source, discarded).failure);
  }
}

// A text that repeats one fault gives 100 warnings of its kind and a
// closing one that counts the others.
TEST(SourceWriter, KeepsAHundredWarningsOfAKind) {
  Briefing briefing = one_page();
  briefing.texts.push_back(text_of(std::string(150, 'a'), std::string(150, '2')));
  const SourceText text = write_source(briefing);
  ASSERT_EQ(text.warnings.size(), 101u);
  EXPECT_EQ(text.warnings[99].message,
            "text 1: highlight byte 0x02 of character 100 cannot be written; the source gives 1");
  EXPECT_EQ(text.warnings[100].message, "... and 50 more like this");
  EXPECT_EQ(text.warnings[100].offset, kNoOffset);
}

}  // namespace
}  // namespace tarnvel
