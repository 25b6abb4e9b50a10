/*
 * Turns a gesture made on the drawn picture into text edits against the briefing source, without
 * changing the document it is given. picture_edit picks one builder by the request's kind; the
 * builder checks the request's indexes, rereads the keys and numbers at the offsets the source map
 * kept, and returns either edits or a refusal with its reason. Edits hold offsets into the
 * unedited source and leave finish sorted by start, which apply_source_edits and lines_to_copy
 * rely on. Gestures on events, pages and texts are also assembled with their edits applied before
 * they are returned. picture_edit_since stands in front of this when the picture may be older than
 * the source.
 */
#include "language/picture_edits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "briefing_file/file_layout.h"
#include "check/source_map.h"
#include "model/event_opcode.h"
#include "model/screen_layout.h"
#include "source/source_reader.h"
#include "source/source_writer.h"

namespace tarnvel {
namespace {

// A refusal is a PictureEdit with its error set and no edits; an edit that succeeded leaves the
// error empty, even when it has nothing to change.
PictureEdit refused(std::string why) {
  PictureEdit edit;
  edit.error = std::move(why);
  return edit;
}

// The line end the source uses, so inserted lines match their neighbours.
std::string line_end_of(std::string_view source) {
  // One CRLF anywhere makes the whole source count as CRLF. A source without one, an empty source
  // included, gets a plain newline.
  return source.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
}

// The start of the line holding `offset`. The search runs back from the byte before `offset`, so a
// newline standing at `offset` belongs to the line it ends: in "ab\ncd", offset 2 gives 0 and
// offset 3 gives 3.
uint64_t line_start(std::string_view source, uint64_t offset) {
  offset = std::min<uint64_t>(offset, source.size());
  const std::size_t newline = source.rfind('\n', offset == 0 ? 0 : offset - 1);
  // With offset 0 the search still looks at byte 0, and a newline found there does not come before
  // the offset, so it must not count.
  if (newline == std::string_view::npos || newline >= offset) return 0;
  return newline + 1;
}

// The start of the line after the one holding `offset` (the source's end
// when that line is its last).
uint64_t next_line_start(std::string_view source, uint64_t offset) {
  // The search includes `offset` itself, so a newline there ends its own line: in "ab\ncd", offset
  // 2 gives 3 and offset 3 gives 5, the size.
  const std::size_t newline = source.find('\n', offset);
  return newline == std::string_view::npos ? source.size() : newline + 1;
}

// The spaces and tabs that begin the line at `start`.
std::string indent_at(std::string_view source, uint64_t start) {
  // At the source's end, or on a line that begins with other text, the indent is empty.
  uint64_t end = start;
  while (end < source.size() && (source[end] == ' ' || source[end] == '\t')) ++end;
  return std::string(source.substr(start, end - start));
}

// Replaces one number read again from `source` by `value`; a number
// already written so is left alone (an empty edit). The carriage returns
// the reading passed over after the last digit (a CRLF line's end) stay.
std::optional<SourceEdit> replace_number(std::string_view source, const NumberRead& number,
                                         int16_t value) {
  // Nothing here means the number cannot be replaced, and callers refuse. It differs from the
  // empty edit below, which means there is no change to make and which finish drops.
  if (number.missing) return std::nullopt;
  // The comparison is of spelling, not value: a number written "07" is rewritten as "7" even when
  // 7 is what is asked for.
  if (number.text == std::to_string(value)) return SourceEdit{number.start, number.start, ""};
  uint64_t end = std::min<uint64_t>(number.end, source.size());
  while (end > number.start && source[end - 1] == '\r') --end;
  return SourceEdit{number.start, end, std::to_string(value)};
}

// A page command as it reads in the source, not as the assembler stored it. The first of its
// numbers is its time and the rest are its arguments, so argument i is number i + 1 throughout.
struct Command {
  KeyRead read;
  uint64_t offset = 0;  // where its read began
};

// Rereads a page's commands in the order the source map lists them, so an index into the result is
// also an index into the map's `commands`. The page must already have passed page_in_range.
std::vector<Command> commands_of(const LiveDocument& document, int page) {
  std::vector<Command> commands;
  for (const uint64_t offset : document.map.pages[page].commands) {
    commands.push_back({reread_key(document.source, offset), offset});
  }
  return commands;
}

// A command that reads without any number counts as standing at tick 0; callers that go on to
// rewrite the time test for the number themselves.
int16_t time_of(const Command& command) {
  return command.read.numbers.empty() ? 0 : command.read.numbers[0].value;
}

// Where a command given at `tick` goes so the page's script stays in time
// order: before the first command that comes later, after every one at the
// same tick; else before the end of the page's last commands block.
std::optional<uint64_t> insertion_point(const LiveDocument& document, int page, int tick,
                                        const std::vector<Command>& commands) {
  // With commands at ticks 0, 20, 20 and 40, a tick of 20 gives the line of the one at 40, and a
  // tick of 50 finds none later and falls through to the block's end. The result is the start of a
  // line, so text put there must bring its own line end.
  for (const Command& command : commands) {
    if (time_of(command) > tick) {
      return line_start(document.source, token_start(document.source, command.offset));
    }
  }
  const uint64_t end = document.map.pages[page].commands_end;
  // kNoOffset stands for a page without a commands block to end, so there is no place to give.
  if (end == kNoOffset) return std::nullopt;
  return line_start(document.source, token_start(document.source, end));
}

// True when a command before `at` reads a number at or after it (or ran
// to the source's end looking for one): a line put at `at` would be read
// as that command's numbers.
bool reads_past(const std::vector<Command>& commands, uint64_t at) {
  for (const Command& command : commands) {
    // Commands at or after the place are pushed down together with their numbers, so only the
    // earlier ones can swallow the new line.
    if (command.offset >= at) continue;
    for (const NumberRead& number : command.read.numbers) {
      if (number.missing || number.start >= at) return true;
    }
  }
  return false;
}

constexpr const char* kReadsPast =
    "a command before this place takes its numbers from the lines after it; put them on its "
    "line first";

// Builds a whole line, indent and line end included: zoom at tick 20 with arguments 16 and 16
// gives "zoom=20, 16, 16", and a command without arguments ends after its tick.
std::string command_line(std::string_view keyword, int tick, const std::vector<int16_t>& args,
                         const std::string& indent, const std::string& line_end) {
  std::string line = indent + std::string(keyword) + "=" + std::to_string(tick);
  for (const int16_t arg : args) line += ", " + std::to_string(arg);
  return line + line_end;
}

// Adds `edit` to `edits`, joining it to an insertion at the same place.
void add_edit(std::vector<SourceEdit>& edits, SourceEdit edit) {
  // set_view can insert a center line and a zoom line at the same offset. Joining them into one
  // edit keeps them in the order they were added, because the sort in finish does not promise to
  // keep edits with equal starts in order. Only pure insertions are joined; a replacement
  // beginning there stays separate.
  for (SourceEdit& existing : edits) {
    if (existing.start == edit.start && existing.end == edit.start && edit.end == edit.start) {
      existing.text += edit.text;
      return;
    }
  }
  edits.push_back(std::move(edit));
}

// The last step of building an edit: edits that change nothing are dropped and the rest sorted by
// start. An empty list without an error is a valid outcome, as when a number already reads as
// asked.
PictureEdit finish(std::vector<SourceEdit> edits) {
  edits.erase(
      std::remove_if(edits.begin(), edits.end(),
                     [](const SourceEdit& e) { return e.start == e.end && e.text.empty(); }),
      edits.end());
  std::sort(edits.begin(), edits.end(),
            [](const SourceEdit& a, const SourceEdit& b) { return a.start < b.start; });
  PictureEdit edit;
  edit.edits = std::move(edits);
  return edit;
}

// The assembled briefing and the source map are indexed by the same page number, so the page has
// to exist in both before either is used.
bool page_in_range(const LiveDocument& document, int page) {
  return page >= 0 && static_cast<std::size_t>(page) < document.briefing.pages.size() &&
         static_cast<std::size_t>(page) < document.map.pages.size();
}

// Rewrites x and y of one object in the coordinate set the page displays. When the object has that
// key only its two numbers change; when it lacks it, a whole new line is added.
PictureEdit move_object(const LiveDocument& document, const PictureRequest& request) {
  const Briefing& briefing = document.briefing;
  if (request.object < 0 || static_cast<std::size_t>(request.object) >= briefing.objects.size() ||
      static_cast<std::size_t>(request.object) >= document.map.objects.size()) {
    return refused("no such object");
  }
  if (!page_in_range(document, request.page)) return refused("no such page");
  // The page draws the second set when it views it and the briefing has it.
  const bool second = briefing.pages[request.page].view_coord_set == 1 && briefing.coords_sets == 2;
  const std::string key = second ? "coords1" : "coords0";
  const BriefingObject& object = briefing.objects[request.object];
  // map_units rounds and clamps, so a drag that ends far outside the map still gives a number that
  // fits 16 bits.
  const int16_t x = map_units(request.x);
  const int16_t y = map_units(request.y);
  std::optional<KeyRead> found;
  for (const uint64_t offset : document.map.objects[request.object].keys) {
    KeyRead read = reread_key(document.source, offset);
    // The last one given is the one the object keeps.
    if (read.key == key) found = std::move(read);
  }
  if (!found) {
    // The object takes the key on a line of its own right after `:object`.
    const uint64_t open = document.map.objects[request.object].open;
    // The new line goes in front of whatever line follows `:object` and borrows that line's
    // indent, so it lines up with the object's other keys.
    const uint64_t at = next_line_start(document.source, token_start(document.source, open));
    const Coord3& coords = second ? object.coords1 : object.coords0;
    const std::string indent = indent_at(document.source, at);
    // If `:object` is on the source's last line and that line has no line end, one is put in
    // first; otherwise the key would be glued onto the `:object` line.
    std::string text =
        (at == document.source.size() && !document.source.empty() && document.source.back() != '\n')
            ? line_end_of(document.source)
            : std::string();
    // The third number is taken from the assembled object, so giving the key for the first time
    // changes x and y but not the height the object already had.
    text += indent + key + "=" + std::to_string(x) + " " + std::to_string(y) + " " +
            std::to_string(coords.z) + line_end_of(document.source);
    return finish({SourceEdit{at, at, std::move(text)}});
  }
  // Two numbers are enough here because a third is neither rewritten nor needed; whatever follows
  // y in the source stays as it was.
  if (found->numbers.size() < 2) return refused("the object's " + key + " cannot be read again");
  const auto new_x = replace_number(document.source, found->numbers[0], x);
  const auto new_y = replace_number(document.source, found->numbers[1], y);
  if (!new_x || !new_y) return refused("the object's " + key + " lacks a number");
  return finish({*new_x, *new_y});
}

// Replaces the arguments of `command` from its second number on, or gives
// nothing when one is missing.
bool replace_args(std::string_view source, const Command& command, const std::vector<int16_t>& args,
                  std::vector<SourceEdit>& edits) {
  // One number more than the arguments is needed because the time comes first. On failure `edits`
  // may already hold some of the replacements, so the caller has to give up the whole gesture.
  if (command.read.numbers.size() < args.size() + 1) return false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto edit = replace_number(source, command.read.numbers[i + 1], args[i]);
    if (!edit) return false;
    edits.push_back(std::move(*edit));
  }
  return true;
}

// Makes the page stand at the given centre and zoom at one tick. Each of the two commands is
// handled by itself: one already given at exactly that tick has its arguments rewritten, and one
// that is not there is inserted, so a gesture may replace one and add the other.
PictureEdit set_view(const LiveDocument& document, const PictureRequest& request) {
  if (!page_in_range(document, request.page)) return refused("no such page");
  const std::vector<Command> commands = commands_of(document, request.page);
  const int16_t tick = map_units(request.tick);
  const int16_t x = map_units(request.x);
  const int16_t y = map_units(request.y);
  const int16_t zoom = map_units(request.zoom);
  // The place is worked out once for both commands. Having none is not yet a refusal, since a page
  // whose center and zoom both stand at this tick needs no insertion.
  const auto at = insertion_point(document, request.page, tick, commands);
  std::vector<SourceEdit> edits;
  const std::string line_end = line_end_of(document.source);
  // The request carries one zoom, written for both of the zoom command's arguments. The center
  // pair comes first, so when both are inserted the center line stands above the zoom line.
  for (const auto& [keyword, args] :
       {std::pair<std::string, std::vector<int16_t>>{"center", {x, y}},
        std::pair<std::string, std::vector<int16_t>>{"zoom", {zoom, zoom}}}) {
    // The last such command at this tick is the one the screen shows.
    const Command* standing = nullptr;
    for (const Command& command : commands) {
      if (command.read.key == keyword && time_of(command) == tick) standing = &command;
    }
    if (standing != nullptr) {
      if (!replace_args(document.source, *standing, args, edits)) {
        return refused("the " + keyword + " command at this tick cannot be read again");
      }
      continue;
    }
    if (!at) return refused("the page has no commands block to add to");
    // Checked only when a line is really added: rewriting numbers in place cannot change which
    // command reads them.
    if (reads_past(commands, *at)) return refused(kReadsPast);
    add_edit(edits, SourceEdit{*at, *at,
                               command_line(keyword, tick, args, indent_at(document.source, *at),
                                            line_end)});
  }
  return finish(std::move(edits));
}

// The tag command of `slot` that placed what the page shows at `tick`: the
// last of that slot at or before the tick, in the order the page runs them.
std::optional<std::size_t> placing_tag(const LiveDocument& document, int page, int slot, int tick) {
  std::optional<std::size_t> found;
  // Starting from the lowest 16-bit value lets the first matching command be taken whatever its
  // time.
  int16_t found_time = std::numeric_limits<int16_t>::min();
  std::size_t index = 0;
  for (const PageEvent event : events_of(document.briefing.pages[page])) {
    // The opcodes of the tag slots follow one another from kATag, so the slot is simply added. The
    // `>=` lets the later of two commands at the same tick win: with this slot placed at 0, 20 and
    // 20, a tick of 30 finds the third.
    if (event.opcode == kATag + slot && event.time <= tick && event.time >= found_time) {
      found = index;
      found_time = event.time;
    }
    // Counts every event, not just tags, because move_tag uses the result as an index into the
    // page's mapped commands.
    ++index;
  }
  return found;
}

// Moves a tag by rewriting the coordinates of the command that placed it, even when that command
// stands at an earlier tick than the one on show. The tag's new place therefore holds from that
// earlier tick on, not just from the request's.
PictureEdit move_tag(const LiveDocument& document, const PictureRequest& request) {
  if (!page_in_range(document, request.page)) return refused("no such page");
  if (request.slot < 0 || request.slot > 3) return refused("no such tag slot");
  const auto index = placing_tag(document, request.page, request.slot, request.tick);
  const auto& offsets = document.map.pages[request.page].commands;
  // The index comes from the assembled events and the offsets from the source map, so it is
  // checked against the offsets before it is used.
  if (!index || *index >= offsets.size()) return refused("no tag command placed this tag");
  const Command command{reread_key(document.source, offsets[*index]), offsets[*index]};
  std::vector<SourceEdit> edits;
  // a_tag=T, TAG, X, Y: the coordinates follow the tag's number.
  if (command.read.numbers.size() < 4) return refused("the tag command cannot be read again");
  for (int i = 0; i < 2; ++i) {
    auto edit = replace_number(document.source, command.read.numbers[2 + i],
                               map_units(i == 0 ? request.x : request.y));
    if (!edit) return refused("the tag command lacks a number");
    edits.push_back(std::move(*edit));
  }
  return finish(std::move(edits));
}

// Compares characters and highlight, text by text and in order. Lengths and the text count are not
// compared, so a Briefing filled with nothing but texts will do as one side.
bool same_texts(const Briefing& a, const Briefing& b) {
  if (a.texts.size() != b.texts.size()) return false;
  for (std::size_t i = 0; i < a.texts.size(); ++i) {
    if (a.texts[i].chars != b.texts[i].chars || a.texts[i].highlight != b.texts[i].highlight) {
      return false;
    }
  }
  return true;
}

PictureEdit set_text(const LiveDocument& document, const PictureRequest& request) {
  const Briefing& briefing = document.briefing;
  if (request.text < 0 || static_cast<std::size_t>(request.text) >= briefing.texts.size() ||
      static_cast<std::size_t>(request.text) >= document.map.texts.size()) {
    return refused("no such text");
  }
  // There must be one highlight flag for each byte of the text; the writer is given the two side
  // by side.
  if (request.highlight.size() != request.chars.size()) {
    return refused("the highlight does not match the text");
  }
  // The texts as they will be, written as the source writer writes them;
  // the highlight carries over from one text to the next, so all the texts
  // are written and this one's lines are taken from among them.
  Briefing wanted;
  wanted.texts = briefing.texts;
  BriefingText& text = wanted.texts[request.text];
  text.chars = request.chars;
  text.highlight.clear();
  // Flags are brought to 0 or 1 because same_texts later compares them value by value with what
  // the assembler produces.
  for (const uint8_t on : request.highlight) text.highlight.push_back(on != 0 ? 1 : 0);
  text.length = static_cast<int16_t>(text.chars.size());
  wanted.text_count = static_cast<int16_t>(wanted.texts.size());
  const SourceText written = write_source(wanted);
  // A warning from the writer means the text may not survive being written as source, so its first
  // message becomes the reason for refusing.
  if (!written.warnings.empty()) return refused(written.warnings.front().message);
  // Each text is `text`, its lines, then a blank line: where the lines of
  // each text stand in what was written, from the first to the line end of
  // the last.
  const std::string& out = written.source;
  std::size_t at = out.find(":text_data\n");
  if (at == std::string::npos) return refused("the text cannot be written");
  // 11 is the length of ":text_data" with its newline, which leaves `at` on the first `text`
  // keyword.
  at += 11;
  std::vector<std::pair<std::size_t, std::size_t>> written_lines;
  for (std::size_t n = 0; n < wanted.texts.size(); ++n) {
    if (out.compare(at, 5, "text\n") != 0) break;
    const std::size_t end = out.find("\n\n", at + 5);
    if (end == std::string::npos) break;
    // For "text\nHELLO\n\n" at offset 0 the blank line is found at 10 and the pair is 5 to 11,
    // which is "HELLO\n" without the blank line; the next text is looked for at 12.
    written_lines.emplace_back(at + 5, end + 1);
    at = end + 2;
  }
  // The same in the source: from the line after `text` to where their
  // reading stopped, less the blank line that ended them.
  const std::string_view source = document.source;
  const auto source_lines = [&](std::size_t n) {
    const TextPlace& place = document.map.texts[n];
    const uint64_t first = next_line_start(source, token_start(source, place.keyword));
    // Keeps the range within the source and never lets it end before it starts, so a text with no
    // lines gives an empty range at the place where its lines would go.
    uint64_t last = std::max<uint64_t>(first, std::min<uint64_t>(place.end, source.size()));
    if (last > first) {
      // `last` is past the final byte read, so `last - 1` lies on the final line. If that line is
      // blank it is left out of the range and stays in the source, where it still separates this
      // text from the next.
      const uint64_t blank = line_start(source, last - 1);
      if (blank >= first && !is_nonblank(source.substr(blank, last - blank))) last = blank;
    }
    return std::pair<uint64_t, uint64_t>(first, last);
  };
  const auto with_line_ends = [&](std::string lines) {
    // The writer's output uses plain newlines, so for a CRLF source a carriage return goes in
    // before each of them.
    if (line_end_of(source) != "\r\n") return lines;
    std::string crlf;
    for (const char c : lines) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    return crlf;
  };
  // The text's own lines replaced; or, when the highlight it leaves on
  // differs and would change the texts after it, those texts written again
  // too. The source, once edited, must give every text as wanted.
  const std::size_t edited = static_cast<std::size_t>(request.text);
  // Only texts found both in the written output and in the source map can be matched up, so the
  // shorter list sets the limit.
  const std::size_t last_text = std::min(written_lines.size(), document.map.texts.size());
  // Tries the smaller change first: the edited text's lines alone, then everything from it to the
  // last text. With texts 0 to 3 and text 1 edited, the first try replaces 1 and the second 1 to
  // 3.
  for (const std::size_t through : {edited, last_text - 1}) {
    // With no texts matched, `last_text - 1` wraps to the largest value, and this test throws it
    // out before it can be used as an index.
    if (through >= last_text || through < edited) continue;
    const std::size_t from = written_lines[edited].first;
    const std::size_t to = written_lines[through].second;
    // One edit covers the whole run. In the second try this takes in the `text` keywords and blank
    // lines between the texts, which are replaced by the writer's form of them.
    std::vector<SourceEdit> edits{SourceEdit{source_lines(edited).first,
                                             source_lines(through).second,
                                             with_line_ends(out.substr(from, to - from))}};
    const LiveAssembly check = assemble_live(apply_source_edits(document.source, edits));
    if (check.document && same_texts(check.document->briefing, wanted)) {
      return finish(std::move(edits));
    }
  }
  return refused("the new text cannot be written in place of the old one");
}

// ---- The event list and the pages ----

// Keeps the edit only when the source it gives assembles; a refusal says
// why it would not.
PictureEdit checked(const LiveDocument& document, PictureEdit edit) {
  // A refusal goes straight through, so its own reason is kept and nothing is assembled for it.
  if (!edit.error.empty()) return edit;
  const LiveAssembly check = assemble_live(apply_source_edits(document.source, edit.edits));
  if (!check.document) {
    return refused("the edit would not assemble: " +
                   (check.error ? check.error->message : std::string("unknown error")));
  }
  return edit;
}

// Empty text counts as blank too, which is what command_lines and page_lines want when nothing
// stands before or after.
bool blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == text.npos; }

