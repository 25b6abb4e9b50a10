// The preview: one self-contained HTML page that plays a briefing.
#ifndef TARNVEL_PREVIEW_PREVIEW_HTML_H_
#define TARNVEL_PREVIEW_PREVIEW_HTML_H_

#include <string>

#include "model/briefing.h"
#include "briefing_file/byte_sink.h"

namespace tarnvel {

// The briefing as the JSON document the page's script reads: the map rows,
// settings, objects, pages and their events, tags and texts, followed by the
// command and object type tables the page names things by. Only what a
// briefing file holds is written, so a source and the briefing file
// assembled from it give the same document.
// With a sink, `out` is the sink's pending bytes and is handed on whenever a
// block is full, when the sink takes its bytes in blocks.
void append_preview_json(std::string& out, const Briefing& briefing, ByteSink* sink = nullptr);

// The whole page: its markup, styles and script with the briefing's JSON
// inside it. write_preview_html hands the page to the sink's file in blocks
// as it goes, so a briefing of millions of events never has its whole page
// in memory.
void write_preview_html(const Briefing& briefing, ByteSink& sink);
std::string preview_html(const Briefing& briefing);

}  // namespace tarnvel

#endif  // TARNVEL_PREVIEW_PREVIEW_HTML_H_
