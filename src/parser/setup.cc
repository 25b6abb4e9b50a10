// The setup and briefing-setup sections.
#include <string>
#include <string_view>

#include "model/diagnostic.h"
#include "parser/sections.h"

namespace tarnvel {

using namespace std::string_view_literals;

// Takes the next three numbers in the order written. read_number skips what stands between them,
// so spaces, commas and line ends all serve as separators.
void read_coords(SourceReader& reader, Coord3& coords) {
  coords.x = read_number(reader);
  coords.y = read_number(reader);
  coords.z = read_number(reader);
}

void parse_setup(SourceReader& reader, Briefing& briefing, std::ostream&) {
  // The object, text, tag and page sections count up from these zeros, so this section must be
  // parsed before them. One coordinate set is assumed when the key is absent.
  briefing.object_count = 0;
  briefing.coords_sets = 1;
  briefing.text_count = 0;
  briefing.tag_count = 0;
  briefing.page_count = 0;

  std::string token;
  while (next_keyword(reader, token)) {
    if (token == "number_of_coordinate_sets"sv) {
      briefing.coords_sets = read_number(reader);
      // Checked as soon as it is read, so the -1 that read_number gives at the end of the input is
      // refused too.
      if (briefing.coords_sets < 1 || briefing.coords_sets > 2) {
        fail("Incorrect number of coord sets.  Valid values are 1 or 2.\n");
      }
    } else if (token == "minutes"sv) {
      briefing.minutes = read_number(reader);
    } else if (token == ":esetup"sv) {
      return;
    } else {
      fail(":setup command " + token + " not recognized.\n");
    }
  }
}

// Sets no defaults first, unlike parse_setup: a key that is absent leaves its field as the caller
// passed it. Keys may come in any order, and the last of a repeated key counts.
void parse_briefing_setup(SourceReader& reader, Briefing& briefing, std::ostream& messages) {
  std::string token;
  while (next_keyword(reader, token)) {
    if (token == "map_top"sv) {
      read_coords(reader, briefing.map_top);
    } else if (token == "map_bot"sv) {
      read_coords(reader, briefing.map_bot);
    } else if (token == "map_set"sv) {
      read_coords(reader, briefing.map_set);
    } else if (token == "full_top"sv) {
      read_coords(reader, briefing.full_top);
    } else if (token == "full_bot"sv) {
      read_coords(reader, briefing.full_bot);
    } else if (token == "map_style"sv) {
      std::string style;
      read_token(reader, style);
      if (style == "space"sv) {
        briefing.map_style = 0;
      } else if (style == "surface"sv) {
        briefing.map_style = 1;
      } else {
        messages << "Map style " << style << " not recognized, defaulting to space.\n";
        // Stored explicitly, so an unknown style also replaces a "surface" set by an earlier line.
        briefing.map_style = 0;
      }
    } else if (token == "clock_period"sv) {
      briefing.clock_period = read_number(reader);
    } else if (token == ":ebriefing_setup"sv) {
      return;
    } else {
      fail(":brf_setup command " + token + " not recognized.\n");
    }
  }
}

}  // namespace tarnvel
