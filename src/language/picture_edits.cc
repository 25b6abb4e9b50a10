#include "language/picture_edits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "check/source_map.h"
#include "model/event_opcode.h"
#include "source/source_reader.h"
#include "source/source_writer.h"

namespace tarnvel {
namespace {

PictureEdit refused(std::string why) {
  PictureEdit edit;
  edit.error = std::move(why);
  return edit;
}

// The line end the source uses, so inserted lines match their neighbours.
std::string line_end_of(std::string_view source) {
  return source.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
}

uint64_t line_start(std::string_view source, uint64_t offset) {
  offset = std::min<uint64_t>(offset, source.size());
  const std::size_t newline = source.rfind('\n', offset == 0 ? 0 : offset - 1);
  if (newline == std::string_view::npos || newline >= offset) return 0;
  return newline + 1;
}

// The start of the line after the one holding `offset` (the source's end
// when that line is its last).
uint64_t next_line_start(std::string_view source, uint64_t offset) {
  const std::size_t newline = source.find('\n', offset);
  return newline == std::string_view::npos ? source.size() : newline + 1;
}

// The spaces and tabs that begin the line at `start`.
std::string indent_at(std::string_view source, uint64_t start) {
  uint64_t end = start;
  while (end < source.size() && (source[end] == ' ' || source[end] == '\t')) ++end;
  return std::string(source.substr(start, end - start));
}

// Replaces one number read again from `source` by `value`; a number
// already written so is left alone (an empty edit). The carriage returns
// the reading passed over after the last digit (a CRLF line's end) stay.
std::optional<SourceEdit> replace_number(std::string_view source, const NumberRead& number,
                                         int16_t value) {
  if (number.missing) return std::nullopt;
  if (number.text == std::to_string(value)) return SourceEdit{number.start, number.start, ""};
  uint64_t end = std::min<uint64_t>(number.end, source.size());
  while (end > number.start && source[end - 1] == '\r') --end;
  return SourceEdit{number.start, end, std::to_string(value)};
}

struct Command {
  KeyRead read;
  uint64_t offset = 0;  // where its read began
};

std::vector<Command> commands_of(const LiveDocument& document, int page) {
  std::vector<Command> commands;
  for (const uint64_t offset : document.map.pages[page].commands) {
    commands.push_back({reread_key(document.source, offset), offset});
  }
  return commands;
}

int16_t time_of(const Command& command) {
  return command.read.numbers.empty() ? 0 : command.read.numbers[0].value;
}

// Where a command given at `tick` goes so the page's script stays in time
// order: before the first command that comes later, after every one at the
// same tick; else before the end of the page's last commands block.
std::optional<uint64_t> insertion_point(const LiveDocument& document, int page, int tick,
                                        const std::vector<Command>& commands) {
  for (const Command& command : commands) {
    if (time_of(command) > tick) {
      return line_start(document.source, token_start(document.source, command.offset));
    }
  }
  const uint64_t end = document.map.pages[page].commands_end;
  if (end == kNoOffset) return std::nullopt;
  return line_start(document.source, token_start(document.source, end));
}

// True when a command before `at` reads a number at or after it (or ran
// to the source's end looking for one): a line put at `at` would be read
// as that command's numbers.
bool reads_past(const std::vector<Command>& commands, uint64_t at) {
  for (const Command& command : commands) {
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

std::string command_line(std::string_view keyword, int tick, const std::vector<int16_t>& args,
                         const std::string& indent, const std::string& line_end) {
  std::string line = indent + std::string(keyword) + "=" + std::to_string(tick);
  for (const int16_t arg : args) line += ", " + std::to_string(arg);
  return line + line_end;
}

// Adds `edit` to `edits`, joining it to an insertion at the same place.
void add_edit(std::vector<SourceEdit>& edits, SourceEdit edit) {
  for (SourceEdit& existing : edits) {
    if (existing.start == edit.start && existing.end == edit.start && edit.end == edit.start) {
      existing.text += edit.text;
      return;
    }
  }
  edits.push_back(std::move(edit));
}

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

bool page_in_range(const LiveDocument& document, int page) {
  return page >= 0 && static_cast<std::size_t>(page) < document.briefing.pages.size() &&
         static_cast<std::size_t>(page) < document.map.pages.size();
}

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
    const uint64_t at = next_line_start(document.source, token_start(document.source, open));
    const Coord3& coords = second ? object.coords1 : object.coords0;
    const std::string indent = indent_at(document.source, at);
    std::string text =
        (at == document.source.size() && !document.source.empty() && document.source.back() != '\n')
            ? line_end_of(document.source)
            : std::string();
    text += indent + key + "=" + std::to_string(x) + " " + std::to_string(y) + " " +
            std::to_string(coords.z) + line_end_of(document.source);
    return finish({SourceEdit{at, at, std::move(text)}});
  }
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
  if (command.read.numbers.size() < args.size() + 1) return false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto edit = replace_number(source, command.read.numbers[i + 1], args[i]);
    if (!edit) return false;
    edits.push_back(std::move(*edit));
  }
  return true;
}

PictureEdit set_view(const LiveDocument& document, const PictureRequest& request) {
  if (!page_in_range(document, request.page)) return refused("no such page");
  const std::vector<Command> commands = commands_of(document, request.page);
  const int16_t tick = map_units(request.tick);
  const int16_t x = map_units(request.x);
  const int16_t y = map_units(request.y);
  const int16_t zoom = map_units(request.zoom);
  const auto at = insertion_point(document, request.page, tick, commands);
  std::vector<SourceEdit> edits;
  const std::string line_end = line_end_of(document.source);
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
  int16_t found_time = std::numeric_limits<int16_t>::min();
  std::size_t index = 0;
  for (const PageEvent event : events_of(document.briefing.pages[page])) {
    if (event.opcode == kATag + slot && event.time <= tick && event.time >= found_time) {
      found = index;
      found_time = event.time;
    }
    ++index;
  }
  return found;
}

PictureEdit move_tag(const LiveDocument& document, const PictureRequest& request) {
  if (!page_in_range(document, request.page)) return refused("no such page");
  if (request.slot < 0 || request.slot > 3) return refused("no such tag slot");
  const auto index = placing_tag(document, request.page, request.slot, request.tick);
  const auto& offsets = document.map.pages[request.page].commands;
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

PictureEdit insert_event(const LiveDocument& document, const PictureRequest& request) {
  if (!page_in_range(document, request.page)) return refused("no such page");
  const PageCommand* command = find_page_command(request.command);
  if (command == nullptr) return refused("no page command " + request.command);
  if (static_cast<int>(request.args.size()) != command->arg_count) {
    return refused(request.command + " takes " + std::to_string(command->arg_count) + " arguments");
  }
  std::vector<int16_t> args;
  for (const double arg : request.args) args.push_back(map_units(arg));
  const int16_t tick = map_units(request.tick);
  const std::vector<Command> commands = commands_of(document, request.page);
  const auto at = insertion_point(document, request.page, tick, commands);
  if (!at) return refused("the page has no commands block to add to");
  if (reads_past(commands, *at)) return refused(kReadsPast);
  return finish(
      {SourceEdit{*at, *at,
                  command_line(command->keyword, tick, args, indent_at(document.source, *at),
                               line_end_of(document.source))}});
}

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
  for (const uint8_t on : request.highlight) text.highlight.push_back(on != 0 ? 1 : 0);
  text.length = static_cast<int16_t>(text.chars.size());
  wanted.text_count = static_cast<int16_t>(wanted.texts.size());
  const SourceText written = write_source(wanted);
  if (!written.warnings.empty()) return refused(written.warnings.front().message);
  // Each text is `text`, its lines, then a blank line: where the lines of
  // each text stand in what was written, from the first to the line end of
  // the last.
  const std::string& out = written.source;
  std::size_t at = out.find(":text_data\n");
  if (at == std::string::npos) return refused("the text cannot be written");
  at += 11;
  std::vector<std::pair<std::size_t, std::size_t>> written_lines;
  for (std::size_t n = 0; n < wanted.texts.size(); ++n) {
    if (out.compare(at, 5, "text\n") != 0) break;
    const std::size_t end = out.find("\n\n", at + 5);
    if (end == std::string::npos) break;
    written_lines.emplace_back(at + 5, end + 1);
    at = end + 2;
  }
  // The same in the source: from the line after `text` to where their
  // reading stopped, less the blank line that ended them.
  const std::string_view source = document.source;
  const auto source_lines = [&](std::size_t n) {
    const TextPlace& place = document.map.texts[n];
    const uint64_t first = next_line_start(source, token_start(source, place.keyword));
    uint64_t last = std::max<uint64_t>(first, std::min<uint64_t>(place.end, source.size()));
    if (last > first) {
      const uint64_t blank = line_start(source, last - 1);
      if (blank >= first && !is_nonblank(source.substr(blank, last - blank))) last = blank;
    }
    return std::pair<uint64_t, uint64_t>(first, last);
  };
  const auto with_line_ends = [&](std::string lines) {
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
  const std::size_t last_text = std::min(written_lines.size(), document.map.texts.size());
  for (const std::size_t through : {edited, last_text - 1}) {
    if (through >= last_text || through < edited) continue;
    const std::size_t from = written_lines[edited].first;
    const std::size_t to = written_lines[through].second;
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

// What a gesture acts on, as it reads in a document: equal in two documents
// when the gesture means the same there.
std::optional<std::string> target_of(const LiveDocument& document, const PictureRequest& request) {
  const Briefing& briefing = document.briefing;
  const auto page_script = [&](int page) -> std::optional<std::string> {
    if (!page_in_range(document, page)) return std::nullopt;
    const BriefingPage& p = briefing.pages[page];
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
      return page_script(request.page);
    case PictureRequest::Kind::kSetText: {
      if (request.text < 0 || static_cast<std::size_t>(request.text) >= briefing.texts.size()) {
        return std::nullopt;
      }
      const BriefingText& text = briefing.texts[request.text];
      return text.chars + std::string(text.highlight.begin(), text.highlight.end());
    }
  }
  return std::nullopt;
}

}  // namespace

int16_t map_units(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  return static_cast<int16_t>(std::clamp(rounded, -32768.0, 32767.0));
}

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
  }
  return refused("unknown gesture");
}

PictureEdit picture_edit_since(const LiveDocument& seen, const LiveDocument& current,
                               const PictureRequest& request) {
  if (seen.source != current.source) {
    const auto before = target_of(seen, request);
    const auto now = target_of(current, request);
    if (!before || !now || *before != *now) {
      return refused("the source has changed since the picture was drawn");
    }
  }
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
  std::vector<Span> spans;
  for (const SourceEdit& given : edits) {
    SourceEdit edit = given;
    edit.start = std::min<uint64_t>(edit.start, source.size());
    edit.end = std::clamp<uint64_t>(edit.end, edit.start, source.size());
    const uint64_t first = line_start(source, edit.start);
    // An insertion of whole lines at a line's start goes before that line.
    const bool before_line = edit.start == edit.end && edit.start == first && !edit.text.empty() &&
                             edit.text.back() == '\n';
    const uint64_t last =
        before_line ? first
                    : next_line_start(source, edit.end > edit.start ? edit.end - 1 : edit.end);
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
      edit.start -= span.first;
      edit.end -= span.first;
    }
    const std::string_view lines = source.substr(span.first, span.last - span.first);
    LinesToCopy copy;
    copy.first_line =
        1 + static_cast<uint64_t>(std::count(source.begin(), source.begin() + span.first, '\n'));
    copy.line_count = static_cast<uint64_t>(std::count(lines.begin(), lines.end(), '\n'));
    if (!lines.empty() && lines.back() != '\n') ++copy.line_count;
    copy.text = apply_source_edits(std::string(lines), span.edits);
    copies.push_back(std::move(copy));
  }
  return copies;
}

std::string apply_source_edits(std::string source, const std::vector<SourceEdit>& edits) {
  for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
    const uint64_t start = std::min<uint64_t>(it->start, source.size());
    const uint64_t end = std::clamp<uint64_t>(it->end, start, source.size());
    source.replace(start, end - start, it->text);
  }
  return source;
}

}  // namespace tarnvel
