// The page section: pages with their scripts of timed commands.
#include <string>

#include "model/diagnostic.h"
#include "model/event_opcode.h"
#include "parser/sections.h"

namespace tarnvel {
namespace {

// Reads the commands of one `:commands` block into the page's events.
void parse_commands(SourceReader& reader, BriefingPage& page, std::string& token) {
  while (next_keyword(reader, token)) {
    if (token == ":ecommands") return;
    // Every other token counts one word before it is recognised.
    ++page.length;
    const PageCommand* command = find_page_command(token);
    if (command == nullptr) fail(":command command: " + token + " not recognized.\n");
    PageEvent event;
    event.opcode = command->opcode;
    event.time = read_number(reader);
    for (int i = 0; i < command->arg_count; ++i) event.args[i] = read_number(reader);
    append_event(page, event);
    page.length = static_cast<int16_t>(page.length + 1 + command->arg_count);
  }
}

// Reads one page up to its `:epage`.
void parse_page(SourceReader& reader, BriefingPage& page, std::string& token) {
  while (next_keyword(reader, token)) {
    if (token == "view_coord_set") {
      page.view_coord_set = read_number(reader);
    } else if (token == ":epage") {
      return;
    } else if (token == ":commands") {
      parse_commands(reader, page, token);
    } else {
      fail(":page command " + token + " not recognized.\n");
    }
  }
}

}  // namespace

void parse_page_data(SourceReader& reader, Briefing& briefing, std::ostream&) {
  briefing.pages.clear();
  std::string token;
  while (next_keyword(reader, token)) {
    if (token == ":page") {
      ++briefing.page_count;
      parse_page(reader, briefing.pages.emplace_back(), token);
    } else if (token == ":epage_data") {
      return;
    } else {
      fail(":page_data command " + token + " not recognized.\n");
    }
  }
}

}  // namespace tarnvel
