#include "tools/tarnvel-dis/dis.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "assembler/assemble.h"
#include "assembler/listing.h"
#include "briefing_file/briefing_reader.h"
#include "briefing_file/briefing_writer.h"
#include "briefing_file/byte_diff.h"
#include "model/diagnostic.h"
#include "model/version.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/publish.h"
#include "source/source_writer.h"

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
    "  --          end the options: the next argument is the briefing file\n"
    "\n"
    "Messages go to standard error as FILE: offset 0x...: error|warning: text.\n"
    "After writing the source, tarnvel-dis assembles it and compares the bytes\n"
    "with the file.\n"
    "\n"
    "Exit status:\n"
    "  0  the source was written and assembles to exactly the bytes of the\n"
    "     briefing (for a file of the older form, whose text block lacks some of\n"
    "     its 32 entries, with those empty entries appended; with --listing: the\n"
    "     listing was written)\n"
    "  1  nothing was written: the briefing file could not be read or is not a\n"
    "     readable briefing file, or the output file could not be created or\n"
    "     written; or memory ran out\n"
    "  2  nothing was written: the command line is wrong\n"
    "  3  a source was written, but it cannot reproduce the briefing file\n"
    "     exactly; every differing range of bytes is listed\n";

struct Options {
  std::string input;
  std::string output;  // empty: standard output
  bool listing = false;
};

void report(std::ostream& err, const std::string& file, const Diagnostic& diagnostic) {
  err << file << ": ";
  if (diagnostic.offset != kNoOffset) err << "offset " << offset_text(diagnostic.offset) << ": ";
  err << severity_name(diagnostic.severity) << ": " << diagnostic.message << '\n';
}

void report_error(std::ostream& err, const std::string& file, const std::string& message) {
  err << file << ": error: " << message << '\n';
}

// The whole file, or false with errno set (EFBIG: it goes on past the most
// a briefing file can hold). On success the file stays open as `kept` for
// the caller to read again and close.
bool read_file(const std::string& path, FileBytes& bytes, int& kept) {
  const int fd = open_for_reading(path.c_str());
  if (fd < 0) return false;
  if (bytes.read(fd, &briefing_size_bound)) {
    // The briefing read from the file takes about as many bytes as the
    // file, and the self-check's briefing reuses what the source writer
    // lets go.
    grow_heap_ahead(bytes.size() + bytes.size() / 8);
    kept = fd;
    return true;
  }
  const int saved = errno;
  close_file(fd);
  errno = saved;
  return false;
}

// The file's bytes for the self-check to compare with: held in memory when
// the file cannot be read again (a pipe, a FIFO, a device), else read again
// from the open file `fd`, by offset, so that they are not held while the
// two briefings are.
struct FileToCompare {
  int fd = -1;
  std::size_t size = 0;
  // The bytes, or nullptr to read them from `fd`.
  const char* held = nullptr;
  // Zero bytes compared after the file's: the empty entries that a text
  // block of the older form lacks to hold its 32, which the source's
  // briefing file holds.
  std::size_t appended = 0;
};

// Compares bytes that come in blocks with the file's bytes, keeping only
// the ranges of offsets at which they differ (DifferingRanges).
class Comparison {
 public:
  explicit Comparison(const FileToCompare& file)
      : fd_(file.fd), size_(file.size), appended_(file.appended), held_(file.held) {}

  static int take_block(void* comparison, const char* bytes, std::size_t count) {
    static_cast<Comparison*>(comparison)->take(bytes, count);
    return 0;
  }

  void take(const char* bytes, std::size_t count) {
    while (count > 0) {
      const std::size_t part = std::min(count, kSinkBlockSize);
      take_part(bytes, part);
      bytes += part;
      count -= part;
    }
  }

  // The file could not be read again.
  bool unreadable() const { return unreadable_; }

  // The ranges, once every byte has come; a difference in size, which is
  // always listed, comes last, after the count of those not listed.
  std::vector<std::string> finish() { return ranges_.finish(size_ + appended_, got_, appended_); }

