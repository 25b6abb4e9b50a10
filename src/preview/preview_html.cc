/*
 * Turns a Briefing into one JSON object and sets it between the fixed head and tail of a web page.
 * append_preview_json writes the top-level members in order and leaves the larger groups to the
 * write_ helpers. They share one JsonWriter, so each helper writes its own key first and closes
 * whatever it opens. write_preview_html lets the writer append straight into the sink's pending
 * buffer, so Spill can hand on full blocks while the events are still being written. preview_html
 * takes the same path with a sink of its own and returns what has gathered in its buffer.
 */
#include "preview/preview_html.h"

#include <algorithm>
#include <string_view>

#include "briefing_file/file_layout.h"
#include "json/json_writer.h"
#include "model/event_opcode.h"
#include "model/game_clock.h"
#include "model/object_types.h"
#include "model/screen_layout.h"
#include "preview/web_page.h"
#include "source/text_marks.h"

namespace tarnvel {
namespace {

// The switch has no default, so a compiler that checks enum switches can point out a new kind
// without a case here. kOther, and a value that matches no enumerator, both end at the final
// return.
std::string_view kind_name(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::kStarfighter:
      return "starfighter";
    case ObjectKind::kCapitalShip:
      return "capital";
    case ObjectKind::kFreighter:
      return "freighter";
    case ObjectKind::kContainer:
      return "container";
    case ObjectKind::kStation:
      return "station";
    case ObjectKind::kMine:
      return "mine";
    case ObjectKind::kBuoy:
      return "buoy";
    case ObjectKind::kAsteroid:
      return "asteroid";
    case ObjectKind::kPlanet:
      return "planet";
    case ObjectKind::kOther:
      break;
  }
  return "other";
}

// Writes one member, so an object must be open. The three fields are copied into an array because
// number_array wants them side by side; readers get them as [x, y, z].
void coord(JsonWriter& json, std::string_view name, const Coord3& value) {
  const int16_t words[] = {value.x, value.y, value.z};
  json.key(name);
  json.number_array(words, 3);
}

// The first `length` characters of a tag or text: as many as its briefing
// file entry holds.
std::string_view counted(const std::string& chars, int16_t length) {
  // A negative length counts as 0: cast directly to size_t it would become huge and select the
  // whole string. A length past the end stops at the end, so 10 on a string of 4 characters gives
  // 4, and -1 gives none. The result points into `chars`, which must outlive it.
  return std::string_view(chars).substr(0, static_cast<std::size_t>(std::max<int16_t>(length, 0)));
}

void write_objects(JsonWriter& json, const Briefing& briefing) {
  json.key("objects");
  json.begin_array();
  for (const BriefingObject& object : briefing.objects) {
    json.begin_object();
    json.key("type");
    json.number(object.type);
    json.key("name");
    json.string(object.name);
    json.key("cargo");
    json.string(object.cargo);
    coord(json, "coords0", object.coords0);
    // The second set exists in the briefing file only when it has two.
    if (briefing.coords_sets == 2) coord(json, "coords1", object.coords1);
    json.key("reaction");
    json.number(object.reaction);
    json.key("appearing");
    json.number(object.appearing);
    json.key("formation");
    json.number(object.formation);
    // The side it is drawn in, from its type and reaction.
    json.key("side");
    json.string(side_name(drawn_side(object.type, object.reaction)));
    json.end_object();
  }
  json.end_array();
}

// Hands full blocks of the page on, when the sink takes its bytes in blocks.
struct Spill {
  // Null when the JSON is only wanted as a string; the call then does nothing. Otherwise its
  // pending buffer must be the very string the JsonWriter appends to, or the size looked at would
  // not be that of the growing page.
  ByteSink* sink;
  void operator()() const {
    if (sink != nullptr && in_blocks(*sink) && sink->pending.size() >= kSinkBlockSize)
      flush_sink(*sink);
  }
};

// Events written between two looks at the sink: a few blocks' worth.
constexpr int kEventsPerSpill = 4096;

void write_pages(JsonWriter& json, const Briefing& briefing, const Spill& spill) {
  json.key("pages");
  json.begin_array();
  for (std::size_t p = 0; p < briefing.pages.size(); ++p) {
    const BriefingPage& page = briefing.pages[p];
    json.begin_object();
    json.key("duration");
    // The duration is worked out from the whole briefing and the page's index, which is why the
    // loop counts pages instead of walking over them.
    json.number(layout::page_duration(briefing, p));
    json.key("view_coord_set");
    json.number(page.view_coord_set);
    // Each event is the array of its words: time, opcode, arguments.
    json.key("events");
    json.begin_array();
    // Events lie one after the other with no length stored: the opcode in the second word tells
    // how many arguments follow. An event with two arguments takes 4 words, and the next one
    // starts right after them. Only the start of an event is compared with `last`, so event_words
    // must end on a whole event.
    const int16_t* words = page.event_words.data();
    const int16_t* last = words + page.event_words.size();
    int since_spill = 0;
    while (words < last) {
      const std::size_t count = 2 + static_cast<std::size_t>(event_arg_count(words[1]));
      json.number_array(words, count);
      words += count;
      // The count starts afresh on each page. A page of 10000 events looks at the sink after 4096
      // and 8192 of them, and the last 1808 stay pending; a page with fewer than 4096 never looks.
      if (++since_spill == kEventsPerSpill) {
        spill();
        since_spill = 0;
      }
    }
    json.end_array();
    json.end_object();
  }
  json.end_array();
}

// The number of elements up to the last one with characters. A briefing
// file cannot tell empty tags or texts at the end of its lists from the
// zeros that follow them, and they show nothing, so they are left out.
template <typename List>
std::size_t up_to_last_filled(const List& list) {
  // Only the tail is cut. An empty element with a filled one after it stays, so those that follow
  // keep their index: lengths 3, 0, 5, 0, 0 give 3. An empty list, or one with nothing filled,
  // gives 0.
  std::size_t count = list.size();
  while (count > 0 && list[count - 1].length <= 0) --count;
  return count;
}

void write_texts(JsonWriter& json, const Briefing& briefing) {
  json.key("tags");
  json.begin_array();
  const std::size_t tag_count = up_to_last_filled(briefing.tags);
  for (std::size_t i = 0; i < tag_count; ++i) {
    json.string(counted(briefing.tags[i].chars, briefing.tags[i].length));
  }
  json.end_array();

  // A text's highlight is a string of one digit per character, 1 where the
  // character is highlighted.
  json.key("texts");
  json.begin_array();
  std::string marks;
  const std::size_t text_count = up_to_last_filled(briefing.texts);
  for (std::size_t t = 0; t < text_count; ++t) {
    const BriefingText& text = briefing.texts[t];
    const std::string_view chars = counted(text.chars, text.length);
    // Starting from all zeros keeps `marks` as long as `chars` even when the highlight list is
    // shorter; surplus highlight entries are ignored. Four characters with highlights 0, 1, 1 give
    // "0110".
    marks.assign(chars.size(), '0');
    for (std::size_t i = 0; i < chars.size() && i < text.highlight.size(); ++i) {
      if (text.highlight[i] != 0) marks[i] = '1';
    }
    json.begin_object();
    json.key("chars");
    json.string(chars);
    json.key("highlight");
    json.string(marks);
    json.end_object();
  }
  json.end_array();
}

// Nothing here depends on the briefing. A command is an array without keys, so its order of
// opcode, keyword and parameters is part of the format.
void write_tables(JsonWriter& json) {
  json.key("commands");
  json.begin_array();
  for (const PageCommand& command : kPageCommands) {
    json.begin_array();
    json.number(command.opcode);
    json.string(command.keyword);
    json.string(command.parameters);
    json.end_array();
  }
  json.end_array();

  json.key("types");
  json.begin_array();
  // An entry carries no number of its own: its position is the type number. Leaving one out would
  // shift all those after it.
  for (int type = 0; type < kObjectTypeCount; ++type) {
    json.begin_object();
    json.key("name");
    json.string(kObjectTypeNames[type]);
    json.key("kind");
    json.string(kind_name(kObjectTypeLooks[type].kind));
    json.end_object();
  }
  json.end_array();
}

void write_colours(JsonWriter& json) {
  const ScreenColours& c = kScreenColours;
  json.key("colours");
  json.begin_object();
  const std::pair<std::string_view, std::string_view> fields[] = {
      {"title", c.title},        {"body", c.body},    {"highlight", c.highlight},
      {"friend", c.friend_side}, {"foe", c.foe_side}, {"neutral", c.neutral_side},
  };
  for (const auto& [name, value] : fields) {
    json.key(name);
    json.string(value);
  }
  // By map_style: deep space, then the Death Star's surface.
  json.key("maps");
  json.begin_array();
  for (const ScreenColours::Map& map : {c.space, c.surface}) {
    json.begin_object();
    json.key("background");
    json.string(map.background);
    json.key("grid");
    json.string(map.grid);
    json.key("grid_major");
    json.string(map.grid_major);
    json.end_object();
  }
  json.end_array();
  json.key("grid_units");
  json.number(c.grid_units);
  json.end_object();
}

void write_layout(JsonWriter& json) {
  const ScreenLayout& l = kScreenLayout;
  json.key("layout");
  json.begin_object();
  // Every measure is held as a double so that one table and one loop serve whole and fractional
  // values alike. They must be finite, as decimal() requires.
  const std::pair<std::string_view, double> fields[] = {
      {"screen_width", l.screen_width},
      {"screen_height", l.screen_height},
      {"briefing_right", l.briefing_right},
      {"text_padding_x", l.text_padding_x},
      {"text_padding_y", l.text_padding_y},
      {"text_cell_width", l.text_cell_width},
      {"text_cell_height", l.text_cell_height},
      {"label_cell_width", l.label_cell_width},
      {"label_cell_height", l.label_cell_height},
      {"label_dx", l.label_dx},
      {"label_dy", l.label_dy},
      {"tag_dy", l.tag_dy},
      {"map_border", l.map_border},
      {"zoom_units", l.zoom_units},
      {"default_zoom", l.default_zoom},
  };
  for (const auto& [name, value] : fields) {
    json.key(name);
    json.decimal(value);
  }
  json.end_object();
}

void write_sources(JsonWriter& json, const PreviewSources& sources) {
  // Writes a keyed array of line numbers; an empty vector gives an empty array, not a missing
  // member.
  const auto list = [&](std::string_view name, const std::vector<long>& lines) {
    json.key(name);
    json.begin_array();
    for (const long line : lines) json.number(line);
    json.end_array();
  };
  json.key("sources");
  json.begin_object();
  list("objects", sources.objects);
  json.key("pages");
  json.begin_array();
  for (const PreviewSources::Page& page : sources.pages) {
    json.begin_object();
    json.key("line");
    json.number(page.line);
    list("events", page.events);
    json.end_object();
  }
  json.end_array();
  // Tags and texts are listed in full here, without the cut write_texts makes, so these arrays can
  // be longer than the briefing's own "tags" and "texts".
  list("tags", sources.tags);
  list("texts", sources.texts);
  json.end_object();
}

}  // namespace

