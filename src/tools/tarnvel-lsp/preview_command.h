// The language server's door to the live preview: the command
// `tarnvel.preview`, the cursor notification `tarnvel/cursor`, and the
// page's clicks turned into `window/showDocument` requests and its gestures
// into `workspace/applyEdit` requests.
#ifndef TARNVEL_TOOLS_TARNVEL_LSP_PREVIEW_COMMAND_H_
#define TARNVEL_TOOLS_TARNVEL_LSP_PREVIEW_COMMAND_H_

#include "tools/tarnvel-lsp/server.h"

namespace tarnvel::lsp {

// Registers the preview's command and notification with `server`; a build
// without the preview server registers nothing.
void install_preview(Server& server);

}  // namespace tarnvel::lsp

#endif  // TARNVEL_TOOLS_TARNVEL_LSP_PREVIEW_COMMAND_H_