 private:
  // Compares at most a block.
  void take_part(const char* bytes, std::size_t count) {
    const std::size_t common = got_ < size_ ? std::min(count, size_ - got_) : 0;
    compare_file_part(bytes, common);
    // The appended zero bytes, past the file's end.
    const std::size_t past = got_ + common;
    const std::size_t end = size_ + appended_;
    const std::size_t zeros = past < end ? std::min(count - common, end - past) : 0;
    if (zeros != 0) {
      static constexpr char kZeros[64] = {};
      for (std::size_t done = 0; done < zeros;) {
        const std::size_t part = std::min(zeros - done, sizeof kZeros);
        ranges_.compare(kZeros, bytes + common + done, part);
        done += part;
      }
    }
    got_ += count;
  }

  // Compares `common` bytes with the file's at got_.
  void compare_file_part(const char* bytes, std::size_t common) {
    const char* want = held_ != nullptr ? held_ + got_ : nullptr;
    if (want == nullptr) {
      want_.resize(common);
      std::size_t done = 0;
      while (done < common && !unreadable_) {
        const long got = read_at(fd_, &want_[done], common - done, got_ + done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) unreadable_ = true;
        if (got > 0) done += static_cast<std::size_t>(got);
      }
      want = want_.data();
    }
    ranges_.compare(want, bytes, common);
  }

  int fd_;
  std::size_t size_;
  std::size_t appended_;
  const char* held_;
  // The file's bytes for the block being compared.
  std::string want_;
  bool unreadable_ = false;
  std::size_t got_ = 0;
  DifferingRanges ranges_;
};

// What the self-check found: the source does not assemble (`failure`), or
// it assembles to bytes that differ from the file's at `ranges`.
struct CheckResult {
  std::optional<Diagnostic> failure;
  // Each as "0x... to 0x...", or "... and N more like this" after the
  // ranges listed.
  std::vector<std::string> ranges;
  // The file could not be read again to compare its bytes.
  bool unreadable = false;
  // Memory ran out: the source could not be checked.
  bool out_of_memory = false;
};

// Assembles the source read from `fd` as the assembler does and compares
// its bytes block by block with those of `file`; neither the source nor the
// bytes are kept. Reads `fd` to its end whatever happens, so that the writer
// never waits on it.
std::atomic<bool> g_fail_next_self_check{false};

CheckResult check_source(int fd, const FileToCompare& file) {
  CheckResult result;
  try {
    if (g_fail_next_self_check.exchange(false)) throw std::bad_alloc();
    Briefing briefing;
    FileSource source(fd, "the source written");
    SourceReader reader = make_stream_reader(source);
    std::ostream discarded(nullptr);
    read_source(reader, briefing, discarded);
    std::string refusal = check_briefing_fits(briefing);
    if (!refusal.empty()) {
      result.failure = error_diagnostic(std::move(refusal));
    } else {
      Comparison comparison(file);
      ByteSink sink;
      sink.drain = &Comparison::take_block;
      sink.drain_context = &comparison;
      write_briefing(briefing, sink);
      flush_sink(sink);
      result.ranges = comparison.finish();
      result.unreadable = comparison.unreadable();
    }
  } catch (const AssemblyError& error) {
    result.failure = error.diagnostic;
  } catch (const std::bad_alloc&) {
    result.out_of_memory = true;
  }
  char rest[4096];
  for (;;) {
    const long got = read_some(fd, rest, sizeof rest);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
  }
  return result;
}

// The self-check running alongside the source writer: the source goes to
// it through a pipe, block by block, and it assembles what it reads on a
// thread of its own. The pipe is the only thing the two threads share
// until finish() has joined the thread.
class SelfCheck {
 public:
  SelfCheck() = default;
  SelfCheck(const SelfCheck&) = delete;
  SelfCheck& operator=(const SelfCheck&) = delete;
  ~SelfCheck() { end_source(); }

  // Starts the self-check on `file`; false, with errno set, when its pipe
  // or its thread could not be made.
  bool start(const FileToCompare& file) {
    if (!make_pipe(fds_)) return false;
    try {
      // The thread runs while the output's temporary file exists: it takes
      // no signal, so that the main thread takes them all (see publish.h).
      const SignalsBlockedInNewThreads quiet;
      thread_ = std::thread([this, file] {
        result_ = check_source(fds_[0], file);
        close_file(fds_[0]);
      });
      return true;
    } catch (const std::system_error& error) {
      close_file(fds_[0]);
      close_file(fds_[1]);
      fds_[0] = fds_[1] = -1;
      errno = error.code().value();
      return false;
    }
  }

