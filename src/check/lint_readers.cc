// The rules on what readers of the briefing file take as they find it: each
// page's duration (the first page's is clock_period, every later page's the
// 1 the file's page header holds), the texts the text block holds and
// reads, and the limits of another editor of briefing files.
#include <algorithm>
#include <string>

#include "briefing_file/file_layout.h"
#include "check/lint_internal.h"
#include "model/event_opcode.h"
#include "model/tick_seconds.h"
#include "source/keywords.h"

namespace tarnvel {
namespace lint_detail {
namespace {

// A tick and its seconds: "tick 180 (22.50 s)".
std::string tick_and_seconds(int tick) {
  return "tick " + std::to_string(tick) + " (" + tick_seconds(tick) + " s)";
}

// "1 event", "3 events".
std::string events(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " event" : " events");
}

// The most bytes of a text that the game shows: it needs room for two
// terminators after them.
constexpr std::size_t kMostTextBytes = 1021;
// The entries of the text block that readers read: the empty text 0 and
// texts 1 to 31.
constexpr int kTextsRead = 32;
// Another editor of briefing files opens at most this many objects, and
// this many event words on a page.
constexpr std::size_t kMostObjectsElsewhere = 255;
constexpr std::size_t kMostEventWordsElsewhere = 400;

}  // namespace

void Linter::page_durations() {
  const Briefing& briefing = in_.briefing;
  const std::size_t count = std::min(briefing.pages.size(), in_.map.pages.size());
  for (std::size_t p = 0; p < count; ++p) {
    const PagePlace& place = in_.map.pages[p];
    // The first page lasts clock_period ticks, every later page the 1 its
    // header holds; readers play a page from tick 0 to its duration, so an
    // event at the duration is reached and only a later one is not. The
    // preview's player plays the same duration.
    const int duration = layout::page_duration(briefing, p);
    KeyRead first_past;
    bool any_past = false;
    std::size_t past = 0;
    int latest = duration;
    for (const uint64_t offset : place.commands) {
      KeyRead key = reread_key(in_.source, offset);
      if (find_page_command(key.key) == nullptr || key.numbers.empty() || key.numbers[0].missing) {
        continue;
      }
      const int time = key.numbers[0].value;
      if (time <= duration) continue;
      ++past;
      latest = std::max(latest, time);
      if (!any_past) first_past = std::move(key);
      any_past = true;
    }
    if (!any_past) continue;
    const NumberRead& time = first_past.numbers[0];
    const std::string first_event =
        "'" + first_past.key + "' at " + tick_and_seconds(time.value) + " is the first";
    if (p > 0) {
      std::string message = "'" + first_past.key + "' at " + tick_and_seconds(time.value) +
                            " is never reached: every page after the first lasts 1 tick in the "
                            "briefing file, so its commands belong at time 0";
      if (past > 1) message += " (" + events(past - 1) + " more after tick 1 on this page)";
      warn(time.start, std::move(message), "later-page-timed");
      continue;
    }
    // "the first page ends at tick 4 (0.50 s)" + how + ", but ...".
    const auto reach = [&](const std::string& how) {
      return "the first page ends at " + tick_and_seconds(duration) + how + ", but its events " +
             "run to " + tick_and_seconds(latest) + ": " +
             (past == 1 ? std::string("one of them is") : std::to_string(past) + " of them are") +
             " never reached";
    };
    const std::string set_to = "clock_period=" + std::to_string(latest);
    // The clock_period read last is the one the file holds.
    const NumberRead* given = nullptr;
    KeyRead period;
    for (const uint64_t offset : in_.map.setup_keys) {
      KeyRead key = reread_key(in_.source, offset);
      if (key.key == keyword::kClockPeriod) period = std::move(key);
    }
    if (!period.numbers.empty() && !period.numbers[0].missing) given = &period.numbers[0];
    const SectionPlace* setup = nullptr;
    for (const SectionPlace& section : in_.map.sections) {
      if (section.keyword == keyword::kBriefingSetup) setup = &section;
    }
    if (given != nullptr) {
      Diagnostic& warning = warn(given->start, reach(", its clock_period"), "past-page-duration");
      warning.fixes.push_back(make_fix(given->start, given->end, std::to_string(latest),
                                       "set clock_period to " + std::to_string(latest)));
    } else if (setup != nullptr && period.key.empty()) {
      // Given nowhere: the line goes after the section's own.
      const uint64_t at = token_start(in_.source, setup->offset);
      const uint64_t next = next_line_start(in_.source, at);
      Diagnostic& warning =
          warn(at, reach(", as ':briefing_setup' gives no clock_period"), "past-page-duration");
      if (next > 0 && in_.source[next - 1] == '\n') {
        warning.fixes.push_back(make_fix(next, next, set_to + line_break_of(in_.source, at),
                                         "insert '" + set_to + "'"));
      }
    } else {
      // None given outside a :briefing_setup, or one whose number the
      // source ended before.
      warn(time.start,
           reach(period.key.empty() ? ", as no clock_period is given" : ", its clock_period") +
               "; give " + set_to + " in :briefing_setup",
           "past-page-duration");
      continue;
    }
    note(time.start, first_event + " of them", "past-page-duration");
  }
}

void Linter::text_limits() {
  const Briefing& briefing = in_.briefing;
  const std::size_t count = std::min(briefing.texts.size(), in_.map.texts.size());
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t bytes = briefing.texts[i].chars.size();
    if (bytes <= kMostTextBytes) continue;
    warn(token_start(in_.source, in_.map.texts[i].keyword),
         "text " + std::to_string(text_number(i)) + " holds " + std::to_string(bytes) +
             " bytes, more than the 1021 the game shows: it needs room for the two "
             "terminators after a text",
         "text-over-1021");
  }
  const int first_unread = kTextsRead;
  const std::ptrdiff_t unread = text_index(first_unread, count);
  if (unread < 0) return;
  const std::size_t after = count - static_cast<std::size_t>(unread) - 1;
  warn(token_start(in_.source, in_.map.texts[static_cast<std::size_t>(unread)].keyword),
       "text " + std::to_string(first_unread) +
           (after == 0 ? std::string(" is")
                       : " and the " + std::to_string(after) + " after it are") +
           " never read: the text block holds 32 entries, the empty text 0 and texts 1 to 31",
       "text-past-32");
  // The first page that shows one of them.
  for (std::size_t p = 0; p < in_.map.pages.size(); ++p) {
    for (const uint64_t offset : in_.map.pages[p].commands) {
      const KeyRead key = reread_key(in_.source, offset);
      const PageCommand* command = find_page_command(key.key);
      if (command == nullptr || (command->opcode != kHeader && command->opcode != kMain) ||
          key.numbers.size() < 2 || key.numbers[1].missing || key.numbers[1].value < first_unread) {
        continue;
      }
      note(key.numbers[1].start,
           "'" + key.key + "' shows text " + std::to_string(key.numbers[1].value) +
               " here; readers find no such text",
           "text-past-32");
      return;
    }
  }
}