// The whole lines [start, end) a command stands on, when nothing else does.
struct LineSpan {
  uint64_t start = 0;
  uint64_t end = 0;
};

std::optional<LineSpan> command_lines(std::string_view source, const Command& command) {
  // A command without numbers, or with one missing, gives nothing: its extent in the source could
  // not be told.
  if (command.read.numbers.empty()) return std::nullopt;
  const uint64_t first = token_start(source, command.offset);
  uint64_t last = first;
  for (const NumberRead& number : command.read.numbers) {
    if (number.missing) return std::nullopt;
    // The furthest end among the numbers is kept, so a command whose numbers run over several
    // lines gets a span covering all of those lines.
    last = std::max<uint64_t>(last, std::min<uint64_t>(number.end, source.size()));
  }
  if (last == first) return std::nullopt;
  // `last` is one past the final byte, so the line end is looked for from `last - 1`; starting at
  // `last` could run on into the next line.
  const LineSpan span{line_start(source, first), next_line_start(source, last - 1)};
  // Text before the keyword or after the last number would be moved, copied or deleted along with
  // the event, so both stretches must be blank.
  if (!blank(source.substr(span.start, first - span.start)) ||
      !blank(source.substr(last, span.end - last))) {
    return std::nullopt;
  }
  return span;
}

