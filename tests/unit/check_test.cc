// The checker: positions, suggestions, and agreement with the assembler.
#include "check/check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "assembler/assemble.h"
#include "assembler/listing.h"
#include "check/fix.h"
#include "check/position.h"
#include "check/suggest.h"
#include "platform/file_io.h"
#include "source/source_reader.h"
#include "support/file_bytes.h"
#include "tools/tarnvel-check/check_tool.h"

namespace tarnvel {
namespace {

using test_support::file_bytes;

namespace fs = std::filesystem;

const fs::path kSourceDir = TARNVEL_SOURCE_DIR;

TEST(LineIndexTest, ColumnsCountTheBytesOfTheLineWithoutCarriageReturns) {
  struct Case {
    std::string source;
    uint64_t offset;
    uint64_t line;
    uint64_t column;
  };
  const Case cases[] = {
      {"ab\ncd", 0, 1, 1},     {"ab\ncd", 2, 1, 3},   {"ab\ncd", 3, 2, 1},
      {"ab\ncd", 5, 2, 3},     {"ab\r\ncd", 4, 2, 1}, {"a\rb\r\ncd", 2, 1, 2},
      {"a\rb\r\ncd", 6, 2, 2}, {"", 0, 1, 1},         {"\n\n", 2, 3, 1},
  };
  for (const Case& c : cases) {
    const LineIndex lines(c.source);
    const LineColumn place = lines.locate(c.offset);
    EXPECT_EQ(place.line, c.line) << c.offset;
    EXPECT_EQ(place.column, c.column) << c.offset;
  }
  EXPECT_EQ(LineIndex("x\r\na\rb\r\ny").line_text(4), "ab");
}

TEST(SuggestTest, EditDistanceCountsASwapAsOneEdit) {
  EXPECT_EQ(edit_distance("xwing", "xwing"), 0u);
  EXPECT_EQ(edit_distance("xwnig", "xwing"), 1u);
  EXPECT_EQ(edit_distance("", "foe"), 3u);
  EXPECT_EQ(edit_distance("fo", "foe"), 1u);
  EXPECT_EQ(edit_distance("kitten", "sitting"), 3u);
}

TEST(SuggestTest, NearestNameIgnoresCaseAndEdgeSpacesAndRefusesFarWords) {
  const std::vector<std::string_view> names = {"xwing", "ywing", "tie fighter", "death star"};
  EXPECT_EQ(nearest_name("XWING", names), "xwing");
  EXPECT_EQ(nearest_name("xwing ", names), "xwing");
  EXPECT_EQ(nearest_name("tie figther", names), "tie fighter");
  EXPECT_EQ(nearest_name("banana", names), "");
  EXPECT_EQ(nearest_name("", names), "");
}

// The reader's offsets stay right across the refills of a file read in
// blocks: a token past the first block is found where it stands.
TEST(SourceOffsetTest, FileReaderOffsetsCrossBufferRefills) {
  std::string source(70000, '\n');
  source += "  marker=1\n";
  char name[] = "/tmp/tarnvel_offset_XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, source.data(), source.size()), static_cast<ssize_t>(source.size()));
  lseek(fd, 0, SEEK_SET);
  FileSource source_bytes(fd, name);
  SourceReader reader = make_stream_reader(source_bytes);
  std::string token;
  ASSERT_TRUE(next_keyword(reader, token));
  EXPECT_EQ(token, "marker");
  EXPECT_EQ(token_start(source, reader.token_offset), 70002u);
  EXPECT_EQ(source_offset(reader), 70009u);
  close(fd);
  unlink(name);
}

// What the assembler prints while reading and at the end, rebuilt from the
// checker's diagnostics: its own warnings, the listing, its error.
std::string assembler_text_of(const CheckResult& result) {
  std::ostringstream out;
  for (const Diagnostic& diagnostic : result.diagnostics) {
    if (diagnostic.after_recovery) continue;
    const bool own =
        diagnostic.severity == Severity::kError ||
        (diagnostic.severity == Severity::kWarning && diagnostic.message.back() == '\n');
    if (own && diagnostic.severity != Severity::kError) out << diagnostic.message;
  }
  if (result.dump_requested &&
      (!result.failed || result.diagnostics.back().rule == "unfit-briefing")) {
    print_dump(result.briefing, out);
  }
  for (const Diagnostic& diagnostic : result.diagnostics) {
    if (diagnostic.severity == Severity::kError && !diagnostic.after_recovery) {
      out << diagnostic.message;
    }
  }
  return out.str();
}

std::vector<fs::path> golden_sources() {
  std::vector<fs::path> sources;
  for (const auto& entry : fs::recursive_directory_iterator(kSourceDir / "tests/golden")) {
    if (entry.is_regular_file() && entry.path().extension() == ".B")
      sources.push_back(entry.path());
  }
  sources.push_back(kSourceDir / "examples/DEMO.B");
  return sources;
}

// The checker and the assembler agree on every golden source: the same
// verdict and the same messages, and every position lies in the source.
TEST(CheckTest, AgreesWithTheAssemblerOnEveryGoldenSource) {
  CheckOptions options;
  for (const fs::path& path : golden_sources()) {
    const std::string source = file_bytes(path);
    std::ostringstream printed;
    const Assembly assembly = assemble(source, printed);
    const CheckResult result = check_source(source, options);
    EXPECT_EQ(result.failed, assembly.failure.has_value()) << path;
    std::string expected = printed.str();
    if (assembly.failure) expected += assembly.failure->message;
    EXPECT_EQ(assembler_text_of(result), expected) << path;
    for (const Diagnostic& diagnostic : result.diagnostics) {
      EXPECT_LE(diagnostic.offset, source.size()) << path << ": " << diagnostic.message;
    }
  }
}

// Every rule, the ones off by default included, is silent on the bundled
// example and on the golden sources written to be correct.
TEST(CheckTest, EveryRuleIsSilentOnCorrectSources) {
  CheckOptions options;
  for (const CheckRule& rule : check_rules()) options.enabled.insert(std::string(rule.name));
  std::vector<fs::path> sources = {kSourceDir / "examples/DEMO.B"};
  for (const auto& entry : fs::directory_iterator(kSourceDir / "tests/golden/check")) {
    if (entry.path().filename().string().rfind("clean_", 0) == 0) {
      sources.push_back(entry.path() / "MISSION.B");
    }
  }
  ASSERT_GE(sources.size(), 2u);
  for (const fs::path& path : sources) {
    const CheckResult result = check_source(file_bytes(path), options);
    EXPECT_FALSE(result.failed) << path;
    for (const Diagnostic& diagnostic : result.diagnostics) {
      ADD_FAILURE() << path << ": " << diagnostic.message << " [" << diagnostic.rule << "]";
    }
  }
}

// With two coordinate sets, a label is drawn where the set the page views
// puts its object: coords0 on a page viewing set 0, coords1 on one viewing
// set 1. One of the two places is far off the map, the other in its middle.
TEST(CheckTest, LabelClippedReadsTheCoordinateSetThePageViews) {
  struct Case {
    int view;
    const char* coords0;
    const char* coords1;
    bool clipped;
  };
  const Case cases[] = {
      {0, "0 0 0", "9000 0 0", false},
      {0, "9000 0 0", "0 0 0", true},
      {1, "0 0 0", "9000 0 0", true},
      {1, "9000 0 0", "0 0 0", false},
  };
  for (const Case& c : cases) {
    const std::string source =
        std::string(
            ":setup\nnumber_of_coordinate_sets=2\n:esetup\n:object_data\n:object\n"
            "type=corvette\nname=Tantive\ncoords0=") +
        c.coords0 + "\ncoords1=" + c.coords1 +
        "\n:eobject\n:eobject_data\n:briefing_setup\nmap_top=2 2 12\nmap_bot=152 2 198\n"
        "map_set=14 2 150\n:ebriefing_setup\n:page_data\n:page\nview_coord_set=" +
        std::to_string(c.view) +
        "\n:commands\na_id=0 0\nend_cmds=40\n:ecommands\n:epage\n:epage_data\n:tag_data\n"
        ":etag_data\n:text_data\n:etext_data\n:efile\n";
    SCOPED_TRACE(source);
    const CheckResult result = check_source(source, CheckOptions());
    ASSERT_FALSE(result.failed);
    bool clipped = false;
    for (const Diagnostic& diagnostic : result.diagnostics) {
      clipped = clipped || diagnostic.rule == "label-clipped";
    }
    EXPECT_EQ(clipped, c.clipped);
  }
}

TEST(CheckTest, SwitchedOffRulesTakeTheirNotesWithThem) {
  const std::string source =
      ":setup\n:esetup\n:page_data\n:page\n:commands\nheader=9 1\nmain=5 1\nend_cmds=20\n"
      ":ecommands\n:epage\n:epage_data\n:text_data\ntext\nA\n\n:etext_data\n";
  CheckOptions options;
  // What the source's clock and objects are is another matter.
  options.disabled = {"past-page-duration", "other-readers"};
  EXPECT_EQ(check_source(source, options).diagnostics.size(), 2u);
  options.disabled.insert("time-order");
  EXPECT_TRUE(check_source(source, options).diagnostics.empty());
}

}  // namespace
}  // namespace tarnvel