  void take(std::string_view block) {
    while (!block.empty() && fds_[1] >= 0) {
      const long wrote = write_some(fds_[1], block.data(), block.size());
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        broken_ = true;
        end_source();
        break;
      }
      block.remove_prefix(static_cast<std::size_t>(wrote));
    }
  }

  // Ends the source and gives what the self-check found.
  CheckResult finish() {
    end_source();
    if (broken_) result_.failure = error_diagnostic("the source could not be handed over\n");
    return std::move(result_);
  }

 private:
  void end_source() {
    if (fds_[1] >= 0) {
      close_file(fds_[1]);
      fds_[1] = -1;
    }
    if (thread_.joinable()) thread_.join();
  }

  int fds_[2] = {-1, -1};
  bool broken_ = false;
  std::thread thread_;
  CheckResult result_;
};

// Reports an output file that could not be written; true when `result`
// says it was. `error` is the errno publication left: a file that could not
// be created is reported with the system's reason (a missing folder, one
// that cannot be written to, a name already taken).
bool published(const Options& options, PublishResult result, int error, std::ostream& err) {
  switch (result) {
    case PublishResult::kPublished:
      return true;
    case PublishResult::kCouldNotCreate:
    case PublishResult::kNotRegularFile:
      report_error(err, options.output,
                   std::string("could not create the file: ") + std::strerror(error));
      return false;
    case PublishResult::kCouldNotWrite:
      report_error(err, options.output, "could not write the file");
      return false;
  }
  return false;
}

// Writes `text` where the options say. False (with the message given) when
// the output file could not be written.
bool deliver(const Options& options, std::string_view text, std::ostream& out, std::ostream& err) {
  if (options.output.empty()) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    return true;
  }
  const PublishResult result = publish_bytes(options.output, text);
  return published(options, result, errno, err);
}

// Parses the arguments; gives -1 to go on, else the status to exit with.
int parse_arguments(int argc, const char* const* argv, Options& options, std::ostream& out,
                    std::ostream& err) {
  bool have_input = false;
  bool options_end = false;  // after `--` every argument is a briefing file
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!options_end && argument.size() > 1 && argument[0] == '-') {
      if (argument == "--"sv) {
        options_end = true;
      } else if (argument == "--help"sv) {
        out << kUsage << kHelp;
        return 0;
      } else if (argument == "--version"sv) {
        out << "tarnvel-dis " << TARNVEL_VERSION << '\n';
        return 0;
      } else if (argument == "--listing"sv) {
        options.listing = true;
      } else if (argument == "-o"sv) {
        if (i + 1 >= argc || argv[i + 1][0] == '\0') {
          err << "tarnvel-dis: -o needs a file name\n" << kUsage;
          return kDisUsage;
        }
        options.output = argv[++i];
      } else {
        err << "tarnvel-dis: unknown option " << argument << '\n' << kUsage;
        return kDisUsage;
      }
    } else if (have_input) {
      err << "tarnvel-dis: more than one briefing file given\n" << kUsage;
      return kDisUsage;
    } else {
      options.input = std::string(argument);
      have_input = true;
    }
  }
  if (!have_input || options.input.empty()) {
    err << "tarnvel-dis: no briefing file given\n" << kUsage;
    return kDisUsage;
  }
  return -1;
}

// Standard error, which a stream may flush after every message, is held in
// its buffer for the run and flushed once, however the run ends: a file can
// give thousands of messages.
class BufferedMessages {
 public:
  explicit BufferedMessages(std::ostream& err) : err_(err), flags_(err.flags()) {
    err_.unsetf(std::ios::unitbuf);
  }
  BufferedMessages(const BufferedMessages&) = delete;
  BufferedMessages& operator=(const BufferedMessages&) = delete;
  ~BufferedMessages() {
    err_.flush();
    err_.flags(flags_);
  }

 private:
  std::ostream& err_;
  std::ios::fmtflags flags_;
};

