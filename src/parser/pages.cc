// The page section: pages with their scripts of timed commands.
#include <string>
#include <string_view>

#include "model/diagnostic.h"
#include "model/event_opcode.h"
#include "parser/keywords.h"
#include "parser/sections.h"

namespace tarnvel {
namespace {

// Reads the commands of one `:commands` block into the page's events.
void parse_commands(SourceReader& reader, BriefingPage& page, std::string& token) {
  while (next_keyword(reader, token)) {
    // Tested before the count below, so the end keyword adds nothing to the page's length.
    if (token == keyword::kEcommands) {
      mark(reader, MarkKind::kCommandsEnd);
      return;
    }
    // Every other token counts one word before it is recognised.
    ++page.length;
    // A null result must not get past the check, since the argument count is read through this
    // pointer; the code relies on fail_at_token not returning.
    const PageCommand* command = find_page_command(token);
    if (command == nullptr)
      fail_at_token(reader, ":command command: " + token + " not recognized.\n");
    mark(reader, MarkKind::kCommand);
    PageEvent event;
    event.opcode = command->opcode;
    event.time = read_number(reader);
    // The number of values read comes from the command table, not from the line's end: read_number
    // skips newlines while looking for a digit, so a missing argument is taken from the following
    // text.
    for (int i = 0; i < command->arg_count; ++i) event.args[i] = read_number(reader);
    append_event(page, event);
    // The keyword's word is already counted, so this adds the time and the arguments. A command
    // with two arguments makes 1 + 1 + 2 = 4 words.
    page.length = static_cast<int16_t>(page.length + 1 + command->arg_count);
  }
}

// Reads one page up to its `:epage`.
void parse_page(SourceReader& reader, BriefingPage& page, std::string& token) {
  while (next_keyword(reader, token)) {
    if (token == keyword::kViewCoordSet) {
      mark(reader, MarkKind::kKey);
      page.view_coord_set = read_number(reader);
    } else if (token == keyword::kEpage) {
      mark(reader, MarkKind::kPageEnd);
      return;
    } else if (token == keyword::kCommands) {
      mark(reader, MarkKind::kCommands);
      // Returns after the block's end keyword, and this loop goes on with the page. A second block
      // in the same page appends its events to the first.
      parse_commands(reader, page, token);
    } else {
      fail_at_token(reader, ":page command " + token + " not recognized.\n");
    }
  }
}

}  // namespace

void parse_page_data(SourceReader& reader, Briefing& briefing, DiagnosticSink&) {
  briefing.pages.clear();
  std::string token;
  while (next_keyword(reader, token)) {
    if (token == keyword::kPage) {
      mark(reader, MarkKind::kPage);
      // Counts up from the zero that parse_setup stores; clearing the list above does not reset
      // it.
      ++briefing.page_count;
      parse_page(reader, briefing.pages.emplace_back(), token);
    } else if (token == keyword::kEpageData) {
      mark(reader, MarkKind::kSectionEnd);
      return;
    } else {
      fail_at_token(reader, ":page_data command " + token + " not recognized.\n");
    }
  }
}

}  // namespace tarnvel
