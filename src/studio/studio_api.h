// The core as the studio page calls it: a C interface over the in-memory
// library, compiled to WebAssembly. It takes bytes and gives bytes; nothing
// of a file system, a process or a thread is behind it.
//
// Conventions:
// - A source or a briefing file is passed as a pointer and a size, in memory
//   the caller got from tv_alloc (and gives back with tv_free).
// - Every call leaves what it gives in two result slots, 0 and 1, read with
//   tv_result and tv_result_size, which stay valid until the next call. The
//   function's return value is a status.
// - JSON results are UTF-8 text. Every string of source bytes is written
//   with one character per byte (U+0000 to U+00FF; a byte above 127 takes
//   two bytes of UTF-8), so that once the page has decoded the JSON, a
//   source read as Latin-1 there has a character at every byte offset, and
//   the byte offsets the core gives are the page's positions.
// - Offsets are byte offsets of the source, from 0; lines and columns count
//   from 1 as tarnvel-check gives them.
//
// The functions:
//   tv_assemble        what `tarnvel NAME.B` prints (slot 0) and the
//                      briefing file it writes (slot 1, empty when it writes
//                      none); returns its exit status.
//   tv_check           `tarnvel-check --format=json NAME` (slot 0); returns
//                      its exit status (1 when an error was found).
//   tv_diagnostics     the editor's diagnostics (slot 0): a JSON array of
//                      {from, to, line, column, severity, rule, message,
//                      unnecessary, notes: [{offset, line, column, message}],
//                      fixes: [{from, to, insert, label}]}.
//   tv_fix_all         `tarnvel-check --fix`'s mended source (slot 0) and
//                      {changed, settled, unmended, changes: [{line, column, label}]}
//                      (slot 1).
//   tv_hover           {from, to, markdown} or null.
//   tv_complete        {from, to, entries: [{label, kind, insert, snippet,
//                      documentation}]}; kind is keyword, key, command or
//                      value.
//   tv_definition      {from, to} or null.
//   tv_references      [{from, to}, ...].
//   tv_symbols         [{name, detail, kind, from, to, selection_from,
//                      selection_to, children: [...]}]; kind is section,
//                      object, page, tag or text.
//   tv_highlights      [[from, to], ...]: the characters the game shows
//                      highlighted.
//   tv_preview         {briefing, error}: the live preview's JSON with the
//                      source line of every part (null when the source does
//                      not assemble) and the error {message, line, column}
//                      (null when it does).
//   tv_reveal          {page, tick} where the preview shows the part at an
//                      offset, or null.
//   tv_picture_edit    a gesture on the picture of `seen` made on the
//                      source `current`: {edits: [{from, to, insert}]} or
//                      {error}.
//   tv_disassemble     `tarnvel-dis NAME.BRF`: the source (slot 0) and the
//                      messages it prints on standard error (slot 1);
//                      returns its exit status (0 reproduced, 1 unreadable,
//                      3 not reproduced).
#ifndef TARNVEL_STUDIO_STUDIO_API_H_
#define TARNVEL_STUDIO_STUDIO_API_H_

#include <cstddef>
#include <cstdint>

extern "C" {

uint8_t* tv_alloc(size_t size);
void tv_free(uint8_t* bytes);
const uint8_t* tv_result(int slot);
size_t tv_result_size(int slot);

int tv_assemble(const uint8_t* source, size_t size);
int tv_check(const char* name, const uint8_t* source, size_t size);
int tv_diagnostics(const uint8_t* source, size_t size);
int tv_fix_all(const uint8_t* source, size_t size);
int tv_hover(const uint8_t* source, size_t size, size_t offset);
int tv_complete(const uint8_t* source, size_t size, size_t offset);
int tv_definition(const uint8_t* source, size_t size, size_t offset);
int tv_references(const uint8_t* source, size_t size, size_t offset, int include_definition);
int tv_symbols(const uint8_t* source, size_t size);
int tv_highlights(const uint8_t* source, size_t size);
int tv_preview(const uint8_t* source, size_t size);
int tv_reveal(const uint8_t* source, size_t size, size_t offset);

// `kind` is the name a gesture carries (move_object, set_view, move_tag,
// set_text, insert_event, ...: gesture_kind); the numbers are the gesture's
// fields (PictureRequest); `args` its `arg_count` command arguments; `chars`
// the retyped text's bytes with one `highlight` byte (0 or 1) for each. The
// kinds that need other fields come through tv_gesture_edit.
int tv_picture_edit(const uint8_t* seen, size_t seen_size, const uint8_t* current,
                    size_t current_size, const char* kind, int page, int tick, int object, int slot,
                    int text, double x, double y, double zoom, const char* command,
                    const double* args, size_t arg_count, const uint8_t* chars, size_t char_count,
                    const uint8_t* highlight);

// The same for any gesture, given as the JSON object the preview page posts
// (its members are listed beside PictureRequest; "version" is ignored).
// Result 0: {"edits": [{"from", "to", "insert"}...], "notes": [...]}, or
// {"error": why}.
int tv_gesture_edit(const uint8_t* seen, size_t seen_size, const uint8_t* current,
                    size_t current_size, const uint8_t* gesture, size_t gesture_size);

// The source of a new document (UNTITLED.B) in result 0.
int tv_new_document();

int tv_disassemble(const char* name, const uint8_t* bytes, size_t size);
}

#endif  // TARNVEL_STUDIO_STUDIO_API_H_
