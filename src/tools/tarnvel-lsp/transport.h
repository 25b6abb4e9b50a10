// The framing of the language server protocol over a byte stream: each
// message is a header block (`Content-Length: N`, optionally other fields,
// each line ended by CR-LF) and N bytes of JSON.
#ifndef TARNVEL_TOOLS_TARNVEL_LSP_TRANSPORT_H_
#define TARNVEL_TOOLS_TARNVEL_LSP_TRANSPORT_H_

#include <cstdio>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace tarnvel::lsp {

// The largest body read; a longer one is skipped and reported as a bad frame.
constexpr std::size_t kMostBodyBytes = std::size_t{256} << 20;

// The longest header line kept; a longer one damages its header block.
constexpr std::size_t kMostHeaderLineBytes = 4096;

enum class FrameStatus {
  kMessage,   // `body` holds a message
  kBadFrame,  // a header block without a usable Content-Length; it was skipped
  kEnd,       // the stream ended
};

// Reads the next frame from `in`.
FrameStatus read_frame(std::istream& in, std::string& body);

// The frame of `body`.
std::string frame(std::string_view body);

}  // namespace tarnvel::lsp

#endif  // TARNVEL_TOOLS_TARNVEL_LSP_TRANSPORT_H_