// Writes the source of `briefing` to the output (standard output, or the
// file published whole), each block handed to the self-check as well, and
// reports the writer's warnings; `briefing` is let go. `found` is the
// self-check's result. False when the output could not be made.
bool write_checked(const Options& options, std::optional<Briefing>& briefing, SelfCheck& check,
                   CheckResult& found, std::ostream& out, std::ostream& err) {
  std::vector<Diagnostic> warnings;
  bool written = false;
  bool checked = false;
  const auto write = [&](const SourceDrain& drain) {
    written = true;
    warnings = write_source(std::move(*briefing), [&](std::string_view block) {
      drain(block);
      check.take(block);
    });
    found = check.finish();
    checked = true;
    // A source that could not be checked is not published (nor is its
    // status 0 or 2): running out of memory ends the run as anywhere else.
    if (found.out_of_memory) throw std::bad_alloc();
  };
  PublishResult result = PublishResult::kPublished;
  int publish_error = 0;
  if (options.output.empty()) {
    write([&out](std::string_view block) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    });
    out.flush();
  } else {
    result = publish_file(options.output, [&](ByteSink& sink) {
      write([&sink](std::string_view block) { put_bytes(sink, block.data(), block.size()); });
    });
    publish_error = errno;
  }
  // The warnings are the same whether or not the output could be made.
  if (!written) warnings = write_source(*briefing).warnings;
  briefing.reset();
  for (const Diagnostic& warning : warnings) report(err, options.input, warning);
  if (!checked) found = check.finish();
  return published(options, result, publish_error, err);
}

// The exit status of the self-check's result `found` on `file`, with its
// messages.
int self_check_status(const Options& options, const CheckResult& found, const FileToCompare& file,
                      std::ostream& err) {
  // The self-check: the source must assemble to the very bytes read.
  if (found.unreadable) {
    report_error(err, options.input, "cannot read the file again to compare its bytes");
    return kDisNotReproduced;
  }
  if (found.failure) {
    std::string message = found.failure->message;
    while (!message.empty() && message.back() == '\n') message.pop_back();
    report_error(err, options.input, "the source written does not assemble: " + message);
    return kDisNotReproduced;
  }
  // A file of the older form is reproduced by a source whose briefing
  // file is the same with the empty entries it lacks appended.
  if (file.appended != 0) {
    Diagnostic note;
    note.severity = Severity::kNote;
    note.offset = file.size;
    note.message = kWrittenWithAllTextEntries;
    report(err, options.input, note);
  }
  for (const std::string& range : found.ranges) {
    report_error(err, options.input,
                 range.rfind("... ", 0) == 0
                     ? range
                     : "the source written assembles to other bytes at " + range);
  }
  return found.ranges.empty() ? kDisReproduced : kDisNotReproduced;
}

int disassemble(const Options& options, std::ostream& out, std::ostream& err) {
  FileBytes bytes;
  int kept = -1;
  if (!read_file(options.input, bytes, kept)) {
    report_error(err, options.input,
                 errno == EFBIG ? std::string(kPastLargestBriefing)
                                : std::string("cannot read: ") + std::strerror(errno));
    return kDisUnreadable;
  }
  // The file stays open until the self-check has read it again.
  const FileCloser closer{kept};
  BriefingRead read = read_briefing(bytes.view());
  for (const Diagnostic& diagnostic : read.diagnostics) report(err, options.input, diagnostic);
  if (!read.briefing) return kDisUnreadable;

  if (options.listing) {
    std::ostringstream listing;
    print_dump(*read.briefing, listing);
    return deliver(options, listing.str(), out, err) ? kDisReproduced : kDisUnreadable;
  }

  // The source goes to the output and to the self-check in blocks as it is
  // written; the briefing's pages are let go as they are written.
  // The self-check reads a regular file's bytes again as it compares them,
  // so that they are not held while the two briefings are; any other input
  // (a pipe, a FIFO, a device) is read only once, and its bytes are kept.
  FileToCompare file{kept, bytes.size(), nullptr, 2 * read.text_entries_missing};
  if (file_size(kept) >= 0) {
    bytes.release();
  } else {
    file.held = bytes.view().data();
  }
  SelfCheck check;
  if (!check.start(file)) {
    report_error(err, options.input,
                 std::string("cannot start the self-check: ") + std::strerror(errno));
    return kDisUnreadable;
  }
  CheckResult found;
  if (!write_checked(options, read.briefing, check, found, out, err)) return kDisUnreadable;
  return self_check_status(options, found, file, err);
}

}  // namespace

void fail_next_self_check_for_testing() { g_fail_next_self_check.store(true); }

int run_dis(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  const BufferedMessages buffered(err);
  Options options;
  if (const int status = parse_arguments(argc, argv, options, out, err); status >= 0) {
    return status;
  }
  return disassemble(options, out, err);
}

}  // namespace tarnvel
