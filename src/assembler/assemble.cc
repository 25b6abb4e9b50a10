/*
 * Turns source text into the bytes of a briefing file. A loop looks up top-level keywords in a
 * table and hands each section to its parser, and all parsers fill the same Briefing. After the
 * loop come the listing, if requested, the check that the briefing fits, and the writing, in that
 * order. An AssemblyError thrown on the way ends up in Assembly::failure.
 */
#include "assembler/assemble.h"

#include <new>

#include "assembler/listing.h"
#include "briefing_file/briefing_writer.h"
#include "source/keywords.h"
#include "source/sections.h"

namespace tarnvel {
namespace {

using SectionParser = void (*)(SourceReader&, Briefing&, DiagnosticSink&);

struct Section {
  std::string_view keyword;
  SectionParser parse;
};

// The section keywords of the top level, in their order of comparison.
constexpr Section kSections[] = {
    {keyword::kSetup, parse_setup},
    {keyword::kObjectData, parse_object_data},
    {keyword::kBriefingSetup, parse_briefing_setup},
    {keyword::kPageData, parse_page_data},
    {keyword::kTagData, parse_tag_data},
    {keyword::kTextData, parse_text_data},
};

const Section* find_section(std::string_view keyword) {
  for (const Section& section : kSections) {
    if (section.keyword == keyword) return &section;
  }
  return nullptr;
}

}  // namespace

bool read_source(SourceReader& reader, Briefing& briefing, DiagnosticSink& warnings) {
  bool dump_requested = false;
  std::string token;
  while (next_keyword(reader, token)) {
    if (token == keyword::kDumpData) {
      mark(reader, MarkKind::kSection);
      dump_requested = true;
    } else if (token == keyword::kEfile) {
      mark(reader, MarkKind::kSection);
      break;
    } else if (const Section* section = find_section(token)) {
      mark(reader, MarkKind::kSection);
      // The parser takes over the same reader, so the loop resumes wherever the section left it.
      section->parse(reader, briefing, warnings);
    } else if (!refuse_keyword(reader, ReadLevel::kTop, token,
                               "General command " + token + " not recognized.\n")) {
      break;
    }
  }
  return dump_requested;
}

bool read_source(SourceReader& reader, Briefing& briefing, std::ostream& messages) {
  DiagnosticSink warnings(messages);
  return read_source(reader, briefing, warnings);
}

Assembly assemble(std::string_view source, std::ostream& messages) {
  Assembly assembly;
  try {
    SourceReader reader = make_memory_reader(source);
    assembly.dump_requested = read_source(reader, assembly.briefing, messages);
    // Printed before the check, so a briefing that is then refused still gets its listing.
    if (assembly.dump_requested) print_dump(assembly.briefing, messages);
    std::string refusal = check_briefing_fits(assembly.briefing);
    if (!refusal.empty()) fail(std::move(refusal));
    assembly.file = briefing_bytes(assembly.briefing);
  } catch (const AssemblyError& error) {
    // The file stays empty here, while the briefing keeps what was parsed before the throw. If
    // read_source threw, dump_requested is still false even when the keyword was seen.
    assembly.failure = error.diagnostic;
  } catch (const std::bad_alloc&) {
    assembly.failure = error_diagnostic("Out of memory.\n");
  }
  return assembly;
}

}  // namespace tarnvel
