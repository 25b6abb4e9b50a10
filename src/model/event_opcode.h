// The commands of a page script and the opcodes they become.
#ifndef TARNVEL_MODEL_EVENT_OPCODE_H_
#define TARNVEL_MODEL_EVENT_OPCODE_H_

#include <cstdint>
#include <string_view>
#include <type_traits>

namespace tarnvel {

enum EventOpcode : int16_t {
  kClearText = 10,
  kHeader = 11,
  kMain = 12,
  // Carries one argument in the file, a second caption as files made by the
  // game's makers and other editors use it, but no command produces it.
  kSecondCaption = 14,
  kCenter = 15,
  kZoom = 16,
  kClearIds = 21,
  kAId = 22,
  kBId = 23,
  kCId = 24,
  kDId = 25,
  kClearTags = 26,
  kATag = 27,
  kBTag = 28,
  kCTag = 29,
  kDTag = 30,
  // Carries three arguments in the file, but no command produces it.
  kUnnamedTag = 31,
  kEndCmds = 41,
};

struct PageCommand {
  std::string_view keyword;
  EventOpcode opcode;
  int arg_count;
};

// Every command keyword of a `:commands` block, ordered by opcode.
inline constexpr PageCommand kPageCommands[] = {
    {"clear_text", kClearText, 0},
    {"header", kHeader, 1},
    {"main", kMain, 1},
    {"center", kCenter, 2},
    {"zoom", kZoom, 2},
    {"clear_ids", kClearIds, 0},
    {"a_id", kAId, 1},
    {"b_id", kBId, 1},
    {"c_id", kCId, 1},
    {"d_id", kDId, 1},
    {"clear_tags", kClearTags, 0},
    {"a_tag", kATag, 3},
    {"b_tag", kBTag, 3},
    {"c_tag", kCTag, 3},
    {"d_tag", kDTag, 3},
    {"end_cmds", kEndCmds, 0},
};

// True for the commands whose event sets one thing on the screen: the text
// of the header or of the main box, the map's centre or zoom, one of the
// four object marks or the four tags. A second one of the same kind at the
// same time takes the first one's place before it is ever drawn.
constexpr bool event_replaces_its_kind(int16_t opcode) {
  return opcode == kHeader || opcode == kMain || opcode == kCenter || opcode == kZoom ||
         (opcode >= kAId && opcode <= kDId) || (opcode >= kATag && opcode <= kDTag);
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
