#include "tools/tarnvel/driver.h"

#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "assembler/assemble.h"
#include "assembler/listing.h"
#include "briefing_file/briefing_writer.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/publish.h"
#include "platform/tool_main.h"
#include "tools/tarnvel/credit.h"

namespace tarnvel {

void write_briefing_file(const std::string& path, const Briefing& briefing) {
  std::string refusal = check_briefing_fits(briefing);
  if (!refusal.empty()) fail(std::move(refusal));
  switch (publish_file(path, [&briefing](ByteSink& sink) { write_briefing(briefing, sink); })) {
    case PublishResult::kPublished:
      return;
    case PublishResult::kCouldNotCreate:
    case PublishResult::kNotRegularFile:
      fail("Could not create file " + path + "\n");
    case PublishResult::kCouldNotWrite:
      fail("Could not write file " + path + "\n");
  }
}

namespace {

// Sources from this size on let the heap grow ahead of the briefing.
constexpr long long kLargeSource = 4ll << 20;

void print_banner(std::ostream& out) {
  out << "**\n"
      << "** X-Wing briefing file assembler.\n"
      << "** " << credit_text() << "\n"
      << "** 8/30/93 Version 1.0b\n"
      << "**\n";
}

// Holds the briefing of a large source until the process ends. The process
// ends right after the briefing is written and hands all its memory back at
// once; freeing its many blocks one by one first (every text is two) costs
// time and gains nothing. Kept in a static, the memory stays reachable and
// is no leak; a later call in the same process frees what an earlier kept.
void keep_until_exit(Briefing&& briefing) {
  static Briefing* kept = nullptr;
  delete kept;
  kept = new Briefing(std::move(briefing));
}

int assemble_file(const char* source_path, std::ostream& out) {
  Briefing briefing;
  FileCloser source{open_for_reading(source_path)};
  if (source.fd < 0) {
    out << "Cannot open file " << source_path << "\n";
    return 1;
  }
  const std::string output_path = std::string(source_path) + "RF";
  if (path_taken(output_path)) {
    out << "File " << output_path << " already exists\n";
    return 1;
  }
  print_banner(out);

  // A large source builds a large briefing: its memory is taken in large
  // steps, faulted in a huge page at a time where the system allows, rather
  // than a small page at a time. Small sources allocate as they always did.
  const bool large = file_size(source.fd) >= kLargeSource;
  if (large) grow_heap_ahead(0);
  FileSource source_bytes(source.fd, source_path);
  SourceReader reader = make_stream_reader(source_bytes);
  const bool dump_requested = read_source(reader, briefing, out);
  close_file(source.fd);
  source.fd = -1;

  if (!credit_text_intact()) return 1;
  if (dump_requested) print_dump(briefing, out);
  // Everything printed so far must have reached standard output before the
  // briefing file appears: a listing or a message that could not be printed
  // stops the run without a file (the entry point says why, on standard
  // error).
  if (!flushed_intact(out)) return 1;
  write_briefing_file(output_path, briefing);
  if (large) keep_until_exit(std::move(briefing));
  out << "\n\nAssembly finished!";
  return 0;
}

}  // namespace

int run_tarnvel(int argc, const char* const* argv, std::ostream& out) {
  // tarnvel has no options, but a leading `--` ends them as in every tool,
  // so that a source whose name starts with '-' can be named.
  const int first = argc >= 2 && std::string_view(argv[1]) == "--" ? 2 : 1;
  if (argc <= first) {
    out << "tarnvel syntax:\ntarnvel file_name.b\n\n";
    return 1;
  }
  int status;
  try {
    status = assemble_file(argv[first], out);
  } catch (const AssemblyError& error) {
    out << error.diagnostic.message;
    status = error.diagnostic.status;
  } catch (const std::bad_alloc&) {
    out << "Out of memory.\n";
    status = 1;
  }
  out.flush();
  return status;
}

}  // namespace tarnvel
