/*
 * Turns a briefing file back into source, or into its listing, and checks the source by assembling
 * it again. run_dis parses the arguments, reads the whole file, has it decoded, and hands the
 * result to deliver, which writes to the output file or standard output. For source, assemble_into
 * then builds the bytes anew in memory and differences compares them with those read. The source
 * is delivered before this check, so a failed check changes the exit status and the messages but
 * not the output.
 */
#include "dis/dis.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "binary/briefing_reader.h"
#include "driver/assemble.h"
#include "model/diagnostic.h"
#include "model/version.h"
#include "output/listing.h"
#include "output/publish.h"
#include "output/source_writer.h"
#include "output/writer.h"
#include "platform/files.h"

namespace tarnvel {
namespace {

using namespace std::string_view_literals;

constexpr const char* kUsage = "usage: tarnvel-dis [-o FILE.B] [--listing] FILE.BRF\n";

constexpr const char* kHelp =
    "Reads a briefing file back into source that assembles to the same bytes.\n"
    "\n"
    "  -o FILE.B   write to FILE.B, a new file, instead of standard output\n"
    "  --listing   write the briefing's dump listing instead of source\n"
    "  --help      print this help and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Messages go to standard error as FILE: offset 0x...: error|warning: text.\n"
    "After writing the source, tarnvel-dis assembles it and compares the bytes\n"
    "with the file.\n"
    "\n"
    "Exit status: 0 the source assembles to the file's bytes exactly (or the\n"
    "listing was written); 1 the file could not be read, or the output could not\n"
    "be written, and nothing was written; 2 a source was written, but it cannot\n"
    "reproduce the file exactly (every differing range of bytes is listed).\n";

struct Options {
  std::string input;
  std::string output;  // empty: standard output
  bool listing = false;
};

// At least four upper-case hex digits, more when needed: 26 gives 0x001A and 74565 gives 0x12345.
std::string offset_text(uint64_t offset) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%04" PRIX64, offset);
  return text;
}

void report(std::ostream& err, const std::string& file, const Diagnostic& diagnostic) {
  err << file << ": ";
  // kNoOffset marks a diagnostic about no particular byte; its message goes out without a place.
  if (diagnostic.offset != kNoOffset) err << "offset " << offset_text(diagnostic.offset) << ": ";
  err << (diagnostic.severity == Severity::kError ? "error: " : "warning: ") << diagnostic.message
      << '\n';
}

void report_error(std::ostream& err, const std::string& file, const std::string& message) {
  err << file << ": error: " << message << '\n';
}

// The whole file, or false with errno set.
bool read_file(const std::string& path, std::string& bytes) {
  const int fd = open_for_reading(path.c_str());
  if (fd < 0) return false;
  const bool ok = read_whole_file(fd, bytes);
  // Closing the file may change errno, and run_dis still needs the value of the failed read for
  // its message.
  const int saved = errno;
  close_file(fd);
  errno = saved;
  return ok;
}

// The ranges of offsets at which two files differ, one message each.
std::vector<std::string> differences(std::string_view want, std::string_view got) {
  std::vector<std::string> ranges;
  // Only the bytes both files have can be compared one by one; a difference in length is reported
  // apart, after the loop.
  const std::size_t common = std::min(want.size(), got.size());
  std::size_t i = 0;
  while (i < common) {
    if (want[i] == got[i]) {
      ++i;
      continue;
    }
    const std::size_t first = i;
    while (i < common && want[i] != got[i]) ++i;
    // Both ends belong to the range, hence i - 1: "ABCD" against "AxyD" gives 0x0001 to 0x0002.
    // Equal bytes between two differences split them into two ranges.
    ranges.push_back(offset_text(first) + " to " + offset_text(i - 1));
  }
  // With 6 bytes wanted and 4 got, the range starts at 0x0004. If the last common bytes differ
  // too, they have a range of their own before this one.
  if (want.size() != got.size()) {
    ranges.push_back(offset_text(common) + " to the end: the file has " +
                     std::to_string(want.size()) + " bytes, the source assembles to " +
                     std::to_string(got.size()));
  }
  return ranges;
}

// Writes `text` where the options say. False (with the message given) when
// the output file could not be written.
bool deliver(const Options& options, std::string_view text, std::ostream& out, std::ostream& err) {
  if (options.output.empty()) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    return true;
  }
  switch (publish_bytes(options.output, text)) {
    case PublishResult::kPublished:
      return true;
    case PublishResult::kCouldNotCreate:
      report_error(err, options.output, "could not create the file (is something there already?)");
      return false;
    case PublishResult::kCouldNotWrite:
      report_error(err, options.output, "could not write the file");
      return false;
  }
  // The cases above all return; any other result counts as a failure to write.
  return false;
}

