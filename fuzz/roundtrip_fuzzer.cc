// The round trip, in-process: every source that assembles into a briefing
// file F is read back from F and written as a source that assembles into F
// again, byte for byte, with no error and no warning on the way; and F
// reads whole with the count-strict reader of the tests, which finds the
// briefing F was written from (a fault made in both the writer and the
// reader leaves the round trip whole, not this).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/assemble.h"
#include "briefing_file/briefing_reader.h"
#include "property.h"
#include "source/source_writer.h"
#include "support/strict_briefing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  std::ostream discarded(nullptr);
  const tarnvel::Assembly first = tarnvel::assemble(source, discarded);
  if (first.failure) return 0;
  const tarnvel::strict::Read strict = tarnvel::strict::read_file(first.file);
  REQUIRE(strict.ok);
  REQUIRE(tarnvel::strict::disagreement(strict.file, first.briefing).empty());

  const tarnvel::BriefingRead read = tarnvel::read_briefing(first.file);
  REQUIRE(read.briefing.has_value());
  REQUIRE(read.diagnostics.empty());
  const tarnvel::SourceText text = tarnvel::write_source(*read.briefing);
  REQUIRE(text.warnings.empty());
  // The writer that hands the source over in blocks gives the same source.
  std::string streamed;
  const std::vector<tarnvel::Diagnostic> warnings = tarnvel::write_source(
      tarnvel::Briefing(*read.briefing), [&](std::string_view block) { streamed += block; });
  REQUIRE(warnings.empty());
  REQUIRE(streamed == text.source);
  const tarnvel::Assembly second = tarnvel::assemble(text.source, discarded);
  REQUIRE(!second.failure);
  REQUIRE(second.file == first.file);
  return 0;
}