constexpr const char* kSharedLine =
    "the event shares its line with something else; give it a line of its own first";

std::string text_of(std::string_view source, LineSpan span) {
  return std::string(source.substr(span.start, span.end - span.start));
}

// The lines of `command` with its time written as `time`.
std::optional<std::string> retimed(std::string_view source, const Command& command, LineSpan span,
                                   int16_t time) {
  // The edit's offsets count from the start of the source and the copied text starts at the span,
  // hence the subtraction of `span.start` below. The source itself is not touched.
  const auto edit = replace_number(source, command.read.numbers[0], time);
  if (!edit) return std::nullopt;
  std::string text = text_of(source, span);
  // The time is already written as wanted, so the lines go back as they are.
  if (edit->start == edit->end && edit->text.empty()) return text;
  text.replace(edit->start - span.start, edit->end - edit->start, edit->text);
  return text;
}

// What event_at found: all the page's commands, the index of the requested one, its entry in the
// command table and the lines it stands on. When event_at returns one, `command` is not null and
// `span` is filled in.
struct EventAt {
  std::vector<Command> commands;
  std::size_t index = 0;
  const PageCommand* command = nullptr;
  LineSpan span;
};

// The page's commands and the one the request names, standing on lines of
// its own; or why not.
std::optional<EventAt> event_at(const LiveDocument& document, const PictureRequest& request,
                                std::string& why) {
  if (!page_in_range(document, request.page)) {
    why = "no such page";
    return std::nullopt;
  }
  EventAt at;
  at.commands = commands_of(document, request.page);
  if (request.event < 0 || static_cast<std::size_t>(request.event) >= at.commands.size()) {
    why = "no such event";
    return std::nullopt;
  }
  // The event number in the request is the command's place in the page's script, counted from 0,
  // and not its tick.
  at.index = static_cast<std::size_t>(request.event);
  at.command = find_page_command(at.commands[at.index].read.key);
  const auto span = command_lines(document.source, at.commands[at.index]);
  if (at.command == nullptr || !span) {
    why = kSharedLine;
    return std::nullopt;
  }
  at.span = *span;
  return at;
}