// Assembles `source` as the assembler does, into `file`, which has room
// for `expected` bytes from the start; gives the failure, if any. Unlike
// assemble(), it keeps no listing and lets the briefing go before the bytes
// are compared.
std::optional<Diagnostic> assemble_into(std::string_view source, std::size_t expected,
                                        std::string& file) {
  // A refused source and a lack of memory both come back as a diagnostic, so the caller has one
  // kind of failure to handle. `file` is assigned only at the very end and keeps its old content
  // on failure.
  try {
    Briefing briefing;
    SourceReader reader = make_memory_reader(source);
    // A stream without a buffer drops whatever is written to it, so nothing read_source prints
    // reaches the user.
    std::ostream discarded(nullptr);
    read_source(reader, briefing, discarded);
    std::string refusal = check_briefing_fits(briefing);
    // An empty string means that the briefing fits. The test stands before write_briefing, so a
    // refused briefing yields no bytes.
    if (!refusal.empty()) return error_diagnostic(std::move(refusal));
    ByteSink sink;
    // `expected` is only a size hint: a result of another length still comes out whole, and
    // differences reports it.
    sink.pending.reserve(expected);
    write_briefing(briefing, sink);
    file = std::move(sink.pending);
  } catch (const AssemblyError& error) {
    return error.diagnostic;
  } catch (const std::bad_alloc&) {
    return error_diagnostic("Out of memory.\n");
  }
  return std::nullopt;
}

// Parses the arguments; gives -1 to go on, else the status to exit with.
int parse_arguments(int argc, const char* const* argv, Options& options, std::ostream& out,
                    std::ostream& err) {
  bool have_input = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // Arguments are handled from left to right, so --help or --version ends the run at once, but a
    // wrong argument before it is refused first.
    if (argument == "--help"sv) {
      out << kUsage << kHelp;
      return 0;
    }
    if (argument == "--version"sv) {
      out << "tarnvel-dis " << TARNVEL_VERSION << '\n';
      return 0;
    }
    if (argument == "--listing"sv) {
      options.listing = true;
    } else if (argument == "-o"sv) {
      // An empty name is refused because an empty output stands for standard output. Otherwise the
      // next argument is taken as it is, even with a leading dash: `-o --listing` names a file.
      // When -o is repeated, the last one holds.
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        err << "tarnvel-dis: -o needs a file name\n" << kUsage;
        return kDisUnreadable;
      }
      options.output = argv[++i];
    } else if (argument.size() > 1 && argument[0] == '-') {
      err << "tarnvel-dis: unknown option " << argument << '\n' << kUsage;
      return kDisUnreadable;
    } else if (have_input) {
      err << "tarnvel-dis: more than one briefing file given\n" << kUsage;
      return kDisUnreadable;
    } else {
      // A lone `-` also lands here and is taken as a file name, since the option test above asks
      // for more than one character.
      options.input = std::string(argument);
      have_input = true;
    }
  }
  // An empty argument sets have_input but names no file, so both are tested.
  if (!have_input || options.input.empty()) {
    err << "tarnvel-dis: no briefing file given\n" << kUsage;
    return kDisUnreadable;
  }
  return -1;
}

}  // namespace

int run_dis(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  Options options;
  // Zero and above are exit statuses, --help and --version included; only -1 lets the run go on.
  if (const int status = parse_arguments(argc, argv, options, out, err); status >= 0) {
    return status;
  }
  std::string bytes;
  if (!read_file(options.input, bytes)) {
    report_error(err, options.input, std::string("cannot read: ") + std::strerror(errno));
    return kDisUnreadable;
  }
  BriefingRead read = read_briefing(bytes);
  // Reported before the briefing is tested, so the reasons for a failed read are shown, and so are
  // warnings about a file that could be read.
  for (const Diagnostic& diagnostic : read.diagnostics) report(err, options.input, diagnostic);
  if (!read.briefing) return kDisUnreadable;

  // A listing cannot be assembled, so this branch returns before the self-check and never gives
  // kDisNotReproduced.
  if (options.listing) {
    std::ostringstream listing;
    print_dump(*read.briefing, listing);
    return deliver(options, listing.str(), out, err) ? kDisReproduced : kDisUnreadable;
  }

  SourceText text = write_source(*read.briefing);
  // Nothing below needs the decoded briefing, and assemble_into is about to build another; only
  // the source text and the file's bytes are used from here on.
  read.briefing.reset();
  for (const Diagnostic& warning : text.warnings) report(err, options.input, warning);
  if (!deliver(options, text.source, out, err)) return kDisUnreadable;

  // The self-check: the source must assemble to the very bytes read.
  std::string assembled;
  if (const std::optional<Diagnostic> failure =
          assemble_into(text.source, bytes.size(), assembled)) {
    // Assembler messages may end in line feeds, and report_error adds its own, so those at the end
    // are taken off to avoid blank lines.
    std::string message = failure->message;
    while (!message.empty() && message.back() == '\n') message.pop_back();
    report_error(err, options.input, "the source written does not assemble: " + message);
    return kDisNotReproduced;
  }
  text.source = std::string();
  const std::vector<std::string> ranges = differences(bytes, assembled);
  for (const std::string& range : ranges) {
    report_error(err, options.input, "the source written assembles to other bytes at " + range);
  }
  // No ranges means that length and every byte agree; a single differing byte is enough for
  // kDisNotReproduced, although the source has been written.
  return ranges.empty() ? kDisReproduced : kDisNotReproduced;
}

}  // namespace tarnvel
