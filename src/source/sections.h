// One parser per section of the source. Each is called right after the
// driver has read the section's keyword, reads until the section's end
// keyword or the end of the input, and writes only the Briefing. Warnings go
// to `warnings`; an unrecognised keyword ends the assembly (AssemblyError).
#ifndef TARNVEL_SOURCE_SECTIONS_H_
#define TARNVEL_SOURCE_SECTIONS_H_

#include "model/briefing.h"
#include "model/diagnostic_sink.h"
#include "source/source_reader.h"

namespace tarnvel {

// `:setup` ... `:esetup`: starts the counters, then number_of_coordinate_sets
// and minutes.
void parse_setup(SourceReader& reader, Briefing& briefing, DiagnosticSink& warnings);

// `:briefing_setup` ... `:ebriefing_setup`: the map triples, map style and
// clock period.
void parse_briefing_setup(SourceReader& reader, Briefing& briefing, DiagnosticSink& warnings);

// `:object_data` ... `:eobject_data`: `:object` blocks.
void parse_object_data(SourceReader& reader, Briefing& briefing, DiagnosticSink& warnings);

// `:page_data` ... `:epage_data`: `:page` blocks with `:commands` blocks.
void parse_page_data(SourceReader& reader, Briefing& briefing, DiagnosticSink& warnings);

// `:tag_data` ... `:etag_data`: `tag` lines.
void parse_tag_data(SourceReader& reader, Briefing& briefing, DiagnosticSink& warnings);

// `:text_data` ... `:etext_data`: `text` blocks with `^` highlight marks.
void parse_text_data(SourceReader& reader, Briefing& briefing, DiagnosticSink& warnings);

// Reads three numbers into a triple, x first.
void read_coords(SourceReader& reader, Coord3& coords);

}  // namespace tarnvel

#endif  // TARNVEL_SOURCE_SECTIONS_H_
