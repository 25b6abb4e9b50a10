// A count-strict reader of the whole briefing file, as other readers of the
// format frame it (header, coordinate sets, icons, window settings, pages,
// mission header, icon extra data, tags, strings): every count is taken at
// its word and exactly that many entries are read, and a file that ends
// before them is refused. It shares nothing with the briefing-file reader of
// the library, so that a fault made in both the writer and that reader still
// shows here.
#ifndef TARNVEL_TESTS_SUPPORT_STRICT_BRIEFING_H_
#define TARNVEL_TESTS_SUPPORT_STRICT_BRIEFING_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/briefing.h"

namespace tarnvel::strict {

struct Point {
  int16_t x = 0;
  int16_t y = 0;
  int16_t z = 0;
};

// 64 bytes: four words, three fields of 16 bytes, four words.
struct Icon {
  int16_t craft_type = 0;
  int16_t iff = 0;
  int16_t craft = 0;
  int16_t waves = 0;
  std::string name;  // the 16 bytes as they stand
  std::string cargo;
  std::string special_cargo;
  int16_t special_cargo_craft = 0;
  int16_t pitch = 0;
  int16_t yaw = 0;
  int16_t roll = 0;
};

struct Viewport {
  int16_t top = 0;
  int16_t left = 0;
  int16_t bottom = 0;
  int16_t right = 0;
  int16_t visible = 0;
};

// Title, caption, two unused, map.
using WindowSetting = std::array<Viewport, 5>;

struct Page {
  int16_t duration = 0;
  int16_t events_length = 0;
  int16_t coordinate_set = 0;
  int16_t page_type = 0;
  std::vector<int16_t> events;
};

struct Entry {
  std::string chars;
  std::string highlight;  // one byte per character; empty for a tag
};

struct File {
  int16_t platform = 0;
  int16_t icon_count = 0;
  int16_t coordinate_set_count = 0;
  std::vector<std::vector<Point>> coordinate_sets;  // [set][icon]
  std::vector<Icon> icons;
  int16_t window_count = 0;
  std::vector<WindowSetting> windows;
  int16_t page_count = 0;
  std::vector<Page> pages;
  int16_t time_limit = 0;
  int16_t end_event = 0;
  int16_t random_seed = 0;
  int16_t location = 0;
  std::array<std::string, 3> end_messages;  // 64 bytes each
  std::string icon_extra;                   // 90 bytes per icon
  int16_t tag_count = 0;
  std::vector<Entry> tags;
  int16_t string_count = 0;
  std::vector<Entry> strings;
  // The bytes after the last string, which no such reader looks at.
  std::string rest;
};

struct Read {
  bool ok = false;
  // Why the file was refused: where it ends early, or a negative count.
  std::string error;
  File file;
};

Read read_file(std::string_view bytes);

// The first difference between what the strict reader found and the
// briefing the file was written from, or "" when they agree on every
// object, coordinate, viewport, page, event, tag and text, and the file
// ends with its 32nd string but for the entries of texts that do not fit
// in 32 (whole entries: texts 32 and later and 16 empty entries after
// them).
std::string disagreement(const File& file, const Briefing& briefing);

}  // namespace tarnvel::strict

#endif  // TARNVEL_TESTS_SUPPORT_STRICT_BRIEFING_H_
