// The preview: one self-contained HTML page that plays a briefing.
#ifndef TARNVEL_PREVIEW_PREVIEW_HTML_H_
#define TARNVEL_PREVIEW_PREVIEW_HTML_H_

#include <string>
#include <vector>

#include "briefing_file/byte_sink.h"
#include "model/briefing.h"

namespace tarnvel {

// The source line (from 1) of every part of a briefing, for a page that
// names where what it shows comes from. Each list mirrors the Briefing's.
struct PreviewSources {
  struct Page {
    long line = 0;
    std::vector<long> events;  // in script order, as the page's events
  };
  std::vector<long> objects;
  std::vector<Page> pages;
  std::vector<long> tags;
  std::vector<long> texts;
};

// The briefing as the JSON document the page's script reads: the map rows,
// settings, objects, pages and their events, tags and texts, followed by the
// command and object type tables the page names things by, and the screen
// layout it draws with. Only what a
// briefing file holds is written, so a source and the briefing file
// assembled from it give the same document.
// With a sink, `out` is the sink's pending bytes and is handed on whenever a
// block is full, when the sink takes its bytes in blocks. With `sources`, the
// document also gives the source lines (under "sources").
void append_preview_json(std::string& out, const Briefing& briefing, ByteSink* sink = nullptr,
                         const PreviewSources* sources = nullptr);

// The whole page: its markup, styles and script with the briefing's JSON
// inside it. write_preview_html hands the page to the sink's file in blocks
// as it goes, so a briefing of millions of events never has its whole page
// in memory.
void write_preview_html(const Briefing& briefing, ByteSink& sink);
std::string preview_html(const Briefing& briefing);

}  // namespace tarnvel

#endif  // TARNVEL_PREVIEW_PREVIEW_HTML_H_
