/*
 * Does the geometry of the briefing screen from the constant table and the arguments, keeping no
 * state. The box functions turn rows and points into screen boxes that box_within can compare.
 * text_capacity gives a column count that wrap_text can take as its width, and the number of rows
 * returned can then be held against the capacity's rows.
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
  // A box 212 wide and 20 high leaves 208 by 18 pixels: 208 / 4.2 gives 49 columns and 18 / 8
  // gives 2 rows, part cells being cut off.
  const double height = box.bottom - box.top - 2.0 * kScreenLayout.text_padding_y;
  TextCapacity capacity;
  // A box smaller than its padding gives a negative width, which counts as no columns.
  capacity.columns = std::max(0, static_cast<int>(width / kScreenLayout.text_cell_width));
  capacity.rows = std::max(0, static_cast<int>(height / kScreenLayout.text_cell_height));
  return capacity;
}

std::vector<TextRow> wrap_text(std::string_view chars, int columns) {
  std::vector<TextRow> rows;
  // At least one column, since with a width of 0 the inner loop would never advance.
  const std::size_t width = static_cast<std::size_t>(std::max(columns, 1));
  std::size_t line = 0;
  for (;;) {
    std::size_t line_end = chars.find('\n', line);
    if (line_end == std::string_view::npos) line_end = chars.size();
    std::size_t at = line;
    while (line_end - at > width) {
      // The last space among the first width + 1 characters: the row ends
      // before it and the next begins after it.
      std::size_t space = chars.rfind(' ', at + width);
      // A space at or before the row's start would make an empty or backward row, so the row is
      // cut at the width instead. With width 3, "ab cdef" becomes "ab", "cde" and "f".
      if (space != std::string_view::npos && space > at) {
        rows.push_back({at, space});
        at = space + 1;
      } else {
        rows.push_back({at, at + width});
        at += width;
      }
    }
    rows.push_back({at, line_end});
    // Tested after the push, so an empty text gives one empty row, and a text ending in a newline
    // gives an empty last row.
    if (line_end == chars.size()) break;
    line = line_end + 1;
  }
  return rows;
}

ScreenBox label_box(double x, double y, std::size_t length) {
  const double left = x + kScreenLayout.label_dx;
  const double top = y + kScreenLayout.label_dy;
  return {top, left, top + kScreenLayout.label_cell_height,
          left + static_cast<double>(length) * kScreenLayout.label_cell_width};
}

ScreenBox tag_box(double x, double y, std::size_t length) {
  // Five characters are 18 pixels wide, so a tag at x = 100 runs from 91 to 109.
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
