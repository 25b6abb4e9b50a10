// Fix-its: each mend the checker offers, applied, leaves a source that
// assembles without the diagnostic that offered it; --fix never makes a
// source worse and reaches a source that offers nothing more.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "check/check.h"
#include "check/fix.h"
#include "check/position.h"
#include "check/report.h"
#include "check/suggest.h"

namespace tarnvel {
namespace {

// A correct source with a word of every kind a mend touches.
const std::string kClean =
    ":setup\n"
    "number_of_coordinate_sets=1\n"
    "minutes=5\n"
    ":esetup\n"
    ":briefing_setup\n"
    "map_style=space\n"
    ":ebriefing_setup\n"
    ":object_data\n"
    ":object\n"
    "type=xwing\n"
    "name=Red 1\n"
    "reaction=friend\n"
    "coords0=10 20 30\n"
    "appearing=2\n"
    ":eobject\n"
    ":eobject_data\n"
    ":page_data\n"
    ":page\n"
    "view_coord_set=0\n"
    ":commands\n"
    "header=0 1\n"
    "main=0 2\n"
    "a_id=0 0\n"
    "a_tag=0 0 10 10\n"
    "zoom=5 10 10\n"
    "end_cmds=20\n"
    ":ecommands\n"
    ":epage\n"
    ":epage_data\n"
    ":tag_data\n"
    "tag=Base\n"
    ":etag_data\n"
    ":text_data\n"
    "text\n"
    "Fly ^now^.\n"
    "\n"
    "text\n"
    "Leave it \n"
    "alone.\n"
    "\n"
    ":etext_data\n"
    ":efile\n";

std::string replaced(std::string source, const std::string& from, const std::string& to) {
  const std::size_t at = source.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) source.replace(at, from.size(), to);
  return source;
}

bool has_rule(const CheckResult& result, const std::string& rule) {
  for (const Diagnostic& diagnostic : result.diagnostics) {
    if (diagnostic.rule == rule && diagnostic.severity != Severity::kNote) return true;
  }
  return false;
}

TEST(CheckFixTest, TheBaseSourceIsClean) {
  const CheckResult result = check_source(kClean, CheckOptions());
  EXPECT_FALSE(result.failed);
  for (const Diagnostic& diagnostic : result.diagnostics) ADD_FAILURE() << diagnostic.message;
}

// Each kind of mistake a fix-it mends: the diagnostic carries a fix-it, and
// its fix-its applied give a source that assembles without that diagnostic.
TEST(CheckFixTest, EachFixItMendsItsDiagnostic) {
  struct Case {
    std::string from;
    std::string to;
    std::string rule;
  };
  const Case cases[] = {
      {":page_data\n", ":pgae_data\n", "unknown-keyword"},  // section
      // A word whose read skipped a byte that belongs to no word.
      {":page_data\n", ":pgae\xfe_data\n", "unknown-keyword"},
      {"minutes=5", "minuets=5", "unknown-keyword"},        // key
      {"zoom=5", "Zoom=5", "unknown-keyword"},              // page command
      {"type=xwing", "type=xwnig", "object-type"},          // type name
      {"reaction=friend", "reaction=freind", "reaction"},   // reaction
      {"map_style=space", "map_style=spcae", "map-style"},  // map style
      {"end_cmds=20\n", "", "missing-end-cmds"},            // before :ecommands
      {"Fly ^now^.\n\ntext\n", "Fly ^now^.\ntext\n", "text-keyword-line"},
      {"Fly ^now^.\n", "Fly ^now^\n.\n", "caret-line-end"},
      {"coords0=10 20 30\n", "coords0=10 20\n", "numbers-past-line"},
      {"coords0=10 20 30\n", "coords0=10\n", "unknown-keyword"},  // the key's cascade
      {"coords0=10 20 30", "coords0=10 2500.5", "number-junk"},
      {"coords0=10 20 30", "coords0=10 2500.5 30", "unknown-keyword"},  // its cascade
      {"appearing=2\n", "appearing=2.5\n", "unknown-keyword"},          // the fraction cascade
      {"appearing=2\n", "appearing 2\n", "unknown-keyword"},            // a key without '='
      // A block's end where no block is open: its line goes, blanks and
      // line end with it.
      {":eobject\n", ":eobject\n:eobject\n", "unknown-keyword"},
      {":epage\n", ":epage\n  :epage \r\n", "unknown-keyword"},
      {":ecommands\n", ":ecommands\n:ecommands\n", "unknown-keyword"},

      {"name=Red 1", "name= Red 1", "edge-spaces"},
      {"name=Red 1", "name=Red 1  ", "edge-spaces"},
      {"Leave it \n", "Leave it\n", "glued-words"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    const std::string source = replaced(kClean, c.from, c.to);
    const CheckResult result = check_source(source, CheckOptions());
    ASSERT_TRUE(has_rule(result, c.rule));
    std::vector<Diagnostic> of_rule;
    for (const Diagnostic& diagnostic : result.diagnostics) {
      if (diagnostic.rule == c.rule) of_rule.push_back(diagnostic);
    }
    const std::string fixed = apply_fixes(source, of_rule);
    ASSERT_NE(fixed, source) << "no fix-it";
    const CheckResult after = check_source(fixed, CheckOptions());
    EXPECT_FALSE(after.failed) << fixed;
    EXPECT_FALSE(has_rule(after, c.rule)) << fixed;
  }
}

// Mends that would need a choice are offered as notes only: a cut name, a
// word as near to two names as to one.
TEST(CheckFixTest, NoFixItWhereTheDesignerMustChoose) {
  const std::string cut = replaced(kClean, "name=Red 1", "name=Red Squadron Leader");
  const CheckResult result = check_source(cut, CheckOptions());
  ASSERT_TRUE(has_rule(result, "truncated"));
  bool noted = false;
  for (const Diagnostic& diagnostic : result.diagnostics) {
    EXPECT_TRUE(diagnostic.fixes.empty()) << diagnostic.message;
    noted = noted || diagnostic.message.find("'Red Squadron Lea'") != std::string::npos;
  }
  EXPECT_TRUE(noted);
  // 'zwing' is one edit from xwing and from ywing alike.
  bool tied = false;
  EXPECT_EQ(nearest_name("zwing", {"xwing", "ywing"}, &tied), "xwing");
  EXPECT_TRUE(tied);
  const CheckResult ambiguous =
      check_source(replaced(kClean, "type=xwing", "type=zwing"), CheckOptions());
  for (const Diagnostic& diagnostic : ambiguous.diagnostics) {
    EXPECT_TRUE(diagnostic.fixes.empty()) << diagnostic.message;
  }
}

// Sources with mistakes injected at random: --fix never makes one worse
// (never an error where there was none, never more warnings on a source
// that assembled), and fixing what it gives changes nothing more.
TEST(CheckFixTest, FixNeverMakesASourceWorseAndReachesAFixedPoint) {
  struct Mistake {
    std::string from;
    std::string to;
  };
  const Mistake mistakes[] = {
      {"type=xwing", "type=xwign"},
      {"reaction=friend", "reaction=frend"},
      {":object_data", ":objcet_data"},
      {"minutes=5", "minutes=5.5"},
      {"Fly ^now^.\n\ntext", "Fly ^now^.\ntext"},
      {"Leave it \n", "Leave it\n"},
      {"Fly ^now^.\n", "Fly ^now^.^\n"},
      {"end_cmds=20\n", ""},
      {"coords0=10 20 30", "coords0=10 20"},
      {"name=Red 1", "name=Red 1 "},
      {"header=0 1", "haeder=0 1"},
      {"zoom=5 10 10", "zoom=5 10.5 10"},
      {"main=0 2", "main=0 2\nmain=0 1"},
  };
  std::mt19937 random(20261217);
  for (int trial = 0; trial < 120; ++trial) {
    std::string source = kClean;
    const int count = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < count; ++i) {
      const Mistake& mistake = mistakes[random() % std::size(mistakes)];
      const std::size_t at = source.find(mistake.from);
      if (at != std::string::npos) source.replace(at, mistake.from.size(), mistake.to);
    }
    // Now and then the whole source with CR-LF line ends.
    if (trial % 3 == 0) {
      std::string crlf;
      for (const char c : source) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
      source = crlf;
    }
    SCOPED_TRACE(source);
    const FixOutcome first = fix_source(source, CheckOptions());
    const CheckCounts before = count_check(check_source(source, CheckOptions()));
    const CheckCounts after = count_check(check_source(first.fixed, CheckOptions()));
    EXPECT_TRUE(no_worse(before, after));
    if (!before.failed) {
      EXPECT_FALSE(after.failed);
      EXPECT_LE(after.warnings, before.warnings);
    }
    const FixOutcome second = fix_source(first.fixed, CheckOptions());
    EXPECT_EQ(second.fixed, first.fixed);
  }
}

// Each mended error lets the assembly reach the next, so a source with
// many of them takes a round each: twenty keywords misspelt one after the
// other are all mended in one --fix, and a second finds nothing.
TEST(CheckFixTest, ACascadeOfErrorsIsMendedToTheEnd) {
  std::string source = ":setup\nminutes=5\n:esetup\n:object_data\n";
  for (int i = 0; i < 20; ++i) source += ":objct\n:eobject\n";
  source += ":eobject_data\n:efile\n";
  const FixOutcome first = fix_source(source, CheckOptions());
  EXPECT_TRUE(first.settled);
  EXPECT_EQ(first.fixed.find(":objct"), std::string::npos);
  EXPECT_EQ(fix_source(first.fixed, CheckOptions()).fixed, first.fixed);
}

// A key that swallowed the end_cmds line after it: once its numbers are
// put back, end_cmds is read again, so --fix must not also insert a second
// one before :ecommands. The mended source is clean.
TEST(CheckFixTest, NumbersPutBackComeBeforeTheMendsTheyMakeNeedless) {
  const std::string source = replaced(kClean, "zoom=5 10 10", "zoom=5 10");
  const CheckResult before = check_source(source, CheckOptions());
  ASSERT_TRUE(has_rule(before, "numbers-past-line"));
  ASSERT_TRUE(has_rule(before, "missing-end-cmds"));
  const FixOutcome outcome = fix_source(source, CheckOptions());
  EXPECT_EQ(outcome.fixed, replaced(kClean, "zoom=5 10 10", "zoom=5 10 0"));
  EXPECT_TRUE(check_source(outcome.fixed, CheckOptions()).diagnostics.empty());
}

TEST(CheckFixTest, OverlappingFixItsApplyOnce) {
  Diagnostic a;
  a.fixes.push_back({2, 4, "XY", "a"});
  a.fixes.push_back({6, 6, "+", "insert"});
  Diagnostic b;
  b.fixes.push_back({3, 5, "Z", "overlaps a"});
  b.fixes.push_back({6, 6, "-", "a second insertion at one place"});
  b.fixes.push_back({7, 99, "", "past the end"});
  EXPECT_EQ(apply_fixes("0123456789", {a, b}), "01XY45+6789");
}

}  // namespace
}  // namespace tarnvel

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "tools/tarnvel-check/check_tool.h"

