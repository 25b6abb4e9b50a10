// The language features over the bundled example and small fixtures:
// positions in both encodings, hover, completion, definitions, references,
// symbols, inlay hints and highlighted text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "language/document.h"
#include "language/features.h"
#include "model/event_opcode.h"
#include "model/tick_seconds.h"
#include "source/keyword_docs.h"
#include "source/keywords.h"
#include "support/file_bytes.h"

namespace tarnvel {
namespace {

using test_support::file_bytes;

namespace fs = std::filesystem;

std::string demo() { return file_bytes(fs::path(TARNVEL_SOURCE_DIR) / "examples" / "DEMO.B"); }

std::string replaced_once(std::string source, const std::string& from, const std::string& to) {
  const std::size_t at = source.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) source.replace(at, from.size(), to);
  return source;
}

// The offset just after the first occurrence of `before` in `source`.
uint64_t after(const std::string& source, const std::string& before, std::size_t from = 0) {
  const std::size_t at = source.find(before, from);
  EXPECT_NE(at, std::string::npos) << before;
  return at + before.size();
}

TEST(TextDocumentTest, MapsPositionsAndOffsetsInBothEncodings) {
  // "é" is two bytes and one UTF-16 unit, "😀" four bytes and two units;
  // lines end with LF, CR-LF and a lone CR.
  const TextDocument document("a\xC3\xA9z\r\nb\xF0\x9F\x98\x80y\rlast\n");
  struct Case {
    uint64_t offset;
    TextPosition utf8;
    TextPosition utf16;
  };
  const Case cases[] = {
      {0, {0, 0}, {0, 0}},  {1, {0, 1}, {0, 1}},  {3, {0, 3}, {0, 2}},
      {4, {0, 4}, {0, 3}},  {5, {0, 4}, {0, 3}},  // inside the CR-LF: the line's end
      {6, {1, 0}, {1, 0}},  {7, {1, 1}, {1, 1}},  {11, {1, 5}, {1, 3}},
      {13, {2, 0}, {2, 0}}, {18, {3, 0}, {3, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(document.position_of(c.offset, PositionEncoding::kUtf8), c.utf8) << c.offset;
    EXPECT_EQ(document.position_of(c.offset, PositionEncoding::kUtf16), c.utf16) << c.offset;
    if (c.offset != 5) {
      EXPECT_EQ(document.offset_of(c.utf8, PositionEncoding::kUtf8), c.offset);
      EXPECT_EQ(document.offset_of(c.utf16, PositionEncoding::kUtf16), c.offset);
    }
  }
  EXPECT_EQ(document.line_count(), 4u);
  // Past the end of a line, and past the last line, are clamped.
  EXPECT_EQ(document.offset_of({0, 99}, PositionEncoding::kUtf16), 4u);
  EXPECT_EQ(document.offset_of({99, 0}, PositionEncoding::kUtf8), 18u);
  // Inside a character: its start.
  EXPECT_EQ(document.offset_of({1, 2}, PositionEncoding::kUtf16), 7u);
  EXPECT_EQ(document.offset_of({0, 2}, PositionEncoding::kUtf8), 1u);
}

// A lone CR at the very end of a document ends its line as a CR-LF would,
// and a CR-LF split by the end of the text is no line end twice.
TEST(TextDocumentTest, ALineEndAtTheDocumentsEndStartsAnEmptyLastLine) {
  struct Case {
    std::string text;
    std::size_t lines;
    TextPosition end;
  };
  const Case cases[] = {
      {"ab\r", 2, {1, 0}}, {"ab\r\n", 2, {1, 0}}, {"ab\n", 2, {1, 0}},
      {"ab", 1, {0, 2}},   {"a\rb\r", 3, {2, 0}},
  };
  for (const Case& c : cases) {
    const TextDocument document(c.text);
    EXPECT_EQ(document.line_count(), c.lines) << c.text;
    EXPECT_EQ(document.position_of(c.text.size(), PositionEncoding::kUtf16), c.end) << c.text;
    EXPECT_EQ(document.offset_of(c.end, PositionEncoding::kUtf16), c.text.size()) << c.text;
  }
}

TEST(TextDocumentTest, ReplacesRangesAndReindexesLines) {
  TextDocument document("one\ntwo\nthree");
  document.replace(4, 7, "2\n2");
  EXPECT_EQ(document.text(), "one\n2\n2\nthree");
  EXPECT_EQ(document.line_count(), 4u);
  EXPECT_EQ(document.position_of(8, PositionEncoding::kUtf8), (TextPosition{3, 0}));
  document.replace(100, 200, "!");
  EXPECT_EQ(document.text(), "one\n2\n2\nthree!");
}

// A batch of changes made at once gives what making them one at a time
// gives, each through offset_of and replace: over texts of every line end
// (a CR and an LF brought together or parted by a change), characters of
// one to four bytes, positions past a line's end, inside a character and
// past the last line, ends before starts, and whole-text changes among
// the ranges.
TEST(TextDocumentTest, ABatchOfChangesEqualsTheChangesOneAtATime) {
  const char* const pieces[] = {"a", "b\xC3\xA9", "\xF0\x9F\x98\x80", "\r", "\n", "\r\n", ""};
  uint32_t seed = 12345;
  const auto next = [&](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  const auto some_text = [&](uint32_t most) {
    std::string text;
    for (uint32_t n = next(most); n > 0; --n) text += pieces[next(std::size(pieces))];
    return text;
  };
  for (int round = 0; round < 400; ++round) {
    const PositionEncoding encoding =
        round % 2 == 0 ? PositionEncoding::kUtf16 : PositionEncoding::kUtf8;
    TextDocument one_by_one(some_text(30));
    TextDocument batch = one_by_one;
    std::vector<std::string> texts;
    std::vector<TextChange> changes;
    const uint32_t count = 2 + next(8);
    texts.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      texts.push_back(some_text(next(10) == 0 ? 20 : 4));
      TextChange change;
      change.text = texts.back();
      if (next(12) != 0) {
        const auto position = [&] {
          const uint64_t lines = one_by_one.line_count();
          return TextPosition{next(static_cast<uint32_t>(lines + 1)), next(8)};
        };
        change.range.emplace(position(), position());
        const uint64_t start = one_by_one.offset_of(change.range->first, encoding);
        const uint64_t end = one_by_one.offset_of(change.range->second, encoding);
        one_by_one.replace(start, std::max(start, end), change.text);
      } else {
        one_by_one = TextDocument(texts.back());
      }
      changes.push_back(change);
    }
    batch.apply(changes, encoding);
    ASSERT_EQ(batch.text(), one_by_one.text()) << round;
    ASSERT_EQ(batch.line_count(), one_by_one.line_count()) << round;
  }
}

// Seconds of ticks of 1/8 s with two decimals, a tie rounded away from zero
// as the preview page's toFixed rounds it: the tools and the page agree.
TEST(TickSecondsTest, TwoDecimalsRoundedAsThePageRoundsThem) {
  const std::pair<int, const char*> cases[] = {
      {0, "0.00"},   {1, "0.13"},   {2, "0.25"},        {3, "0.38"},
      {5, "0.63"},   {8, "1.00"},   {100, "12.50"},     {-1, "-0.13"},
      {-5, "-0.63"}, {-8, "-1.00"}, {32767, "4095.88"}, {-32768, "-4096.00"},
  };
  for (const auto& [tick, shown] : cases) EXPECT_EQ(tick_seconds(tick), shown) << tick;
}

TEST(LanguageTest, HoverShowsWhatAnIndexOrWordMeans) {
  const std::string source = demo();
  const auto analysis = analyse(source, {});
  struct Case {
    uint64_t offset;
    std::string expected;  // a part of the hover text
  };
  const Case cases[] = {
      // Text 1 is the first text of :text_data (text 0 is the empty text).
      {after(source, "header=0, "), "text 1: Operation **DARK HARBOUR**, part one"},
      {after(source, "main=0, "), "text 2: Red Squadron is to escort the corvette **Tantive** to"},
      {after(source, "main=60, "), "text 5: The star destroyer **Devastator**"},
      // The cursor right after the last number of the command.
      {after(source, "header=0, 3"), "text 3: MISSION BRIEFING"},
      {after(source, "b_id=20, "), "object 1: **Tantive**, corvette, friend"},
      {after(source, "d_id=30, "), "object 4: **NB 1**, nav buoy, foe"},
      {after(source, "a_tag=60, "), "tag 0: Devastator"},
      // 8 ticks a second: 60 ticks are 7.5 s, 110 ticks 13.75 s.
      {after(source, "c_id=") + 1, "time 60: 7.50 s (8 ticks a second)"},
      {after(source, "b_tag=") + 1, "time 110: 13.75 s"},
      {after(source, "clock_per"), "The first page's duration, in ticks of 1/8 s"},
      {after(source, "clock_period=1"),
       "clock_period 180: the first page's duration, in ticks "
       "of 1/8 s: 22.50 s"},
      {after(source, "zoom=") - 2, "Sets the map view's scale"},
      {after(source, "type=star") - 2, "Object type 16: a capital ship, a foe"},
      {after(source, "map_style=s"), "Map style 0"},
      {after(source, "reaction=f"), "Reaction 1"},
      {after(source, ":object_da"), "Opens the objects of the map"},
      {after(source, "\nnam"), "The object's name"},
  };
  for (const Case& c : cases) {
    const auto hover = hover_at(*analysis, c.offset);
    ASSERT_TRUE(hover.has_value()) << c.expected;
    EXPECT_NE(hover->markdown.find(c.expected), std::string::npos) << hover->markdown;
    EXPECT_LE(hover->range.start, c.offset);
    EXPECT_GE(hover->range.end, c.offset);
  }
  // Inside a text the words are the text's, not keywords.
  EXPECT_FALSE(hover_at(*analysis, after(source, "Red Squad")).has_value());
  // An index naming nothing says so, and so does text 0.
  const auto missing = analyse("\n:page_data\n:page\n:commands\nheader=0, 7\nmain=0, 0\n", {});
  const auto hover = hover_at(*missing, after(missing->source, ", 7") - 1);
  ASSERT_TRUE(hover.has_value());
  EXPECT_NE(hover->markdown.find("no such text"), std::string::npos);
  const auto empty = hover_at(*missing, after(missing->source, ", 0"));
  ASSERT_TRUE(empty.has_value());
  EXPECT_NE(empty->markdown.find("text 0: the empty text"), std::string::npos);
}

std::vector<std::string> labels(const Completions& completions);

// In a CR-LF source a text ends at a line holding only its CR: the line
// after it is :text_data's again, with its keywords' completion and hover.
TEST(LanguageTest, ACrLfBlankLineEndsATextsContext) {
  const std::string source =
      ":text_data\r\ntext\r\nFly now.\r\n\r\ntext\r\nWait.\r\n\r\n:etext_data\r\n:efile\r\n";
  const auto analysis = analyse(source, {});
  const uint64_t second = source.find("text", source.find("Fly"));
  const std::vector<std::string> words = labels(complete_at(*analysis, second));
  EXPECT_NE(std::find(words.begin(), words.end(), "text"), words.end());
  EXPECT_NE(std::find(words.begin(), words.end(), ":etext_data"), words.end());
  const auto hover = hover_at(*analysis, second + 1);
  ASSERT_TRUE(hover.has_value());
  EXPECT_EQ(hover->range.start, second);
  // Inside the text itself, neither.
  EXPECT_TRUE(complete_at(*analysis, source.find("Wait")).entries.empty());
  EXPECT_FALSE(hover_at(*analysis, source.find("Wait") + 1).has_value());
}

std::vector<std::string> labels(const Completions& completions) {
  std::vector<std::string> out;
  for (const CompletionEntry& entry : completions.entries) out.push_back(entry.label);
  return out;
}

TEST(LanguageTest, CompletesWhatMayStandAtTheCursor) {
  const std::string source = demo();
  const auto analysis = analyse(source, {});
  auto has = [](const std::vector<std::string>& list, const std::string& label) {
    return std::find(list.begin(), list.end(), label) != list.end();
  };
  // Keys of an object, at the start of a line inside one.
  const std::vector<std::string> object_keys =
      labels(complete_at(*analysis, after(source, "Pilots\n")));
  EXPECT_TRUE(has(object_keys, "coords0"));
  EXPECT_TRUE(has(object_keys, ":eobject"));
  EXPECT_FALSE(has(object_keys, "header"));
  // Type names after type=, replacing what was typed.
  const uint64_t typed = after(source, "type=x");
  const Completions types = complete_at(*analysis, typed);
  EXPECT_TRUE(has(labels(types), "xwing"));
  EXPECT_TRUE(has(labels(types), "star destroyer"));
  EXPECT_EQ(types.replace.start, typed - 1);
  EXPECT_EQ(types.replace.end, typed);
  // Where the public type table differs, the type's documentation says so.
  const auto documentation = [&types](const std::string& label) {
    for (const CompletionEntry& entry : types.entries) {
      if (entry.label == label) return entry.documentation;
    }
    return std::string();
  };
  EXPECT_NE(documentation("UNKNOWN").find("25 as the B-wing's icon"), std::string::npos);
  EXPECT_NE(documentation("death star").find("48 as an orange crescent and its Death Star as 49"),
            std::string::npos);
  EXPECT_NE(documentation("death star").find("not known"), std::string::npos);
  EXPECT_EQ(documentation("xwing").find("public"), std::string::npos);
  EXPECT_EQ(labels(complete_at(*analysis, after(source, "reaction="))),
            (std::vector<std::string>{"default", "friend", "foe"}));
  EXPECT_EQ(labels(complete_at(*analysis, after(source, "map_style="))),
            (std::vector<std::string>{"space", "surface"}));
  // Page commands as snippets, one placeholder per number.
  const Completions commands = complete_at(*analysis, after(source, "clear_tags=0\n"));
  const auto tag = std::find_if(commands.entries.begin(), commands.entries.end(),
                                [](const CompletionEntry& e) { return e.label == "a_tag"; });
  ASSERT_NE(tag, commands.entries.end());
  EXPECT_EQ(tag->snippet, "a_tag=${1:time}, ${2:tag}, ${3:x}, ${4:y}");
  EXPECT_EQ(commands.entries.size(), std::size(kPageCommands) + 1);
  // Top level and the section keywords.
  EXPECT_TRUE(
      has(labels(complete_at(*analysis, after(source, ":eobject_data\n"))), ":briefing_setup"));
  EXPECT_TRUE(has(labels(complete_at(*analysis, after(source, ":text_data\n"))), "text"));
  // Nothing where nothing may stand: inside a text, after a number, after a
  // name, after :efile.
  EXPECT_TRUE(complete_at(*analysis, after(source, "Red Squadron ")).entries.empty());
  EXPECT_TRUE(complete_at(*analysis, after(source, "minutes=1")).entries.empty());
  EXPECT_TRUE(complete_at(*analysis, after(source, "name=Red")).entries.empty());
  EXPECT_TRUE(complete_at(*analyse(source + "\n", {}), source.size() + 1).entries.empty());
}

TEST(LanguageTest, DefinitionsAndReferencesFollowIndexes) {
  const std::string source = demo();
  const auto analysis = analyse(source, {});
  auto line_of = [&](ByteRange range) {
    return source.substr(range.start, source.find('\n', range.start) - range.start);
  };
  struct Case {
    uint64_t offset;
    std::string definition;  // the line it starts, from its keyword, and the next
  };
  const Case cases[] = {
      {after(source, "header=0, "), "text\nOperation ^DARK HARBOUR^, part one"},
      {after(source, "main=0, "), "text\nRed Squadron is to escort"},
      // The cursor right after the last number of the command.
      {after(source, "main=60, 5"), "text\nThe star destroyer"},
      {after(source, "header=0, 3"), "text\nMISSION BRIEFING"},
      {after(source, "a_tag=60, "), "tag=Devastator"},
      {after(source, "b_tag=110, "), "tag=TIE screen"},
      {after(source, "c_id=60, "), ":object"},
  };
  for (const Case& c : cases) {
    const auto target = definition_at(*analysis, c.offset);
    ASSERT_TRUE(target.has_value()) << c.definition;
    EXPECT_EQ(line_of(*target), c.definition.substr(0, c.definition.find('\n')));
    EXPECT_EQ(source.compare(target->start, c.definition.size(), c.definition), 0) << c.definition;
  }
  // The third object (index 2) is the star destroyer.
  EXPECT_EQ(source.substr(definition_at(*analysis, after(source, "c_id=60, "))->start, 200)
                .find("type=star destroyer"),
            std::string(":object\n").size());
  // Neither a time nor an index naming nothing has a definition.
  EXPECT_FALSE(definition_at(*analysis, after(source, "main=0")).has_value());
  const auto sixth = analyse(replaced_once(source, "main=60, 5", "main=60, 6"), {});
  EXPECT_FALSE(definition_at(*sixth, after(sixth->source, "main=60, ")).has_value());

  // Object 4 is marked twice (d_id=30, 4 and nothing else); object 3 once.
  const std::vector<ByteRange> of_buoy = references_at(*analysis, after(source, "d_id=30, "), true);
  ASSERT_EQ(of_buoy.size(), 2u);
  EXPECT_EQ(line_of(of_buoy[0]), ":object");
  EXPECT_EQ(source.substr(of_buoy[1].start, of_buoy[1].end - of_buoy[1].start), "4");
  // From a definition: tag 0 is shown by a_tag only.
  const std::vector<ByteRange> of_tag = references_at(*analysis, after(source, "tag=Dev"), false);
  ASSERT_EQ(of_tag.size(), 1u);
  EXPECT_EQ(of_tag[0].start, after(source, "a_tag=60, "));
  // From a text's lines: text 5 is shown by main=60, 5; the first text by
  // header=0, 1.
  const std::vector<ByteRange> of_text =
      references_at(*analysis, after(source, "The star destroyer"), false);
  ASSERT_EQ(of_text.size(), 1u);
  EXPECT_EQ(of_text[0].start, after(source, "main=60, 5") - 1);
  const std::vector<ByteRange> of_first =
      references_at(*analysis, after(source, "Operation ^DARK"), false);
  ASSERT_EQ(of_first.size(), 1u);
  EXPECT_EQ(of_first[0].start, after(source, "header=0, 1") - 1);
}

TEST(LanguageTest, SymbolsOutlineSectionsAndTheirParts) {
  const auto analysis = analyse(demo(), {});
  const std::vector<DocumentSymbol> symbols = document_symbols(*analysis);
  std::vector<std::string> names;
  for (const DocumentSymbol& symbol : symbols) names.push_back(symbol.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{":setup", ":object_data", ":briefing_setup", ":page_data",
                                      ":tag_data", ":text_data", ":dump_data", ":efile"}));
  const DocumentSymbol& objects = symbols[1];
  ASSERT_EQ(objects.children.size(), 5u);
  EXPECT_EQ(objects.children[2].name, "Devastator");
  EXPECT_EQ(objects.children[2].detail, "star destroyer");
  const DocumentSymbol& pages = symbols[3];
  ASSERT_EQ(pages.children.size(), 2u);
  // Each page's duration as the preview plays it (the page data's
  // "duration"): clock_period=180 for the first page, one tick for a later
  // one, at 8 ticks a second; not the time of its end_cmds (0 on page 2).
  EXPECT_EQ(pages.children[0].detail, "22.50 s");
  EXPECT_EQ(pages.children[1].detail, "0.13 s");
  // Named as the preview lists them ("Page 1 (map, ...)") and the checker
  // names them ("... on page 2 does nothing visible").
  EXPECT_EQ(pages.children[0].name, "page 1");
  EXPECT_EQ(pages.children[1].name, "page 2");
  EXPECT_EQ(symbols[4].children[1].detail, "TIE screen");
  EXPECT_EQ(symbols[5].children[2].detail, "MISSION BRIEFING");
  EXPECT_EQ(symbols[5].children[0].name, "text 1");
  EXPECT_EQ(symbols[5].children[2].name, "text 3");
  // Every part lies within its section, and its keyword within the part.
  for (const DocumentSymbol& section : symbols) {
    for (const DocumentSymbol& child : section.children) {
      EXPECT_LE(section.range.start, child.range.start);
      EXPECT_GE(section.range.end, child.range.end);
      EXPECT_LE(child.range.start, child.selection.start);
      EXPECT_GE(child.range.end, child.selection.end);
    }
  }
}

TEST(LanguageTest, InlayHintsNameTextsAndObjects) {
  const std::string source = demo();
  const auto analysis = analyse(source, {});
  const uint64_t start = after(source, "clear_tags=0\n");
  const uint64_t end = after(source, "c_id=60, 2\n");
  const std::vector<InlayHint> hints = inlay_hints(*analysis, start, end);
  std::vector<std::pair<uint64_t, std::string>> got;
  for (const InlayHint& hint : hints) got.emplace_back(hint.offset, hint.label);
  EXPECT_EQ(got, (std::vector<std::pair<uint64_t, std::string>>{
                     {after(source, "header=0, 1"), " \"Operation DARK HARBOUR, part one\""},
                     {after(source, "main=0, 2"), " \"Red Squadron is to escort the corvette T…\""},
                     {after(source, "a_id=10, 0"), " Red 1"},
                     {after(source, "b_id=20, 1"), " Tantive"},
                     {after(source, "d_id=30, 4"), " NB 1"},
                     {after(source, "c_id=60, 2"), " Devastator"}}));
}

// The highlighted runs hold exactly the characters the assembled texts
// highlight: the same count, the same characters, in order.
TEST(LanguageTest, HighlightedRunsMatchTheAssembledTexts) {
  const std::string carried =
      ":text_data\ntext\nplain ^bold\nstill bold^ plain ^^ caret\n\ntext\n^on\n\ntext\ncarried "
      "on^ off\n\n:etext_data\n:efile\n";
  for (const std::string& source : {demo(), carried}) {
    const auto analysis = analyse(source, {});
    std::string from_runs;
    for (const ByteRange& run : highlighted_runs(*analysis)) {
      EXPECT_EQ(source.substr(run.start, run.end - run.start).find('\n'), std::string::npos);
      from_runs += source.substr(run.start, run.end - run.start);
    }
    std::string from_texts;
    for (const BriefingText& text : analysis->check.briefing.texts) {
      for (std::size_t i = 0; i < text.chars.size(); ++i) {
        if (text.highlight[i] != 0 && text.chars[i] != '\n') from_texts.push_back(text.chars[i]);
      }
    }
    EXPECT_FALSE(from_texts.empty());
    EXPECT_EQ(from_runs, from_texts);
  }
}

// The documentation of the page commands names the numbers as the manual
// page of the format does, and every word of the tables is documented.
TEST(LanguageTest, WordDocsAgreeWithTheManualAndTheTables) {
  std::ifstream in(TARNVEL_MANUAL_DIR "/tarnvel.5");
  std::map<std::string, std::string> manual;  // command -> its numbers
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".BI ", 0) != 0) continue;
    const std::size_t equals = line.find("= \"");
    if (equals == std::string::npos) continue;
    const std::string numbers = line.substr(equals + 3, line.rfind('"') - equals - 3);
    manual[line.substr(4, equals - 4)] = numbers.substr(numbers.find_first_not_of(' '));
  }
  for (const PageCommand& command : kPageCommands) {
    const WordDoc* doc = find_word_doc(command.keyword, WordKind::kPageCommand);
    ASSERT_NE(doc, nullptr) << command.keyword;
    std::istringstream names{std::string(doc->parameters)};
    int count = 0;
    for (std::string name; names >> name;) ++count;
    EXPECT_EQ(count, 1 + command.arg_count) << command.keyword;
    const auto listed = manual.find(std::string(command.keyword));
    // a_id..c_id and a_tag..c_tag share the manual's entry of d_id and d_tag.
    if (listed != manual.end()) {
      EXPECT_EQ(listed->second, doc->parameters) << command.keyword;
    }
  }
  EXPECT_GE(manual.size(), 8u);
  using namespace keyword;
  for (const auto& table :
       {std::vector<std::string_view>(std::begin(kTopLevel), std::end(kTopLevel)),
        std::vector<std::string_view>(std::begin(kSetupKeys), std::end(kSetupKeys)),
        std::vector<std::string_view>(std::begin(kBriefingSetupKeys), std::end(kBriefingSetupKeys)),
        std::vector<std::string_view>(std::begin(kObjectKeys), std::end(kObjectKeys)),
        std::vector<std::string_view>(std::begin(kPageKeys), std::end(kPageKeys)),
        std::vector<std::string_view>{kObject, kEobjectData, kPage, kEpageData, kTag, kEtagData,
                                      kText, kEtextData, kEcommands}}) {
    for (const std::string_view word : table) {
      EXPECT_NE(find_keyword_doc(word), nullptr) << word;
    }
  }
}

}  // namespace
}  // namespace tarnvel