namespace tarnvel {
namespace {

// A page whose words pass what its length word can count is reported at the
// command that passes the limit: 10,922 header commands are 32,766 words,
// the next one makes 32,769.
TEST(CheckTest, PageOfTooManyWordsIsReportedAtTheCommandPastTheLimit) {
  std::string source = ":setup\n:esetup\n:page_data\n:page\n:commands\n";
  for (int i = 0; i < 10922; ++i) source += "header=0 1\n";
  const uint64_t past = source.size();
  source += "main=0 1\nend_cmds=9\n:ecommands\n:epage\n:epage_data\n";
  const CheckResult result = check_source(source, CheckOptions());
  ASSERT_TRUE(result.failed);
  const Diagnostic& error = result.diagnostics.back();
  EXPECT_EQ(error.message, "Page 1 holds 32771 words (at most 32767).\n");
  EXPECT_EQ(error.offset, past);
}

}  // namespace
}  // namespace tarnvel

#include <nlohmann/json.hpp>

#include "check/report.h"

namespace tarnvel {
namespace {

// The suggestion limit, a third of the name's letters and at least one, at
// its edge on both sides; a number at the ends of the 16-bit range.
TEST(SuggestTest, NamesJustWithinTheLimitAreSuggestedAndJustPastItAreNot) {
  struct Case {
    std::string_view word;
    std::string_view expected;
  };
  const std::vector<std::string_view> reactions = {"default", "friend", "foe"};
  const Case cases[] = {
      {"defau", "default"},  // 2 edits of 7 letters: within 7 / 3
      {"defa", ""},          // 3 edits
      {"fo", "foe"},         // 1 edit: at least one is always allowed
      {"f", ""},             // 2 edits of 3 letters
      {"frie", "friend"},    // 2 edits of 6 letters
      {"fri", ""},           // 3 edits
  };
  for (const Case& c : cases) EXPECT_EQ(nearest_name(c.word, reactions), c.expected) << c.word;
}

TEST(CheckTest, NumberRangeWarnsJustPastEachEnd) {
  struct Case {
    std::string_view number;
    bool warns;
  };
  const Case cases[] = {
      {"-32768", false}, {"-32769", true}, {"32767", false}, {"32768", true}, {"-0032768", false},
  };
  for (const Case& c : cases) {
    const std::string source = ":setup\nminutes=" + std::string(c.number) +
                               "\n:esetup\n:page_data\n:page\n:commands\nend_cmds=0\n"
                               ":ecommands\n:epage\n:epage_data\n";
    bool warned = false;
    for (const Diagnostic& diagnostic : check_source(source, CheckOptions()).diagnostics) {
      warned = warned || diagnostic.rule == "number-range";
    }
    EXPECT_EQ(warned, c.warns) << c.number;
  }
}

// A lone carriage return inside a line counts in no column: a diagnostic
// after one is placed as the designer's editor shows it.
TEST(CheckTest, PositionAfterALoneCarriageReturnSkipsIt) {
  const std::string source = ":setup\n:esetup\n \r\r :pgae_data\n";
  const CheckResult result = check_source(source, CheckOptions());
  ASSERT_TRUE(result.failed);
  std::ostringstream out;
  print_text_diagnostics("M.B", source, result.diagnostics, false, out);
  EXPECT_EQ(out.str().substr(0, 14), "M.B:3:3: error");
  const LineIndex lines("x\ny\rz\r\n");
  EXPECT_EQ(lines.locate(4).column, 2u);
  EXPECT_EQ(lines.locate(6).column, 3u);
}

Diagnostic warning_at(uint64_t offset) {
  Diagnostic diagnostic;
  diagnostic.severity = Severity::kWarning;
  diagnostic.offset = offset;
  diagnostic.message = "here";
  diagnostic.rule = "r";
  return diagnostic;
}

// The shown line and the caret under it, from a report's text.
std::pair<std::string, std::string> shown_lines(const std::string& report) {
  std::istringstream in(report);
  std::string head, line, caret;
  std::getline(in, head);
  std::getline(in, line);
  std::getline(in, caret);
  return {line, caret};
}

// Long lines are shown as a window around the column, control bytes by
// their codes, and the caret stands under the byte it points at.
TEST(ReportTest, ShownLinesAreWindowedNamedAndLinedUp) {
  struct Case {
    std::string source;
    uint64_t offset;
    std::string expected_line;  // empty: only the caret is checked
    char under_caret;
  };
  const std::string long_line = std::string(5000, 'a') + "Z" + std::string(5000, 'b');
  const Case cases[] = {
      {"ab\x1b[31mcd", 7, "ab<U+001B>[31mcd", 'c'},
      {"a\tb\x7f"
       "c",
       4, "a\tb<U+007F>c", 'c'},
      {"\xc3\xa9t\xc3\xa9X", 5, "", 'X'},
      {long_line, 5000, "", 'Z'},
      {std::string(300, 'q') + "E", 300, "", 'E'},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    print_text_diagnostics("M.B", c.source, {warning_at(c.offset)}, false, out);
    const auto [line, caret] = shown_lines(out.str());
    SCOPED_TRACE(line);
    if (!c.expected_line.empty()) {
      EXPECT_EQ(line, c.expected_line);
    }
    EXPECT_LE(line.size(), kShownLineWidth + 6);
    ASSERT_EQ(caret.back(), '^');
    // Columns as a terminal counts them: a UTF-8 character is one.
    std::size_t column = 0;
    std::size_t at = 0;
    while (column < caret.size() - 1) {
      if ((static_cast<unsigned char>(line[at]) & 0xC0) != 0x80) ++column;
      ++at;
    }
    while ((static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) ++at;
    EXPECT_EQ(line[at], c.under_caret);
  }
  std::ostringstream out;
  print_text_diagnostics("M.B", long_line, {warning_at(5000)}, false, out);
  const std::string line = shown_lines(out.str()).first;
  EXPECT_EQ(line.substr(0, 3), "...");
  EXPECT_EQ(line.substr(line.size() - 3), "...");
}

// A message quoting a token a whole line long is shown with its middle cut.
TEST(ReportTest, HugeMessagesAreCutInTheMiddle) {
  Diagnostic diagnostic = warning_at(0);
  diagnostic.message = "General command " + std::string(100000, 'w') + " not recognized.\n";
  std::ostringstream out;
  print_text_diagnostics("M.B", "w", {diagnostic}, false, out);
  const std::string head = out.str().substr(0, out.str().find('\n'));
  EXPECT_LT(head.size(), 1100u);
  EXPECT_EQ(head.substr(0, 25), "M.B:1:1: warning: General");
  EXPECT_NE(head.find("www...www"), std::string::npos);
  EXPECT_EQ(head.substr(head.size() - 20), " not recognized. [r]");
}

// A text of many glued lines: the rule's diagnostics stop at the cap with a
// closing note of how many more; 0 keeps them all.
TEST(CheckTest, DiagnosticsOfOneRuleAreCappedWithACount) {
  std::string source =
      ":setup\n:esetup\n:page_data\n:page\n:commands\nmain=0 1\nend_cmds=0\n"
      ":ecommands\n:epage\n:epage_data\n:text_data\ntext\n";
  for (int i = 0; i < 131; ++i) source += "word\n";
  source += "\n:etext_data\n";
  CheckOptions options;
  options.disabled.insert("other-readers");  // the note on a briefing without objects
  options.max_per_rule = 100;
  const std::vector<Diagnostic> capped = check_source(source, options).diagnostics;
  ASSERT_EQ(capped.size(), 101u);
  EXPECT_EQ(capped.back().message,
            "30 more [glued-words] not shown (--max-diagnostics=0 shows all)");
  EXPECT_TRUE(stands_alone(capped.back()));
  options.max_per_rule = 0;
  EXPECT_EQ(check_source(source, options).diagnostics.size(), 130u);
  options.max_per_rule = 130;
  EXPECT_EQ(check_source(source, options).diagnostics.size(), 130u);
}

// The JSON written file by file is one document: each diagnostic with its
// fix-its and its notes, the notes also in the flat list, text that is not
// UTF-8 replaced rather than refused.
TEST(ReportTest, JsonHoldsFixesAndNotesWithTheirPositions) {
  const std::string source = ":setup\n:esetup\n:pgae_data\n";
  const CheckResult result = check_source(source, CheckOptions());
  std::ostringstream out;
  JsonReport report(out);
  report.begin();
  report.add("ONE.B", source, result.diagnostics);
  report.add("\xff.B", "", {});
  report.add("TWO.B", source, result.diagnostics);
  report.end();
  const nlohmann::json document = nlohmann::json::parse(out.str());
  const nlohmann::json& list = document["diagnostics"];
  ASSERT_EQ(list.size(), 4u);
  const nlohmann::json& error = list[0];
  EXPECT_EQ(error["severity"], "error");
  EXPECT_EQ(error["fixes"][0]["replacement"], ":page_data");
  EXPECT_EQ(error["fixes"][0]["range"]["start"]["offset"], 15);
  EXPECT_EQ(error["fixes"][0]["range"]["end"]["column"], 11);
  EXPECT_EQ(error["notes"][0]["message"], "did you mean ':page_data'?");
  EXPECT_EQ(error["notes"][0]["line"], 3);
  EXPECT_EQ(list[1]["severity"], "note");
  EXPECT_EQ(list[2]["file"], "TWO.B");
  std::ostringstream empty;
  JsonReport none(empty);
  none.begin();
  none.end();
  EXPECT_EQ(nlohmann::json::parse(empty.str())["diagnostics"].size(), 0u);
}

}  // namespace
}  // namespace tarnvel

namespace tarnvel {
namespace {

// The lines of a source, each with its line end.
std::vector<std::string> split_lines(const std::string& source) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < source.size()) {
    const std::size_t end = source.find('\n', at);
    const std::size_t next = end == std::string::npos ? source.size() : end + 1;
    lines.push_back(source.substr(at, next - at));
    at = next;
  }
  return lines;
}

// A source with `count` mistakes a designer makes put in at random lines:
// a letter of a keyword changed, a line dropped (a block end among them),
// a line doubled, a stray line, a number too large.
std::string with_mistakes(const std::string& source, unsigned seed, int count) {
  std::vector<std::string> lines = split_lines(source);
  unsigned state = seed * 2654435761u + 1;
  auto next = [&state](std::size_t bound) {
    state = state * 1103515245u + 12345u;
    return static_cast<std::size_t>((state >> 8) % bound);
  };
  for (int i = 0; i < count && !lines.empty(); ++i) {
    const std::size_t at = next(lines.size());
    std::string& line = lines[at];
    switch (next(5)) {
      case 0: {
        const std::size_t letter = line.find_first_of("abcdefghijklmnopqrstuvwxyz");
        if (letter != std::string::npos) line[letter] = line[letter] == 'q' ? 'x' : 'q';
        break;
      }
      case 1:
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
        break;
      case 2:
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line);
        break;
      case 3:
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), "sorties=4\n");
        break;
      default: {
        const std::size_t digit = line.find_first_of("0123456789");
        if (digit != std::string::npos) line.insert(digit, "9999");
        break;
      }
    }
  }
  std::string out;
  for (const std::string& line : lines) out += line;
  return out;
}

