// The tarnvel-lsp command: its options, and the loop that reads frames from
// the client and runs the server between them.
#ifndef TARNVEL_TOOLS_TARNVEL_LSP_LSP_TOOL_H_
#define TARNVEL_TOOLS_TARNVEL_LSP_LSP_TOOL_H_

#include <functional>
#include <istream>
#include <ostream>

#include "tools/tarnvel-lsp/server.h"

namespace tarnvel::lsp {

// Reads frames from `in` on a thread of its own and hands them to the server
// on this one, which also runs the debounced checks when they are due and
// writes every message to `out`. Returns the exit status: 0 after shutdown
// and exit, 1 when the client exits without shutdown or the input ends
// without exit.
int serve(std::istream& in, std::ostream& out, ServerOptions options,
          const std::function<void(Server&)>& setup = {});

// The whole command: `tarnvel-lsp [--stdio] [--debounce=MS]`, `--help`,
// `--version`.
int run_lsp(int argc, const char* const* argv, std::istream& in, std::ostream& out,
            std::ostream& err);

}  // namespace tarnvel::lsp

#endif  // TARNVEL_TOOLS_TARNVEL_LSP_LSP_TOOL_H_