// end_cmds marks where the page's script stops, so the gestures that would copy it, move it past a
// neighbour or put something right after it refuse.
bool is_end(const Command& command) { return command.read.key == "end_cmds"; }

// Held as an int, so sums of ticks can be compared with it before they are narrowed to the 16 bits
// a time is stored in.
constexpr int kLatestTick = std::numeric_limits<int16_t>::max();

// The value of `clock_period` made `period`: its number replaced, or a line
// of its own after `:briefing_setup`.
std::optional<SourceEdit> clock_period_edit(const LiveDocument& document, int16_t period) {
  std::optional<KeyRead> found;
  for (const uint64_t offset : document.map.setup_keys) {
    KeyRead read = reread_key(document.source, offset);
    // Later matches overwrite earlier ones, so with the key given twice it is the last one that is
    // rewritten.
    if (read.key == "clock_period") found = std::move(read);
  }
  if (found) {
    if (found->numbers.empty()) return std::nullopt;
    return replace_number(document.source, found->numbers[0], period);
  }
  for (const SectionPlace& section : document.map.sections) {
    // Without a clock_period key the new line goes directly below the first `:briefing_setup`
    // keyword. A source that has no such section yields nothing, and the caller refuses.
    if (section.keyword != ":briefing_setup") continue;
    const uint64_t at =
        next_line_start(document.source, token_start(document.source, section.offset));
    return SourceEdit{at, at,
                      "clock_period=" + std::to_string(period) + line_end_of(document.source)};
  }
  return std::nullopt;
}

// Gives an event a new time in one of two ways. With `shift`, the event and everything after it in
// the page's script move by the same amount; without it, only this event changes, and its line
// moves if staying would break the time order.
PictureEdit set_event_time(const LiveDocument& document, const PictureRequest& request) {
  std::string why;
  auto at = event_at(document, request, why);
  if (!at) return refused(why);
  const std::vector<Command>& commands = at->commands;
  const std::size_t index = at->index;
  if (request.tick < 0) return refused("an event cannot go before tick 0");
  // Both limits are tested before any narrowing, so the casts to int16_t further down cannot
  // change the value.
  if (request.tick > kLatestTick) return refused("no tick is later than 32767");
  const int old_time = time_of(commands[index]);
  const int delta = request.tick - old_time;
  const std::string_view source = document.source;
  if (request.shift) {
    // Equal ticks are allowed: with the event before at 10, the shift may bring this one down to
    // 10 but not to 9. Later events need no such test because they keep their distances.
    if (index > 0 && time_of(commands[index - 1]) > request.tick) {
      return refused("the event before it, at tick " +
                     std::to_string(time_of(commands[index - 1])) + ", would come after it");
    }
    std::vector<SourceEdit> edits;
    int latest = 0;
    for (std::size_t i = index; i < commands.size(); ++i) {
      // Moving an event from 40 to 60 gives a delta of 20, so followers at 50 and 80 become 70 and
      // 100. end_cmds is among the followers when it comes later in the script.
      const int time = time_of(commands[i]) + delta;
      if (time < 0) {
        return refused("the event at tick " + std::to_string(time_of(commands[i])) +
                       " would go before tick 0");
      }
      if (time > kLatestTick) return refused("an event would go past tick 32767");
      if (commands[i].read.numbers.empty()) return refused("an event's time cannot be read again");
      const auto edit =
          replace_number(source, commands[i].read.numbers[0], static_cast<int16_t>(time));
      if (!edit) return refused("an event's time cannot be read again");
      edits.push_back(*edit);
      latest = std::max(latest, time);
    }
    std::vector<std::string> notes;
    if (delta > 0) {
      if (request.page == 0) {
        const int period = document.briefing.clock_period;
        // The duration grows only when an event now passes it, and then by the shift itself rather
        // than up to the latest event. With a period of 80 and an event moved from 80 to 100, it
        // becomes 100; a shift that stays within 80 leaves it alone.
        if (latest > period) {
          const auto edit = clock_period_edit(
              document, static_cast<int16_t>(std::min(kLatestTick, period + delta)));
          if (!edit) {
            return refused(
                "clock_period, which the shift carries the page past, cannot be moved: "
                "the briefing has no :briefing_setup to give it in");
          }
          edits.push_back(*edit);
        }
      } else {
        notes.push_back(
            "only the first page's duration (clock_period) can be given: every later page's is "
            "the constant 1 the briefing file holds, whatever its events' times");
      }
    }
    // The clock_period edit usually stands elsewhere in the source than the event times; finish
    // puts them all in source order, and they are assembled together as one change.
    PictureEdit edit = checked(document, finish(std::move(edits)));
    edit.notes = std::move(notes);
    return edit;
  }
  // Alone: it keeps its line while its neighbours stay in time order
  // around it; else its line moves before the first later event.
  const bool in_order =
      (index == 0 || time_of(commands[index - 1]) <= request.tick) &&
      (index + 1 == commands.size() || time_of(commands[index + 1]) >= request.tick);
  // The event stays on its line when the new tick lies between its neighbours, ends included:
  // between 10 and 30, anything from 10 to 30 only changes the number. A missing neighbour at
  // either end sets no limit.
  if (in_order) {
    const auto edit =
        replace_number(source, commands[index].read.numbers[0], static_cast<int16_t>(request.tick));
    if (!edit) return refused("the event's time cannot be read again");
    return checked(document, finish({*edit}));
  }
  // The moving event is taken out first; otherwise its old time and old numbers could decide where
  // its line goes, or make reads_past refuse it.
  std::vector<Command> others = commands;
  others.erase(others.begin() + static_cast<std::ptrdiff_t>(index));
  const auto place = insertion_point(document, request.page, request.tick, others);
  if (!place) return refused("the page has no commands block to move it in");
  if (reads_past(others, *place)) return refused(kReadsPast);
  const auto lines = retimed(source, commands[index], at->span, static_cast<int16_t>(request.tick));
  if (!lines) return refused("the event's time cannot be read again");
  // Both edits are offsets into the unedited source. That works whether the line moves up or down,
  // since the later edit is applied first.
  return checked(document, finish({SourceEdit{at->span.start, at->span.end, ""},
                                   SourceEdit{*place, *place, *lines}}));
}

// Whether `value` names something there is for an argument of this kind.
std::string check_target(const Briefing& briefing, std::string_view name, int value) {
  const auto count = [](std::size_t n) { return static_cast<int>(n); };
  // Text numbers are allowed from 0 up to and including the count, while objects and tags are
  // indexed from 0: with four of each, text 4 passes but object 4 does not. Argument names other
  // than these three are not checked, and an empty result means nothing is wrong.
  if (name == "text" && (value < 0 || value > count(briefing.texts.size()))) {
    return "no text " + std::to_string(value);
  }
  if (name == "object" && (value < 0 || value >= count(briefing.objects.size()))) {
    return "no object " + std::to_string(value);
  }
  if (name == "tag" && (value < 0 || value >= count(briefing.tags.size()))) {
    return "no tag " + std::to_string(value);
  }
  return std::string();
}

