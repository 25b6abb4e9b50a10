// The tarnvel-preview command: `tarnvel-preview MISSION.B` writes
// MISSION.B.html, a page that plays the briefing.
#ifndef TARNVEL_TOOLS_TARNVEL_PREVIEW_PREVIEW_TOOL_H_
#define TARNVEL_TOOLS_TARNVEL_PREVIEW_PREVIEW_TOOL_H_

#include <ostream>

namespace tarnvel {

// Runs the whole command with its arguments (argv[0] is the program) and
// gives its exit status: 0 done, 1 failed, 2 a wrong command line. Help and
// version go to `out`, errors to `err`.
int run_preview(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace tarnvel

#endif  // TARNVEL_TOOLS_TARNVEL_PREVIEW_PREVIEW_TOOL_H_
