/*
 * Answers two questions about page commands from tables built at compile time out of
 * kPageCommands: which command a keyword names, and how many arguments an opcode carries.
 * append_event and EventIterator both take their counts from the second table, so the packed words
 * are read back with the same layout they were written in.
 */
#include "model/briefing.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "model/event_opcode.h"

namespace tarnvel {

namespace {

constexpr std::array<int8_t, kOpcodeBound> make_arg_counts() {
  std::array<int8_t, kOpcodeBound> counts{};
  for (const PageCommand& command : kPageCommands) {
    counts[static_cast<std::size_t>(command.opcode)] = static_cast<int8_t>(command.arg_count);
  }
  // These two opcodes have no entry in kPageCommands, so their counts are set by hand; without
  // them a reader would take their arguments for the next event.
  counts[kSecondCaption] = 1;
  counts[kUnnamedTag] = 3;
  return counts;
}

constexpr std::array<int8_t, kOpcodeBound> kArgCounts = make_arg_counts();

// find_page_command looks keywords up in an open-addressing table keyed by
// their length and first and last letters, which tell every command apart.
constexpr std::size_t kKeywordSlots = 64;

// The keyword must not be empty, since front() and back() are read.
constexpr std::size_t keyword_hash(std::string_view keyword) {
  const auto first = static_cast<unsigned char>(keyword.front());
  const auto last = static_cast<unsigned char>(keyword.back());
  return (keyword.size() * 7 + first * 3 + last) % kKeywordSlots;
}

constexpr std::array<int8_t, kKeywordSlots> make_keyword_table() {
  std::array<int8_t, kKeywordSlots> table{};
  for (int8_t& slot : table) slot = -1;
  for (std::size_t i = 0; i < std::size(kPageCommands); ++i) {
    // A taken slot passes the entry on to the next, wrapping at the end. Lookup walks the same
    // path and stops at -1, so the table must keep a free slot or an unknown keyword would be
    // sought forever.
    std::size_t slot = keyword_hash(kPageCommands[i].keyword);
    while (table[slot] >= 0) slot = (slot + 1) % kKeywordSlots;
    table[slot] = static_cast<int8_t>(i);
  }
  return table;
}

constexpr std::array<int8_t, kKeywordSlots> kKeywordTable = make_keyword_table();

bool in_table(int16_t opcode) { return opcode >= 0 && opcode < kOpcodeBound; }

}  // namespace

const PageCommand* find_page_command(std::string_view keyword) {
  if (keyword.empty()) return nullptr;
  for (std::size_t slot = keyword_hash(keyword);; slot = (slot + 1) % kKeywordSlots) {
    const int index = kKeywordTable[slot];
    if (index < 0) return nullptr;
    if (kPageCommands[index].keyword == keyword) return &kPageCommands[index];
  }
}

int event_arg_count(int16_t opcode) {
  return in_table(opcode) ? kArgCounts[static_cast<std::size_t>(opcode)] : 0;
}

void append_event(BriefingPage& page, const PageEvent& event) {
  const int count = event_arg_count(event.opcode);
  std::vector<int16_t>& words = page.event_words;
  // One reservation per event keeps the pushes below on their inline path.
  if (words.capacity() - words.size() < 5)
    words.reserve(std::max<std::size_t>(16, 2 * words.size()));
  words.push_back(event.time);
  words.push_back(event.opcode);
  for (int i = 0; i < count; ++i) words.push_back(event.args[static_cast<std::size_t>(i)]);
}

PageEvent EventIterator::operator*() const {
  PageEvent event;
  event.time = at_[0];
  event.opcode = at_[1];
  // Arguments beyond the opcode's count stay zero. The iterator must stand on an event, not at the
  // end.
  std::copy_n(at_ + 2, event_arg_count(event.opcode), event.args.begin());
  return event;
}

}  // namespace tarnvel
