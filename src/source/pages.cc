// The page section: pages with their scripts of timed commands.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "model/diagnostic.h"
#include "model/event_opcode.h"
#include "source/keywords.h"
#include "source/sections.h"

namespace tarnvel {
namespace {

// The longest command keyword: `clear_text` and `clear_tags`.
constexpr std::size_t kLongestCommand = 10;

// A command written plainly at the reading position, its keyword followed
// by `=`, is found in the buffer: reading its token would give exactly the
// keyword, since a keyword holds only token characters. The keyword and `=`
// are consumed and the command given. Anything else reads nothing and gives
// nullptr, and the line goes the general way.
const PageCommand* take_plain_command(SourceReader& reader) {
  const unsigned char* const at = reader.next;
  if (static_cast<std::size_t>(reader.limit - at) <= kLongestCommand) return nullptr;
  const void* equals = std::memchr(at, '=', kLongestCommand + 1);
  if (equals == nullptr) return nullptr;
  const auto length = static_cast<std::size_t>(static_cast<const unsigned char*>(equals) - at);
  const PageCommand* command =
      find_page_command(std::string_view(reinterpret_cast<const char*>(at), length));
  if (command != nullptr) {
    reader.token_offset = source_offset(reader);
    reader.next = at + length + 1;
  }
  return command;
}

// The words a page starts with room for, unless a page before it says more.
constexpr std::size_t kFirstPageRoom = 64;
// The words of the longest event: time, opcode and its arguments.
constexpr std::size_t kMostEventWords = 2 + kMostEventArgs;

// Reads the time and the `kArgs` arguments of an event into its words: the
// time, the opcode, then the arguments. `words` has room for them.
template <int kArgs>
void add_event(SourceReader& reader, std::vector<int16_t>& words, int16_t opcode) {
  int16_t numbers[1 + kArgs];
  read_numbers(reader, numbers);
  words.push_back(numbers[0]);
  words.push_back(opcode);
  for (int i = 1; i <= kArgs; ++i) words.push_back(numbers[i]);
}

// Reads the commands of one `:commands` block into the page's events.
// `expected_words` is the room the page is first given: pages of one source
// tend to be alike, so the page before it is the best guess.
void parse_commands(SourceReader& reader, BriefingPage& page, std::string& token,
                    std::size_t expected_words) {
  std::string_view key;
  std::vector<int16_t>& words = page.event_words;
  for (;;) {
    const PageCommand* command = take_plain_command(reader);
    if (command == nullptr) {
      if (!next_key(reader, token, key)) return;
      if (key == keyword::kEcommands) {
        mark(reader, MarkKind::kCommandsEnd);
        return;
      }
      command = find_page_command(key);
    }
    // Every other token counts one word before it is recognised.
    ++page.length;
    if (command == nullptr) {
      // A refused token counts no word when reading goes on.
      --page.length;
      if (!refuse_keyword(reader, ReadLevel::kCommands, key,
                          ":command command: " + std::string(key) + " not recognized.\n")) {
        return;
      }
      continue;
    }
    mark(reader, MarkKind::kCommand);
    // One capacity check per event keeps the pushes of add_event on their
    // inline path; the array grows by doubling, as push_back would.
    if (words.capacity() - words.size() < kMostEventWords) {
      words.reserve(words.empty() ? std::max(kFirstPageRoom, expected_words + kMostEventWords)
                                  : std::max(kFirstPageRoom, 2 * words.size()));
    }
    with_arg_count(command->arg_count, [&](auto args) {
      add_event<decltype(args)::value>(reader, words, command->opcode);
    });
    page.length = static_cast<int16_t>(page.length + 1 + command->arg_count);
  }
}

// Reads one page up to its `:epage`.
void parse_page(SourceReader& reader, BriefingPage& page, std::string& token,
                std::size_t expected_words) {
  while (next_keyword(reader, token)) {
    if (token == keyword::kViewCoordSet) {
      mark(reader, MarkKind::kKey);
      page.view_coord_set = read_number(reader);
    } else if (token == keyword::kEpage) {
      mark(reader, MarkKind::kPageEnd);
      return;
    } else if (token == keyword::kCommands) {
      mark(reader, MarkKind::kCommands);
      parse_commands(reader, page, token, expected_words);
    } else if (!refuse_keyword(reader, ReadLevel::kPage, token,
                               ":page command " + token + " not recognized.\n")) {
      return;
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
      ++briefing.page_count;
      const std::size_t expected_words =
          briefing.pages.empty() ? 0 : briefing.pages.back().event_words.size();
      BriefingPage& page = briefing.pages.emplace_back();
      parse_page(reader, page, token, expected_words);
      // A page much shorter than the one before gives back the room it was
      // given for nothing, so that a page holds no more spare room than
      // doubling would have left it.
      std::vector<int16_t>& words = page.event_words;
      if (words.capacity() > std::max(kFirstPageRoom, 2 * words.size())) words.shrink_to_fit();
    } else if (token == keyword::kEpageData) {
      mark(reader, MarkKind::kSectionEnd);
      return;
    } else if (!refuse_keyword(reader, ReadLevel::kPageData, token,
                               ":page_data command " + token + " not recognized.\n")) {
      return;
    }
  }
}

}  // namespace tarnvel
