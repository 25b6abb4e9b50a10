// The checker: positions, suggestions, and agreement with the assembler.
#include "check/check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "check/position.h"
#include "check/suggest.h"
#include "assembler/assemble.h"
#include "assembler/listing.h"
#include "source/source_reader.h"

namespace tarnvel {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = TARNVEL_SOURCE_DIR;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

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
  SourceReader reader = make_file_reader(fd, name);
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
    if (diagnostic.severity == Severity::kError) out << diagnostic.message;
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
    const std::string source = read_file(path);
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
    const CheckResult result = check_source(read_file(path), options);
    EXPECT_FALSE(result.failed) << path;
    for (const Diagnostic& diagnostic : result.diagnostics) {
      ADD_FAILURE() << path << ": " << diagnostic.message << " [" << diagnostic.rule << "]";
    }
  }
}

TEST(CheckTest, SwitchedOffRulesTakeTheirNotesWithThem) {
  const std::string source =
      ":setup\n:esetup\n:page_data\n:page\n:commands\nheader=9 1\nmain=5 1\nend_cmds=20\n"
      ":ecommands\n:epage\n:epage_data\n:text_data\ntext\nA\n\n:etext_data\n";
  CheckOptions options;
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
