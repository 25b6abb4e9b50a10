// tarnvel-preview --serve: the live preview of a source file, updated each
// time the file is saved.
#ifndef TARNVEL_TOOLS_TARNVEL_PREVIEW_SERVE_H_
#define TARNVEL_TOOLS_TARNVEL_PREVIEW_SERVE_H_

#include <ostream>
#include <string>

namespace tarnvel {

// Serves `file` on 127.0.0.1 (`port`, or a free one when 0), prints the
// page's address on one line of `out`, then follows the file until SIGINT
// or SIGTERM. Each source line the page asks to show is printed on `out` as
// FILE:LINE. Gives the exit status: 0 after a signal, 1 when the file
// cannot be read or the port cannot be had.
int serve_preview(const std::string& file, int port, std::ostream& out, std::ostream& err);

// Whether this build has the live preview server.
bool preview_server_built();

}  // namespace tarnvel

#endif  // TARNVEL_TOOLS_TARNVEL_PREVIEW_SERVE_H_
