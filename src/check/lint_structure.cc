// The rules on the briefing's structure: its sections, its pages' keys and
// commands, and what no page uses.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "check/lint_internal.h"
#include "model/event_opcode.h"
#include "source/keywords.h"

namespace tarnvel {
namespace lint_detail {
namespace {

// How many of a kind the briefing has and the numbers they go by, counted
// from `first`: "no tags", "1 tag (0)", "3 tags (0 to 2)".
std::string how_many(int count, const std::string& noun, int first) {
  // Zero is handled first because an empty list has no numbers to put in the parentheses.
  if (count == 0) return "no " + noun + "s";
  if (count == 1) return "1 " + noun + " (" + std::to_string(first) + ")";
  // The last number is first + count - 1, so three texts counted from 1 read "3 texts (1 to 3)".
  return std::to_string(count) + " " + noun + "s (" + std::to_string(first) + " to " +
         std::to_string(first + count - 1) + ")";
}

}  // namespace

// Walks the sections in source order, remembering the data sections already met, and afterwards
// looks at the last section alone for a missing end.
void Linter::sections() {
  const auto& sections = in_.map.sections;
  const std::string_view data[] = {keyword::kObjectData, keyword::kPageData, keyword::kTagData,
                                   keyword::kTextData};
  // The last section of each data kind so far, and the last of any kind.
  const SectionPlace* last_of[4] = {nullptr, nullptr, nullptr, nullptr};
  const SectionPlace* last_data = nullptr;
  for (const SectionPlace& section : sections) {
    // A setup section that comes before any data section finds last_data still null and passes
    // without a warning.
    if (section.keyword == keyword::kSetup && last_data != nullptr) {
      warn(token_start(in_.source, section.offset),
           "':setup' after '" + last_data->keyword +
               "' starts the counters again: give :setup before the data sections",
           "section-order");
      note(token_start(in_.source, last_data->offset), "'" + last_data->keyword + "' is here",
           "section-order");
    }
    // A keyword outside the four data kinds, such as setup, matches nothing here and leaves
    // last_of and last_data as they were.
    for (std::size_t kind = 0; kind < 4; ++kind) {
      if (section.keyword != data[kind]) continue;
      // The comparison is with the nearest earlier section of the kind: of three in a row, the
      // second is set against the first and the third against the second.
      if (const SectionPlace* earlier = last_of[kind]) {
        warn(token_start(in_.source, section.offset),
             "'" + section.keyword + "' is given again: its list starts afresh and the " +
                 std::to_string(earlier->elements) + " read before are lost",
             "section-order");
        note(token_start(in_.source, earlier->offset),
             "the earlier '" + earlier->keyword + "' is here", "section-order");
      }
      // Recorded only after the check above, or a section would be reported as a repeat of itself.
      // The pointer refers into in_.map.sections, so that list must not change during the walk.
      last_of[kind] = &section;
      last_data = &section;
    }
  }
  if (!sections.empty() && !sections.back().closed) {
    const SectionPlace& last = sections.back();
    // substr(1) drops the leading colon so that ":e" can take its place: ':text_data' gives
    // ':etext_data'.
    warn(token_start(in_.source, last.offset),
         "the source ends inside '" + last.keyword + "', before its ':e" + last.keyword.substr(1) +
             "'",
         "unclosed");
    // The innermost open block is reported as well as its section. The list is tested for being
    // empty first, since back() on an empty one is undefined.
    if (last.keyword == keyword::kObjectData && !in_.map.objects.empty() &&
        !in_.map.objects.back().closed) {
      warn(token_start(in_.source, in_.map.objects.back().open),
           "the source ends inside this ':object', before its ':eobject'", "unclosed");
    }
    if (last.keyword == keyword::kPageData && !in_.map.pages.empty()) {
      const PagePlace& page = in_.map.pages.back();
      if (!page.closed) {
        warn(token_start(in_.source, page.open),
             "the source ends inside this ':page', before its ':epage'", "unclosed");
      }
      // Tested apart from page.closed, so a source that stops among a page's commands can get
      // three warnings: for the section, the page and the commands.
      if (page.open_commands != kNoOffset) {
        warn(token_start(in_.source, page.open_commands),
             "the source ends inside this ':commands', before its ':ecommands'", "unclosed");
      }
    }
  }
}

void Linter::pages() {
  const Briefing& briefing = in_.briefing;
  // The walk stops at the shorter of the two lists, so a place in the source with no assembled
  // page to match it is not checked.
  const std::size_t count = std::min(briefing.pages.size(), in_.map.pages.size());
  for (std::size_t p = 0; p < count; ++p) {
    const PagePlace& place = in_.map.pages[p];
    for (const uint64_t offset : place.keys) {
      const KeyRead key = reread_key(in_.source, offset);
      numbers(key);
      const int16_t set = key.numbers.empty() ? 0 : key.numbers[0].value;
      // Sets count from 0: with coords_sets at 1, set 0 passes and set 1 is reported. A key
      // without a number, or with it marked missing, is left out of this check.
      if (!key.numbers.empty() && !key.numbers[0].missing &&
          (set < 0 || set >= briefing.coords_sets)) {
        warn(key.numbers[0].start,
             "the page views coordinate set " + std::to_string(set) + ", but the briefing has " +
                 (briefing.coords_sets == 1 ? std::string("one set (0)") : "two sets (0 and 1)") +
                 "; number_of_coordinate_sets gives how many",
             "coord-set");
      }
    }
    page_events(place);
  }
}

// Goes once through the page's commands in source order, carrying the previous command, the
// highest time and the first end_cmds along, then reports a page that never had one.
void Linter::page_events(const PagePlace& place) {
  bool has_end = false;
  bool told_after_end = false;
  uint64_t end_at = 0;
  uint64_t previous_at = 0;
  int16_t previous_time = 0;
  bool first = true;
  int16_t last_time = 0;
  // The first command of each replacing kind at each time, by time and
  // opcode.
  std::map<std::pair<int16_t, int16_t>, uint64_t> first_of_kind;
  for (const uint64_t offset : place.commands) {
    const KeyRead key = reread_key(in_.source, offset);
    numbers(key);
    const PageCommand* command = find_page_command(key.key);
    // A command skipped here changes none of the state below: it does not become the previous
    // command and does not count as end_cmds.
    if (command == nullptr || key.numbers.empty()) continue;
    const int16_t time = key.numbers[0].value;
    // Each time is set against the command just before it, not against the highest so far: times
    // 10, 5, 7 give one warning, at the 5.
    if (!first && time < previous_time && !key.numbers[0].missing) {
      warn(key.numbers[0].start,
           "time " + std::to_string(time) + " is earlier than " + std::to_string(previous_time) +
               ", the time of the command before it",
           "time-order");
      note(previous_at, "the command before it is here", "time-order");
    }
    // Keeps the highest time, which is 10 for times 10, 5, 7. The test of `first` lets a negative
    // first time replace the initial 0, so it has to run before `first` is cleared.
    if (first || time > last_time) last_time = time;
    first = false;
    previous_time = time;
    if (event_replaces_its_kind(command->opcode) && !key.numbers[0].missing) {
      // emplace leaves an existing entry alone, so a third command of the same kind and time is
      // also pointed back to the first one.
      const auto placed =
          first_of_kind.emplace(std::make_pair(time, command->opcode), key.key_start);
      if (!placed.second) {
        warn(key.key_start,
             "a second '" + key.key + "' at time " + std::to_string(time) +
                 " takes the place of the first before it is shown",
             "duplicate-command");
        note(placed.first->second,
             "the first '" + key.key + "' at time " + std::to_string(time) + " is here",
             "duplicate-command");
      }
    }
    // Updated only after the time check, whose note needs the place of the command before this
    // one.
    previous_at = key.key_start;
    // Stands before the code that records end_cmds, so the first end_cmds is not reported as
    // following itself, while a second one is. One report is given for each page, however many
    // commands follow.
    if (has_end && !told_after_end) {
      warn(key.key_start, "'" + key.key + "' comes after end_cmds", "after-end-cmds");
      note(end_at, "end_cmds is here", "after-end-cmds");
      told_after_end = true;
    }
    if (command->opcode == kEndCmds && !has_end) {
      has_end = true;
      end_at = key.key_start;
    }
    // command_index reads numbers[1] without a check of its own and relies on this test.
    if (key.numbers.size() >= 2 && !key.numbers[1].missing) command_index(key, *command);
  }
  // For a page with no usable command, last_time is still 0.
  if (!has_end) missing_end_cmds(place, last_time);
}

// The text, object or tag that the second number of `key`, a page command,
// names: one the briefing does not have is reported.
void Linter::command_index(const KeyRead& key, const PageCommand& command) {
  const Briefing& briefing = in_.briefing;
  const NumberRead& index = key.numbers[1];
  const int value = index.value;
  const std::string shown = "'" + key.key + "' ";
  switch (command.opcode) {
    case kHeader:
    case kMain: {
      const int texts = static_cast<int>(briefing.texts.size());
      // Texts are numbered from 1, so the range test is left to text_index, where a negative
      // result means no such text.
      if (text_index(value, briefing.texts.size()) >= 0) break;
      if (value == 0) {
        warn(index.start,
             shown +
                 "shows text 0, the empty text at the start of the text block; the texts "
                 "of :text_data are numbered from 1",
             "text-index");
      } else {
        warn(index.start,
             shown + "shows text " + std::to_string(value) + ", but the briefing has " +
                 how_many(texts, "text", 1),
             "text-index");
      }
      break;
    }
    case kAId:
    case kBId:
    case kCId:
    case kDId: {
      const int objects = static_cast<int>(briefing.objects.size());
      // Objects are numbered from 0: with three of them, 2 is accepted and 3 is reported.
      if (value < 0 || value >= objects) {
        warn(index.start,
             shown + "marks object " + std::to_string(value) + ", but the briefing has " +
                 how_many(objects, "object", 0),
             "object-index");
      }
      break;
    }
    case kATag:
    case kBTag:
    case kCTag:
    case kDTag: {
      const int tags = static_cast<int>(briefing.tags.size());
      if (value < 0 || value >= tags) {
        warn(index.start,
             shown + "shows tag " + std::to_string(value) + ", but the briefing has " +
                 how_many(tags, "tag", 0),
             "tag-index");
      }
      break;
    }
    // The second number of other commands is not checked against these lists.
    default:
      break;
  }
}

// A page without end_cmds: at its ':ecommands', with the line that ends
// it at the time of its last command, or at the page when it has none.
void Linter::missing_end_cmds(const PagePlace& place, int16_t last_time) {
  // Without a recorded end of the commands there is no place to insert the line, so this warning
  // carries no fix.
  if (place.commands_end == kNoOffset) {
    warn(token_start(in_.source, place.open), "this page has no end_cmds", "missing-end-cmds");
  } else {
    // end_cmds goes on a line of its own before `:ecommands`, at the
    // time of the page's last command.
    const uint64_t at = token_start(in_.source, place.commands_end);
    const uint64_t line_start = line_start_of(in_.source, at);
    const std::string_view indent = in_.source.substr(line_start, at - line_start);
    // An empty indent counts as alone too, since find_first_not_of then finds nothing.
    const bool alone = indent.find_first_not_of(" \t") == std::string_view::npos;
    std::string end_line = "=" + std::to_string(last_time);
    // The keyword is taken from the command table and put before the "=", so a last time of 120
    // gives the keyword followed by "=120".
    for (const PageCommand& command : kPageCommands) {
      if (command.opcode == kEndCmds) end_line.insert(0, command.keyword);
    }
    Diagnostic& warning =
        warn(at, "this page has no end_cmds before its ':ecommands'", "missing-end-cmds");
    // Indented as `:ecommands` is when it stands alone on its line.
    const uint64_t insert_at = alone ? line_start : at;
    // Equal start and end insert without replacing anything. When alone, the new line gets a copy
    // of the indent and `:ecommands` keeps its own; otherwise the new text follows what is already
    // on the line, and the break moves `:ecommands` to the next.
    warning.fixes.push_back(make_fix(
        insert_at, insert_at,
        (alone ? std::string(indent) : std::string()) + end_line + line_break_of(in_.source, at),
        "insert '" + end_line + "'"));
    note(token_start(in_.source, place.open), "the page is here", "missing-end-cmds");
  }
}

// Collects the numbers used by all pages first, then compares them with the lists, since a later
// page may use what an earlier one does not.
void Linter::unused() {
  const Briefing& briefing = in_.briefing;
  std::set<int> texts_shown;
  std::set<int> tags_shown;
  std::set<int> objects_marked;
  for (const BriefingPage& page : briefing.pages) {
    for (const PageEvent event : events_of(page)) {
      if (event.opcode == kHeader || event.opcode == kMain) texts_shown.insert(event.args[0]);
      // The range tests here and below rely on the four opcodes of each group being consecutive,
      // with no other opcode between them.
      if (event.opcode >= kATag && event.opcode <= kDTag) tags_shown.insert(event.args[0]);
      if (event.opcode >= kAId && event.opcode <= kDId) objects_marked.insert(event.args[0]);
    }
  }
  for (std::size_t i = 0; i < in_.map.texts.size(); ++i) {
    // text_number turns the position in the list into the number the pages use; tags and objects
    // below use their position as it is.
    if (texts_shown.count(text_number(i)) == 0) {
      note(token_start(in_.source, in_.map.texts[i].keyword),
           "text " + std::to_string(text_number(i)) + " is shown by no page", "unused-text");
    }
  }
  for (std::size_t i = 0; i < in_.map.tags.size(); ++i) {
    if (tags_shown.count(static_cast<int>(i)) == 0) {
      note(token_start(in_.source, in_.map.tags[i]),
           "tag " + std::to_string(i) + " is shown by no page", "unused-tag");
    }
  }
  for (std::size_t i = 0; i < in_.map.objects.size(); ++i) {
    if (objects_marked.count(static_cast<int>(i)) == 0) {
      note(token_start(in_.source, in_.map.objects[i].open),
           "object " + std::to_string(i) + " is marked by no page", "unused-object");
    }
  }
}

}  // namespace lint_detail
}  // namespace tarnvel