// The names of a command's arguments after the time.
std::vector<std::string_view> argument_names(const PageCommand& command) {
  std::vector<std::string_view> names;
  std::string_view rest = command.parameters;
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    names.push_back(rest.substr(0, space));
    rest = space == rest.npos ? std::string_view() : rest.substr(space + 1);
  }
  // The first name is the time, which requests do not count as an argument, so after this line
  // names[0] goes with request.arg 0. The names are views into the command's parameter text and
  // hold no copy.
  if (!names.empty()) names.erase(names.begin());
  return names;
}

// Rewrites a single argument in place. `request.arg` counts from 0 after the time, so argument 0
// is the command's second number.
PictureEdit set_event_arg(const LiveDocument& document, const PictureRequest& request) {
  std::string why;
  auto at = event_at(document, request, why);
  if (!at) return refused(why);
  const std::vector<std::string_view> names = argument_names(*at->command);
  if (request.arg < 0 || static_cast<std::size_t>(request.arg) >= names.size()) {
    return refused(std::string(at->command->keyword) + " takes " +
                   std::to_string(at->command->arg_count) + " arguments");
  }
  // An argument out of range is refused here, not clamped as map_units would do with a coordinate.
  if (request.value < -32768 || request.value > 32767) return refused("not a 16-bit number");
  const std::string wrong = check_target(document.briefing, names[request.arg], request.value);
  if (!wrong.empty()) return refused(wrong);
  const Command& command = at->commands[at->index];
  if (command.read.numbers.size() <= static_cast<std::size_t>(request.arg) + 1) {
    return refused("the event's arguments cannot be read again");
  }
  const auto edit = replace_number(document.source, command.read.numbers[request.arg + 1],
                                   static_cast<int16_t>(request.value));
  if (!edit) return refused("the event's arguments cannot be read again");
  return checked(document, finish({*edit}));
}

// The arguments a command takes when none are given: those of the last
// such command before `before` on the page, else zeros (the first text for
// a text, the scale a page shows without a zoom for a zoom).
std::vector<int16_t> default_args(const LiveDocument& document, const PageCommand& command,
                                  const std::vector<Command>& commands, std::size_t before) {
  // Walks down from the command just above the new one. The index is unsigned, so the test comes
  // before the decrement and the loop ends cleanly at 0.
  for (std::size_t i = std::min(before, commands.size()); i-- > 0;) {
    const Command& earlier = commands[i];
    if (earlier.read.key != command.keyword) continue;
    // Only the nearest earlier command of this kind is considered; if it has too few numbers the
    // search stops and the fixed defaults below are used.
    if (earlier.read.numbers.size() < static_cast<std::size_t>(command.arg_count) + 1) break;
    std::vector<int16_t> args;
    for (int a = 0; a < command.arg_count; ++a) args.push_back(earlier.read.numbers[a + 1].value);
    return args;
  }
  std::vector<int16_t> args(static_cast<std::size_t>(command.arg_count), 0);
  if (command.target == CommandTarget::kText && !args.empty() && !document.briefing.texts.empty()) {
    // text_number turns an index in the texts into the number that commands use, so this names the
    // first text. A briefing without texts keeps 0.
    args[0] = static_cast<int16_t>(text_number(0));
  }
  if (command.keyword == "zoom") {
    std::fill(args.begin(), args.end(), static_cast<int16_t>(kScreenLayout.default_zoom));
  }
  return args;
}

// The arguments of a new command: the request's, or its defaults.
std::optional<std::vector<int16_t>> new_args(const LiveDocument& document,
                                             const PictureRequest& request,
                                             const PageCommand& command,
                                             const std::vector<Command>& commands,
                                             std::size_t before, std::string& why) {
  // An empty list always means defaults. A command that takes no arguments gets an empty list back
  // that way too.
  if (request.args.empty()) return default_args(document, command, commands, before);
  if (static_cast<int>(request.args.size()) != command.arg_count) {
    why = request.command + " takes " + std::to_string(command.arg_count) + " arguments";
    return std::nullopt;
  }
  std::vector<int16_t> args;
  // Values are rounded and clamped to 16 bits, but not checked against the texts, objects or tags
  // that exist; checked still assembles the result.
  for (const double arg : request.args) args.push_back(map_units(arg));
  return args;
}

// Turns a source offset into a place in the script: how many commands begin above it. insert_event
// hands it to default_args, so defaults come only from commands above the new line.
std::size_t count_before(const std::vector<Command>& commands, uint64_t at) {
  std::size_t n = 0;
  for (const Command& command : commands) n += command.offset < at ? 1 : 0;
  return n;
}

// Adds a command at a tick, below those already standing at that tick, so it runs after them.
PictureEdit insert_event(const LiveDocument& document, const PictureRequest& request) {
  if (!page_in_range(document, request.page)) return refused("no such page");
  const PageCommand* command = find_page_command(request.command);
  if (command == nullptr) return refused("no page command " + request.command);
  if (request.tick < 0) return refused("an event cannot go before tick 0");
  const int16_t tick = map_units(request.tick);
  const std::vector<Command> commands = commands_of(document, request.page);
  const auto at = insertion_point(document, request.page, tick, commands);
  if (!at) return refused("the page has no commands block to add to");
  if (reads_past(commands, *at)) return refused(kReadsPast);
  std::string why;
  const auto args =
      new_args(document, request, *command, commands, count_before(commands, *at), why);
  if (!args) return refused(why);
  return checked(document, finish({SourceEdit{*at, *at,
                                              command_line(command->keyword, tick, *args,
                                                           indent_at(document.source, *at),
                                                           line_end_of(document.source))}}));
}

// Adds a command directly below a given event and at the same tick. Unlike insert_event it can
// land between two events of one tick.
PictureEdit insert_event_after(const LiveDocument& document, const PictureRequest& request) {
  std::string why;
  auto at = event_at(document, request, why);
  if (!at) return refused(why);
  const PageCommand* command = find_page_command(request.command);
  if (command == nullptr) return refused("no page command " + request.command);
  if (is_end(at->commands[at->index])) {
    return refused("nothing runs after end_cmds: insert before it, or at a tick");
  }
  // One past the event's index, so the event itself counts as an earlier command: inserting the
  // same kind after it repeats its arguments.
  const auto args = new_args(document, request, *command, at->commands, at->index + 1, why);
  if (!args) return refused(why);
  const uint64_t place = at->span.end;
  const std::string line =
      command_line(command->keyword, time_of(at->commands[at->index]), *args,
                   indent_at(document.source, at->span.start), line_end_of(document.source));
  return checked(document, finish({SourceEdit{place, place, line}}));
}

PictureEdit duplicate_event(const LiveDocument& document, const PictureRequest& request) {
  std::string why;
  auto at = event_at(document, request, why);
  if (!at) return refused(why);
  if (is_end(at->commands[at->index])) return refused("a page ends once: end_cmds is not copied");
  // The copy is the event's lines as written, spacing included, put right after the original, so
  // both stand at one tick and the copy runs second.
  const std::string lines = text_of(document.source, at->span);
  return checked(document, finish({SourceEdit{at->span.end, at->span.end, lines}}));
}

PictureEdit delete_event(const LiveDocument& document, const PictureRequest& request) {
  std::string why;
  auto at = event_at(document, request, why);
  if (!at) return refused(why);
  // The span includes the line end, so no empty line is left where the event stood.
  return checked(document, finish({SourceEdit{at->span.start, at->span.end, ""}}));
}

// The two spans, in source order, made to swap places; the lines between
// them stay.
SourceEdit swap_spans(std::string_view source, LineSpan first, const std::string& first_text,
                      LineSpan second, const std::string& second_text) {
  // One edit replaces everything from the start of the first span to the end of the second.
  // `first` must end at or before the start of `second`, or the unsigned length of the gap would
  // wrap. With A, gap, B in the source, the result is B, gap, A.
  return SourceEdit{
      first.start, second.end,
      second_text + std::string(source.substr(first.end, second.start - first.end)) + first_text};
}

