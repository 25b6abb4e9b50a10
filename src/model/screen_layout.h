// The briefing screen as the game lays it out: its size, the part the
// briefing owns, the font's character cell and where labels and tags stand
// beside what they name. The preview draws with this table (it is written
// into the page's JSON) and the checker's layout rules count with it, so the
// two never disagree about what fits.
#ifndef TARNVEL_MODEL_SCREEN_LAYOUT_H_
#define TARNVEL_MODEL_SCREEN_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/briefing.h"

namespace tarnvel {

struct ScreenLayout {
  int screen_width;
  int screen_height;
  // Every box of the briefing ends here on the right: its rows give only
  // top, left and bottom.
  int briefing_right;
  // Blank pixels inside a title or caption box, on the left and right and
  // on the top and bottom, before the first character cell.
  int text_padding_x;
  int text_padding_y;
  // A character of a title or caption takes one cell of this size, in
  // pixels: the page draws its characters this far apart, so a row of n
  // characters is n cells wide whatever font the browser has.
  double text_cell_width;
  int text_cell_height;
  // A label or tag character on the map takes one cell of this size.
  double label_cell_width;
  int label_cell_height;
  // A label's top left corner, from the centre of the object it names.
  int label_dx;
  int label_dy;
  // A tag is centred on its point, this many pixels below it.
  int tag_dy;
  // The map box's border, drawn inside the box; labels and tags are clipped
  // at its inner edge.
  int map_border;
  // A zoom of z draws z pixels for every zoom_units map units.
  int zoom_units;
  // The zoom of a page that sets none.
  int default_zoom;
};

inline constexpr ScreenLayout kScreenLayout = {
    320,   // screen_width
    200,   // screen_height
    212,   // briefing_right
    2,     // text_padding_x
    1,     // text_padding_y
    4.2,   // text_cell_width
    8,     // text_cell_height
    3.6,   // label_cell_width
    7,     // label_cell_height
    6,     // label_dx
    -9,    // label_dy
    3,     // tag_dy
    1,     // map_border
    1024,  // zoom_units
    24,    // default_zoom
};

// The colours the briefing screen is drawn in, as CSS colours: its texts,
// the sides' icons and labels, and the map's background and grid for each
// map_style (0 deep space, 1 the Death Star's surface). The map's grid has
// a line every grid_units map units and every fourth one brighter.
struct ScreenColours {
  std::string_view title;
  std::string_view body;
  std::string_view highlight;
  std::string_view friend_side;
  std::string_view foe_side;
  std::string_view neutral_side;
  struct Map {
    std::string_view background;
    std::string_view grid;
    std::string_view grid_major;
  };
  Map space;
  Map surface;
  int grid_units;
};

inline constexpr ScreenColours kScreenColours = {
    "#FCFC54",                          // title
    "#FCFCFC",                          // body
    "#00A800",                          // highlight
    "#54FC54",                          // friend_side: Rebel green
    "#FC5454",                          // foe_side: Imperial red
    "#5454FC",                          // neutral_side: blue
    {"#000000", "#003800", "#007800"},  // space
    {"#2C3050", "#484848", "#787878"},  // surface
    800,                                // grid_units: 5 km
};

// A screen box: [top, bottom) by [left, right) in screen pixels.
struct ScreenBox {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
};

// The box a briefing row (top, left, bottom) stands for.
ScreenBox box_of_row(const Coord3& row);

// How many characters a row of a text box holds, and how many rows it has.
struct TextCapacity {
  int columns = 0;
  int rows = 0;
};
TextCapacity text_capacity(const ScreenBox& box);

// One row of a wrapped text: the characters [begin, end) of the text, and
// whether the row is drawn centred (and in the title colour), as every row
// of a line whose first character is `>` is.
struct TextRow {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool centred = false;
};

// The characters of a text as the game draws them. `$`, a zero byte and a
// line end kept in the text end a line; two zero bytes end the text. A line
// whose first character is `>` is drawn centred, the `>` not shown. Bytes 2
// and 1 begin and end highlighting (to the end of the line at most) and take
// no room on the screen.
inline constexpr char kLineBreak = '$';
inline constexpr char kCentredLine = '>';
inline constexpr char kHighlightOn = 2;
inline constexpr char kHighlightOff = 1;
constexpr bool is_line_break(char c) { return c == kLineBreak || c == '\0' || c == '\n'; }
constexpr bool is_drawn(char c) { return c != kHighlightOn && c != kHighlightOff; }

// A text's characters wrapped into rows of at most `columns` drawn
// characters: each line starts a new row; a row too long breaks after its
// last space that fits (the space is dropped), or after `columns` drawn
// characters when none does. The preview draws exactly these rows.
std::vector<TextRow> wrap_text(std::string_view chars, int columns);

// The box of a label of `length` characters naming an object drawn at
// (x, y), and of a tag of `length` characters placed at (x, y).
ScreenBox label_box(double x, double y, std::size_t length);
ScreenBox tag_box(double x, double y, std::size_t length);

// The inside of a map box, within its border.
ScreenBox map_inside(const ScreenBox& map);

// True when `inner` lies wholly within `outer`.
bool box_within(const ScreenBox& inner, const ScreenBox& outer);

}  // namespace tarnvel

#endif  // TARNVEL_MODEL_SCREEN_LAYOUT_H_
