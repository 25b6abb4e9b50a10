// The setup and briefing-setup sections.
#include <string>
#include <string_view>

#include "model/diagnostic.h"
#include "source/keywords.h"
#include "source/sections.h"

namespace tarnvel {

// Fills the Briefing's scalar settings and map triples through two keyword loops of one shape: a
// recognised token is marked, then its value is read, until the end keyword or the end of input.
// Any other token goes to refuse_keyword, whose false result stops the section and whose true
// result lets the loop go on. In a triple, newlines are skipped like other separators, so it may
// run over several lines; numbers missing when the input ends become -1.
void read_coords(SourceReader& reader, Coord3& coords) {
  int16_t values[3];
  read_numbers(reader, values, 3);
  coords.x = values[0];
  coords.y = values[1];
  coords.z = values[2];
}

void parse_setup(SourceReader& reader, Briefing& briefing, DiagnosticSink&) {
  // Set before any key is read: parse_page_data only increments page_count, and a section that
  // names no number of coordinate sets keeps 1.
  briefing.object_count = 0;
  briefing.coords_sets = 1;
  briefing.text_count = 0;
  briefing.tag_count = 0;
  briefing.page_count = 0;

  std::string token;
  while (next_keyword(reader, token)) {
    if (token == keyword::kNumberOfCoordinateSets) {
      mark(reader, MarkKind::kKey);
      briefing.coords_sets = read_number(reader);
      // The value is already stored, so it stays when refuse_keyword lets reading go on. The check
      // sees the wrapped 16-bit number: 3 is refused, but 65537 reads as 1 and passes.
      if ((briefing.coords_sets < 1 || briefing.coords_sets > 2) &&
          !refuse_keyword(reader, ReadLevel::kSetup, token,
                          "Incorrect number of coord sets.  Valid values are 1 or 2.\n")) {
        return;
      }
    } else if (token == keyword::kMinutes) {
      mark(reader, MarkKind::kKey);
      briefing.minutes = read_number(reader);
    } else if (token == keyword::kEsetup) {
      mark(reader, MarkKind::kSectionEnd);
      return;
    } else if (!refuse_keyword(reader, ReadLevel::kSetup, token,
                               ":setup command " + token + " not recognized.\n")) {
      return;
    }
  }
}

void parse_briefing_setup(SourceReader& reader, Briefing& briefing, DiagnosticSink& warnings) {
  std::string token;
  while (next_keyword(reader, token)) {
    if (token == keyword::kMapTop) {
      mark(reader, MarkKind::kKey);
      read_coords(reader, briefing.map_top);
    } else if (token == keyword::kMapBot) {
      mark(reader, MarkKind::kKey);
      read_coords(reader, briefing.map_bot);
    } else if (token == keyword::kMapSet) {
      mark(reader, MarkKind::kKey);
      read_coords(reader, briefing.map_set);
    } else if (token == keyword::kFullTop) {
      mark(reader, MarkKind::kKey);
      read_coords(reader, briefing.full_top);
    } else if (token == keyword::kFullBot) {
      mark(reader, MarkKind::kKey);
      read_coords(reader, briefing.full_bot);
    } else if (token == keyword::kMapStyle) {
      mark(reader, MarkKind::kKey);
      // Taken before the value is read, so the warning points there; token_offset still belongs to
      // the keyword.
      const uint64_t at = source_offset(reader);
      std::string style;
      read_token(reader, style);
      if (style == keyword::kSpace) {
        briefing.map_style = 0;
      } else if (style == keyword::kSurface) {
        briefing.map_style = 1;
      } else {
        // An empty value also lands here. read_token drops spaces, so `deep space` is compared as
        // `deepspace`.
        warnings.report(warning_diagnostic(
            "Map style " + style + " not recognized, defaulting to space.\n", at, "map-style"));
        briefing.map_style = 0;
      }
    } else if (token == keyword::kClockPeriod) {
      mark(reader, MarkKind::kKey);
      // Stored without a range check; -1 if the input ends before a number.
      briefing.clock_period = read_number(reader);
    } else if (token == keyword::kEbriefingSetup) {
      mark(reader, MarkKind::kSectionEnd);
      return;
    } else if (!refuse_keyword(reader, ReadLevel::kBriefingSetup, token,
                               ":brf_setup command " + token + " not recognized.\n")) {
      return;
    }
  }
}

}  // namespace tarnvel
