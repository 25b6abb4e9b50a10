// tarnvel-build run in-process: what it prints does not depend on how many
// files it builds at once, and its progress line never mixes with what it
// prints. Its command line end to end is in the golden cases.
#include "tools/tarnvel-build/build_tool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tarnvel {
namespace {

namespace fs = std::filesystem;

const char kGood[] =
    ":setup\n"
    ":esetup\n"
    ":page_data\n"
    ":page\n"
    ":commands\n"
    "end_cmds=0\n"
    ":ecommands\n"
    ":epage\n"
    ":epage_data\n"
    ":briefing_setup\n"
    "map_style=sufrace\n"
    ":ebriefing_setup\n";

const char kBroken[] = ":setup\n:objetc_data\n";

// A folder of sources: the first is large, so that with several jobs it
// finishes after the ones behind it; every third one fails; the others
// warn.
class BuildToolTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tarnvel-build-test-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::string large = std::string(kGood) + ":text_data\n";
    for (int i = 0; i < 1000; ++i)
      large += "text\n" + std::string(400, static_cast<char>('a' + i % 26)) + "\n\n";
    large += ":etext_data\n";
    write("S00.B", large);
    for (int i = 1; i < 12; ++i) {
      write("S" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".B",
            i % 3 == 0 ? kBroken : kGood);
    }
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    paths_.push_back((dir_ / name).string());
  }

  struct Run {
    int status;
    std::string out;
    std::string err;
  };
  Run build(const std::vector<std::string>& options, const BuildTerminal& terminal) {
    std::vector<std::string> words = {"tarnvel-build"};
    words.insert(words.end(), options.begin(), options.end());
    words.insert(words.end(), paths_.begin(), paths_.end());
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    std::ostringstream out;
    std::ostringstream err;
    const int status = run_build(static_cast<int>(argv.size()), argv.data(), out, err, terminal);
    return {status, out.str(), err.str()};
  }

  fs::path dir_;
  std::vector<std::string> paths_;
};

TEST_F(BuildToolTest, PrintsTheSameWhateverTheNumberOfJobs) {
  const Run one = build({"-j", "1", "--listing"}, {});
  EXPECT_EQ(one.status, 1);
  EXPECT_NE(one.err.find("9 built, 3 failed\n"), std::string::npos) << one.err;
  for (const char* jobs : {"2", "5", "12"}) {
    const Run many = build({"-j", jobs, "--listing"}, {});
    EXPECT_EQ(many.status, one.status) << jobs;
    EXPECT_EQ(many.out, one.out) << jobs;
    EXPECT_EQ(many.err, one.err) << jobs;
  }
}

TEST_F(BuildToolTest, ProgressLineIsWipedBeforeAnythingIsPrinted) {
  const Run plain = build({"-j", "3"}, {});
  BuildTerminal terminal;
  terminal.progress = true;
  for (const char* jobs : {"1", "3"}) {
    const Run drawn = build({"-j", jobs}, terminal);
    EXPECT_EQ(drawn.status, plain.status);
    EXPECT_NE(drawn.err.find("/12] building"), std::string::npos) << drawn.err;
    // Whatever follows a drawn line first goes back to its start and clears.
    const std::regex line("\r\033\\[K\\[[0-9]+/12\\] building");
    for (auto it = std::sregex_iterator(drawn.err.begin(), drawn.err.end(), line);
         it != std::sregex_iterator(); ++it) {
      const std::size_t after = static_cast<std::size_t>(it->position() + it->length());
      EXPECT_EQ(drawn.err.compare(after, 4, "\r\033[K"), 0)
          << "printed over the progress line: " << drawn.err.substr(after, 40);
    }
    // Without the lines and their wiping it prints what it prints elsewhere.
    const std::string bare =
        std::regex_replace(std::regex_replace(drawn.err, line, ""), std::regex("\r\033\\[K"), "");
    EXPECT_EQ(bare, plain.err) << jobs;
  }
}

}  // namespace
}  // namespace tarnvel
