#include "check/layout_lint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "briefing_file/file_layout.h"
#include "model/event_opcode.h"
#include "model/game_clock.h"
#include "model/object_types.h"
#include "model/screen_layout.h"
#include "model/tick_seconds.h"

namespace tarnvel {
namespace {

std::string seconds(int tick) { return tick_seconds(tick) + " s"; }

// A place on the screen in whole units.
std::string units(double value) { return std::to_string(std::lround(value)); }

// How far `drawn` passes each side of `box`, named, in whole units (at
// least 1 for a side it passes at all).
std::string sides_passed(const ScreenBox& drawn, const ScreenBox& box) {
  const std::pair<double, const char*> passes[] = {
      {box.left - drawn.left, "left"},
      {drawn.right - box.right, "right"},
      {box.top - drawn.top, "top"},
      {drawn.bottom - box.bottom, "bottom"},
  };
  std::string out;
  for (const auto& [by, side] : passes) {
    if (by <= 0) continue;
    if (!out.empty()) out += " and ";
    const long whole = std::max(1L, std::lround(by));
    out +=
        std::to_string(whole) + (whole == 1 ? " unit" : " units") + " past its " + side + " side";
  }
  return out;
}

bool is_label(int opcode) { return opcode >= kAId && opcode <= kDId; }
bool is_tag(int opcode) { return opcode >= kATag && opcode <= kDTag; }

// The slot, 0 to 7, of the label (a_id to d_id) or tag (a_tag to d_tag)
// an event sets.
std::size_t slot_of(int opcode) {
  return is_label(opcode) ? static_cast<std::size_t>(opcode - kAId)
                          : 4 + static_cast<std::size_t>(opcode - kATag);
}

std::string_view command_name(int opcode) {
  for (const PageCommand& command : kPageCommands) {
    if (command.opcode == opcode) return command.keyword;
  }
  return {};
}

// A page's events in the order they happen: by time, and in script order
// among events of the same time, each with its place in the script.
struct TimedEvent {
  PageEvent event;
  std::size_t index = 0;
};

std::vector<TimedEvent> timed_events(const BriefingPage& page) {
  std::vector<TimedEvent> events;
  // The index is the size before the push, so it counts from 0 in script order; it has to be taken
  // before the sort below moves the events.
  for (const PageEvent event : events_of(page)) events.push_back({event, events.size()});
  std::stable_sort(events.begin(), events.end(), [](const TimedEvent& a, const TimedEvent& b) {
    return a.event.time < b.event.time;
  });
  return events;
}

class LayoutLinter {
 public:
  LayoutLinter(const LintInput& input, std::vector<Diagnostic>& out) : in_(input), out_(out) {}

  void run() {
    // The briefing's pages and their places in the source are matched by index, so the walk stops
    // at the shorter list.
    const std::size_t count = std::min(in_.briefing.pages.size(), in_.map.pages.size());
    for (std::size_t p = 0; p < count; ++p) page(p);
  }

 private:
  // Events and commands are paired by their place in the script. An event with no command at that
  // place is pointed at the end of the source.
  uint64_t command_at(std::size_t page, std::size_t index) const {
    const std::vector<uint64_t>& commands = in_.map.pages[page].commands;
    return index < commands.size() ? token_start(in_.source, commands[index]) : in_.source.size();
  }

  void add(Severity severity, uint64_t offset, std::string message, std::string_view rule) {
    out_.push_back(
        finding(severity, std::min<uint64_t>(offset, in_.source.size()), std::move(message), rule));
  }

