#include "tools/tarnvel-preview/preview_tool.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "assembler/assemble.h"
#include "briefing_file/briefing_reader.h"
#include "briefing_file/briefing_writer.h"
#include "model/diagnostic.h"
#include "model/version.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/publish.h"
#include "preview/preview_html.h"
#include "source/source_reader.h"
#include "tools/tarnvel-preview/serve.h"

namespace tarnvel {
namespace {

constexpr std::string_view kUsage =
    "usage: tarnvel-preview MISSION.B|MISSION.BRF [-o OUTPUT.html] [--no-clobber]\n"
    "       tarnvel-preview --serve MISSION.B [--port PORT]\n";

constexpr std::string_view kHelp =
    "Writes one self-contained HTML page that plays a briefing in a browser.\n"
    "\n"
    "  MISSION.B      a briefing source, assembled in memory\n"
    "  MISSION.BRF    a briefing file (any name ending in .BRF, in any case)\n"
    "  -o NAME        the page to write (default: the input name + .html)\n"
    "  -o -           write the page to standard output\n"
    "  --no-clobber   refuse to replace a page that is already there\n"
    "  --serve        serve a live page on 127.0.0.1 instead, updated each time\n"
    "                 the source is saved; prints its address, runs until\n"
    "                 interrupted\n"
    "  --port PORT    the port to serve on (default: a free one)\n"
    "  --help         this text\n"
    "  --version      the version\n"
    "  --             end the options: the next argument is the input\n"
    "\n"
    "The page appears whole or not at all: a new file, or one that replaces the\n"
    "regular file at its name in one step (never a folder or a link).\n"
    "\n"
    "Exit status:\n"
    "  0  the page was written, or --help or --version was given\n"
    "  1  the input could not be read, holds an error, or gives a briefing that a\n"
    "     briefing file cannot hold; or the page could not be created or written\n"
    "  2  the command line is wrong\n";

struct Options {
  std::string input;
  std::string output;
  bool serve = false;
  bool no_clobber = false;
  int port = 0;
};

// A briefing file is told from a source by its name.
bool names_briefing_file(std::string_view path) {
  if (path.size() < 4) return false;
  const std::string_view ending = path.substr(path.size() - 4);
  static constexpr char kEnding[] = ".brf";
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = ending[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kEnding[i]) return false;
  }
  return true;
}

// The message of a diagnostic without its line end.
std::string_view message_text(const Diagnostic& diagnostic) {
  std::string_view text = diagnostic.message;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// As the other tools give them: FILE: offset 0x...: error|warning: text.
void report(std::ostream& err, const std::string& file, const Diagnostic& diagnostic) {
  err << file << ": ";
  if (diagnostic.offset != kNoOffset) {
    char offset[32];
    std::snprintf(offset, sizeof offset, "0x%04" PRIX64, diagnostic.offset);
    err << "offset " << offset << ": ";
  }
  err << (diagnostic.severity == Severity::kError ? "error: " : "warning: ")
      << message_text(diagnostic) << "\n";
}

// The briefing of a briefing file, read back, or of a source, read as the
// assembler reads it; nothing when it has none, the reason reported on
// `err`.
std::optional<Briefing> read_input(const std::string& path, int fd, std::ostream& err) {
  if (names_briefing_file(path)) {
    // A briefing file is read no further than the most its counts and
    // lengths can hold, whatever the input (a device, an endless pipe).
    std::string bytes;
    if (!read_whole_file(fd, bytes, &briefing_size_bound)) {
      err << path << ": error: "
          << (errno == EFBIG ? std::string(kPastLargestBriefing)
                             : std::string("cannot read: ") + std::strerror(errno))
          << "\n";
      return std::nullopt;
    }
    BriefingRead read = read_briefing(bytes);
    for (const Diagnostic& diagnostic : read.diagnostics) report(err, path, diagnostic);
    return std::move(read.briefing);
  }
  // The assembler's pipeline without its output: the source is read in
  // blocks, and a briefing that the file format cannot hold is refused as
  // the assembler refuses it. Its warnings are not the preview's business:
  // they go to a stream without a buffer, which drops them.
  std::ostream discarded(nullptr);
  try {
    Briefing briefing;
    FileSource source(fd, path);
    SourceReader reader = make_stream_reader(source);
    read_source(reader, briefing, discarded);
    std::string refusal = check_briefing_fits(briefing);
    if (!refusal.empty()) fail(std::move(refusal));
    return briefing;
  } catch (const AssemblyError& error) {
    // An error in a source reads as the assembler prints it: its offset
    // points into the source, not into a briefing file (tarnvel-check shows
    // it as a line and column).
    Diagnostic diagnostic = error.diagnostic;
    diagnostic.offset = kNoOffset;
    report(err, path, diagnostic);
    return std::nullopt;
  }
}

// The page to standard output, in blocks as it is made. False when a write
// failed (the entry point says why when it closes standard output).
bool write_to(std::ostream& out, const Briefing& briefing) {
  ByteSink sink;
  sink.drain_context = &out;
  sink.drain = [](void* stream, const char* bytes, std::size_t count) {
    static_cast<std::ostream*>(stream)->write(bytes, static_cast<std::streamsize>(count));
    return 0;
  };
  write_preview_html(briefing, sink);
  flush_sink(sink);
  out.flush();
  return static_cast<bool>(out);
}

int preview(const Options& options, std::ostream& out, std::ostream& err) {
  const bool to_standard_output = options.output == "-";
  FileCloser input{open_for_reading(options.input.c_str())};
  if (input.fd < 0) {
    err << options.input << ": error: cannot read: " << std::strerror(errno) << "\n";
    return 1;
  }
  // With --no-clobber publishing never replaces anything either; this only
  // spares the work. Without it only a regular file is replaced.
  if (!to_standard_output && options.no_clobber && path_taken(options.output)) {
    err << options.output << ": error: already exists; remove it or choose another name with -o\n";
    return 1;
  }
  const PathKind existing = to_standard_output ? PathKind::kNothing : path_kind(options.output);
  if (existing != PathKind::kNothing && existing != PathKind::kRegularFile) {
    err << options.output << ": error: not a regular file; left alone\n";
    return 1;
  }
  const std::optional<Briefing> briefing = read_input(options.input, input.fd, err);
  if (!briefing) return 1;
  close_file(input.fd);
  input.fd = -1;
  if (to_standard_output) return write_to(out, *briefing) ? 0 : 1;
  const auto produce = [&](ByteSink& sink) { write_preview_html(*briefing, sink); };
  // As tarnvel-build replaces a briefing file: the new page takes the old
  // one's place in one step, with its permission bits.
  const PublishResult result = existing == PathKind::kRegularFile
                                   ? replace_file(options.output, produce)
                                   : publish_file(options.output, produce);
  switch (result) {
    case PublishResult::kPublished:
      return 0;
    case PublishResult::kNotRegularFile:
      err << options.output << ": error: not a regular file; left alone\n";
      return 1;
    case PublishResult::kCouldNotCreate:
      err << options.output << ": error: cannot create the file: " << std::strerror(errno) << "\n";
      return 1;
    case PublishResult::kCouldNotWrite:
      break;
  }
  err << options.output << ": error: cannot write the file\n";
  return 1;
}

}  // namespace

int run_preview(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  Options options;
  bool output_given = false;
  bool options_end = false;  // after `--` every argument is an input
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      if (!options.input.empty() || arg.empty()) {
        err << kUsage;
        return 2;
      }
      options.input = std::string(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    if (arg == "--help") {
      out << kUsage << kHelp;
      return 0;
    }
    if (arg == "--version") {
      out << "tarnvel-preview " << TARNVEL_VERSION << "\n";
      return 0;
    }
    if (arg == "--serve") {
      options.serve = true;
      continue;
    }
    if (arg == "--no-clobber") {
      options.no_clobber = true;
      continue;
    }
    if (arg == "--port") {
      const std::string_view value = i + 1 < argc ? std::string_view(argv[i + 1]) : "";
      int port = 0;
      bool valid = !value.empty() && value.size() <= 5;
      for (const char c : value) {
        valid = valid && c >= '0' && c <= '9';
        if (valid) port = port * 10 + (c - '0');
      }
      if (!valid || port < 1 || port > 65535) {
        err << "tarnvel-preview: error: --port needs a port number from 1 to 65535\n" << kUsage;
        return 2;
      }
      options.port = port;
      ++i;
      continue;
    }
    if (arg == "-o") {
      if (i + 1 >= argc || output_given) {
        err << kUsage;
        return 2;
      }
      options.output = argv[++i];
      output_given = true;
    } else {
      err << "tarnvel-preview: error: unknown option " << arg << "\n" << kUsage;
      return 2;
    }
  }
  if (options.input.empty()) {
    err << kUsage;
    return 2;
  }
  // --port goes with --serve, which serves a source and writes no page.
  if ((options.port != 0 && !options.serve) ||
      (options.serve &&
       (output_given || options.no_clobber || names_briefing_file(options.input)))) {
    err << kUsage;
    return 2;
  }
  if (options.serve) return serve_preview(options.input, options.port, out, err);
  if (!output_given) options.output = options.input + ".html";
  if (options.output.empty()) {
    err << kUsage;
    return 2;
  }
  return preview(options, out, err);
}

}  // namespace tarnvel
