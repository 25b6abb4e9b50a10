// The page section: pages with their scripts of timed commands.
#include <string>
#include <string_view>

#include "model/diagnostic.h"
#include "model/event_opcode.h"
#include "parser/sections.h"

namespace tarnvel {

using namespace std::string_view_literals;
namespace {

// Reads the commands of one `:commands` block into the page's events.
void parse_commands(SourceReader& reader, BriefingPage& page, std::string& token) {
  while (next_keyword(reader, token)) {
    if (token == ":ecommands"sv) return;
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
    if (token == "view_coord_set"sv) {
      page.view_coord_set = read_number(reader);
    } else if (token == ":epage"sv) {
      return;
    } else if (token == ":commands"sv) {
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
    if (token == ":page"sv) {
      ++briefing.page_count;
      parse_page(reader, briefing.pages.emplace_back(), token);
    } else if (token == ":epage_data"sv) {
      return;
    } else {
      fail(":page_data command " + token + " not recognized.\n");
    }
  }
}

}  // namespace tarnvel
