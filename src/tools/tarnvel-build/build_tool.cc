#include "tools/tarnvel-build/build_tool.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "assembler/listing.h"
#include "briefing_file/briefing_writer.h"
#include "check/check.h"
#include "check/check_options.h"
#include "check/report.h"
#include "platform/files.h"
#include "platform/publish.h"
#include "platform/tool_main.h"

namespace tarnvel {
namespace {

constexpr std::string_view kUsage = "usage: tarnvel-build [OPTION]... FILE.B...\n";

void print_help(std::ostream& out) {
  out << kUsage
      << "Builds the briefing file of each source: FILE.B becomes FILE.BRF, replacing\n"
         "an earlier one. Prints the errors and warnings of each source with its\n"
         "line and column, in the order the files were given, and nothing else on\n"
         "success but, for more than one file, a closing count.\n\n"
         "Options:\n"
         "  -o FILE         write the briefing file of the one source to FILE\n"
         "  --out-dir DIR   write every briefing file into DIR\n"
         "  --no-clobber    refuse to replace a file that is already there\n"
         "  -j N            build N files at once (default: one per processor)\n"
         "  -q              print errors only\n"
         "  --listing       print each file's dump listing on standard output\n"
         "  --lint          report the lint rules of tarnvel-check too\n"
         "  -Wno-RULE       switch a rule off\n"
         "  -WRULE          switch a rule on\n"
         "  -Wunused        switch on unused-tag, unused-text and unused-object\n"
         "  --color=WHEN    colour the messages: auto (on a terminal), always, never\n"
         "  --help          show this help\n"
         "  --version       show the version\n"
         "  --              end the options: every argument after it is a source\n\n"
         "The rules are listed by 'tarnvel-check --help'.\n\n"
         "Exit status:\n"
         "  0  every briefing file was built\n"
         "  1  at least one was not; the others were built\n"
         "  2  the command line is wrong; nothing was built\n";
}

struct BuildOptions {
  CheckOptions check;
  std::string output;
  std::string out_dir;
  bool no_clobber = false;
  bool quiet = false;
  bool listing = false;
  bool color = false;
  unsigned jobs = 0;
  std::vector<std::string> sources;
};

// What assembling one source gave: its messages, and when it assembled, the
// briefing file's bytes and its listing. The files are assembled in any
// order, on any thread; their outcomes are printed and their briefing files
// published in the order of the files, on the thread that runs the command.
struct Outcome {
  std::string messages;
  bool assembled = false;
  std::string output;
  std::string bytes;
  std::string listing;
};

// The part of `path` after its last folder separator.
std::string_view base_name(std::string_view path) {
#ifdef _WIN32
  const std::size_t separator = path.find_last_of("\\/:");
#else
  const std::size_t separator = path.rfind('/');
#endif
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// Where the briefing file of `source` goes: beside it as tarnvel puts it
// (the source name with RF appended), in the output folder, or the -o name.
std::string output_path(const std::string& source, const BuildOptions& options) {
  if (!options.output.empty()) return options.output;
  if (options.out_dir.empty()) return source + "RF";
  std::string path = options.out_dir;
  const char last = path.back();
  if (last != '/'
#ifdef _WIN32
      && last != '\\' && last != ':'
#endif
  ) {
    path.push_back('/');
  }
  path.append(base_name(source));
  path.append("RF");
  return path;
}

// The diagnostics -q keeps: errors and the notes that follow them.
std::vector<Diagnostic> errors_only(std::vector<Diagnostic> diagnostics) {
  std::vector<Diagnostic> kept;
  bool keeping = false;
  for (Diagnostic& diagnostic : diagnostics) {
    if (diagnostic.severity != Severity::kNote) {
      keeping = diagnostic.severity == Severity::kError;
    }
    if (keeping) kept.push_back(std::move(diagnostic));
  }
  return kept;
}

Outcome assemble_one(const std::string& source_path, const BuildOptions& options) {
  Outcome outcome;
  std::ostringstream messages;
  outcome.output = output_path(source_path, options);
  CheckedFile file;
  file.name = source_path;
  if (!read_file_at(source_path, file.source)) {
    messages << "tarnvel-build: cannot read " << source_path << '\n';
    outcome.messages = messages.str();
    return outcome;
  }
  // Only a regular file is ever replaced: a folder, a link or a device at
  // the output name is left as it is. Asked before the work is done; the
  // publication asks again.
  const PathKind existing = path_kind(outcome.output);
  if (existing == PathKind::kOther) {
    outcome.messages = "tarnvel-build: " + outcome.output + " is not a regular file; left alone\n";
    return outcome;
  }
  if (existing == PathKind::kRegularFile && options.no_clobber) {
    outcome.messages = "tarnvel-build: " + outcome.output + " already exists\n";
    return outcome;
  }

  CheckResult result = check_source(file.source, options.check);
  file.diagnostics =
      options.quiet ? errors_only(std::move(result.diagnostics)) : std::move(result.diagnostics);
  print_text_report(file, options.color, messages);
  outcome.messages = messages.str();
  if (result.failed) return outcome;
  outcome.assembled = true;
  outcome.bytes = briefing_bytes(result.briefing);
  if (options.listing) {
    std::ostringstream listing;
    listing << "==> " << source_path << " <==\n";
    print_dump(result.briefing, listing);
    outcome.listing = listing.str();
  }
  return outcome;
}

Outcome assemble_guarded(const std::string& source_path, const BuildOptions& options) {
  try {
    return assemble_one(source_path, options);
  } catch (const std::bad_alloc&) {
    Outcome outcome;
    outcome.messages = "tarnvel-build: " + source_path + ": out of memory\n";
    return outcome;
  }
}

// Publishes the briefing file of an assembled source: a new file, or one
// that replaces the regular file at its name in one step. Gives the message
// of a failure, or nothing.
std::string publish(const Outcome& outcome, const BuildOptions& options) {
  const std::string& path = outcome.output;
  // With nothing at the name the file is created as tarnvel creates it;
  // replace_file also makes sure that the new bytes are on the disk before
  // they take the place of the old ones.
  const bool replace = !options.no_clobber && path_kind(path) != PathKind::kNothing;
  const PublishResult result =
      replace ? replace_bytes(path, outcome.bytes) : publish_bytes(path, outcome.bytes);
  const std::string reason = std::strerror(errno);
  switch (result) {
    case PublishResult::kPublished:
      return {};
    case PublishResult::kNotRegularFile:
      return "tarnvel-build: " + path + " is not a regular file; left alone\n";
    case PublishResult::kCouldNotCreate:
      if (options.no_clobber && errno == EEXIST) {
        return "tarnvel-build: " + path + " already exists\n";
      }
      return "tarnvel-build: cannot create " + path + ": " + reason + "\n";
    case PublishResult::kCouldNotWrite:
      break;
  }
  return "tarnvel-build: cannot write " + path + ": " + reason + "\n";
}

// Parses the arguments; gives -1 to go on, else the status to exit with.
int parse_arguments(int argc, const char* const* argv, BuildOptions& options, std::ostream& out,
                    std::ostream& err, bool terminal_color) {
  // The value of an option given as `-o VALUE` or `-oVALUE`.
  auto value_of = [&](int& i, std::string_view option, std::string& value) {
    const std::string_view arg = argv[i];
    if (arg.size() > option.size()) {
      value = std::string(arg.substr(option.size()));
      if (value.front() == '=' && option.size() > 2) value.erase(0, 1);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      value.clear();
    }
    return !value.empty();
  };
  bool lint = false;
  const auto read_own = [&](int& i, std::string& why) {
    const std::string_view arg = argv[i];
    std::string value;
    if (arg.rfind("-o", 0) == 0 && arg.rfind("--", 0) != 0) {
      if (!value_of(i, "-o", value)) {
        why = "-o needs a file name";
        return OwnOption::kRefused;
      }
      options.output = value;
    } else if (arg.rfind("--out-dir", 0) == 0 && (arg.size() == 9 || arg[9] == '=')) {
      if (!value_of(i, "--out-dir", value)) {
        why = "--out-dir needs a folder";
        return OwnOption::kRefused;
      }
      options.out_dir = value;
    } else if (arg.rfind("-j", 0) == 0) {
      if (!value_of(i, "-j", value)) {
        why = "-j needs a number of jobs";
        return OwnOption::kRefused;
      }
      char* end = nullptr;
      const unsigned long jobs = std::strtoul(value.c_str(), &end, 10);
      if (*end != '\0' || value[0] < '1' || value[0] > '9' || jobs > 1024) {
        why = "-j takes a number of jobs from 1 to 1024, not '" + value + "'";
        return OwnOption::kRefused;
      }
      options.jobs = static_cast<unsigned>(jobs);
    } else if (arg == "--no-clobber") {
      options.no_clobber = true;
    } else if (arg == "-q") {
      options.quiet = true;
    } else if (arg == "--listing") {
      options.listing = true;
    } else if (arg == "--lint") {
      lint = true;
    } else {
      return OwnOption::kUnknown;
    }
    return OwnOption::kTaken;
  };
  const CheckTool tool{"tarnvel-build", kUsage, print_help, read_own};
  CheckCommandLine command;
  if (const int status = read_check_command_line(argc, argv, tool, command, out, err);
      status >= 0) {
    return status;
  }
  options.check = std::move(command.check);
  options.sources = std::move(command.sources);
  const auto usage_error = [&](const std::string& why) {
    return check_usage_error(tool, why, err);
  };
  if (!options.output.empty() && options.sources.size() > 1) {
    return usage_error("-o names the output of one source, not of " +
                       std::to_string(options.sources.size()));
  }
  if (!options.output.empty() && !options.out_dir.empty()) {
    return usage_error("-o and --out-dir cannot be given together");
  }
  // Two sources writing one output would race for it, and an output named
  // like a source would replace that source.
  std::set<std::string> outputs;
  for (const std::string& source : options.sources) {
    if (!outputs.insert(output_path(source, options)).second) {
      return usage_error("two sources would write " + output_path(source, options));
    }
  }
  for (const std::string& source : options.sources) {
    if (outputs.count(source) != 0)
      return usage_error("the output would replace the source " + source);
  }
  options.check.lint = lint;
  options.color = command.colored(terminal_color);
  if (options.jobs == 0) options.jobs = std::max(1u, std::thread::hardware_concurrency());
  options.jobs = static_cast<unsigned>(std::min<std::size_t>(options.jobs, options.sources.size()));
  return -1;
}

// The outcomes of the files, filled by the workers in any order and handed
// to the printer in the order of the files. A worker takes a file only while
// fewer than `window` files wait to be printed, so that the outcomes held at
// once stay few however slow the file being waited for.
class Outcomes {
 public:
  Outcomes(std::size_t count, std::size_t window)
      : outcomes_(count), done_(count, false), window_(window) {}

  // The index of the next file to build, once the window lets it be taken,
  // or the count when none is left.
  std::size_t next_file() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return next_ < taken_ + window_ || next_ == outcomes_.size(); });
    return next_ < outcomes_.size() ? next_++ : outcomes_.size();
  }
  void finish(std::size_t index, Outcome outcome) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      outcomes_[index] = std::move(outcome);
      done_[index] = true;
      ++finished_;
    }
    changed_.notify_all();
  }
  // Waits until file `index` is built or more than `seen` files have been,
  // and gives how many have.
  std::size_t wait(std::size_t index, std::size_t seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return done_[index] || finished_ > seen; });
    return finished_;
  }
  bool done(std::size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    return done_[index];
  }
  // The outcome of file `index`, which is done; the files before it have
  // been taken.
  Outcome take(std::size_t index) {
    Outcome outcome;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      outcome = std::move(outcomes_[index]);
      taken_ = index + 1;
    }
    changed_.notify_all();
    return outcome;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Outcome> outcomes_;
  std::vector<bool> done_;
  std::size_t window_;
  std::size_t next_ = 0;
  std::size_t taken_ = 0;
  std::size_t finished_ = 0;
};

