// The one entry point of every command-line tool: what each main does
// around its command, so that no tool reports a failure as success or ends
// by an abort.
//
//   int main(int argc, char** argv) {
//     return tarnvel::run_tool_main(argc, argv, {"tarnvel-dis"},
//                                   [](int argc, const char* const* argv) {
//                                     return tarnvel::run_dis(argc, argv, std::cout, std::cerr);
//                                   });
//   }
//
// run_tool_main, in this order:
//  - sets memory aside for the first allocation that fails
//    (reserve_memory_for_failure), so that running out is reported;
//  - installs a terminate handler: std::bad_alloc that escapes anywhere, on
//    any thread and through noexcept code too, removes the temporary file of
//    a publication under way, prints "Out of memory." and ends the process
//    with status 1 (never an abort); any other uncaught exception removes
//    that file too and then aborts as before. When several threads let an
//    exception out at once, the first ends the process; the others wait;
//  - on POSIX, puts /dev/null, opened for reading only, in the place of a
//    closed standard input, output or error, so that no file the tool opens
//    takes that number and a write to a closed standard output fails (EBADF)
//    as it would have, rather than landing in the tool's own output file;
//  - prepares the process (prepare_process: binary standard streams, a
//    file-size limit makes a write fail instead of killing the process);
//  - gives std::cout a buffer of its own over descriptor 1 that remembers
//    the first failed write and its reason;
//  - on Windows, takes the command line as UTF-16 (GetCommandLineW) and
//    hands `body` UTF-8 arguments: every path inside the tools is UTF-8 and is
//    widened again for the system's calls (platform/files.h). While standard
//    output is a console, the console's output code page is UTF-8 (restored
//    at the end), so that the UTF-8 bytes the tools print show as written;
//  - runs `body`; std::bad_alloc that it lets out gives "Out of memory." and
//    status 1;
//  - then flushes and closes standard output, checking every error as
//    coreutils' close_stdout does: when any write to it failed, or the close
//    reports one, "NAME: cannot write standard output: REASON" goes to
//    standard error and the status is 1 whatever `body` returned. A close
//    that fails with EBADF after nothing was written is no failure (standard
//    output was never used). When standard error could not be written, a
//    status of 0 becomes 1.
//
// "Out of memory." goes where the tool's messages go: for the assembler,
// which prints everything on standard output, there (as "Out of memory.\n");
// for the other tools on standard error, as "NAME: Out of memory.\n".
#ifndef TARNVEL_PLATFORM_TOOL_MAIN_H_
#define TARNVEL_PLATFORM_TOOL_MAIN_H_

#include <ostream>

namespace tarnvel {

struct ToolInfo {
  // The command's name, which begins its messages on standard error.
  const char* name;
  // The tool prints its messages on standard output (the assembler does).
  bool messages_on_standard_output = false;
};

// The command itself: the arguments (argv[0] the program, UTF-8 on Windows)
// to an exit status. It writes to std::cout and std::cerr.
using ToolBody = int (*)(int argc, const char* const* argv);

// Runs `body` as the whole of main, as described above, and gives the
// status main returns.
int run_tool_main(int argc, char** argv, const ToolInfo& tool, ToolBody body);

// Flushes `out` and tells whether every byte written to it so far got where
// it goes. The assembler asks before it publishes the briefing file, so that
// a listing or a message that could not be printed stops the file.
bool flushed_intact(std::ostream& out);

}  // namespace tarnvel

#endif  // TARNVEL_PLATFORM_TOOL_MAIN_H_