// Swaps an event with the neighbour above or below it. The neighbour keeps its tick and the event
// takes it over, so the script stays in time order: an event at 10 moved down past one at 20 ends
// up after it, also at 20.
PictureEdit move_event(const LiveDocument& document, const PictureRequest& request) {
  std::string why;
  auto at = event_at(document, request, why);
  if (!at) return refused(why);
  if (request.by != -1 && request.by != 1) return refused("an event moves one place up or down");
  const std::vector<Command>& commands = at->commands;
  const std::size_t index = at->index;
  if (request.by < 0 && index == 0) return refused("the event is the page's first");
  if (request.by > 0 && index + 1 == commands.size())
    return refused("the event is the page's last");
  const std::size_t other = request.by < 0 ? index - 1 : index + 1;
  if (is_end(commands[index]) || is_end(commands[other])) {
    return refused("end_cmds keeps its place: the page ends there");
  }
  // event_at only made sure of the requested event's lines; the neighbour must stand on lines of
  // its own as well, or the swap would carry other text along.
  const auto other_span = command_lines(document.source, commands[other]);
  if (!other_span) return refused(kSharedLine);
  // Past a neighbour at another tick, the event takes that tick.
  const auto moved = retimed(document.source, commands[index], at->span,
                             static_cast<int16_t>(time_of(commands[other])));
  if (!moved) return refused("the event's time cannot be read again");
  const std::string neighbour = text_of(document.source, *other_span);
  // swap_spans wants the spans in source order, so moving up puts the neighbour first and moving
  // down puts the event first.
  const SourceEdit edit =
      request.by < 0 ? swap_spans(document.source, *other_span, neighbour, at->span, *moved)
                     : swap_spans(document.source, at->span, *moved, *other_span, neighbour);
  return checked(document, finish({edit}));
}

// The whole lines from a page's `:page` to its `:epage`, when nothing else
// stands on them.
std::optional<LineSpan> page_lines(std::string_view source, const PagePlace& page) {
  // A page that was never closed has no known end, so it cannot be cut or moved as whole lines.
  if (!page.closed || page.close == kNoOffset) return std::nullopt;
  const uint64_t first = token_start(source, page.open);
  const uint64_t close = token_start(source, page.close);
  // `close` is where the closing token begins; adding the token's length gives the first byte
  // after it, which is where the check for other text starts.
  const uint64_t last = close + token_at(source, page.close).size();
  const LineSpan span{line_start(source, first), next_line_start(source, last - 1)};
  if (!blank(source.substr(span.start, first - span.start)) ||
      !blank(source.substr(last, span.end - last))) {
    return std::nullopt;
  }
  return span;
}

constexpr const char* kPageShares =
    "the page shares a line with something else; give its :page and :epage lines of their own "
    "first";

PictureEdit delete_page(const LiveDocument& document, const PictureRequest& request) {
  if (!page_in_range(document, request.page)) return refused("no such page");
  // Refused before anything else is worked out. Deleting a page takes out only the page's own
  // lines: the texts it showed stay, so the text numbers used by other pages do not shift.
  if (document.map.pages.size() == 1) return refused("a briefing keeps at least one page");
  const auto span = page_lines(document.source, document.map.pages[request.page]);
  if (!span) return refused(kPageShares);
  return checked(document, finish({SourceEdit{span->start, span->end, ""}}));
}

PictureEdit move_page(const LiveDocument& document, const PictureRequest& request) {
  if (!page_in_range(document, request.page)) return refused("no such page");
  if (request.by != -1 && request.by != 1)
    return refused("a page moves one place earlier or later");
  const std::size_t index = static_cast<std::size_t>(request.page);
  if (request.by < 0 && index == 0) return refused("the page is the first");
  if (request.by > 0 && index + 1 == document.map.pages.size())
    return refused("the page is the last");
  // The lower index of the pair that trades places: moving page 2 earlier and moving page 1 later
  // both give 1 and swap pages 1 and 2.
  const std::size_t first = request.by < 0 ? index - 1 : index;
  const auto a = page_lines(document.source, document.map.pages[first]);
  const auto b = page_lines(document.source, document.map.pages[first + 1]);
  if (!a || !b) return refused(kPageShares);
  PictureEdit edit =
      checked(document, finish({swap_spans(document.source, *a, text_of(document.source, *a), *b,
                                           text_of(document.source, *b))}));
  // Any swap involving index 0 changes which page is first, whichever of the two pages the request
  // named.
  if (edit.error.empty() && first == 0) {
    edit.notes.push_back(
        "the first page is the one with the map, and clock_period its duration: the page now "
        "first takes both");
  }
  return edit;
}

// The source lines that give `texts`, as the source writer writes them.
std::optional<std::string> written_texts(const std::vector<BriefingText>& texts) {
  // A Briefing holding only these texts goes through the full writer, and the part between the
  // section's two keywords is cut out. The result has plain newlines and neither keyword; the 11
  // skipped below is the length of ":text_data" and its newline.
  Briefing wanted;
  wanted.texts = texts;
  wanted.text_count = static_cast<int16_t>(texts.size());
  const SourceText written = write_source(wanted);
  if (!written.warnings.empty()) return std::nullopt;
  const std::string& out = written.source;
  const std::size_t from = out.find(":text_data\n");
  const std::size_t to = out.find(":etext_data\n");
  if (from == std::string::npos || to == std::string::npos || to < from) return std::nullopt;
  return out.substr(from + 11, to - from - 11);
}

std::string with_line_end(const std::string& lines, const std::string& line_end) {
  // The lines are expected with plain newlines, as written_texts gives them, so for such a source
  // there is nothing to convert.
  if (line_end == "\n") return lines;
  std::string out;
  for (const char c : lines) {
    if (c == '\n')
      out += line_end;
    else
      out += c;
  }
  return out;
}

BriefingText plain_text(std::string chars) {
  BriefingText text;
  // Length and highlight are taken from `chars` before it is moved into the text; after the move
  // its size could no longer be relied on.
  text.length = static_cast<int16_t>(chars.size());
  text.highlight.assign(chars.size(), 0);
  text.chars = std::move(chars);
  return text;
}

// The last text number a briefing file shows: its texts block holds 32
// entries, the first of them the empty text.
constexpr int kLastShownText = layout::kTextSlots - 1;

// Where new texts go: after the last text of `:text_data`, or right after
// the section's keyword when it has none.
std::optional<uint64_t> text_insertion_point(const LiveDocument& document) {
  if (!document.map.texts.empty()) {
    // The end of the last text is where its reading stopped, so the new lines follow the blank
    // line that closed it. The clamp covers a last text that runs to the source's end.
    return std::min<uint64_t>(document.map.texts.back().end, document.source.size());
  }
  std::optional<uint64_t> at;
  for (const SectionPlace& section : document.map.sections) {
    if (section.keyword == ":text_data") {
      at = next_line_start(document.source, token_start(document.source, section.offset));
    }
  }
  return at;
}

