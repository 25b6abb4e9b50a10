// The tarnvel-check command.
#ifndef TARNVEL_TOOLS_TARNVEL_CHECK_CHECK_TOOL_H_
#define TARNVEL_TOOLS_TARNVEL_CHECK_CHECK_TOOL_H_

#include <ostream>

namespace tarnvel {

// Runs the command with its arguments (argv[0] is the program): diagnostics
// on `out`, usage and unreadable files on `err`. `out_is_terminal` decides
// colour under --color=auto. Gives the exit status: 0 no error, 1 an error
// (or a warning under --werror), 2 a usage error or a file not read.
int run_check(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
              bool out_is_terminal);

}  // namespace tarnvel

#endif  // TARNVEL_TOOLS_TARNVEL_CHECK_CHECK_TOOL_H_
