// The round trip: every source that assembles into a briefing file F is
// written back by the reader and the source writer into a source that
// assembles into F again, byte for byte, with nothing to warn about; and F
// reads whole with the count-strict reader, which finds the briefing F was
// written from.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "assembler/assemble.h"
#include "briefing_file/briefing_reader.h"
#include "model/event_opcode.h"
#include "model/object_types.h"
#include "platform/mixed_bits.h"
#include "source/source_writer.h"
#include "support/file_bytes.h"
#include "support/strict_briefing.h"

namespace tarnvel {
namespace {

using test_support::file_bytes;

namespace fs = std::filesystem;

// The source that the streaming writer hands over in blocks, put together;
// counts the blocks into `blocks` when given. Checks that it lets every
// page's event words go.
std::string streamed_source(Briefing briefing, std::size_t* blocks) {
  std::string source;
  std::size_t count = 0;
  write_source(std::move(briefing), [&](std::string_view block) {
    EXPECT_FALSE(block.empty());
    source += block;
    ++count;
  });
  for (const BriefingPage& page : briefing.pages) EXPECT_TRUE(page.event_words.empty());
  if (blocks != nullptr) *blocks = count;
  return source;
}

// Checks the round trip of `source`; gives false when the source does not
// assemble, so there is nothing to check.
bool check_round_trip(const std::string& source, const std::string& name) {
  std::ostream discarded(nullptr);
  const Assembly first = assemble(source, discarded);
  if (first.failure) return false;
  // A reader that takes every count at its word reads the file to its last
  // entry and finds the briefing it was written from.
  const strict::Read strict_read = strict::read_file(first.file);
  EXPECT_TRUE(strict_read.ok) << name << ": " << strict_read.error;
  if (strict_read.ok) {
    EXPECT_EQ(strict::disagreement(strict_read.file, first.briefing), "") << name;
  }
  const BriefingRead read = read_briefing(first.file);
  EXPECT_TRUE(read.briefing) << name;
  EXPECT_TRUE(read.diagnostics.empty()) << name << ": " << read.diagnostics.front().message;
  if (!read.briefing) return true;
  const SourceText text = write_source(*read.briefing);
  EXPECT_TRUE(text.warnings.empty()) << name << ": " << text.warnings.front().message;
  EXPECT_EQ(streamed_source(*read.briefing, nullptr), text.source) << name;
  const Assembly second = assemble(text.source, discarded);
  EXPECT_FALSE(second.failure) << name << ": " << second.failure->message << text.source;
  EXPECT_TRUE(second.file == first.file) << name << "\n--- source ---\n"
                                         << source << "\n--- written ---\n"
                                         << text.source;
  return true;
}

// The golden sources, the example and the fuzzers' seed sources, among them
// the sources the round-trip fuzzer once failed on.
TEST(RoundTrip, GoldenSourcesSeedsAndTheExample) {
  int checked = 0;
  for (const char* dir : {TARNVEL_SOURCE_DIR "/tests/golden", TARNVEL_SOURCE_DIR "/fuzz/seeds"}) {
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (entry.path().extension() != ".B") continue;
      checked += check_round_trip(file_bytes(entry.path()), entry.path().string()) ? 1 : 0;
    }
  }
  EXPECT_TRUE(check_round_trip(file_bytes(TARNVEL_SOURCE_DIR "/examples/DEMO.B"), "DEMO.B"));
  EXPECT_GE(checked, 5);
}

// A source far larger than a block comes out of the streaming writer as
// the writer gives it whole, in many blocks.
TEST(RoundTrip, StreamedSourceIsTheWholeSourceInBlocks) {
  std::string source = ":setup\nnumber_of_coordinate_sets=1\n:esetup\n:page_data\n";
  for (int p = 0; p < 40; ++p) {
    source += ":page\nview_coord_set=" + std::to_string(p) + "\n:commands\n";
    for (int c = 0; c < 500; ++c) {
      const PageCommand& command = kPageCommands[static_cast<std::size_t>(c % 16)];
      source += std::string(command.keyword) + "=" + std::to_string(c * 7 - 900);
      for (int a = 0; a < command.arg_count; ++a) source += ", " + std::to_string(a * 31 - c);
      source += "\n";
    }
    source += ":ecommands\n:epage\n";
  }
  source += ":epage_data\n:tag_data\ntag=last\n:etag_data\n:efile\n";
  std::ostream discarded(nullptr);
  const Assembly assembly = assemble(source, discarded);
  ASSERT_FALSE(assembly.failure);
  const BriefingRead read = read_briefing(assembly.file);
  ASSERT_TRUE(read.briefing);
  const SourceText whole = write_source(*read.briefing);
  std::size_t blocks = 0;
  EXPECT_EQ(streamed_source(*read.briefing, &blocks), whole.source);
  EXPECT_GT(blocks, 4u);
}

// The briefing files among the fuzzers' seeds, which the briefing-reader
// fuzzer once failed on: when the reader accepts one, the source written
// from it assembles.
TEST(RoundTrip, SeedBriefingFilesGiveSourcesThatAssemble) {
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(TARNVEL_SOURCE_DIR "/fuzz/seeds")) {
    if (entry.path().extension() != ".BRF") continue;
    const BriefingRead read = read_briefing(file_bytes(entry.path()));
    ASSERT_TRUE(read.briefing) << entry.path();
    const SourceText text = write_source(*read.briefing);
    std::ostream discarded(nullptr);
    const Assembly assembly = assemble(text.source, discarded);
    EXPECT_FALSE(assembly.failure) << entry.path() << ": " << assembly.failure->message;
    ++checked;
  }
  EXPECT_GE(checked, 1);
}

