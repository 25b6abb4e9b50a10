/*
 * Writes a briefing to a stream as labelled plain text, without changing it. `print_dump` walks
 * the object, tag, text and page lists and then the single fields, leaving each line of three
 * coordinates to `print_coords`. Values come out as stored, with no check of one against another.
 */
#include "assembler/listing.h"

namespace tarnvel {
namespace {

void print_coords(std::ostream& out, const char* label, const Coord3& coords) {
  out << label << ": " << coords.x << ' ' << coords.y << ' ' << coords.z << '\n';
}

}  // namespace

void print_dump(const Briefing& briefing, std::ostream& out) {
  out << "o_data:\n";
  for (const BriefingObject& object : briefing.objects) {
    out << "Name: " << object.name << '\n';
    out << "Cargo: " << object.cargo << '\n';
    out << "Type#: " << object.type << '\n';
    print_coords(out, "coords0", object.coords0);
    // Printed whatever `coords_sets` says, so the second set shows even for a briefing that uses
    // one.
    print_coords(out, "coords1", object.coords1);
    out << "reaction: " << object.reaction << '\n';
    out << "# appearing: " << object.appearing << '\n';
    out << "formation: " << object.formation << "\n\n";
  }
  out << "tg_data:\n";
  for (const BriefingTag& tag : briefing.tags) out << "Tag: " << tag.chars << '\n';
  out << "\ntx_data:\n";
  for (const BriefingText& text : briefing.texts) out << "Text: " << text.chars << '\n';
  out << "\np_data:\n";
  for (const BriefingPage& page : briefing.pages) {
    out << "\nLength: " << page.length << " \n";
    out << "Display coords: " << page.view_coord_set << '\n';
    // An event shows just its time and opcode, as in "120: 7"; its arguments are left out.
    for (const PageEvent event : events_of(page)) {
      out << event.time << ": " << event.opcode << '\n';
    }
  }
  out << "\ng_data:\n";
  print_coords(out, "map_top", briefing.map_top);
  print_coords(out, "map_bot", briefing.map_bot);
  print_coords(out, "map_set", briefing.map_set);
  print_coords(out, "full_top", briefing.full_top);
  print_coords(out, "full_bot", briefing.full_bot);
  out << "page_count: " << briefing.page_count << '\n';
  out << "clock_period: " << briefing.clock_period << '\n';
  out << "map_style: " << briefing.map_style << '\n';
  // The counts are the stored fields, not the sizes of the lists walked above, so a mismatch
  // between them shows.
  out << "object_count: " << briefing.object_count << '\n';
  out << "coords_sets: " << briefing.coords_sets << '\n';
  out << "tag_count: " << briefing.tag_count << '\n';
  out << "text_count: " << briefing.text_count << '\n';
  out << "minutes: " << briefing.minutes << '\n';
}

}  // namespace tarnvel
