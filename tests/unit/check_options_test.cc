// The command line that tarnvel-check and tarnvel-build share: sources,
// `--`, --help, --version, --color, the rule switches and the hand-over of
// each tool's own options, with the exact usage errors.
#include "check/check_options.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/version.h"

namespace tarnvel {
namespace {

void print_test_help(std::ostream& out) { out << "the help\n"; }

struct CommandLineCase {
  std::vector<const char*> args;
  int status;
  std::string out;
  // Empty: nothing on standard error. Otherwise the reason of the usage
  // error, which the usage line and the hint follow.
  std::string why;
  std::vector<std::string> sources;
  ColorMode color = ColorMode::kAuto;
  std::set<std::string, std::less<>> enabled = {};
  std::set<std::string, std::less<>> disabled = {};
  // The values the test tool's -v took.
  std::vector<std::string> values = {};
};

const std::vector<CommandLineCase>& command_line_cases() {
  static const std::vector<CommandLineCase> cases = {
      // Sources: anything not an option, `-` and the empty name included,
      // and everything after `--`.
      {{"A.B", "-", "", "--", "--help", "-Wbogus"},
       -1,
       "",
       "",
       {"A.B", "-", "", "--help", "-Wbogus"}},
      {{"A.B", "-x", "B.B"}, -1, "", "", {"A.B", "B.B"}},
      {{}, 2, "", "no source named", {}},
      {{"--"}, 2, "", "no source named", {}},
      // --help and --version end the reading where they stand.
      {{"--help", "--bogus"}, 0, "the help\n", "", {}},
      {{"A.B", "--version", "--color=bad"},
       0,
       std::string("test-tool ") + TARNVEL_VERSION + "\n",
       "",
       {"A.B"}},
      {{"--bogus", "--help"}, 2, "", "unknown option '--bogus'", {}},
      // --color: the last one counts; the mode must be one of three.
      {{"--color=always", "A.B"}, -1, "", "", {"A.B"}, ColorMode::kAlways},
      {{"--color=never", "A.B"}, -1, "", "", {"A.B"}, ColorMode::kNever},
      {{"--color=never", "--color=auto", "A.B"}, -1, "", "", {"A.B"}, ColorMode::kAuto},
      {{"--color=sometimes", "A.B"},
       2,
       "",
       "--color takes auto, always or never, not 'sometimes'",
       {}},
      {{"--color=", "A.B"}, 2, "", "--color takes auto, always or never, not ''", {}},
      {{"--color", "A.B"}, 2, "", "unknown option '--color'", {}},
      // Rule switches: the later one wins; `unused` names three rules.
      {{"-Wunused", "A.B"},
       -1,
       "",
       "",
       {"A.B"},
       ColorMode::kAuto,
       {"unused-object", "unused-tag", "unused-text"}},
      {{"-Wunused", "-Wno-unused-tag", "-Wno-map-style", "A.B"},
       -1,
       "",
       "",
       {"A.B"},
       ColorMode::kAuto,
       {"unused-object", "unused-text"},
       {"map-style", "unused-tag"}},
      {{"-Wno-map-style", "-Wmap-style", "A.B"},
       -1,
       "",
       "",
       {"A.B"},
       ColorMode::kAuto,
       {"map-style"}},
      {{"-Wbogus", "A.B"}, 2, "", "no rule named 'bogus'", {}},
      {{"-Wno-bogus", "A.B"}, 2, "", "no rule named 'bogus'", {}},
      {{"-W", "A.B"}, 2, "", "no rule named ''", {}},
      {{"-Wno-", "A.B"}, 2, "", "no rule named ''", {}},
      // The tool's own options: -v takes the next argument, whatever it is.
      {{"-v", "--help", "A.B"}, -1, "", "", {"A.B"}, ColorMode::kAuto, {}, {}, {"--help"}},
      {{"-v", "A.B"}, 2, "", "no source named", {}, ColorMode::kAuto, {}, {}, {"A.B"}},
      {{"A.B", "-v"}, 2, "", "-v needs a value", {"A.B"}},
      {{"-r", "A.B"}, 2, "", "-r is refused", {}},
  };
  return cases;
}

TEST(CheckCommandLineTest, ReadsSharedOptionsAndHandsTheRestToTheTool) {
  for (const CommandLineCase& c : command_line_cases()) {
    std::vector<const char*> argv = {"test-tool"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const int argc = static_cast<int>(argv.size());
    std::vector<std::string> values;
    const CheckTool tool{"test-tool", "usage: test-tool FILE\n", print_test_help,
                         [&](int& i, std::string& why) {
                           const std::string_view arg = argv[i];
                           if (arg == "-x") return OwnOption::kTaken;
                           if (arg == "-r") {
                             why = "-r is refused";
                             return OwnOption::kRefused;
                           }
                           if (arg != "-v") return OwnOption::kUnknown;
                           if (i + 1 == argc) {
                             why = "-v needs a value";
                             return OwnOption::kRefused;
                           }
                           values.emplace_back(argv[++i]);
                           return OwnOption::kTaken;
                         }};
    CheckCommandLine command;
    std::ostringstream out;
    std::ostringstream err;
    const int status = read_check_command_line(argc, argv.data(), tool, command, out, err);
    std::string trace = "test-tool";
    for (const char* arg : c.args) trace += std::string(" '") + arg + "'";
    SCOPED_TRACE(trace);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(err.str(), c.why.empty() ? std::string()
                                       : "test-tool: " + c.why +
                                             "\nusage: test-tool FILE\nTry 'test-tool --help'.\n");
    EXPECT_EQ(command.sources, c.sources);
    EXPECT_EQ(command.color, c.color);
    EXPECT_EQ(command.check.enabled, c.enabled);
    EXPECT_EQ(command.check.disabled, c.disabled);
    EXPECT_EQ(values, c.values);
  }
}

TEST(CheckCommandLineTest, ColoursAlwaysOrOnATerminalWhenAuto) {
  CheckCommandLine command;
  EXPECT_TRUE(command.colored(true));
  EXPECT_FALSE(command.colored(false));
  command.color = ColorMode::kAlways;
  EXPECT_TRUE(command.colored(false));
  command.color = ColorMode::kNever;
  EXPECT_FALSE(command.colored(true));
}

}  // namespace
}  // namespace tarnvel
