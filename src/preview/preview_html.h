// The preview: one self-contained HTML page that plays a briefing.
#ifndef TARNVEL_PREVIEW_PREVIEW_HTML_H_
#define TARNVEL_PREVIEW_PREVIEW_HTML_H_

#include <string>

#include "model/briefing.h"

namespace tarnvel {

// The briefing as the JSON document the page's script reads: the map rows,
// settings, objects, pages and their events, tags and texts, followed by the
// command and object type tables the page names things by. Only what a
// briefing file holds is written, so a source and the briefing file
// assembled from it give the same document.
void append_preview_json(std::string& out, const Briefing& briefing);

// The whole page: its markup, styles and script with the briefing's JSON
// inside it.
std::string preview_html(const Briefing& briefing);

}  // namespace tarnvel

#endif  // TARNVEL_PREVIEW_PREVIEW_HTML_H_
