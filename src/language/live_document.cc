/*
 * Turns source text into a briefing paired with a map of where its parts stand, and answers hosts
 * from that pair. Assembly gives either a finished document or an error; the error's place comes
 * from a second read by the checker. The finished document serves two directions: the preview's
 * JSON carries source lines beside the briefing, and an offset in the source leads back to a page
 * and tick. Both rely on the map and the briefing listing their parts in the same order, and both
 * compare places by line, not by byte.
 */
#include "language/live_document.h"

#include <algorithm>
#include <new>
#include <vector>

#include "assembler/assemble.h"
#include "briefing_file/briefing_writer.h"
#include "check/check.h"
#include "json/json_writer.h"
#include "model/diagnostic_sink.h"
#include "model/event_opcode.h"
#include "preview/preview_html.h"
#include "source/source_reader.h"

namespace tarnvel {
namespace {

std::string without_line_end(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The error of a source that does not assemble, placed as the checker
// places it (on the token that was refused, not where its read began).
LiveError locate_error(std::string_view source, const Diagnostic& fallback) {
  LiveError error;
  // The assembler's message and offset are set first, and stay when the checker reports no error
  // or runs out of memory. A failure without an offset is placed at the end of the source.
  error.message = without_line_end(fallback.message);
  error.offset = fallback.offset == kNoOffset ? source.size() : fallback.offset;
  try {
    const CheckResult checked = check_source(source, CheckOptions{});
    // Searches from the back, so the last error in the checker's list is the one taken;
    // diagnostics of other severities are passed over.
    for (auto it = checked.diagnostics.rbegin(); it != checked.diagnostics.rend(); ++it) {
      if (it->severity != Severity::kError) continue;
      error.message = without_line_end(it->message);
      error.offset = it->offset;
      break;
    }
  } catch (const std::bad_alloc&) {
    // The assembler's own message and offset stand.
  }
  const LineColumn at = LineIndex(source).locate(std::min<uint64_t>(error.offset, source.size()));
  error.line = at.line;
  error.column = at.column;
  return error;
}

// The first moment, in page order and then in time, that an event of one of
// the opcodes [first, last] names `index` as its first argument.
std::optional<RevealTarget> first_showing(const Briefing& briefing, int first, int last,
                                          int index) {
  // The first page with a match wins, even if a later page has a smaller time. Within a page all
  // events are looked at, because the earliest need not be listed first: matches at 300 and 120
  // give 120.
  for (std::size_t p = 0; p < briefing.pages.size(); ++p) {
    std::optional<int> earliest;
    for (const PageEvent event : events_of(briefing.pages[p])) {
      if (event.opcode < first || event.opcode > last || event.args[0] != index) continue;
      if (!earliest || event.time < *earliest) earliest = event.time;
    }
    // An event with a negative time is shown at tick 0.
    if (earliest) return RevealTarget{static_cast<int>(p), std::max(0, *earliest)};
  }
  return std::nullopt;
}

}  // namespace

LiveAssembly assemble_live(std::string source) {
  LiveAssembly result;
  auto document = std::make_shared<LiveDocument>();
  // The source moves into the document before it is read, so the offsets in the marks refer to the
  // text that the document keeps.
  document->source = std::move(source);
  std::vector<Mark> marks;
  std::vector<Diagnostic> warnings;
  try {
    SourceReader reader = make_memory_reader(document->source);
    reader.marks = &marks;
    DiagnosticSink sink(warnings);
    read_source(reader, document->briefing, sink);
    // An empty string means that the briefing fits; otherwise it is the message to fail with. This
    // runs after the whole source is read, as it judges the finished briefing.
    std::string refusal = check_briefing_fits(document->briefing);
    if (!refusal.empty()) fail(std::move(refusal));
  } catch (const AssemblyError& failure) {
    result.error = locate_error(document->source, failure.diagnostic);
    return result;
  } catch (const std::bad_alloc&) {
    result.error = locate_error(document->source, error_diagnostic("Out of memory.\n"));
    return result;
  }
  // Reached only when reading and the size check succeeded, so neither failure path assigns
  // result.document. The warnings stay local and are not reported.
  document->map = build_source_map(document->source, marks);
  result.document = std::move(document);
  return result;
}

void append_live_json(std::string& out, const LiveDocument& document) {
  const LineIndex lines(document.source);
  const SourceMap& map = document.map;
  const auto line = [&](uint64_t offset) {
    // The line is that of the token, not of the recorded offset, which may stand on an earlier
    // line where the read of the token began.
    return static_cast<long>(lines.line_of(token_start(document.source, offset)));
  };
  PreviewSources sources;
  for (const ObjectPlace& object : map.objects) sources.objects.push_back(line(object.open));
  for (const PagePlace& page : map.pages) {
    PreviewSources::Page lines_of_page;
    lines_of_page.line = line(page.open);
    for (const uint64_t command : page.commands) lines_of_page.events.push_back(line(command));
    sources.pages.push_back(std::move(lines_of_page));
  }
  for (const uint64_t tag : map.tags) sources.tags.push_back(line(tag));
  for (const TextPlace& text : map.texts) sources.texts.push_back(line(text.keyword));
  append_preview_json(out, document.briefing, nullptr, &sources);
}

// Sends the line and column only; the byte offset stays behind.
void append_error_json(std::string& out, const LiveError& error) {
  JsonWriter json(out);
  json.begin_object();
  json.key("message");
  json.string(error.message);
  json.key("line");
  json.number(static_cast<long>(error.line));
  json.key("column");
  json.number(static_cast<long>(error.column));
  json.end_object();
}

// Only the line of the offset matters, not its column. Returns nothing when the line belongs to no
// part, or when no event shows the object, tag or text found there.
std::optional<RevealTarget> reveal_target(const LiveDocument& document, uint64_t offset) {
  const std::string_view source = document.source;
  const SourceMap& map = document.map;
  const Briefing& briefing = document.briefing;
  const LineIndex lines(source);
  const uint64_t cursor = lines.line_of(std::min<uint64_t>(offset, source.size()));
  const auto line = [&](uint64_t at) { return lines.line_of(token_start(source, at)); };

  for (std::size_t p = 0; p < map.pages.size() && p < briefing.pages.size(); ++p) {
    const PagePlace& page = map.pages[p];
    if (line(page.open) == cursor) return RevealTarget{static_cast<int>(p), 0};
    std::size_t index = 0;
    for (const PageEvent event : events_of(briefing.pages[p])) {
      // Events and command offsets are paired by position, so `index` advances for each event,
      // matched or not. Events beyond the recorded commands are skipped.
      if (index < page.commands.size() && line(page.commands[index]) == cursor)
        return RevealTarget{static_cast<int>(p), std::max<int>(0, event.time)};
      ++index;
    }
  }
  for (std::size_t i = 0; i < map.objects.size(); ++i) {
    const ObjectPlace& object = map.objects[i];
    uint64_t last = line(object.open);
    for (const uint64_t key : object.keys) last = std::max(last, line(key));
    // Its `:eobject` closes it on the line after its last key, at most.
    if (cursor >= line(object.open) && cursor <= last + (object.closed ? 1 : 0))
      return first_showing(briefing, kAId, kDId, static_cast<int>(i));
  }
  for (std::size_t i = 0; i < map.tags.size(); ++i) {
    if (line(map.tags[i]) == cursor)
      return first_showing(briefing, kATag, kDTag, static_cast<int>(i));
  }
  for (std::size_t i = 0; i < map.texts.size(); ++i) {
    const TextPlace& text = map.texts[i];
    // text.end is exclusive, so the last line is that of the byte before it; otherwise the line
    // after the text could count as part of it. A text that ends no later than its keyword has
    // just the keyword's line.
    const uint64_t end = text.end > text.keyword ? lines.line_of(text.end - 1) : line(text.keyword);
    if (cursor >= line(text.keyword) && cursor <= end) {
      // Commands number the texts from 1, as 0 is the empty text, while objects and tags above
      // count from 0.
      const int n = static_cast<int>(i) + 1;
      std::optional<RevealTarget> title = first_showing(briefing, kHeader, kHeader, n);
      std::optional<RevealTarget> caption = first_showing(briefing, kMain, kMain, n);
      if (!title) return caption;
      if (!caption) return title;
      // The earlier showing wins, by page before tick: a caption on page 0 at tick 400 beats a
      // title on page 1 at tick 50. On a tie the title is taken.
      return (caption->page < title->page ||
              (caption->page == title->page && caption->tick < title->tick))
                 ? caption
                 : title;
    }
  }
  return std::nullopt;
}

uint64_t offset_of_line(std::string_view source, uint64_t line, uint64_t column) {
  uint64_t at = 0;
  for (uint64_t current = 1; current < line && at < source.size(); ++at) {
    if (source[at] == '\n') ++current;
  }
  // A column past the end of its line stops at the line end instead of running into the next line.
  // Carriage returns are stepped over without counting as a column.
  for (uint64_t c = 1; c < column && at < source.size() && source[at] != '\n'; ++at) {
    if (source[at] != '\r') ++c;
  }
  return at;
}

}  // namespace tarnvel