void append_preview_json(std::string& out, const Briefing& briefing, ByteSink* sink,
                         const PreviewSources* sources) {
  // With a sink given, `out` has to be that sink's pending buffer. Only write_pages gets the
  // spill; what is written after the pages gathers in `out`.
  const Spill spill{sink};
  JsonWriter json(out);
  json.begin_object();
  coord(json, "map_top", briefing.map_top);
  coord(json, "map_bot", briefing.map_bot);
  coord(json, "map_set", briefing.map_set);
  coord(json, "full_top", briefing.full_top);
  coord(json, "full_bot", briefing.full_bot);
  json.key("coords_sets");
  json.number(briefing.coords_sets);
  json.key("clock_period");
  json.number(briefing.clock_period);
  json.key("ticks_per_second");
  json.number(kTicksPerSecond);
  json.key("map_style");
  json.number(briefing.map_style);
  json.key("minutes");
  json.number(briefing.minutes);
  write_objects(json, briefing);
  write_pages(json, briefing, spill);
  write_texts(json, briefing);
  write_tables(json);
  // The characters a text of the source holds at most, with its line ends
  // and marks: the lines the page gives to copy keep within it.
  json.key("text_limit");
  json.number(kTextLimit);
  write_layout(json);
  write_colours(json);
  // Without sources the member is absent altogether, which a reader can tell from one with empty
  // lists.
  if (sources != nullptr) write_sources(json, *sources);
  json.end_object();
}

void write_preview_html(const Briefing& briefing, ByteSink& sink) {
  sink.pending.append(kPreviewPageHead);
  append_preview_json(sink.pending, briefing, &sink);
  // The tail, and whatever JSON has not been handed on by then, is left in the pending buffer for
  // the caller to deal with.
  sink.pending.append(kPreviewPageTail);
}

std::string preview_html(const Briefing& briefing) {
  ByteSink sink;
  write_preview_html(briefing, sink);
  // `pending` is a member of a local, not a local itself, so a plain return would copy the whole
  // page; the move avoids that.
  return std::move(sink.pending);
}

}  // namespace tarnvel