// Adds a page with placeholder texts of its own. `request.page` is the page the new one follows,
// and -1 puts it before the first. The page goes into the page section and the texts after the
// existing ones, both in one edit, so the numbers in the page's commands have something to name.
PictureEdit add_page(const LiveDocument& document, const PictureRequest& request) {
  const std::string& kind = request.page_kind;
  if (kind != "map" && kind != "text" && kind != "hint") {
    return refused("a new page is a map, text or hint page");
  }
  if (request.page < -1 || request.page >= static_cast<int>(document.map.pages.size()) ||
      document.map.pages.empty()) {
    return refused("no such page");
  }
  if (kind == "map" && request.page >= 0) {
    return refused("only the first page shows the map: a map page goes first");
  }
  std::vector<BriefingText> texts;
  if (kind == "map") {
    texts = {plain_text("NEW MAP PAGE"), plain_text("What the map shows.")};
  } else if (kind == "text") {
    texts = {plain_text("NEW PAGE"), plain_text("The page's text.")};
  } else {
    texts = {plain_text(std::string(1, kCentredLine) + "STRATEGY AND TACTICS" + kLineBreak +
                        "Hints for the mission.")};
  }
  // New texts are numbered on from those already there, which leaves existing numbers valid. The
  // test below is on the last new number: if the first is 31, a hint page with its one text fits a
  // limit of 31 but a text page with two does not.
  const int first_number = text_number(document.briefing.texts.size());
  if (first_number + static_cast<int>(texts.size()) - 1 > kLastShownText) {
    return refused("the briefing file shows texts up to " + std::to_string(kLastShownText) +
                   ": there is no room for the page's texts");
  }
  const auto text_at = text_insertion_point(document);
  if (!text_at) return refused("the briefing has no :text_data section for the page's texts");
  const auto text_lines = written_texts(texts);
  if (!text_lines) return refused("the page's texts cannot be written");
  // At the front the first page serves as the landmark and the new page goes at its start;
  // otherwise it goes at the end of the page it follows. Either way the landmark must stand on
  // lines of its own.
  const std::size_t beside = static_cast<std::size_t>(request.page < 0 ? 0 : request.page);
  const auto span = page_lines(document.source, document.map.pages[beside]);
  if (!span) return refused(kPageShares);
  const uint64_t page_at = request.page < 0 ? span->start : span->end;

  const std::string n = line_end_of(document.source);
  const auto number = [&](int i) { return std::to_string(first_number + i); };
  // Every command but end_cmds is given at tick 0, so the whole page is set up at once.
  std::string page = ":page" + n + "view_coord_set=0" + n + ":commands" + n + "clear_text=0" + n;
  if (kind == "map") {
    page += "clear_ids=0" + n + "clear_tags=0" + n + "header=0, " + number(0) + n + "main=0, " +
            number(1) + n + "center=0, 0, 0" + n + "zoom=0, " +
            std::to_string(kScreenLayout.default_zoom) + ", " +
            std::to_string(kScreenLayout.default_zoom) + n;
  } else if (kind == "text") {
    page += "header=0, " + number(0) + n + "main=0, " + number(1) + n;
  } else {
    page += "main=0, " + number(0) + n;
  }
  // A page after the first lasts one tick in the file: its script ends at 0.
  page += std::string(kind == "map" ? "end_cmds=80" : "end_cmds=0") + n + ":ecommands" + n +
          ":epage" + n;
  std::string text = with_line_end(*text_lines, n);
  // A source whose last text ends without a line end takes one first.
  if (*text_at == document.source.size() && !document.source.empty() &&
      document.source.back() != '\n') {
    text = n + text;
  }
  PictureEdit edit = checked(
      document, finish({SourceEdit{page_at, page_at, page}, SourceEdit{*text_at, *text_at, text}}));
  if (!edit.error.empty()) return edit;
  // The texts before stay as they were, and the new ones read as written.
  const LiveAssembly after = assemble_live(apply_source_edits(document.source, edit.edits));
  // Highlight carries over from one text to the next, so a last text that leaves it on would also
  // mark the placeholders. Assembling alone does not show that; comparing old and new texts
  // together with what was meant does.
  std::vector<BriefingText> wanted = document.briefing.texts;
  wanted.insert(wanted.end(), texts.begin(), texts.end());
  Briefing expected;
  expected.texts = std::move(wanted);
  if (!after.document || !same_texts(after.document->briefing, expected)) {
    return refused("the last text leaves its highlight on; close it with ^ first");
  }
  if (request.page < 0) {
    edit.notes.push_back(
        "the first page is the one with the map, and clock_period its duration: the new page "
        "takes both");
  }
  return edit;
}

// What a gesture acts on, as it reads in a document: equal in two documents
// when the gesture means the same there.
std::optional<std::string> target_of(const LiveDocument& document, const PictureRequest& request) {
  // The string is only ever compared with another made by this same code, so it need not be
  // readable. Each kind includes what its gesture depends on, so unrelated changes to the source
  // do not make the gesture refused.
  const Briefing& briefing = document.briefing;
  const auto page_script = [&](int page) -> std::optional<std::string> {
    if (!page_in_range(document, page)) return std::nullopt;
    const BriefingPage& p = briefing.pages[page];
    // The event words go in as raw bytes, so any change to a command, tick or argument on the page
    // makes the strings differ, while comments or spacing that assemble to the same words do not.
    std::string script(reinterpret_cast<const char*>(p.event_words.data()),
                       p.event_words.size() * sizeof(int16_t));
    return std::to_string(p.view_coord_set) + ":" + script;
  };
  switch (request.kind) {
    case PictureRequest::Kind::kMoveObject: {
      if (request.object < 0 ||
          static_cast<std::size_t>(request.object) >= briefing.objects.size()) {
        return std::nullopt;
      }
      const BriefingObject& object = briefing.objects[request.object];
      // Used only to make sure the page exists; the page's events do not matter to an object's
      // move and stay out of the string.
      const auto script = page_script(request.page);
      if (!script) return std::nullopt;
      // Where the designer saw it, too: objects of one type and name are
      // told apart by their place in the set the page views.
      const bool second =
          briefing.pages[request.page].view_coord_set == 1 && briefing.coords_sets == 2;
      const Coord3& place = second ? object.coords1 : object.coords0;
      return std::to_string(object.type) + ":" + object.name + ":" +
             std::to_string(briefing.coords_sets) + ":" +
             std::to_string(briefing.pages[request.page].view_coord_set) + ":" +
             std::to_string(place.x) + "," + std::to_string(place.y) + "," +
             std::to_string(place.z);
    }
    case PictureRequest::Kind::kSetView:
    case PictureRequest::Kind::kMoveTag:
    case PictureRequest::Kind::kInsertEvent:
    case PictureRequest::Kind::kInsertEventAfter:
    case PictureRequest::Kind::kSetEventTime:
    case PictureRequest::Kind::kSetEventArg:
    case PictureRequest::Kind::kDuplicateEvent:
    case PictureRequest::Kind::kDeleteEvent:
    case PictureRequest::Kind::kMoveEvent: {
      // The first page's duration moves with a shift of its events.
      const auto script = page_script(request.page);
      if (!script || request.page != 0) return script;
      return std::to_string(briefing.clock_period) + ":" + *script;
    }
    case PictureRequest::Kind::kAddPage:
    case PictureRequest::Kind::kDeletePage:
    case PictureRequest::Kind::kMovePage: {
      // Every page, and the texts a new page's are numbered after.
      std::string all = std::to_string(briefing.texts.size());
      for (std::size_t page = 0; page < briefing.pages.size(); ++page) {
        all += "|" + page_script(static_cast<int>(page)).value_or("");
      }
      return all;
    }
    case PictureRequest::Kind::kSetText: {
      if (request.text < 0 || static_cast<std::size_t>(request.text) >= briefing.texts.size()) {
        return std::nullopt;
      }
      const BriefingText& text = briefing.texts[request.text];
      // Characters and highlight both count, since the gesture replaces both. Other texts may have
      // changed in the meantime.
      return text.chars + std::string(text.highlight.begin(), text.highlight.end());
    }
  }
  return std::nullopt;
}

}  // namespace

// Names must match exactly, and an unknown one gives nothing. A new kind needs a case in
// picture_edit and in target_of as well as a row here; without the latter, its gesture is refused
// whenever the source has changed.
std::optional<PictureRequest::Kind> gesture_kind(std::string_view name) {
  using Kind = PictureRequest::Kind;
  static constexpr std::pair<std::string_view, Kind> kKinds[] = {
      {"move_object", Kind::kMoveObject},
      {"set_view", Kind::kSetView},
      {"move_tag", Kind::kMoveTag},
      {"set_text", Kind::kSetText},
      {"insert_event", Kind::kInsertEvent},
      {"insert_event_after", Kind::kInsertEventAfter},
      {"set_event_time", Kind::kSetEventTime},
      {"set_event_arg", Kind::kSetEventArg},
      {"duplicate_event", Kind::kDuplicateEvent},
      {"delete_event", Kind::kDeleteEvent},
      {"move_event", Kind::kMoveEvent},
      {"add_page", Kind::kAddPage},
      {"delete_page", Kind::kDeletePage},
      {"move_page", Kind::kMovePage},
  };
  for (const auto& [kind_name, kind] : kKinds) {
    if (kind_name == name) return kind;
  }
  return std::nullopt;
}