void work(Outcomes& outcomes, const BuildOptions& options) {
  for (;;) {
    const std::size_t index = outcomes.next_file();
    if (index == options.sources.size()) return;
    outcomes.finish(index, assemble_guarded(options.sources[index], options));
  }
}

// The line that shows how far a build of many files has come; drawn over
// itself on a terminal and wiped before anything else is printed.
class Progress {
 public:
  Progress(std::ostream& err, bool shown, std::size_t total)
      : err_(err), shown_(shown), total_(total) {}
  void show(std::size_t finished) {
    if (!shown_ || finished == last_) return;
    last_ = finished;
    err_ << "\r\033[K[" << finished << '/' << total_ << "] building" << std::flush;
    drawn_ = true;
  }
  void wipe() {
    if (!drawn_) return;
    err_ << "\r\033[K";
    drawn_ = false;
    last_ = static_cast<std::size_t>(-1);
  }

 private:
  std::ostream& err_;
  bool shown_;
  std::size_t total_;
  std::size_t last_ = static_cast<std::size_t>(-1);
  bool drawn_ = false;
};

// Files from this count on show a progress line on a terminal.
constexpr std::size_t kProgressFiles = 2;

}  // namespace

int run_build(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
              const BuildTerminal& terminal) {
  BuildOptions options;
  if (const int status = parse_arguments(argc, argv, options, out, err, terminal.color);
      status >= 0) {
    err.flush();
    return status;
  }
  // The output folder is made when it is missing, as a build tree is.
  if (!options.out_dir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::u8path(options.out_dir), error);
    if (error) {
      err << "tarnvel-build: cannot make the folder " << options.out_dir << ": " << error.message()
          << '\n';
      err.flush();
      return 1;
    }
  }
  const std::size_t count = options.sources.size();
  Outcomes outcomes(count, std::size_t{4} * options.jobs);
  std::vector<std::thread> workers;
  // With one job the files are assembled on this thread, between the
  // prints. Otherwise the workers block every signal, so that a signal
  // reaches this thread, the one that publishes the briefing files.
  const bool threaded = options.jobs > 1;
  if (threaded) {
    const SignalsBlockedInNewThreads blocked;
    for (unsigned i = 0; i < options.jobs; ++i) {
      workers.emplace_back([&outcomes, &options] { work(outcomes, options); });
    }
  }
  Progress progress(err, terminal.progress && count >= kProgressFiles, count);
  std::size_t built = 0;
  std::size_t finished = 0;
  for (std::size_t index = 0; index < count; ++index) {
    if (threaded) {
      while (!outcomes.done(index)) {
        finished = outcomes.wait(index, finished);
        progress.show(finished);
      }
    } else {
      progress.show(index);
      outcomes.finish(index, assemble_guarded(options.sources[index], options));
    }
    Outcome outcome = outcomes.take(index);
    // The listing comes first: a briefing file whose listing could not be
    // printed is not published (the entry point reports why).
    if (!outcome.listing.empty()) {
      progress.wipe();
      out << outcome.listing;
    }
    bool published = false;
    if (outcome.assembled && (outcome.listing.empty() || flushed_intact(out))) {
      const std::string failure = publish(outcome, options);
      outcome.messages += failure;
      published = failure.empty();
    }
    if (published) ++built;
    if (!outcome.messages.empty()) {
      progress.wipe();
      err << outcome.messages << std::flush;
    }
  }
  for (std::thread& worker : workers) worker.join();
  progress.wipe();
  if (count > 1 && !options.quiet) {
    err << built << " built, " << count - built << " failed\n";
  }
  out.flush();
  err.flush();
  return built == count ? 0 : 1;
}

}  // namespace tarnvel
