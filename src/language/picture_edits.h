// Source edits made from the preview's picture: an object dragged on the
// map, the view framed, a tag moved, a title or caption retyped, an event
// added at the current tick. Each gesture becomes the smallest change of the
// source text that makes it assemble to what the picture shows; the
// language server sends it to the editor, the preview server shows it to be
// copied.
#ifndef TARNVEL_LANGUAGE_PICTURE_EDITS_H_
#define TARNVEL_LANGUAGE_PICTURE_EDITS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "language/live_document.h"

namespace tarnvel {

// What the designer did in the picture, in the briefing's terms. Map
// positions are in map units as the page worked them out from the screen;
// they are rounded and kept within the 16-bit range here.
struct PictureRequest {
  enum class Kind { kMoveObject, kSetView, kMoveTag, kSetText, kInsertEvent };
  Kind kind = Kind::kMoveObject;
  int page = 0;    // the page shown (every kind but kSetText)
  int tick = 0;    // the tick shown
  int object = 0;  // kMoveObject: the object, from 0
  int slot = 0;    // kMoveTag: 0 to 3 for a_tag to d_tag
  int text = 0;    // kSetText: the text, from 0
  double x = 0;    // kMoveObject, kSetView, kMoveTag
  double y = 0;
  double zoom = 0;                 // kSetView
  std::string command;             // kInsertEvent: the command's keyword
  std::vector<double> args;        // kInsertEvent: its arguments after the time
  std::string chars;               // kSetText: the new text
  std::vector<uint8_t> highlight;  // kSetText: 0 or 1 per character
};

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
// none.
struct PictureEdit {
  std::vector<SourceEdit> edits;
  std::string error;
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

}  // namespace tarnvel

#endif  // TARNVEL_LANGUAGE_PICTURE_EDITS_H_
