// Assembling a source, without the process around it: the entry point of
// the tarnvel command, the tests, the fuzzers and later tools.
#ifndef TARNVEL_ASSEMBLER_ASSEMBLE_H_
#define TARNVEL_ASSEMBLER_ASSEMBLE_H_

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "model/briefing.h"
#include "model/diagnostic.h"
#include "model/diagnostic_sink.h"
#include "source/source_reader.h"

namespace tarnvel {

// Runs the top-level section loop over the whole source, up to `:efile` or
// the end of the input. Gives true when `:dump_data` was seen.
bool read_source(SourceReader& reader, Briefing& briefing, DiagnosticSink& warnings);

// The same, printing each warning's text on `messages` as it arises.
bool read_source(SourceReader& reader, Briefing& briefing, std::ostream& messages);

struct Assembly {
  Briefing briefing;
  bool dump_requested = false;
  // The briefing file's bytes, when the assembly succeeded.
  std::string file;
  // Why the assembly failed; its message has not been printed.
  std::optional<Diagnostic> failure;
};

// Assembles a source held in memory as the command does: reads it, prints
// the dump listing when asked to, and writes the briefing file into
// `Assembly::file`. Warnings and the listing go to `messages`.
Assembly assemble(std::string_view source, std::ostream& messages);

}  // namespace tarnvel

#endif  // TARNVEL_ASSEMBLER_ASSEMBLE_H_
