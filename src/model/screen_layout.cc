/*
 * Turns briefing rows, labels and tags into screen boxes and breaks text into rows, all measured
 * with kScreenLayout. The box from box_of_row can go to text_capacity, whose column count is a
 * width for wrap_text. No state is kept and no box is clipped, so a small or misplaced one may
 * come out inverted or off screen.
 */
#include "model/screen_layout.h"

#include <algorithm>

namespace tarnvel {

ScreenBox box_of_row(const Coord3& row) {
  return {static_cast<double>(row.x), static_cast<double>(row.y), static_cast<double>(row.z),
          static_cast<double>(kScreenLayout.briefing_right)};
}

TextCapacity text_capacity(const ScreenBox& box) {
  const double width = box.right - box.left - 2.0 * kScreenLayout.text_padding_x;
  const double height = box.bottom - box.top - 2.0 * kScreenLayout.text_padding_y;
  TextCapacity capacity;
  // The cast drops a partial cell: a box from 0 to 212 leaves 208 pixels, 49.5 cells, so 49
  // columns. A box narrower than its padding gives 0, not a negative count.
  capacity.columns = std::max(0, static_cast<int>(width / kScreenLayout.text_cell_width));
  capacity.rows = std::max(0, static_cast<int>(height / kScreenLayout.text_cell_height));
  return capacity;
}

std::vector<TextRow> wrap_text(std::string_view chars, int columns) {
  std::vector<TextRow> rows;
  // At least 1, so that `past` always moves beyond `at` and the inner loop ends even for zero or
  // negative `columns`.
  const std::size_t width = static_cast<std::size_t>(std::max(columns, 1));
  // Two zero bytes end the text.
  const std::size_t text_end = std::min(chars.find(std::string_view("\0\0", 2)), chars.size());
  std::size_t line = 0;
  for (;;) {
    std::size_t line_end = line;
    while (line_end < text_end && !is_line_break(chars[line_end])) ++line_end;
    const bool centred = line < line_end && chars[line] == kCentredLine;
    std::size_t at = centred ? line + 1 : line;
    for (;;) {
      // Where the row's drawn characters pass `width`: the index of its
      // (width + 1)-th drawn character, or the line's end.
      std::size_t drawn = 0;
      std::size_t past = at;
      while (past < line_end && (drawn < width || !is_drawn(chars[past]))) {
        if (is_drawn(chars[past])) ++drawn;
        ++past;
      }
      if (past == line_end) break;
      // The last space among the first width + 1 drawn characters: the row
      // ends before it and the next begins after it.
      std::size_t space = past;
      while (space > at && chars[space] != ' ') --space;
      // With width 5, "ab cdefg" stops at `e`, goes back to the space and gives "ab", then
      // "cdefg". A space at `at` itself does not count, as breaking there would leave an empty
      // row.
      if (space > at) {
        rows.push_back({at, space, centred});
        at = space + 1;
      } else {
        rows.push_back({at, past, centred});
        at = past;
      }
    }
    // Runs for an empty line too, so "a$" gives two rows and an empty text one.
    rows.push_back({at, line_end, centred});
    if (line_end >= text_end) break;
    line = line_end + 1;
  }
  return rows;
}

// A five-character label at (100, 50) spans 106 to 124 across and 41 to 48 down.
ScreenBox label_box(double x, double y, std::size_t length) {
  const double left = x + kScreenLayout.label_dx;
  const double top = y + kScreenLayout.label_dy;
  return {top, left, top + kScreenLayout.label_cell_height,
          left + static_cast<double>(length) * kScreenLayout.label_cell_width};
}

ScreenBox tag_box(double x, double y, std::size_t length) {
  const double width = static_cast<double>(length) * kScreenLayout.label_cell_width;
  const double top = y + kScreenLayout.tag_dy;
  return {top, x - width / 2, top + kScreenLayout.label_cell_height, x + width / 2};
}

ScreenBox map_inside(const ScreenBox& map) {
  const double border = kScreenLayout.map_border;
  return {map.top + border, map.left + border, map.bottom - border, map.right - border};
}

bool box_within(const ScreenBox& inner, const ScreenBox& outer) {
  return inner.top >= outer.top && inner.left >= outer.left && inner.bottom <= outer.bottom &&
         inner.right <= outer.right;
}

}  // namespace tarnvel
