// The commands of a page script and the opcodes they become.
#ifndef TARNVEL_MODEL_EVENT_OPCODE_H_
#define TARNVEL_MODEL_EVENT_OPCODE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace tarnvel {

// The opcodes of events: one for each command of page_commands.def, and
// those that files carry although no command writes them.
enum EventOpcode : int16_t {
#define TARNVEL_PAGE_COMMAND(keyword, Name, opcode, parameters, replaces, doc) k##Name = opcode,
#include "model/page_commands.def"
#undef TARNVEL_PAGE_COMMAND
  // Carries one argument in the file, a second caption as files made by the
  // game's makers and other editors use it, but no command produces it.
  kSecondCaption = 14,
  // Carries three arguments in the file, but no command produces it.
  kUnnamedTag = 31,
};

// What the first argument of a command (its number after the time) names.
enum class CommandTarget { kNone, kText, kObject, kTag };

// The words of a parameter list, at least the time: the time and the
// arguments after it.
constexpr int parameter_count(std::string_view parameters) {
  int count = 0;
  bool in_word = false;
  for (const char c : parameters) {
    if (c != ' ' && !in_word) ++count;
    in_word = c != ' ';
  }
  return count;
}

// What the second word of a parameter list names: its name is its kind.
constexpr CommandTarget target_named(std::string_view parameters) {
  const std::size_t space = parameters.find(' ');
  if (space == std::string_view::npos) return CommandTarget::kNone;
  std::string_view first = parameters.substr(space + 1);
  first = first.substr(0, first.find(' '));
  if (first == "text") return CommandTarget::kText;
  if (first == "object") return CommandTarget::kObject;
  if (first == "tag") return CommandTarget::kTag;
  return CommandTarget::kNone;
}

struct PageCommand {
  std::string_view keyword;
  EventOpcode opcode;
  int arg_count;  // the numbers after the time
  // The numbers after `=` as the manual names them, the time first.
  std::string_view parameters;
  CommandTarget target;
  // True when a second event of this command at the same time takes the
  // first one's place (see page_commands.def).
  bool replaces_its_kind;
  // The line the hover and the completion show.
  std::string_view doc;
};

// Every command keyword of a `:commands` block, ordered by opcode.
inline constexpr PageCommand kPageCommands[] = {
#define TARNVEL_PAGE_COMMAND(keyword, Name, opcode, parameters, replaces, doc)               \
  {#keyword, k##Name, parameter_count(parameters) - 1, parameters, target_named(parameters), \
   replaces, doc},
#include "model/page_commands.def"
#undef TARNVEL_PAGE_COMMAND
};

constexpr bool opcodes_ascend() {
  bool first = true;
  auto before = kPageCommands[0].opcode;
  for (const PageCommand& command : kPageCommands) {
    if (!first && before >= command.opcode) return false;
    first = false;
    before = command.opcode;
  }
  return true;
}
static_assert(opcodes_ascend(), "page_commands.def lists the commands by opcode");

// Opcodes below this bound may carry arguments or replace their kind;
// every other one carries none. Tables by opcode have this many entries.
inline constexpr int kOpcodeBound = 64;

// Whether each opcode's command replaces its kind, by opcode: the flag
// looked up at once for every event of a page.
constexpr std::array<bool, kOpcodeBound> make_replacing_opcodes() {
  std::array<bool, kOpcodeBound> replacing{};
  for (const PageCommand& command : kPageCommands) {
    replacing[static_cast<std::size_t>(command.opcode)] = command.replaces_its_kind;
  }
  return replacing;
}
inline constexpr std::array<bool, kOpcodeBound> kReplacingOpcodes = make_replacing_opcodes();

// True for the commands whose event sets one thing on the screen (the text
// of the header or of the main box, the map's centre or zoom, one of the
// four object marks or the four tags): a second one of the same kind at the
// same time takes the first one's place before it is ever drawn.
constexpr bool event_replaces_its_kind(int16_t opcode) {
  return opcode >= 0 && opcode < kOpcodeBound &&
         kReplacingOpcodes[static_cast<std::size_t>(opcode)];
}

// The most arguments an event carries.
inline constexpr int kMostEventArgs = 3;

constexpr bool every_command_fits() {
  for (const PageCommand& command : kPageCommands) {
    if (command.arg_count < 0 || command.arg_count > kMostEventArgs) return false;
  }
  return true;
}
static_assert(every_command_fits(), "with_arg_count lays out at most three arguments");

// Calls `f` with an argument count from 0 to 3 as a constant,
// std::integral_constant<int, N>, so that the code for each count is laid
// out without a loop whose end depends on it: events of every count follow
// one another at random, and one jump to the right count costs less than
// such loops' mispredicted ends. A count above 3 is taken as 3.
template <typename F>
decltype(auto) with_arg_count(int count, F&& f) {
  switch (count) {
    case 0:
      return f(std::integral_constant<int, 0>{});
    case 1:
      return f(std::integral_constant<int, 1>{});
    case 2:
      return f(std::integral_constant<int, 2>{});
    default:
      return f(std::integral_constant<int, 3>{});
  }
}

// The command of this keyword, or nullptr.
const PageCommand* find_page_command(std::string_view keyword);

}  // namespace tarnvel

#endif  // TARNVEL_MODEL_EVENT_OPCODE_H_