namespace tarnvel {
namespace {

namespace fs = std::filesystem;

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FixFileTest : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/tarnvel-fix-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    path_ = dir_ / "MISSION.B";
    // One misspelt type among many texts: checking and writing it take a
    // while, so that a signal finds the run at any of its steps.
    original_ = replaced(kClean, "type=xwing", "type=xwnig");
    std::string texts;
    for (int i = 0; i < 4000; ++i) texts += "text\nA line of the briefing, one of many.\n\n";
    original_ = replaced(original_, ":etext_data", texts + ":etext_data");
    std::ofstream(path_, std::ios::binary) << original_;
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs --fix on the source in a child process, and gives its wait status.
  int fix_in_child(const std::function<void()>& before, const std::function<void(pid_t)>& during) {
    const pid_t child = fork();
    if (child == 0) {
      before();
      const std::string path = path_.string();
      const char* argv[] = {"tarnvel-check", "--fix", path.c_str()};
      std::ostringstream out;
      std::ostringstream err;
      _exit(run_check(3, argv, out, err, false));
    }
    during(child);
    int status = 0;
    waitpid(child, &status, 0);
    return status;
  }

  void expect_only_the_source() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename());
    EXPECT_EQ(names, std::set<std::string>{"MISSION.B"});
  }

  fs::path dir_;
  fs::path path_;
  std::string original_;
};

