/*
 * Runs the command-line driver inside the test process, through run_tarnvel, and checks the text
 * it prints, the status it returns and the files it leaves behind. Expected briefing bytes come
 * from calling assemble on the same source in memory, so these tests pin how the driver handles
 * files, not the format itself. The expected messages also fix an order: an existing output or a
 * source that cannot be opened is reported without the banner, while read and create errors follow
 * it. The fixture supplies a temporary folder that write_file fills, run acts on and entries lists
 * afterwards.
 */
#include "tools/tarnvel/driver.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "assembler/assemble.h"
#include "support/file_bytes.h"
#include "tools/tarnvel/credit.h"

namespace tarnvel {
namespace {

using test_support::file_bytes;

namespace fs = std::filesystem;

const char kSource[] =
    ":setup\n"
    "minutes=5\n"
    ":esetup\n"
    ":page_data\n"
    ":page\n"
    ":commands\n"
    "header=0 7\n"
    ":ecommands\n"
    ":epage\n"
    ":epage_data\n";

// Must match the driver's opening text byte for byte, since the tests compare whole outputs; the
// credit comes from credit_text(), so a change there needs no edit here.
std::string banner() {
  return std::string("**\n** X-Wing briefing file assembler.\n** ") + credit_text() +
         "\n** 8/30/93 Version 1.0b\n**\n";
}

// The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
// closed before a caller goes on to run the driver. A file already there is truncated.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The briefing file of kSource, as assembled in memory.
std::string source_file_bytes() {
  std::ostringstream messages;
  const Assembly assembly = assemble(kSource, messages);
  // An EXPECT, because the fatal ASSERT macros return without a value and so cannot be used in a
  // function that returns a string.
  EXPECT_FALSE(assembly.failure.has_value());
  return assembly.file;
}

// The initial -1 differs from both statuses the tests expect, 0 and 1.
struct Outcome {
  std::string out;
  int status = -1;
};

// The argv entries point into the strings of `args`, which must outlive the call. The program name
// comes first, so one argument gives a count of 2.
Outcome run(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"tarnvel"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  std::ostringstream out;
  Outcome result;
  result.status = run_tarnvel(static_cast<int>(argv.size()), argv.data(), out);
  result.out = out.str();
  return result;
}

// Each test works in a fresh temporary folder, named by absolute paths.
class RunTarnvelTest : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array, not a pointer to a literal: mkdtemp replaces the six X characters in
    // place.
    char name[] = "/tmp/tarnvel-driver-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }

