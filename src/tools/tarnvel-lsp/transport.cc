#include "tools/tarnvel-lsp/transport.h"

#include <cctype>
#include <charconv>

namespace tarnvel::lsp {
namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Without the cast, a byte above 127 could reach tolower as a negative value, which is
    // undefined.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// Reads one line of a header block into `line`, without its newline. Only
// the first kMostHeaderLineBytes are kept, so that a line that never ends
// costs no memory; `too_long` tells that more were skipped. False when the
// stream ended before any byte.
bool read_header_line(std::istream& in, std::string& line, bool& too_long) {
  line.clear();
  too_long = false;
  std::streambuf& buffer = *in.rdbuf();
  bool any = false;
  for (;;) {
    const int c = buffer.sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      if (!any) in.setstate(std::ios::failbit);
      return any;
    }
    any = true;
    if (c == '\n') return true;
    if (line.size() < kMostHeaderLineBytes) {
      line.push_back(static_cast<char>(c));
    } else {
      too_long = true;
    }
  }
}

}  // namespace

FrameStatus read_frame(std::istream& in, std::string& body) {
  bool have_length = false;
  bool bad = false;
  bool any_line = false;
  std::size_t length = 0;
  std::string line;
  for (;;) {
    bool too_long = false;
    if (!read_header_line(in, line, too_long)) return FrameStatus::kEnd;
    if (too_long) {
      bad = true;
      any_line = true;
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      // Blank lines before a header block are skipped.
      if (!any_line) continue;
      break;
    }
    any_line = true;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) {
      bad = true;
      continue;
    }
    if (!equals_ignoring_case(trim(std::string_view(line).substr(0, colon)), "content-length")) {
      continue;
    }
    const std::string_view value = trim(std::string_view(line).substr(colon + 1));
    std::size_t parsed = 0;
    const auto result = std::from_chars(value.data(), value.data() + value.size(), parsed);
    if (result.ec != std::errc() || result.ptr != value.data() + value.size()) {
      bad = true;
    } else {
      length = parsed;
      have_length = true;
    }
  }
  if (!have_length) return FrameStatus::kBadFrame;
  if (length > kMostBodyBytes) {
    in.ignore(static_cast<std::streamsize>(length));
    return in ? FrameStatus::kBadFrame : FrameStatus::kEnd;
  }
  body.resize(length);
  in.read(body.data(), static_cast<std::streamsize>(length));
  if (static_cast<std::size_t>(in.gcount()) != length) return FrameStatus::kEnd;
  // A body whose header block was damaged is skipped whole, so that the next
  // frame is read from its start.
  return bad ? FrameStatus::kBadFrame : FrameStatus::kMessage;
}

std::string frame(std::string_view body) {
  // The length counts bytes, not characters: "{}" gives 2.
  std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  framed.append(body);
  return framed;
}

}  // namespace tarnvel::lsp
