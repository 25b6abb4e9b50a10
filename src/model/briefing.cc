#include "model/briefing.h"

#include <algorithm>

#include "model/event_opcode.h"

namespace tarnvel {

const PageCommand* find_page_command(std::string_view keyword) {
  for (const PageCommand& command : kPageCommands) {
    if (command.keyword == keyword) return &command;
  }
  return nullptr;
}

const PageCommand* command_of_opcode(int16_t opcode) {
  for (const PageCommand& command : kPageCommands) {
    if (command.opcode == opcode) return &command;
  }
  return nullptr;
}

int event_arg_count(int16_t opcode) {
  if (opcode == kUnnamedTag) return 3;
  const PageCommand* command = command_of_opcode(opcode);
  return command ? command->arg_count : 0;
}

void append_event(BriefingPage& page, const PageEvent& event) {
  const int count = event_arg_count(event.opcode);
  page.event_words.push_back(event.time);
  page.event_words.push_back(event.opcode);
  page.event_words.insert(page.event_words.end(), event.args.begin(), event.args.begin() + count);
}

PageEvent EventIterator::operator*() const {
  PageEvent event;
  event.time = at_[0];
  event.opcode = at_[1];
  std::copy_n(at_ + 2, event_arg_count(event.opcode), event.args.begin());
  return event;
}

}  // namespace tarnvel