// Small seeded generator of valid sources, aimed at what the source writer
// has to get right: names and tags with any byte the language allows, texts
// with `^` anywhere (line ends included), long lines, blank characters and
// highlight carried from text to text, and every page command. Most of
// them assemble (the sources that do not are left out, and must stay few);
// the lint rules are never asked, and most sources would draw warnings.
class SourceGenerator {
 public:
  explicit SourceGenerator(uint64_t seed) : state_(seed) {}

  std::string source() {
    std::string s = ":setup\nnumber_of_coordinate_sets=" + std::to_string(between(1, 2)) +
                    "\nminutes=" + number() + "\n:esetup\n";
    if (chance(4)) s += ":dump_data\n";
    if (chance(5)) {
      s += ":object_data\n";
      for (int i = between(0, 5); i > 0; --i) {
        s += ":object\n";
        s += "type=" + std::string(kObjectTypeNames[between(0, kObjectTypeCount - 1)]) + "\n";
        if (chance(3)) s += "name=" + printable(between(0, 16)) + "\n";
        if (chance(3)) s += "cargo=" + printable(between(0, 16)) + "\n";
        s += "coords0=" + number() + " " + number() + " " + number() + "\n";
        if (chance(2)) s += "coords1=" + number() + "," + number() + "," + number() + "\n";
        static const char* const kReactions[] = {"default", "friend", "foe"};
        if (chance(2)) s += std::string("reaction=") + kReactions[between(0, 2)] + "\n";
        if (chance(2)) s += "appearing=" + number() + "\n";
        if (chance(2)) s += "formation=" + number() + "\n";
        s += ":eobject\n";
      }
      s += ":eobject_data\n";
    }
    s += ":briefing_setup\nmap_top=" + number() + " " + number() + " " + number() +
         "\nmap_style=" + (chance(2) ? "space" : "surface") + "\nclock_period=" + number() +
         "\n:ebriefing_setup\n";
    s += ":page_data\n";
    for (int p = between(1, 4); p > 0; --p) {
      s += ":page\nview_coord_set=" + number() + "\n:commands\n";
      for (int c = between(0, 12); c > 0; --c) {
        const PageCommand& command = kPageCommands[between(0, 15)];
        s += std::string(command.keyword) + "=" + number();
        for (int a = 0; a < command.arg_count; ++a) s += ", " + number();
        s += "\n";
      }
      s += ":ecommands\n:epage\n";
    }
    s += ":epage_data\n";
    if (chance(3)) {
      s += ":tag_data\n";
      for (int t = between(0, 32); t > 0; --t) s += "tag=" + raw(between(0, 60), false) + "\n";
      s += ":etag_data\n";
    }
    if (chance(4)) {
      s += ":text_data\n";
      for (int t = between(0, 8); t > 0; --t) {
        s += "text\n";
        for (int l = between(0, 6); l > 0; --l) {
          std::string line = raw(between(0, chance(6) ? 40 : 240), true);
          line += static_cast<char>('a' + between(0, 25));  // never a blank line
          if (chance(3)) line += '^';
          s += line + "\n";
        }
        s += "\n";
      }
      s += ":etext_data\n";
    }
    return s + ":efile\n";
  }

 private:
  uint64_t next() { return next_mixed_bits(state_); }
  int between(int low, int high) {
    return low + static_cast<int>(next() % static_cast<uint64_t>(high - low + 1));
  }
  bool chance(int in) { return between(1, in) != 1; }
  std::string number() { return std::to_string(between(-32768, 32767)); }
  std::string printable(int length) {
    std::string s;
    for (int i = 0; i < length; ++i) s += static_cast<char>(between(32, 126));
    return s;
  }
  // Bytes a tag or text line may hold: any but 0, 10, 13 and 26; in texts
  // many `^` and blanks.
  std::string raw(int length, bool text) {
    std::string s;
    for (int i = 0; i < length; ++i) {
      const int kind = between(0, 9);
      int c;
      if (text && kind < 2) {
        c = '^';
      } else if (kind < 5) {
        c = ' ';
      } else if (kind < 7) {
        c = between(1, 255);
      } else {
        c = between('a', 'z');
      }
      if (c == 0 || c == '\n' || c == '\r' || c == 26) c = '.';
      s += static_cast<char>(c);
    }
    return s;
  }

  uint64_t state_;
};

// A sample every run; TARNVEL_ROUND_TRIPS=N runs N generated sources.
TEST(RoundTrip, GeneratedSources) {
  const char* wanted = std::getenv("TARNVEL_ROUND_TRIPS");
  const int count = wanted != nullptr ? std::atoi(wanted) : 300;
  int assembled = 0;
  for (int seed = 1; seed <= count; ++seed) {
    SourceGenerator generator(static_cast<uint64_t>(seed));
    assembled += check_round_trip(generator.source(), "seed " + std::to_string(seed)) ? 1 : 0;
    if (::testing::Test::HasFailure()) break;
  }
  ::testing::Test::RecordProperty("assembled", assembled);
  // The generator writes valid sources; the few it does not (a text line
  // cut by the piece limit at the wrong place) must stay few.
  EXPECT_GE(assembled, count * 9 / 10);
}

}  // namespace
}  // namespace tarnvel