// Over sources with mistakes put in, the checker's first error is the
// assembler's, with its message at the place the assembler stops; every
// error after it is marked as found by reading on, and the assembler's own
// output is what the checker reports before it.
TEST(RecoveryTest, FirstErrorIsTheAssemblersOnSourcesWithMistakes) {
  std::vector<std::string> bases;
  for (const fs::path& path : golden_sources()) {
    std::string source = file_bytes(path);
    std::ostringstream printed;
    if (!assemble(source, printed).failure) bases.push_back(std::move(source));
  }
  ASSERT_FALSE(bases.empty());
  int failing = 0;
  int with_more = 0;
  for (unsigned seed = 0; seed < 600; ++seed) {
    const std::string source =
        with_mistakes(bases[seed % bases.size()], seed, 1 + static_cast<int>(seed % 4));
    std::ostringstream printed;
    const Assembly assembly = assemble(source, printed);
    const CheckResult result = check_source(source, CheckOptions{});
    ASSERT_EQ(result.failed, assembly.failure.has_value()) << source;
    std::string expected = printed.str();
    if (assembly.failure) expected += assembly.failure->message;
    EXPECT_EQ(assembler_text_of(result), expected) << source;
    if (!assembly.failure) continue;
    ++failing;
    int errors = 0;
    for (const Diagnostic& diagnostic : result.diagnostics) {
      EXPECT_LE(diagnostic.offset, source.size());
      if (diagnostic.severity != Severity::kError) continue;
      if (errors++ == 0) {
        EXPECT_FALSE(diagnostic.after_recovery) << source;
        EXPECT_EQ(diagnostic.message, assembly.failure->message) << source;
        if (assembly.failure->offset != kNoOffset) {
          EXPECT_EQ(diagnostic.offset, token_start(source, assembly.failure->offset)) << source;
        }
      } else {
        EXPECT_TRUE(diagnostic.after_recovery) << source;
      }
    }
    if (errors > 1) ++with_more;
  }
  // The mistakes made sources fail, and reading on found more in some.
  EXPECT_GT(failing, 100);
  EXPECT_GT(with_more, 10);
}