TEST_F(FixFileTest, FixReplacesTheSourceKeepingItsPermissions) {
  EXPECT_EQ(fix_in_child([] {}, [](pid_t) {}), 0);
  const std::string fixed = file_bytes(path_);
  EXPECT_EQ(fixed, replaced(original_, "type=xwnig", "type=xwing"));
  EXPECT_EQ(fs::status(path_).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  expect_only_the_source();
}

// A full disk (a file-size limit below the source's size): the source stays
// as it was, the status says so, nothing is left beside it.
TEST_F(FixFileTest, FullDiskLeavesTheSourceAsItWas) {
  const int status = fix_in_child(
      [this] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = original_.size() / 2;
        setrlimit(RLIMIT_FSIZE, &limit);
      },
      [](pid_t) {});
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(file_bytes(path_), original_);
  expect_only_the_source();
}

// SIGINT or SIGTERM at any moment of the run: the source is the original or
// the whole mended source, never anything between, and nothing is left
// beside it.
TEST_F(FixFileTest, SignalAtAnyMomentLeavesTheSourceWholeAndNothingBeside) {
  const std::string fixed = replaced(original_, "type=xwnig", "type=xwing");
  int interrupted = 0;
  for (int trial = 0; trial < 24; ++trial) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << original_;
    const int signal_number = trial % 2 == 0 ? SIGINT : SIGTERM;
    const int status = fix_in_child([signal_number] { std::signal(signal_number, SIG_DFL); },
                                    [trial, signal_number](pid_t child) {
                                      usleep(static_cast<useconds_t>(trial * 10000));
                                      kill(child, signal_number);
                                    });
    if (WIFSIGNALED(status)) ++interrupted;
    const std::string now = file_bytes(path_);
    EXPECT_TRUE(now == original_ || now == fixed) << "trial " << trial;
    expect_only_the_source();
  }
  // Trials end by the signal, before the run could finish.
  EXPECT_GT(interrupted, 0);
}

}  // namespace
}  // namespace tarnvel
