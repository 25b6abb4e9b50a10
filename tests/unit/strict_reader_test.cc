// The briefing files tarnvel writes, read by the count-strict reader of the
// tests (every count at its word, as other readers of the format take it):
// each reads to its last entry and agrees with the briefing it was written
// from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "assembler/assemble.h"
#include "briefing_file/briefing_reader.h"
#include "support/file_bytes.h"
#include "support/strict_briefing.h"

namespace tarnvel {
namespace {

using test_support::file_bytes;

namespace fs = std::filesystem;

// Checks that `file` reads whole and agrees with `briefing`.
void expect_agreement(const std::string& file, const Briefing& briefing, const std::string& name) {
  const strict::Read read = strict::read_file(file);
  ASSERT_TRUE(read.ok) << name << ": " << read.error;
  EXPECT_EQ(strict::disagreement(read.file, briefing), "") << name;
}

// Every golden briefing file the assembler and tarnvel-build write, with
// the source beside it; and every briefing file a tarnvel-dis case reads
// without a warning, with the briefing tarnvel-dis reads from it, but for
// those of the older form, which end before their 32nd string.
TEST(StrictReader, ReadsEveryGoldenBriefingFileToItsEnd) {
  int written = 0;
  int read_back = 0;
  int older = 0;
  for (const auto& entry : fs::recursive_directory_iterator(TARNVEL_SOURCE_DIR "/tests/golden")) {
    const fs::path& path = entry.path();
    if (path.filename() == "expected.BRF") {
      fs::path source;
      for (const auto& beside : fs::directory_iterator(path.parent_path())) {
        if (beside.path().extension() == ".B") source = beside.path();
      }
      ASSERT_FALSE(source.empty()) << path;
      std::ostream discarded(nullptr);
      const Assembly assembly = assemble(file_bytes(source), discarded);
      ASSERT_FALSE(assembly.failure) << source;
      ASSERT_EQ(assembly.file, file_bytes(path)) << path;
      expect_agreement(assembly.file, assembly.briefing, path.string());
      ++written;
    } else if (path.filename() == "IN.BRF") {
      const std::string file = file_bytes(path);
      const BriefingRead read = read_briefing(file);
      if (!read.briefing || !read.diagnostics.empty()) continue;
      if (read.text_entries_missing != 0) {
        EXPECT_FALSE(strict::read_file(file).ok) << path;
        ++older;
        continue;
      }
      expect_agreement(file, *read.briefing, path.string());
      ++read_back;
    }
  }
  EXPECT_GE(written, 10);
  EXPECT_GE(read_back, 10);
  EXPECT_GE(older, 1);
}

// Around the 32 strings: fewer texts than fill them, as many, and more,
// whose texts from 32 on no such reader reads.
TEST(StrictReader, ReadsEveryNumberOfTexts) {
  for (const int texts : {0, 1, 14, 15, 16, 30, 31, 32, 40}) {
    SCOPED_TRACE(texts);
    std::string source = ":setup\n:esetup\n:page_data\n:page\n:epage\n:epage_data\n:text_data\n";
    for (int t = 0; t < texts; ++t)
      source += t % 3 == 2 ? "text\n\n" : "text=T^" + std::to_string(t) + "\n\n";
    std::ostream discarded(nullptr);
    const Assembly assembly = assemble(source + ":etext_data\n", discarded);
    ASSERT_FALSE(assembly.failure);
    ASSERT_EQ(assembly.briefing.texts.size(), static_cast<std::size_t>(texts));
    expect_agreement(assembly.file, assembly.briefing, "texts " + std::to_string(texts));
  }
}

}  // namespace
}  // namespace tarnvel