  // Paths relative to the test's folder, subfolders included. Directory iteration has no specified
  // order, so the names are sorted to compare with a fixed list.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      names.push_back(fs::relative(entry.path(), dir_).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

// A source of at least `bytes` bytes: pages of commands and a text section
// of many texts, so that the briefing holds many blocks of memory.
std::string large_source(std::size_t bytes) {
  std::string source = ":page_data\n";
  std::size_t pages = 0;
  // A page is 40,924 bytes here, and whole pages are added until half the size is passed: for 5
  // MiB that is 65 pages. The texts then fill the rest.
  while (source.size() < bytes / 2) {
    source += ":page\n:commands\n";
    for (int i = 0; i < 2000; ++i) source += "a_tag=" + std::to_string(i) + ", 1, -2, 3\n";
    source += ":ecommands\n:epage\n";
    ++pages;
  }
  source += ":epage_data\n:text_data\n";
  for (std::size_t i = 0; source.size() < bytes; ++i) {
    source += "text\nline " + std::to_string(i) + " of ^a^ text\nand its second line\n\n";
  }
  source += ":etext_data\n";
  return source;
}

TEST_F(RunTarnvelTest, ALargeSourceGivesTheBytesAssembledInMemoryEachTime) {
  // From 4 MB on the heap grows ahead of the briefing, and the briefing is
  // held until the process ends instead of being freed; a second run in the
  // same process lets the first one's go.
  const std::string text = large_source(std::size_t{5} << 20);
  std::ostringstream messages;
  const Assembly assembly = assemble(text, messages);
  ASSERT_FALSE(assembly.failure.has_value());
  for (const char* name : {"ONE.B", "TWO.B"}) {
    SCOPED_TRACE(name);
    const fs::path source = dir_ / name;
    write_file(source, text);
    const Outcome result = run({source.string()});
    EXPECT_EQ(result.status, 0) << result.out;
    // EXPECT_TRUE on the comparison keeps a mismatch from printing megabytes of binary, as
    // EXPECT_EQ would.
    EXPECT_TRUE(file_bytes(source.string() + "RF") == assembly.file);
  }
}

TEST_F(RunTarnvelTest, AssemblesIntoSourcePathWithRfAppended) {
  for (const char* name : {"MISSION.B", "MISSION", "A.TXT", "m"}) {
    SCOPED_TRACE(name);
    const fs::path source = dir_ / name;
    write_file(source, kSource);
    const Outcome result = run({source.string()});
    EXPECT_EQ(result.out, banner() + "\n\nAssembly finished!");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(file_bytes(source.string() + "RF"), source_file_bytes());
  }
  // All four sources share one folder, so MISSION and MISSION.B must give separate outputs. The
  // order is by byte value: '.' sorts before 'R', and capitals before small letters.
  EXPECT_EQ(entries(), (std::vector<std::string>{"A.TXT", "A.TXTRF", "MISSION", "MISSION.B",
                                                 "MISSION.BRF", "MISSIONRF", "m", "mRF"}));
}

TEST_F(RunTarnvelTest, FurtherArgumentsAreIgnored) {
  const fs::path source = dir_ / "MISSION.B";
  write_file(source, kSource);
  // Never created: treating it as a source too would bring an error message or a further entry.
  const fs::path other = dir_ / "OTHER.B";
  const Outcome result = run({source.string(), other.string(), "-v"});
  EXPECT_EQ(result.out, banner() + "\n\nAssembly finished!");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(entries(), (std::vector<std::string>{"MISSION.B", "MISSION.BRF"}));
}

TEST_F(RunTarnvelTest, FoldersSpacesAndHighBytesInThePath) {
  // Neither byte is valid UTF-8 here, so the path has to pass through unconverted. A hex escape
  // swallows every hex digit after it; the 's' and, below, the 'R' end it after two.
  const fs::path folder = dir_ / "my missions" / "t\xE9st \xFF";
  fs::create_directories(folder);
  const fs::path source = folder / "first mission.\xE9";
  write_file(source, kSource);
  const Outcome result = run({source.string()});
  EXPECT_EQ(result.out, banner() + "\n\nAssembly finished!");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(file_bytes(source.string() + "RF"), source_file_bytes());
  EXPECT_EQ(entries(), (std::vector<std::string>{
                           "my missions",
                           "my missions/t\xE9st \xFF",
                           "my missions/t\xE9st \xFF/first mission.\xE9",
                           "my missions/t\xE9st \xFF/first mission.\xE9RF",
                       }));
}

TEST_F(RunTarnvelTest, OutputNameOfAnyLengthTheFileSystemTakes) {
  // 253 characters give an output name of 255, the longest a folder entry
  // can have.
  const fs::path source = dir_ / std::string(253, 'b');
  write_file(source, kSource);
  const Outcome result = run({source.string()});
  EXPECT_EQ(result.out, banner() + "\n\nAssembly finished!");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(file_bytes(source.string() + "RF"), source_file_bytes());
}

TEST_F(RunTarnvelTest, OutputNameTooLongToCreate) {
  // One character more than the longest name that works: the source can still be created, but with
  // RF its output name has 256.
  const std::string name(254, 'a');
  const fs::path source = dir_ / name;
  write_file(source, kSource);
  const Outcome result = run({source.string()});
  EXPECT_EQ(result.out, banner() + "Could not create file " + source.string() + "RF\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(entries(), std::vector<std::string>{name});
}

TEST_F(RunTarnvelTest, AnythingAtTheOutputNameIsAnExistingFile) {
  struct Case {
    const char* name;
    void (*make)(const fs::path& output);
  };
  const Case cases[] = {
      {"file", [](const fs::path& output) { write_file(output, "old"); }},
      {"empty file", [](const fs::path& output) { write_file(output, ""); }},
      {"unreadable file",
       [](const fs::path& output) {
         write_file(output, "old");
         fs::permissions(output, fs::perms::none);
       }},
      {"folder", [](const fs::path& output) { fs::create_directory(output); }},
      {"dangling link",
       [](const fs::path& output) {
         fs::create_symlink(output.parent_path() / "nowhere", output);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path case_dir = dir_ / c.name;
    fs::create_directory(case_dir);
    const fs::path source = case_dir / "MISSION.B";
    // Never read: it would fail at once.
    write_file(source, "hello\n");
    const fs::path output = case_dir / "MISSION.BRF";
    c.make(output);
    // symlink_status looks at the link itself; status would follow the dangling link and find
    // nothing.
    const auto before = fs::symlink_status(output);
    const std::string content = fs::is_regular_file(before) ? file_bytes(output) : "";

    const Outcome result = run({source.string()});
    EXPECT_EQ(result.out, "File " + output.string() + " already exists\n");
    EXPECT_EQ(result.status, 1);
    const auto after = fs::symlink_status(output);
    EXPECT_EQ(after.type(), before.type());
    EXPECT_EQ(after.permissions(), before.permissions());
    if (fs::is_regular_file(after)) {
      EXPECT_EQ(file_bytes(output), content);
    }
    // Opening the output for writing through the dangling link would have created its target.
    EXPECT_FALSE(fs::exists(case_dir / "nowhere"));
  }
}

TEST_F(RunTarnvelTest, SourceThatCannotBeOpened) {
  fs::create_directory(dir_ / "FOLDER.B");
  struct Case {
    const char* name;
    fs::path source;
  };
  const Case cases[] = {
      {"missing", dir_ / "MISSING.B"},
      {"folder", dir_ / "FOLDER.B"},
      {"in a missing folder", dir_ / "nowhere" / "MISSION.B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome result = run({c.source.string()});
    EXPECT_EQ(result.out, "Cannot open file " + c.source.string() + "\n");
    EXPECT_EQ(result.status, 1);
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"FOLDER.B"});
}

TEST_F(RunTarnvelTest, ReadErrorAfterOpening) {
  // Reading this process's own memory at offset 0 fails: nothing is mapped
  // there.
  const Outcome result = run({"/proc/self/mem"});
  // The banner shows that the open succeeded. No file can be created under /proc, so getting this
  // message and not the one about creating also shows that the source is read before the output is
  // made.
  EXPECT_EQ(result.out, banner() + "Cannot read file /proc/self/mem\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(fs::exists("/proc/self/memRF"));
}

}  // namespace
}  // namespace tarnvel