// The source of a small new briefing: one object, a map page, a second page and four texts, which
// the two pages show as numbers 1 to 4. The numbers follow the order of the texts, so moving a
// text means renumbering. The first page ends at tick 80 to match clock_period, the second at 0.
// Lines end in plain newlines.
std::string new_document_source() {
  const int zoom = kScreenLayout.default_zoom;
  return ":setup\n"
         "number_of_coordinate_sets=1\n"
         "minutes=10\n"
         ":esetup\n"
         ":object_data\n"
         ":object\n"
         "type=xwing\n"
         "name=Red 1\n"
         "coords0=0 0 0\n"
         "reaction=friend\n"
         "appearing=3\n"
         ":eobject\n"
         ":eobject_data\n"
         ":briefing_setup\n"
         "map_top=2 2 12\n"
         "map_bot=152 2 198\n"
         "map_set=14 2 150\n"
         "full_top=4 4 16\n"
         "full_bot=20 4 196\n"
         "map_style=space\n"
         "clock_period=80\n"
         ":ebriefing_setup\n"
         ":page_data\n"
         ":page\n"
         "view_coord_set=0\n"
         ":commands\n"
         "clear_text=0\n"
         "clear_ids=0\n"
         "clear_tags=0\n"
         "header=0, 1\n"
         "main=0, 2\n"
         "center=0, 0, 0\n"
         "zoom=0, " +
         std::to_string(zoom) + ", " + std::to_string(zoom) +
         "\n"
         "a_id=0, 0\n"
         "end_cmds=80\n"
         ":ecommands\n"
         ":epage\n"
         ":page\n"
         "view_coord_set=0\n"
         ":commands\n"
         "clear_text=0\n"
         "header=0, 3\n"
         "main=0, 4\n"
         "end_cmds=0\n"
         ":ecommands\n"
         ":epage\n"
         ":epage_data\n"
         ":text_data\n"
         "text\n"
         "NEW BRIEFING\n"
         "\n"
         "text\n"
         "Red Group starts here.\n"
         "\n"
         "text\n"
         "MISSION BRIEFING\n"
         "\n"
         "text\n"
         "What the pilots are to do.\n"
         "\n"
         ":etext_data\n"
         ":efile\n";
}

int16_t map_units(double value) {
  // NaN passes through rounding and clamping unchanged, and converting it to an integer is
  // undefined, so it is turned into 0 first.
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  // Clamping comes before the cast because a double outside the 16-bit range cannot be converted
  // meaningfully. Halves round away from zero: 2.5 gives 3, -2.5 gives -3, and 40000 gives 32767.
  return static_cast<int16_t>(std::clamp(rounded, -32768.0, 32767.0));
}

// The edits returned hold offsets into this document's source, so they must be applied to that
// same text and to no later one.
PictureEdit picture_edit(const LiveDocument& document, const PictureRequest& request) {
  switch (request.kind) {
    case PictureRequest::Kind::kMoveObject:
      return move_object(document, request);
    case PictureRequest::Kind::kSetView:
      return set_view(document, request);
    case PictureRequest::Kind::kMoveTag:
      return move_tag(document, request);
    case PictureRequest::Kind::kSetText:
      return set_text(document, request);
    case PictureRequest::Kind::kInsertEvent:
      return insert_event(document, request);
    case PictureRequest::Kind::kInsertEventAfter:
      return insert_event_after(document, request);
    case PictureRequest::Kind::kSetEventTime:
      return set_event_time(document, request);
    case PictureRequest::Kind::kSetEventArg:
      return set_event_arg(document, request);
    case PictureRequest::Kind::kDuplicateEvent:
      return duplicate_event(document, request);
    case PictureRequest::Kind::kDeleteEvent:
      return delete_event(document, request);
    case PictureRequest::Kind::kMoveEvent:
      return move_event(document, request);
    case PictureRequest::Kind::kAddPage:
      return add_page(document, request);
    case PictureRequest::Kind::kDeletePage:
      return delete_page(document, request);
    case PictureRequest::Kind::kMovePage:
      return move_page(document, request);
  }
  return refused("unknown gesture");
}

PictureEdit picture_edit_since(const LiveDocument& seen, const LiveDocument& current,
                               const PictureRequest& request) {
  // The same source means the request's indexes still mean what they did, and no comparison is
  // needed. Otherwise the gesture goes ahead only if its target exists in both documents and reads
  // the same in each.
  if (seen.source != current.source) {
    const auto before = target_of(seen, request);
    const auto now = target_of(current, request);
    if (!before || !now || *before != *now) {
      return refused("the source has changed since the picture was drawn");
    }
  }
  // The edit is built on the current document, so its offsets fit the source as it is now and not
  // the one the picture was drawn from.
  return picture_edit(current, request);
}

std::vector<LinesToCopy> lines_to_copy(std::string_view source,
                                       const std::vector<SourceEdit>& edits) {
  // Each edit spans whole lines [first, last); edits whose spans meet are
  // shown as one piece, so two numbers of one line come as that one line.
  struct Span {
    uint64_t first, last;
    std::vector<SourceEdit> edits;
  };
  // Relies on the edits coming in order of their start, as finish leaves them: each one is
  // compared with the last piece only.
  std::vector<Span> spans;
  for (const SourceEdit& given : edits) {
    SourceEdit edit = given;
    edit.start = std::min<uint64_t>(edit.start, source.size());
    edit.end = std::clamp<uint64_t>(edit.end, edit.start, source.size());
    const uint64_t first = line_start(source, edit.start);
    // An insertion of whole lines at a line's start goes before that line.
    const bool before_line = edit.start == edit.end && edit.start == first && !edit.text.empty() &&
                             edit.text.back() == '\n';
    // For a replacement the line end is looked for from its last byte, so an edit that stops just
    // after a newline does not draw in the next line. An insertion in front of a line gets an
    // empty span, since no existing line changes.
    const uint64_t last =
        before_line ? first
                    : next_line_start(source, edit.end > edit.start ? edit.end - 1 : edit.end);
    // Two numbers on one line give the same span, so the second edit joins the first. The span of
    // a whole-line insertion is empty, so a change to the line below it remains a separate piece.
    if (!spans.empty() && first < spans.back().last) {
      spans.back().last = std::max(spans.back().last, last);
      spans.back().edits.push_back(std::move(edit));
    } else {
      spans.push_back({first, last, {std::move(edit)}});
    }
  }
  std::vector<LinesToCopy> copies;
  for (Span& span : spans) {
    for (SourceEdit& edit : span.edits) {
      // The piece is edited as a text of its own, so offsets are counted from its first line
      // instead of from the start of the source.
      edit.start -= span.first;
      edit.end -= span.first;
    }
    const std::string_view lines = source.substr(span.first, span.last - span.first);
    LinesToCopy copy;
    copy.first_line =
        1 + static_cast<uint64_t>(std::count(source.begin(), source.begin() + span.first, '\n'));
    copy.line_count = static_cast<uint64_t>(std::count(lines.begin(), lines.end(), '\n'));
    // A last line without a newline is still a line to be replaced. For a pure insertion the piece
    // is empty and the count stays 0; for a deletion the count is positive and the text comes out
    // empty.
    if (!lines.empty() && lines.back() != '\n') ++copy.line_count;
    copy.text = apply_source_edits(std::string(lines), span.edits);
    copies.push_back(std::move(copy));
  }
  return copies;
}

std::string apply_source_edits(std::string source, const std::vector<SourceEdit>& edits) {
  // Works from the last edit to the first, so a replacement never shifts the offsets of edits
  // still to come; this needs them sorted and not overlapping. On "abcdef", replacing 1 to 2 by
  // "X" and 4 to 5 by "YY" goes through "abcdYYf" to "aXcdYYf".
  for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
    const uint64_t start = std::min<uint64_t>(it->start, source.size());
    // An end before the start is pulled up to it, which turns the edit into an insertion, and
    // offsets past the end of the text are brought back to it.
    const uint64_t end = std::clamp<uint64_t>(it->end, start, source.size());
    source.replace(start, end - start, it->text);
  }
  return source;
}

}  // namespace tarnvel