struct RecoveryCase {
  const char* name;
  const char* body;  // after a setup section
  // Each error's line and rule, in order.
  std::vector<std::pair<uint64_t, std::string>> errors;
};

// Where reading goes on after an error: each later error at its own line,
// a block end missing named as such, and no error made up by reading on.
TEST(RecoveryTest, EveryErrorIsReportedAtItsLine) {
  const RecoveryCase cases[] = {
      {"two misspelt keys in two objects",
       ":object_data\n:object\nnmae=A\n:eobject\n:object\ntpye=xwing\n:eobject\n:eobject_data\n",
       {{5, "unknown-keyword"}, {8, "unknown-keyword"}}},
      {"two misspelt keys on adjacent lines: the second line is read again",
       ":object_data\n:object\nnmae=A\ncrago=B\n:eobject\n:eobject_data\n",
       {{5, "unknown-keyword"}, {6, "unknown-keyword"}}},
      {"a misspelt block end closes its block",
       ":object_data\n:object\nname=A\n:eobjct\n:object\nnmae=B\n:eobject\n:eobject_data\n",
       {{6, "unknown-keyword"}, {8, "unknown-keyword"}}},
      {"a missing :eobject before the section's end",
       ":object_data\n:object\nname=A\n:eobject_data\n:tag_data\ntga\n:etag_data\n",
       {{6, "missing-block-end"}, {8, "unknown-keyword"}}},
      {"missing :ecommands and :epage before the next page",
       ":page_data\n:page\n:commands\nend_cmds=0\n:page\n:commands\nend_cmds=0\n"
       ":ecommands\n:epage\n:epage_data\n",
       {{7, "missing-block-end"}}},
      {"a misspelt section skips to the next section",
       ":objekt_data\n:object\nnmae=A\n:eobject\n:eobject_data\n:text_data\ntexx\n"
       "words\n:etext_data\n",
       {{3, "unknown-keyword"}, {9, "unknown-keyword"}}},
      {"a wrong number of coordinate sets, then a misspelt key",
       ":setup\nnumber_of_coordinate_sets=3\nminuts=2\n:esetup\n",
       {{4, "coord-sets"}, {5, "unknown-keyword"}}},
      {"an error on the last line, without a line end",
       ":object_data\n:object\nnmae",
       {{5, "unknown-keyword"}}},
      {"a Ctrl-Z ends the input: nothing after it is read, after an error either",
       ":object_data\n:object\nnmae=A\n\x1a"
       "\ntpye=xwing\n:objct\n:eobject\n:eobject_data\n:tga_data\n",
       {{5, "unknown-keyword"}}},
      {"misspelt openers one after the other: each is reported, the skipped ends are not",
       ":object_data\n:objct\nname=A\n:eobject\n:objcet\nname=B\n:eobject\n:eobject_data\n",
       {{4, "unknown-keyword"}, {7, "unknown-keyword"}}},
  };
  for (const RecoveryCase& test : cases) {
    const std::string source = std::string(":setup\n:esetup\n") + test.body;
    const CheckResult result = check_source(source, CheckOptions{});
    const LineIndex lines(source);
    std::vector<std::pair<uint64_t, std::string>> errors;
    for (const Diagnostic& diagnostic : result.diagnostics) {
      if (diagnostic.severity == Severity::kError) {
        errors.emplace_back(lines.line_of(diagnostic.offset), diagnostic.rule);
      }
    }
    EXPECT_EQ(errors, test.errors) << test.name;
  }
}

