// The tarnvel-dis command: a briefing file back into source.
#ifndef TARNVEL_TOOLS_TARNVEL_DIS_DIS_H_
#define TARNVEL_TOOLS_TARNVEL_DIS_DIS_H_

#include <ostream>

namespace tarnvel {

// Exit statuses of tarnvel-dis.
constexpr int kDisReproduced = 0;
constexpr int kDisUnreadable = 1;
// A wrong command line, as for every tool.
constexpr int kDisUsage = 2;
constexpr int kDisNotReproduced = 3;

// Runs the whole command with its arguments (argv[0] is the program) and
// gives its exit status. The source or listing goes to `out` (unless -o
// names a file), every message to `err`.
int run_dis(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// Makes the next self-check run out of memory as it begins to assemble, on
// its own thread, as it would when memory is short (for the tests).
void fail_next_self_check_for_testing();

}  // namespace tarnvel

#endif  // TARNVEL_TOOLS_TARNVEL_DIS_DIS_H_
