// Turns the gathered lines of a text into the text a briefing holds: the
// lines joined, and the `^` marks turned into highlight bytes.
#ifndef TARNVEL_SOURCE_TEXT_MARKS_H_
#define TARNVEL_SOURCE_TEXT_MARKS_H_

#include <string_view>

#include "model/briefing.h"

namespace tarnvel {

// A text holds fewer characters than this before its marks are removed.
constexpr std::size_t kTextLimit = 1024;

// The ways join_text can work; all give the same text.
enum class TextJoin {
  kEightAtOnce,    // any processor: eight characters at a time where no mark is
  kSixteenAtOnce,  // x86-64 with SSSE3: sixteen at a time, marks or not
};

// The quickest way this processor has.
TextJoin quickest_text_join();

// Every newline and `^` of `gathered` (shorter than kTextLimit) is removed,
// except a `^` or newline directly after a removed `^` and a newline
// directly after a removed newline; each removed `^` flips `highlighted`,
// whose value each remaining character takes as its highlight byte. Fills
// the text's characters, highlight bytes and length; `highlighted` carries
// on to the next text.
void join_text(std::string_view gathered, BriefingText& text, bool& highlighted,
               TextJoin how = quickest_text_join());

}  // namespace tarnvel

#endif  // TARNVEL_SOURCE_TEXT_MARKS_H_