  void page(std::size_t p) {
    const Briefing& briefing = in_.briefing;
    const std::vector<TimedEvent> events = timed_events(briefing.pages[p]);
    // A page plays from tick 0 to its duration, as the preview plays it:
    // events past it are never reached, and nothing they show is checked.
    const int end = std::max<int>(0, layout::page_duration(briefing, p));
    // The first page shows the map; every later page is a text page.
    const bool map_page = p == 0;
    const ScreenBox title = box_of_row(map_page ? briefing.map_top : briefing.full_top);
    const ScreenBox caption = box_of_row(map_page ? briefing.map_bot : briefing.full_bot);
    const ScreenBox map = map_inside(box_of_row(briefing.map_set));
    // The view, and which label and tag slots a moment shows.
    std::array<int16_t, 2> center = {0, 0};
    std::array<int16_t, 2> zoom = {static_cast<int16_t>(kScreenLayout.default_zoom),
                                   static_cast<int16_t>(kScreenLayout.default_zoom)};
    std::set<std::pair<int, bool>> told_texts;  // (text, in the caption box)
    // Labels and tags set during the moment being played, checked once the
    // moment's every event has happened (a center at the same tick counts).
    std::vector<const TimedEvent*> appeared;
    // What each label and tag slot shows, and whether a center or zoom of
    // the moment moved the view (the last one that did).
    std::array<const TimedEvent*, 8> shown{};
    const TimedEvent* moved_by = nullptr;
    // The events whose label or tag was reported clipped already.
    std::set<std::size_t> reported;
    int moment = 0;
    auto check_moment = [&]() {
      for (const TimedEvent* timed : appeared) {
        if (mark(p, *timed, map, center, zoom, nullptr)) reported.insert(timed->index);
      }
      if (moved_by != nullptr) {
        for (const TimedEvent* timed : shown) {
          if (timed == nullptr || reported.count(timed->index) != 0 ||
              std::find(appeared.begin(), appeared.end(), timed) != appeared.end()) {
            continue;
          }
          if (mark(p, *timed, map, center, zoom, moved_by)) reported.insert(timed->index);
        }
      }
      appeared.clear();
      moved_by = nullptr;
    };
    for (std::size_t i = 0; i < events.size(); ++i) {
      const TimedEvent& timed = events[i];
      const PageEvent& event = timed.event;
      if (!map_page && (is_label(event.opcode) || is_tag(event.opcode) || event.opcode == kCenter ||
                        event.opcode == kZoom)) {
        add(Severity::kWarning, command_at(p, timed.index),
            std::string(command_name(event.opcode)) + " on page " + std::to_string(p + 1) +
                " does nothing visible: the pages after the first are text pages, which show "
                "no map",
            "map-command-on-text-page");
        continue;
      }
      // Events come in time order: from here on none is reached.
      if (event.time > end) {
        if (map_page) break;
        continue;
      }
      if ((!appeared.empty() || moved_by != nullptr) && moment != event.time) check_moment();
      moment = event.time;
      switch (event.opcode) {
        case kHeader:
        case kMain: {
          const bool in_caption = event.opcode == kMain;
          if (told_texts.insert({event.args[0], in_caption}).second)
            text(p, timed, in_caption ? caption : title, in_caption);
          break;
        }
        case kCenter:
          center = {event.args[0], event.args[1]};
          moved_by = &timed;
          break;
        case kZoom:
          zoom = {event.args[0], event.args[1]};
          moved_by = &timed;
          break;
        case kClearIds:
          std::fill(shown.begin(), shown.begin() + 4, nullptr);
          break;
        case kClearTags:
          std::fill(shown.begin() + 4, shown.end(), nullptr);
          break;
        default:
          if (is_label(event.opcode) || is_tag(event.opcode)) {
            appeared.push_back(&timed);
            shown[slot_of(event.opcode)] = &timed;
          }
          break;
      }
    }
    check_moment();
  }

  void text(std::size_t p, const TimedEvent& timed, const ScreenBox& box, bool caption) {
    const int n = timed.event.args[0];
    const std::vector<BriefingText>& texts = in_.briefing.texts;
    const std::ptrdiff_t index = text_index(n, texts.size());
    if (index < 0) return;
    const BriefingText& shown = texts[static_cast<std::size_t>(index)];
    const std::string_view chars =
        std::string_view(shown.chars)
            .substr(0, static_cast<std::size_t>(std::max<int16_t>(shown.length, 0)));
    if (chars.empty()) return;
    const TextCapacity capacity = text_capacity(box);
    const std::size_t rows = wrap_text(chars, capacity.columns).size();
    // A box that holds no row at all is a screen not laid out yet (a
    // briefing without :briefing_setup), not a text too long.
    if (capacity.columns <= 0 || capacity.rows <= 0) return;
    if (rows <= static_cast<std::size_t>(capacity.rows)) return;
    const std::string where = caption ? "caption" : "title";
    add(Severity::kWarning, command_at(p, timed.index),
        "text " + std::to_string(n) + " needs " + std::to_string(rows) +
            (rows == 1 ? " row" : " rows") + " of " + std::to_string(capacity.columns) +
            " characters, but the " + where + " box of page " + std::to_string(p + 1) + " holds " +
            std::to_string(capacity.rows) + (capacity.rows == 1 ? " row" : " rows") +
            ": the rest is not shown",
        "text-too-long");
    if (static_cast<std::size_t>(index) < in_.map.texts.size()) {
      add(Severity::kNote,
          token_start(in_.source, in_.map.texts[static_cast<std::size_t>(index)].keyword),
          "text " + std::to_string(n) + " is here", "text-too-long");
    }
  }

