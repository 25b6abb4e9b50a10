// A briefing source as the live preview follows it: assembled in memory with
// the places of its parts kept, so that the page can name the source line of
// what it shows and an editor's cursor can move the page.
#ifndef TARNVEL_LANGUAGE_LIVE_DOCUMENT_H_
#define TARNVEL_LANGUAGE_LIVE_DOCUMENT_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "check/position.h"
#include "check/source_map.h"
#include "model/briefing.h"

namespace tarnvel {

// A source that assembled, with where its parts stand.
struct LiveDocument {
  std::string source;
  Briefing briefing;
  SourceMap map;
};

// Why a source does not assemble: the assembler's message (without its line
// end) at a line and column of the source.
struct LiveError {
  std::string message;
  uint64_t offset = 0;
  uint64_t line = 1;
  uint64_t column = 1;
};

// The outcome of one assembly: a document, or an error and no document.
struct LiveAssembly {
  std::shared_ptr<const LiveDocument> document;
  std::optional<LiveError> error;
};

LiveAssembly assemble_live(std::string source);

// The page's JSON for a document: the preview's JSON with, under "sources",
// the source line (from 1) of every object, page, event, tag and text.
void append_live_json(std::string& out, const LiveDocument& document);

// The JSON of an error, as the page's banner shows it.
void append_error_json(std::string& out, const LiveError& error);

// Where the page goes to show the part of the source at `offset`: the page
// and tick of a page command, or the first moment an object is marked, a tag
// placed or a text shown. Nothing when the offset is in no such part or the
// part is never shown.
struct RevealTarget {
  int page = 0;
  int tick = 0;
};
std::optional<RevealTarget> reveal_target(const LiveDocument& document, uint64_t offset);

// The byte offset of a line and column (both from 1) of `source`, clamped to
// the source.
uint64_t offset_of_line(std::string_view source, uint64_t line, uint64_t column);

}  // namespace tarnvel

#endif  // TARNVEL_LANGUAGE_LIVE_DOCUMENT_H_
