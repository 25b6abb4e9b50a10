// Source edits made from the preview's picture and its event list: an object
// dragged on the map, the view framed, a tag moved, a title or caption
// retyped, an event added, retimed, changed, copied, removed or moved, a
// page added, removed or moved. Each gesture becomes the smallest change of
// the source text that makes it assemble to what the designer asked for;
// the language server sends it to the editor, the preview server shows it to
// be copied, the studio applies it as one undo step.
#ifndef TARNVEL_LANGUAGE_PICTURE_EDITS_H_
#define TARNVEL_LANGUAGE_PICTURE_EDITS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "language/live_document.h"

namespace tarnvel {

// What the designer did, in the briefing's terms: a gesture on the picture
// or an edit of the page's event list or of the pages. Map positions are in
// map units as the page worked them out from the screen; they are rounded
// and kept within the 16-bit range here.
//
// A host carries a gesture as a JSON object (read by read_gesture_json in
// gesture_json.h): "kind" is one of the names below, and the other members
// are the fields of this struct under the same names, each left out when
// the kind does not use it (integers unless said). Events are counted from 0
// in the page's order, which is the source's; pages from 0.
//
//   move_object   page, tick, object, x, y (numbers): the object dragged to
//                 x, y in the coordinate set the page views
//   set_view      page, tick, x, y, zoom (numbers): center and zoom at tick
//   move_tag      page, tick, slot (0-3), x, y (numbers): the tag that slot
//                 shows at tick, moved
//   set_text      text (from 0), chars (characters 0-255), highlight (a
//                 string of "0" and "1", one per character)
//   insert_event  page, tick, command, args (array of numbers, may be left
//                 out): the command at tick, in time order
//   insert_event_after  page, event, command, args: the command on the line
//                 after that event, at its tick (never after end_cmds)
//   set_event_time  page, event, tick, shift (true or false): with shift the
//                 event and every later one of the page move by the same
//                 ticks; on the first page, when one of them lands past
//                 clock_period (its duration), clock_period moves by those
//                 ticks too (a line of its own in `:briefing_setup` when it
//                 is not given); on a later page a note says that its
//                 duration is the file's constant 1. Refused when an event
//                 would go before tick 0 or before the event ahead of it.
//                 Without shift, the event alone: its number changed where
//                 it stays in time order, else its line moved after the
//                 events of its new tick (before the first later one)
//   set_event_arg page, event, arg (from 0, after the time), value: a text
//                 (0, the empty text, to the last), object or tag argument
//                 must name one there is; coordinates are any 16-bit value
//   duplicate_event  page, event: a copy of its lines after them (not of
//                 end_cmds)
//   delete_event  page, event
//   move_event    page, event, by (-1 up, 1 down): its line and its
//                 neighbour's swapped; past a neighbour at another tick it
//                 takes that tick, so the page stays in time order; end_cmds
//                 neither moves nor is passed
//   add_page      page (the new page goes after it; -1: first), page_kind
//                 ("map", "text" or "hint"; a map page only first, as only
//                 the first page shows the map); its new texts go at the
//                 end of `:text_data`
//   delete_page   page: its lines from `:page` to `:epage` (not the only
//                 page; its texts stay, so no text is renumbered)
//   move_page     page, by (-1 earlier, 1 later): its lines and its
//                 neighbour's swapped
//
// An event or page edit needs its lines to hold nothing else, and its
// result to assemble; else it is refused, saying why.
//
// `args` left out (or empty) gives the command the arguments of the last
// such command before it on the page, or zeros (text 1 for header and main,
// the scale a page shows without a zoom for zoom). An insertion at a tick
// before 0 is refused.
struct PictureRequest {
  enum class Kind {
    kMoveObject,
    kSetView,
    kMoveTag,
    kSetText,
    kInsertEvent,
    kInsertEventAfter,
    kSetEventTime,
    kSetEventArg,
    kDuplicateEvent,
    kDeleteEvent,
    kMoveEvent,
    kAddPage,
    kDeletePage,
    kMovePage,
  };
  Kind kind = Kind::kMoveObject;
  int page = 0;        // the page shown (every kind but kSetText)
  int tick = 0;        // the tick shown; kSetEventTime: the event's new time
  int object = 0;      // kMoveObject: the object, from 0
  int slot = 0;        // kMoveTag: 0 to 3 for a_tag to d_tag
  int text = 0;        // kSetText: the text, from 0
  int event = 0;       // the event kinds: the event, from 0
  int arg = 0;         // kSetEventArg: the argument, from 0
  int value = 0;       // kSetEventArg: its new value
  int by = 0;          // kMoveEvent, kMovePage: -1 or 1
  bool shift = false;  // kSetEventTime: move the later events too
  double x = 0;        // kMoveObject, kSetView, kMoveTag
  double y = 0;
  double zoom = 0;                 // kSetView
  std::string command;             // kInsertEvent: the command's keyword
  std::vector<double> args;        // kInsertEvent: its arguments after the time
  std::string chars;               // kSetText: the new text
  std::vector<uint8_t> highlight;  // kSetText: 0 or 1 per character
  std::string page_kind;           // kAddPage: map, text or hint
};

// The kind a host's gesture names ("move_object", ...), or nothing.
std::optional<PictureRequest::Kind> gesture_kind(std::string_view name);

// Bytes [start, end) of the source replaced by `text`.
struct SourceEdit {
  uint64_t start = 0;
  uint64_t end = 0;
  std::string text;
  bool operator==(const SourceEdit& other) const {
    return start == other.start && end == other.end && text == other.text;
  }
};

// The edits of one gesture, in source order and apart from one another (none
// when the source already says what the picture shows), or why there are
// none; with what the designer should know of an edit made (`notes`).
struct PictureEdit {
  std::vector<SourceEdit> edits;
  std::string error;
  std::vector<std::string> notes;
};

PictureEdit picture_edit(const LiveDocument& document, const PictureRequest& request);

// The edit of a gesture made on the picture of `seen` when the source is now
// `current`. When both are the same text, the edit is computed there. When
// the source has changed meanwhile, the edit is computed on `current` only
// if what the gesture acts on (the object, the page's script, the tag's
// command, the text) reads the same in both; otherwise it is refused, so a
// gesture is never applied to something else than what the designer saw.
PictureEdit picture_edit_since(const LiveDocument& seen, const LiveDocument& current,
                               const PictureRequest& request);

// The whole lines of the source that a designer copies to make `edits` by
// hand: the lines [first_line, first_line + line_count) of the source (from
// 1) become `text`.
struct LinesToCopy {
  uint64_t first_line = 1;
  uint64_t line_count = 0;  // 0: `text` goes before first_line
  std::string text;
  bool operator==(const LinesToCopy& other) const {
    return first_line == other.first_line && line_count == other.line_count && text == other.text;
  }
};
std::vector<LinesToCopy> lines_to_copy(std::string_view source,
                                       const std::vector<SourceEdit>& edits);

// `source` with `edits` (in source order, apart) made.
std::string apply_source_edits(std::string source, const std::vector<SourceEdit>& edits);

// A 16-bit value from a map position worked out on screen: rounded to the
// nearest, kept within -32768..32767; a value that is not a number gives 0.
int16_t map_units(double value);

// The source a new document starts from: a setup, one object, a map page
// with a title, a caption and its end, and a text page, with their texts.
std::string new_document_source();

}  // namespace tarnvel

#endif  // TARNVEL_LANGUAGE_PICTURE_EDITS_H_
