// Feeds arbitrary bytes to the briefing-file reader: it never reads outside
// the bytes (the sanitizers watch), gives the same result every time, keeps
// the file's layout in what it accepts, and the source written from what it
// accepts always assembles; with no warning from the reader or the source
// writer, it assembles to the very bytes read, with the empty entries of the
// text block appended to a file of the older form (the command's exit
// status 0).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <string_view>

#include "assembler/assemble.h"
#include "briefing_file/briefing_reader.h"
#include "briefing_file/briefing_writer.h"
#include "property.h"
#include "source/source_writer.h"

namespace {

bool same(const tarnvel::BriefingRead& a, const tarnvel::BriefingRead& b) {
  if (a.briefing.has_value() != b.briefing.has_value()) return false;
  if (a.diagnostics.size() != b.diagnostics.size()) return false;
  for (std::size_t i = 0; i < a.diagnostics.size(); ++i) {
    if (a.diagnostics[i].message != b.diagnostics[i].message ||
        a.diagnostics[i].offset != b.diagnostics[i].offset ||
        a.diagnostics[i].severity != b.diagnostics[i].severity) {
      return false;
    }
  }
  return true;
}

// Every diagnostic points into the file, but for the count of the warnings
// of a kind that were left out, which points at none.
bool placed_within(const tarnvel::Diagnostic& diagnostic, std::size_t size) {
  if (diagnostic.offset <= size) return true;
  return diagnostic.offset == tarnvel::kNoOffset && diagnostic.message.rfind("... and ", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const tarnvel::BriefingRead read = tarnvel::read_briefing(bytes);
  REQUIRE(same(read, tarnvel::read_briefing(bytes)));
  for (const tarnvel::Diagnostic& diagnostic : read.diagnostics) {
    REQUIRE(placed_within(diagnostic, size));
  }
  if (!read.briefing) {
    REQUIRE(!read.diagnostics.empty());
    REQUIRE(read.diagnostics.back().severity == tarnvel::Severity::kError);
    return 0;
  }
  // A file of the older form lacks the text block's empty entries up to 32.
  const std::string missing(2 * read.text_entries_missing, '\0');
  REQUIRE(read.text_entries_missing <= 15);
  REQUIRE(tarnvel::briefing_file_size(*read.briefing) == size + missing.size());

  const tarnvel::SourceText text = tarnvel::write_source(*read.briefing);
  REQUIRE(text.source == tarnvel::write_source(*read.briefing).source);
  for (const tarnvel::Diagnostic& warning : text.warnings) {
    REQUIRE(placed_within(warning, size));
  }
  std::ostream discarded(nullptr);
  const tarnvel::Assembly assembly = tarnvel::assemble(text.source, discarded);
  REQUIRE(!assembly.failure);
  if (read.diagnostics.empty() && text.warnings.empty()) {
    REQUIRE(assembly.file == std::string(bytes) + missing);
  }
  return 0;
}
