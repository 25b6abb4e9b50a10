// The tarnvel-build command: builds many briefing files at once, quietly,
// with positioned diagnostics, replacing earlier outputs.
#ifndef TARNVEL_TOOLS_TARNVEL_BUILD_BUILD_TOOL_H_
#define TARNVEL_TOOLS_TARNVEL_BUILD_BUILD_TOOL_H_

#include <ostream>

namespace tarnvel {

// What the command may draw on standard error.
struct BuildTerminal {
  // Standard error is a terminal: a progress line is drawn there while many
  // files are built.
  bool progress = false;
  // Colours are wanted under --color=auto.
  bool color = false;
};

// Runs the command with its arguments (argv[0] is the program): listings on
// `out`; diagnostics, the closing count and usage errors on `err`.
// Gives the exit status: 0 every file built, 1 any file not built, 2 a usage
// error.
int run_build(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
              const BuildTerminal& terminal);

}  // namespace tarnvel

#endif  // TARNVEL_TOOLS_TARNVEL_BUILD_BUILD_TOOL_H_
