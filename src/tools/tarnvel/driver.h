// The tarnvel command: `tarnvel MISSION.B` assembles MISSION.BRF.
#ifndef TARNVEL_TOOLS_TARNVEL_DRIVER_H_
#define TARNVEL_TOOLS_TARNVEL_DRIVER_H_

#include <ostream>

namespace tarnvel {

// Runs the whole command with its arguments (argv[0] is the program) and
// gives its exit status. Every message goes to `out`; the briefing file is
// written only when everything printed before it reached `out` (status 1
// otherwise, with nothing written).
int run_tarnvel(int argc, const char* const* argv, std::ostream& out);

}  // namespace tarnvel

#endif  // TARNVEL_TOOLS_TARNVEL_DRIVER_H_