// Past a hundred errors every one is still reported, each at its line, in
// the text and in the JSON that tarnvel-check prints.
TEST(RecoveryTest, EveryErrorPastTheHundredthIsReportedAtItsLine) {
  std::string source = ":setup\n:esetup\n:object_data\n";
  std::vector<uint64_t> planted;
  for (int i = 0; i < 150; ++i) {
    const uint64_t line = 4 + 3 * static_cast<uint64_t>(i);
    // A misspelt key, and now and then a misspelt opener.
    if (i % 3 == 0) {
      source += ":objct\nname=A\n:eobject\n";
      planted.push_back(line);
    } else {
      source += ":object\nnmae=A\n:eobject\n";
      planted.push_back(line + 1);
    }
  }
  source += ":eobject_data\n";
  const fs::path path = fs::path(testing::TempDir()) / "hundreds_of_errors.B";
  std::ofstream(path, std::ios::binary) << source;
  const std::string name = path.string();
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "json" : "text");
    const char* argv[] = {"tarnvel-check", json ? "--format=json" : "--format=text", name.c_str()};
    std::ostringstream out, err;
    EXPECT_EQ(run_check(3, argv, out, err, false), 1);
    std::vector<uint64_t> reported;
    if (json) {
      const nlohmann::json report = nlohmann::json::parse(out.str());
      for (const auto& entry : report["diagnostics"]) {
        if (entry["severity"] == "error") reported.push_back(entry["line"].get<uint64_t>());
      }
    } else {
      const std::string head = name + ":";
      std::istringstream lines(out.str());
      for (std::string line; std::getline(lines, line);) {
        if (line.rfind(head, 0) != 0 || line.find(": error: ") == std::string::npos) continue;
        reported.push_back(std::stoull(line.substr(head.size())));
      }
    }
    EXPECT_EQ(reported, planted);
  }
  fs::remove(path);
}

