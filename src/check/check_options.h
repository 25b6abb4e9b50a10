// The command line of the tools that check sources (tarnvel-check and
// tarnvel-build): the sources and the options both take are read here, each
// tool's own options by the tool.
#ifndef TARNVEL_CHECK_CHECK_OPTIONS_H_
#define TARNVEL_CHECK_CHECK_OPTIONS_H_

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"

namespace tarnvel {

// What a tool's reader of its own options made of one.
enum class OwnOption {
  kTaken,
  // An option the tool takes, with a value it does not: the reader gives
  // the reason.
  kRefused,
  // Not one of the tool's options.
  kUnknown,
};

// The tool whose command line is read: its name, which begins every
// message, its usage line, its help, and the reader of its own options.
struct CheckTool {
  std::string_view name;
  std::string_view usage;
  void (*print_help)(std::ostream& out);
  // Reads the option `argv[i]`; it may take the arguments after it as its
  // value, moving `i` to the last one it took. On kRefused `why` says why.
  std::function<OwnOption(int& i, std::string& why)> read_own;
};

// When the messages are coloured (--color=WHEN).
enum class ColorMode { kAuto, kAlways, kNever };

// What the arguments both tools take give.
struct CheckCommandLine {
  // The rules switched on (-WRULE) and off (-Wno-RULE).
  CheckOptions check;
  ColorMode color = ColorMode::kAuto;
  // The sources, in the order given: every argument that is not an option,
  // `-` included, and every one after `--`.
  std::vector<std::string> sources;

  // True when the messages are coloured, given whether they go to a
  // terminal.
  bool colored(bool terminal) const {
    return color == ColorMode::kAlways || (color == ColorMode::kAuto && terminal);
  }
};

// Reads the arguments of `tool` into `command`, handing each option that is
// not shared (--, --help, --version, --color=WHEN, -WRULE, -Wno-RULE) to
// the tool's reader. Gives -1 to go on with at least one source; otherwise
// prints the help or the version on `out`, or a usage error on `err`, and
// gives the status to exit with.
int read_check_command_line(int argc, const char* const* argv, const CheckTool& tool,
                            CheckCommandLine& command, std::ostream& out, std::ostream& err);

// Prints the usage error `why` of `tool` on `err`, with the usage line and
// where to find help; gives the exit status of a usage error, 2.
int check_usage_error(const CheckTool& tool, std::string_view why, std::ostream& err);

}  // namespace tarnvel

#endif  // TARNVEL_CHECK_CHECK_OPTIONS_H_
