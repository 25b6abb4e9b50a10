// The tarnvel command: `tarnvel MISSION.B` assembles MISSION.BRF.
#ifndef TARNVEL_TOOLS_TARNVEL_DRIVER_H_
#define TARNVEL_TOOLS_TARNVEL_DRIVER_H_

#include <ostream>
#include <string>

#include "model/briefing.h"

namespace tarnvel {

// Runs the whole command with its arguments (argv[0] is the program) and
// gives its exit status. Every message goes to `out`; the briefing file is
// written only when everything printed before it reached `out` (status 1
// otherwise, with nothing written).
int run_tarnvel(int argc, const char* const* argv, std::ostream& out);

// Refuses a briefing that the file format cannot hold (check_briefing_fits);
// otherwise publishes it as a new file `path`, whole or not at all, never
// replacing anything (publish_file). Ends the assembly with the refusal,
// "Could not create file %s\n" (no file could be made, or `path` was taken
// meanwhile) or "Could not write file %s\n".
void write_briefing_file(const std::string& path, const Briefing& briefing);

}  // namespace tarnvel

#endif  // TARNVEL_TOOLS_TARNVEL_DRIVER_H_