// The fix-it of a missing block end, applied alone, removes its error and
// adds none: the source then reads as the designer meant.
TEST(RecoveryTest, MissingBlockEndIsNamedAndItsFixItInsertsIt) {
  const std::string source =
      ":setup\r\n:esetup\r\n:page_data\r\n:page\r\n:commands\r\nend_cmds=0\r\n:epage\r\n"
      ":page\r\n:commands\r\nend_cmds=0\r\n:ecommands\r\n:epage\r\n:epage_data\r\n";
  CheckOptions options;
  options.disabled.insert("other-readers");  // the note on a briefing without objects
  const CheckResult result = check_source(source, options);
  ASSERT_TRUE(result.failed);
  ASSERT_GE(result.diagnostics.size(), 2u);
  const Diagnostic& error = result.diagnostics[0];
  EXPECT_EQ(error.rule, "missing-block-end");
  EXPECT_EQ(error.message, ":command command: :epage not recognized.\n");
  EXPECT_EQ(result.diagnostics[1].message,
            "':commands' at line 5 is not closed: ':ecommands' is missing before the ':epage' "
            "of line 7");
  ASSERT_EQ(error.fixes.size(), 1u);
  const std::string fixed = apply_fixes(source, {error});
  EXPECT_EQ(
      fixed.substr(0, fixed.find(":epage\r\n")),
      ":setup\r\n:esetup\r\n:page_data\r\n:page\r\n:commands\r\nend_cmds=0\r\n:ecommands\r\n");
  const CheckResult after = check_source(fixed, CheckOptions{});
  EXPECT_FALSE(after.failed);
  std::ostringstream printed;
  EXPECT_FALSE(assemble(fixed, printed).failure.has_value());
}

}  // namespace
}  // namespace tarnvel