void Linter::other_readers() {
  const Briefing& briefing = in_.briefing;
  const std::string elsewhere = "another editor of briefing files";
  if (briefing.objects.empty()) {
    uint64_t at = 0;
    for (const SectionPlace& section : in_.map.sections) {
      if (section.keyword == keyword::kObjectData) at = token_start(in_.source, section.offset);
    }
    note(at, "the briefing has no objects: " + elsewhere + " does not open it", "other-readers");
  } else if (briefing.objects.size() > kMostObjectsElsewhere &&
             in_.map.objects.size() > kMostObjectsElsewhere) {
    note(token_start(in_.source, in_.map.objects[kMostObjectsElsewhere].open),
         "object " + std::to_string(kMostObjectsElsewhere) + " is the briefing's " +
             std::to_string(kMostObjectsElsewhere + 1) + "th: " + elsewhere +
             " does not open a briefing of more than 255",
         "other-readers");
  }
  const std::size_t objects = std::min(briefing.objects.size(), in_.map.objects.size());
  for (std::size_t i = 0; i < objects; ++i) {
    const int appearing = briefing.objects[i].appearing;
    if (appearing <= 255) continue;
    // The `appearing` read last is the one the object keeps.
    uint64_t at = token_start(in_.source, in_.map.objects[i].open);
    for (const uint64_t offset : in_.map.objects[i].keys) {
      const KeyRead key = reread_key(in_.source, offset);
      if (key.key == keyword::kAppearing && !key.numbers.empty()) at = key.numbers[0].start;
    }
    note(at,
         "appearing=" + std::to_string(appearing) + " is read by " + elsewhere + " as " +
             std::to_string(appearing & 0xFF) + ", its low byte",
         "other-readers");
  }
  const std::size_t pages = std::min(briefing.pages.size(), in_.map.pages.size());
  for (std::size_t p = 0; p < pages; ++p) {
    const std::size_t words = briefing.pages[p].event_words.size();
    if (words <= kMostEventWordsElsewhere) continue;
    note(token_start(in_.source, in_.map.pages[p].open),
         "page " + std::to_string(p + 1) + " holds " + std::to_string(words) +
             " event words: " + elsewhere + " does not open a page of more than 400",
         "other-readers");
  }
  const std::size_t texts = std::min(briefing.texts.size(), in_.map.texts.size());
  for (std::size_t i = 0; i < texts; ++i) {
    const std::string& chars = briefing.texts[i].chars;
    if (chars.find_first_of("[]") == std::string::npos) continue;
    // The first bracket among the text's lines.
    const TextPlace& place = in_.map.texts[i];
    const uint64_t lines = next_line_start(in_.source, token_start(in_.source, place.keyword));
    const std::string_view read =
        in_.source.substr(lines, place.end > lines ? place.end - lines : 0);
    const std::size_t bracket = read.find_first_of("[]");
    const uint64_t at = bracket == std::string_view::npos ? token_start(in_.source, place.keyword)
                                                          : lines + bracket;
    note(
        at,
        "text " + std::to_string(text_number(i)) + " holds '" +
            (bracket == std::string_view::npos ? chars[chars.find_first_of("[]")] : read[bracket]) +
            "': " + elsewhere +
            " reads '[' and ']' as its own highlight marks, and its save "
            "changes the text",
        "other-readers");
  }
}

}  // namespace lint_detail
}  // namespace tarnvel
