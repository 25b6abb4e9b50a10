// Feeds arbitrary bytes through the whole in-memory assembly and checks, on
// every input, the properties that must hold whatever the source says:
// assembling is deterministic, a written file has exactly the size the
// format gives, the counters the writer uses agree with their lists, and
// every element of the briefing keeps the limits the writer relies on, and
// a written file reads whole with the count-strict reader of the tests and
// agrees with the briefing it was written from.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/assemble.h"
#include "briefing_file/briefing_writer.h"
#include "model/briefing.h"
#include "model/object_types.h"
#include "property.h"
#include "support/strict_briefing.h"

namespace {

using tarnvel::Assembly;
using tarnvel::Briefing;

uint16_t word_at(const std::string& file, std::size_t offset) {
  return static_cast<uint16_t>(static_cast<unsigned char>(file[offset]) |
                               static_cast<unsigned char>(file[offset + 1]) << 8);
}

template <typename List>
bool counter_matches(int16_t counter, const List& list) {
  return counter >= 0 && static_cast<std::size_t>(counter) == list.size();
}

// Limits every element keeps from the moment it is read, whether or not the
// assembly goes on to succeed.
void check_elements(const Briefing& briefing) {
  REQUIRE(briefing.map_style == 0 || briefing.map_style == 1);
  for (const tarnvel::BriefingObject& object : briefing.objects) {
    REQUIRE(object.name.size() <= tarnvel::kObjectFieldWidth);
    REQUIRE(object.cargo.size() <= tarnvel::kObjectFieldWidth);
    REQUIRE(object.type >= 0 && object.type < tarnvel::kObjectTypeCount);
    REQUIRE(object.reaction >= 0 && object.reaction <= 2);
  }
  for (const tarnvel::BriefingTag& tag : briefing.tags) {
    REQUIRE(tag.chars.size() <= 254);
    REQUIRE(static_cast<std::size_t>(tag.length) == tag.chars.size());
  }
  for (const tarnvel::BriefingText& text : briefing.texts) {
    REQUIRE(text.chars.size() <= 1023);
    REQUIRE(static_cast<std::size_t>(text.length) == text.chars.size());
    REQUIRE(text.highlight.size() == text.chars.size());
    for (const uint8_t mark : text.highlight) REQUIRE(mark == 0 || mark == 1);
  }
  for (const tarnvel::BriefingPage& page : briefing.pages) {
    // The packed words split into whole events, the last one ending exactly
    // at the end of the array.
    const std::vector<int16_t>& words = page.event_words;
    std::size_t at = 0;
    while (at < words.size()) {
      REQUIRE(words.size() - at >= 2);
      at += 2 + static_cast<std::size_t>(tarnvel::event_arg_count(words[at + 1]));
    }
    REQUIRE(at == words.size());
  }
}

void check_success(const Assembly& assembly) {
  const Briefing& briefing = assembly.briefing;
  REQUIRE(counter_matches(briefing.object_count, briefing.objects));
  REQUIRE(counter_matches(briefing.page_count, briefing.pages));
  REQUIRE(counter_matches(briefing.tag_count, briefing.tags));
  REQUIRE(briefing.coords_sets == 1 || briefing.coords_sets == 2);
  REQUIRE(!briefing.pages.empty());
  REQUIRE(briefing.objects.size() <= static_cast<std::size_t>(tarnvel::kMaxObjects));
  REQUIRE(briefing.tags.size() <= static_cast<std::size_t>(tarnvel::kMaxTags));
  for (const tarnvel::BriefingPage& page : briefing.pages) {
    REQUIRE(static_cast<uint16_t>(page.length) == static_cast<uint16_t>(page.event_words.size()));
  }

  const std::string& file = assembly.file;
  REQUIRE(file.size() == tarnvel::briefing_file_size(briefing));
  // A text section opened twice, or before the setup section, leaves
  // text_count apart from the text list. That is accepted only because the
  // writer never reads text_count: the file must be the one the right count
  // gives.
  if (!counter_matches(briefing.text_count, briefing.texts)) {
    Briefing recounted = briefing;
    recounted.text_count = static_cast<int16_t>(briefing.texts.size());
    REQUIRE(tarnvel::briefing_bytes(recounted) == file);
  }
  REQUIRE(word_at(file, 0) == 2);
  REQUIRE(word_at(file, 2) == static_cast<uint16_t>(briefing.object_count));
  REQUIRE(word_at(file, 4) == static_cast<uint16_t>(briefing.coords_sets));
  REQUIRE(file.compare(file.size() - 32, 32, std::string(32, '\0')) == 0);
  const tarnvel::strict::Read strict = tarnvel::strict::read_file(file);
  REQUIRE(strict.ok);
  REQUIRE(tarnvel::strict::disagreement(strict.file, briefing).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);

  std::ostringstream first_messages;
  const Assembly first = tarnvel::assemble(source, first_messages);
  std::ostringstream second_messages;
  const Assembly second = tarnvel::assemble(source, second_messages);

  REQUIRE(first_messages.str() == second_messages.str());
  REQUIRE(first.file == second.file);
  REQUIRE(first.dump_requested == second.dump_requested);
  REQUIRE(first.failure.has_value() == second.failure.has_value());

  check_elements(first.briefing);
  if (first.failure) {
    REQUIRE(first.failure->message == second.failure->message);
    REQUIRE(first.failure->status == second.failure->status);
    REQUIRE(first.failure->status == 1);
    REQUIRE(!first.failure->message.empty());
    REQUIRE(first.file.empty());
  } else {
    check_success(first);
  }
  return 0;
}