namespace tarnvel {
namespace {

// A briefing made to measure: `objects` x-wings (the last with `appearing`),
// a :briefing_setup with `period` (none when empty), a first page of
// `first` commands, one later page for each of `later`, and `texts`.
struct Made {
  int objects = 1;
  int appearing = 1;
  std::string period = "20";
  std::vector<std::string> first = {"header=0 1", "end_cmds=20"};
  std::vector<std::vector<std::string>> later;
  std::vector<std::string> texts = {"Fly."};
};

Made make(int objects = 1, int appearing = 1, std::string period = "20",
          std::vector<std::string> first = {"header=0 1", "end_cmds=20"},
          std::vector<std::vector<std::string>> later = {},
          std::vector<std::string> texts = {"Fly."}) {
  Made made;
  made.objects = objects;
  made.appearing = appearing;
  made.period = std::move(period);
  made.first = std::move(first);
  made.later = std::move(later);
  made.texts = std::move(texts);
  return made;
}

std::string made_source(const Made& made) {
  std::string out = ":setup\nnumber_of_coordinate_sets=1\n:esetup\n:object_data\n";
  for (int i = 0; i < made.objects; ++i) {
    out += ":object\ntype=xwing\n";
    if (i + 1 == made.objects) out += "appearing=" + std::to_string(made.appearing) + "\n";
    out += ":eobject\n";
  }
  out += ":eobject_data\n:briefing_setup\nmap_style=space\n";
  if (!made.period.empty()) out += "clock_period=" + made.period + "\n";
  out += ":ebriefing_setup\n:page_data\n";
  std::vector<std::vector<std::string>> pages = {made.first};
  pages.insert(pages.end(), made.later.begin(), made.later.end());
  for (const auto& commands : pages) {
    out += ":page\nview_coord_set=0\n:commands\n";
    for (const std::string& command : commands) out += command + "\n";
    out += ":ecommands\n:epage\n";
  }
  out += ":epage_data\n:text_data\n";
  for (const std::string& text : made.texts) out += "text\n" + text + "\n\n";
  return out + ":etext_data\n:efile\n";
}

// The rules on what readers of the file take, just within and just past
// each limit the format's readers set: past it each finds its mistake
// once, where it stands; within it, nothing. Other editors' findings are
// notes that stand alone, each one its own diagnostic.
TEST(CheckTest, ReadersRulesFindJustWhatPassesEachLimit) {
  const std::vector<std::string> to_end = {"header=0 1", "end_cmds=21"};
  std::vector<std::string> thirty_one(31, "Fly.");
  std::vector<std::string> thirty_two(32, "Fly.");
  std::vector<std::string> words_400(199, "clear_text=0");  // 2 words each
  words_400.push_back("end_cmds=0");
  std::vector<std::string> words_401(198, "clear_text=0");
  words_401.push_back("header=0 1");  // 3 words
  words_401.push_back("end_cmds=0");
  const std::string text_1021 = std::string(1020, 'a') + ".";
  const std::string text_1022 = std::string(1021, 'a') + ".";
  struct Case {
    const char* what;
    Made made;
    std::string rule;
    int found;       // diagnostics of the rule that stand alone
    std::string at;  // what the source holds where the first stands
  };
  const Case cases[] = {
      // The first page lasts clock_period ticks; an event at it is reached.
      {"end at the duration", make(), "past-page-duration", 0, ""},
      {"end past the duration", make(1, 1, "20", to_end), "past-page-duration", 1, "20\n"},
      {"no clock_period", make(1, 1, "", to_end), "past-page-duration", 1, ":briefing_setup"},
      {"a negative duration", make(1, 1, "-1", {"end_cmds=0"}), "past-page-duration", 1, "-1\n"},
      // Every later page lasts 1 tick: an event at tick 1 is still reached,
      // as the preview's player plays it; one at tick 2 is not.
      {"later at 0", make(1, 1, "20", {"end_cmds=20"}, {{"main=0 1", "end_cmds=0"}}),
       "later-page-timed", 0, ""},
      {"later at 1", make(1, 1, "20", {"end_cmds=20"}, {{"main=1 1", "end_cmds=1"}}),
       "later-page-timed", 0, ""},
      {"later at 2", make(1, 1, "20", {"end_cmds=20"}, {{"main=2 1", "end_cmds=2"}}),
       "later-page-timed", 1, "2 1\n"},
      {"two later pages",
       make(1, 1, "20", {"end_cmds=20"}, {{"end_cmds=3"}, {"end_cmds=0"}, {"end_cmds=9"}}),
       "later-page-timed", 2, "3\n"},
      // Room for two terminators after at most 1021 bytes.
      {"1021 bytes", make(1, 1, "20", {"end_cmds=0"}, {}, {text_1021}), "text-over-1021", 0, ""},
      {"1022 bytes", make(1, 1, "20", {"end_cmds=0"}, {}, {"Fly.", text_1022}), "text-over-1021", 1,
       "text\n" + text_1022},
      // The text block's 32 entries: text 0 and texts 1 to 31.
      {"31 texts", make(1, 1, "20", {"end_cmds=0"}, {}, thirty_one), "text-past-32", 0, ""},
      {"32 texts", make(1, 1, "20", {"end_cmds=0"}, {}, thirty_two), "text-past-32", 1,
       "text\nFly.\n\n:etext_data"},
      // Another editor: at least 1 and at most 255 objects, at most 400
      // event words a page, the number of craft as its low byte, no
      // brackets in texts.
      {"no objects", make(0), "other-readers", 1, ":object_data"},
      {"255 objects", make(255), "other-readers", 0, ""},
      {"256 objects", make(256), "other-readers", 1, ":object\ntype=xwing\nappearing=1"},
      {"appearing 255", make(1, 255), "other-readers", 0, ""},
      {"appearing 256", make(1, 256), "other-readers", 1, "256\n"},
      {"400 words", make(1, 1, "20", words_400), "other-readers", 0, ""},
      {"401 words", make(1, 1, "20", words_401), "other-readers", 1, ":page"},
      {"brackets", make(1, 1, "20", {"end_cmds=0"}, {}, {"Go [now", "and] wait", "at [X]."}),
       "other-readers", 3, "[now"},
  };
  CheckOptions options;
  options.max_per_rule = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = made_source(c.made);
    const CheckResult result = check_source(source, options);
    ASSERT_FALSE(result.failed) << source;
    std::vector<const Diagnostic*> found;
    for (const Diagnostic& diagnostic : result.diagnostics) {
      if (diagnostic.rule == c.rule && stands_alone(diagnostic)) found.push_back(&diagnostic);
      // No other rule takes these sources amiss.
      if (diagnostic.rule != c.rule) ADD_FAILURE() << diagnostic.message;
    }
    ASSERT_EQ(found.size(), static_cast<std::size_t>(c.found));
    if (found.empty()) continue;
    EXPECT_EQ(source.compare(found[0]->offset, c.at.size(), c.at), 0)
        << source.substr(found[0]->offset, 40);
    const Severity expected = c.rule == "other-readers" ? Severity::kNote : Severity::kWarning;
    for (const Diagnostic* diagnostic : found) EXPECT_EQ(diagnostic->severity, expected);
  }
}

// The rules are switchable by name, each alone.
TEST(CheckTest, ReadersRulesSwitchOffByName) {
  Made made;
  made.objects = 0;
  made.first = {"end_cmds=30"};
  made.later = {{"end_cmds=5"}};
  const std::string source = made_source(made);
  const auto rules_of = [&source](const CheckOptions& options) {
    std::set<std::string> rules;
    for (const Diagnostic& diagnostic : check_source(source, options).diagnostics) {
      rules.insert(diagnostic.rule);
    }
    return rules;
  };
  EXPECT_EQ(rules_of(CheckOptions()),
            (std::set<std::string>{"past-page-duration", "later-page-timed", "other-readers"}));
  for (const std::string rule : {"past-page-duration", "later-page-timed", "other-readers"}) {
    CheckOptions options;
    ASSERT_TRUE(set_check_rule(rule, false, options));
    EXPECT_EQ(rules_of(options).count(rule), 0u) << rule;
    EXPECT_EQ(rules_of(options).size(), 2u) << rule;
  }
}

}  // namespace
}  // namespace tarnvel
