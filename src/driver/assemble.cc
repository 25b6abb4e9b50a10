/*
 * Turns source text into the bytes of a briefing file. The top-level keywords are read in turn,
 * each section parser adding to one shared Briefing, which is then dumped if asked for, checked
 * for size and written to a memory sink. An AssemblyError or a failed allocation on the way ends
 * up as the diagnostic in the returned Assembly instead of reaching the caller.
 */
#include "driver/assemble.h"

#include <new>

#include "output/listing.h"
#include "output/writer.h"
#include "parser/sections.h"

namespace tarnvel {

using namespace std::string_view_literals;
namespace {

using SectionParser = void (*)(SourceReader&, Briefing&, std::ostream&);

struct Section {
  std::string_view keyword;
  SectionParser parse;
};

// The section keywords of the top level, in their order of comparison.
constexpr Section kSections[] = {
    {":setup", parse_setup},
    {":object_data", parse_object_data},
    {":briefing_setup", parse_briefing_setup},
    {":page_data", parse_page_data},
    {":tag_data", parse_tag_data},
    {":text_data", parse_text_data},
};

const Section* find_section(std::string_view keyword) {
  for (const Section& section : kSections) {
    if (section.keyword == keyword) return &section;
  }
  return nullptr;
}

}  // namespace

// Sections may come in any order, and nothing after :efile is looked at. A :dump_data only sets a
// flag, so the dump shows the whole briefing wherever the keyword stands.
bool read_source(SourceReader& reader, Briefing& briefing, std::ostream& messages) {
  bool dump_requested = false;
  std::string token;
  while (next_keyword(reader, token)) {
    if (token == ":dump_data"sv) {
      dump_requested = true;
    } else if (token == ":efile"sv) {
      break;
    } else if (const Section* section = find_section(token)) {
      section->parse(reader, briefing, messages);
    } else {
      fail("General command " + token + " not recognized.\n");
    }
  }
  return dump_requested;
}

Assembly assemble(std::string_view source, std::ostream& messages) {
  Assembly assembly;
  try {
    SourceReader reader = make_memory_reader(source);
    assembly.dump_requested = read_source(reader, assembly.briefing, messages);
    // Comes before the size check, so a briefing that is then refused has still been dumped.
    if (assembly.dump_requested) print_dump(assembly.briefing, messages);
    std::string refusal = check_briefing_fits(assembly.briefing);
    if (!refusal.empty()) fail(std::move(refusal));
    ByteSink sink;
    write_briefing(assembly.briefing, sink);
    assembly.file = std::move(sink.pending);
  } catch (const AssemblyError& error) {
    assembly.failure = error.diagnostic;
  } catch (const std::bad_alloc&) {
    assembly.failure = error_diagnostic("Out of memory.\n");
  }
  return assembly;
}

}  // namespace tarnvel