  // Checks where the label or tag an event sets is drawn, as it appears or,
  // with `moved_by`, once that center or zoom has moved the view. True when
  // it is clipped.
  bool mark(std::size_t p, const TimedEvent& timed, const ScreenBox& map,
            const std::array<int16_t, 2>& center, const std::array<int16_t, 2>& zoom,
            const TimedEvent* moved_by) {
    const Briefing& briefing = in_.briefing;
    const PageEvent& event = timed.event;
    const double middle_x = (map.left + map.right) / 2;
    const double middle_y = (map.top + map.bottom) / 2;
    const auto at = [&](int x, int y) {
      return std::pair<double, double>{
          middle_x + static_cast<double>(x - center[0]) * zoom[0] / kScreenLayout.zoom_units,
          middle_y - static_cast<double>(y - center[1]) * zoom[1] / kScreenLayout.zoom_units};
    };
    ScreenBox drawn;
    std::string what;
    if (event.opcode >= kAId && event.opcode <= kDId) {
      const int n = event.args[0];
      if (n < 0 || n >= static_cast<int>(briefing.objects.size())) return false;
      const BriefingObject& object = briefing.objects[static_cast<std::size_t>(n)];
      const BriefingPage& page = briefing.pages[p];
      const Coord3& coords =
          page.view_coord_set == 1 && briefing.coords_sets == 2 ? object.coords1 : object.coords0;
      std::string label = object.name;
      if (label.empty() && object.type >= 0 && object.type < kObjectTypeCount)
        label = std::string(kObjectTypeNames[object.type]);
      if (label.empty()) return false;
      const auto [x, y] = at(coords.x, coords.y);
      drawn = label_box(x, y, label.size());
      what = "the label '" + label + "' of object " + std::to_string(n);
    } else {
      const int n = event.args[0];
      if (n < 0 || n >= static_cast<int>(briefing.tags.size())) return false;
      const BriefingTag& tag = briefing.tags[static_cast<std::size_t>(n)];
      const std::size_t length = static_cast<std::size_t>(std::max<int16_t>(tag.length, 0));
      if (length == 0) return false;
      const auto [x, y] = at(event.args[1], event.args[2]);
      drawn = tag_box(x, y, std::min(length, tag.chars.size()));
      what = "tag " + std::to_string(n) + " '" + tag.chars.substr(0, length) + "'";
    }
    if (map.bottom <= map.top || map.right <= map.left || box_within(drawn, map)) return false;
    // Past a side by its whole width or height: nothing of it is in the box.
    const bool wholly = drawn.right <= map.left || drawn.left >= map.right ||
                        drawn.bottom <= map.top || drawn.top >= map.bottom;
    const std::string outside = wholly ? "wholly outside" : "partly outside";
    // A view moved so far that a label leaves the box whole is one that
    // left its object out of sight on purpose; a label cut by the box's
    // edge is the mistake.
    if (moved_by != nullptr && wholly) return false;
    const std::string spans = sides_passed(drawn, map) + " (it spans x " + units(drawn.left) +
                              " to " + units(drawn.right) + ", y " + units(drawn.top) + " to " +
                              units(drawn.bottom) + "; the box inside its border spans x " +
                              units(map.left) + " to " + units(map.right) + ", y " +
                              units(map.top) + " to " + units(map.bottom) + ")";
    if (moved_by == nullptr) {
      add(Severity::kWarning, command_at(p, timed.index),
          what + " is drawn " + outside + " the map box at " + seconds(event.time) + ": " + spans,
          "label-clipped");
    } else {
      add(Severity::kWarning, command_at(p, moved_by->index),
          "the " + std::string(command_name(moved_by->event.opcode)) + " at " +
              seconds(moved_by->event.time) + " pushes " + what + " " + outside +
              " the map box: " + spans,
          "label-clipped");
      add(Severity::kNote, command_at(p, timed.index), what + " is set here", "label-clipped");
    }
    return true;
  }

  const LintInput& in_;
  std::vector<Diagnostic>& out_;
};

}  // namespace

void lint_screen_layout(const LintInput& input, std::vector<Diagnostic>& out) {
  LayoutLinter(input, out).run();
}

}  // namespace tarnvel
