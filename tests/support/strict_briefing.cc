/*
 * Reads a whole briefing file into plain structs and then compares those structs with the Briefing
 * the file was written from. A byte cursor moves forward through the file once, and each small
 * reader takes its fields from it in file order, so the order of the statements is itself the file
 * layout. A file that cannot be framed throws a Refusal, which read_file turns into an error text.
 * The comparison runs in three parts, over objects, pages and texts; each returns the first
 * difference as a message, or an empty string for agreement. It relies on the reader having filled
 * every list to its count.
 */
#include "support/strict_briefing.h"

#include <algorithm>
#include <cstddef>

namespace tarnvel::strict {
namespace {

// Thrown when the file ends before what its counts promise.
struct Refusal {
  // Also carries the message for a negative count. Both users of the cursor, read_file and
  // texts_disagreement, catch it, so callers outside see only text.
  std::string why;
};

// A forward-only cursor. The position never passes the end, because take checks before it
// advances; the subtraction in take and the substr in rest depend on that.
class Bytes {
 public:
  explicit Bytes(std::string_view bytes) : bytes_(bytes) {}

  std::string take(std::size_t size, const char* what) {
    // Compared with what is left rather than by adding size to at_, so a huge size cannot wrap
    // around and pass. Taking 0 bytes at the very end succeeds and gives an empty string.
    if (size > bytes_.size() - at_) {
      throw Refusal{std::string("the file ends at ") + std::to_string(bytes_.size()) + " inside " +
                    what + ", which needs " + std::to_string(size) + " bytes at " +
                    std::to_string(at_)};
    }
    std::string taken(bytes_.substr(at_, size));
    at_ += size;
    return taken;
  }

  // Low byte first. The casts to unsigned char stop a byte of 0x80 or more from being
  // sign-extended into the other half: FD FF becomes 0xFFFD, which is -3.
  int16_t word(const char* what) {
    const std::string two = take(2, what);
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned char>(two[0]) |
                                                      static_cast<unsigned char>(two[1]) << 8));
  }

  // A count, which a reader takes at its word; a negative one reads nothing
  // sensible and is refused.
  int count(const char* what) {
    const int16_t value = word(what);
    if (value < 0) throw Refusal{std::string(what) + " is negative: " + std::to_string(value)};
    return value;
  }

  Point point(const char* what) {
    Point point;
    point.x = word(what);
    point.y = word(what);
    point.z = word(what);
    return point;
  }

  // Copies what is left without advancing, so a second call gives the same bytes.
  std::string rest() { return std::string(bytes_.substr(at_)); }

 private:
  // Not owned: the bytes read from must outlive the cursor, though the strings it hands out are
  // copies.
  std::string_view bytes_;
  std::size_t at_ = 0;
};

Icon read_icon(Bytes& in) {
  Icon icon;
  icon.craft_type = in.word("an icon");
  icon.iff = in.word("an icon");
  icon.craft = in.word("an icon");
  icon.waves = in.word("an icon");
  icon.name = in.take(16, "an icon");
  icon.cargo = in.take(16, "an icon");
  icon.special_cargo = in.take(16, "an icon");
  icon.special_cargo_craft = in.word("an icon");
  icon.pitch = in.word("an icon");
  icon.yaw = in.word("an icon");
  icon.roll = in.word("an icon");
  return icon;
}

// Four header words, then as many event words as the second of them says. A length of 13 makes a
// page of 8 + 26 = 34 bytes.
Page read_page(Bytes& in) {
  Page page;
  page.duration = in.word("a page header");
  page.events_length = static_cast<int16_t>(in.count("a page's events length"));
  page.coordinate_set = in.word("a page header");
  page.page_type = in.word("a page header");
  for (int i = 0; i < page.events_length; ++i) page.events.push_back(in.word("a page's events"));
  return page;
}

// A tag: length, characters; a string: length, characters, highlights.
Entry read_entry(Bytes& in, bool highlights, const char* what) {
  // One length serves both runs: "Two" as a string takes 2 + 3 + 3 = 8 bytes, as a tag 5. An empty
  // entry is just its zero length word.
  Entry entry;
  const int length = in.count(what);
  entry.chars = in.take(static_cast<std::size_t>(length), what);
  if (highlights) entry.highlight = in.take(static_cast<std::size_t>(length), what);
  return entry;
}

File read_whole(Bytes& in) {
  File file;
  file.platform = in.word("the header");
  file.icon_count = static_cast<int16_t>(in.count("the icon count"));
  file.coordinate_set_count = static_cast<int16_t>(in.count("the coordinate set count"));
  // Set by set, with all icons of the first set before the second. Two sets of two icons take 24
  // bytes after the 6-byte header, so the icons begin at 30.
  for (int set = 0; set < file.coordinate_set_count; ++set) {
    std::vector<Point>& points = file.coordinate_sets.emplace_back();
    for (int i = 0; i < file.icon_count; ++i) points.push_back(in.point("a coordinate set"));
  }
  for (int i = 0; i < file.icon_count; ++i) file.icons.push_back(read_icon(in));
  file.window_count = static_cast<int16_t>(in.count("the window settings count"));
  for (int w = 0; w < file.window_count; ++w) {
    WindowSetting& setting = file.windows.emplace_back();
    for (Viewport& view : setting) {
      view.top = in.word("the window settings");
      view.left = in.word("the window settings");
      view.bottom = in.word("the window settings");
      view.right = in.word("the window settings");
      view.visible = in.word("the window settings");
    }
  }
  file.page_count = static_cast<int16_t>(in.count("the page count"));
  for (int p = 0; p < file.page_count; ++p) file.pages.push_back(read_page(in));
  file.time_limit = in.word("the mission header");
  file.end_event = in.word("the mission header");
  file.random_seed = in.word("the mission header");
  file.location = in.word("the mission header");
  for (std::string& message : file.end_messages) message = in.take(64, "the mission header");
  // The size comes from the icon count read in the header, as this block has no count of its own:
  // 180 bytes for two icons.
  file.icon_extra = in.take(90 * static_cast<std::size_t>(file.icon_count), "the icon extra data");
  file.tag_count = static_cast<int16_t>(in.count("the tag count"));
  for (int t = 0; t < file.tag_count; ++t) file.tags.push_back(read_entry(in, false, "a tag"));
  file.string_count = static_cast<int16_t>(in.count("the string count"));
  for (int s = 0; s < file.string_count; ++s) {
    file.strings.push_back(read_entry(in, true, "a string"));
  }
  file.rest = in.rest();
  return file;
}

// The 16 bytes a name or cargo should occupy: cut at its first zero byte or at 16 characters, then
// filled with zeros. "IMPERATOR" gets seven zeros; a name of 16 characters gets none, so no
// terminator can be relied on.
std::string field(const std::string& value) {
  std::string bytes = value.substr(0, std::min(value.find('\0'), std::size_t{16}));
  bytes.resize(16, '\0');
  return bytes;
}

// True for an empty string too, which lets the icon extra data of a file without icons pass.
bool zeros(const std::string& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

bool same_point(const Point& point, const Coord3& coords) {
  return point.x == coords.x && point.y == coords.y && point.z == coords.z;
}

// The three coordinates stand for top, left and bottom, in that order.
bool same_viewport(const Viewport& view, const Coord3& coords) {
  return view.top == coords.x && view.left == coords.y && view.bottom == coords.z;
}

bool same_text(const Entry& entry, const BriefingText& text) {
  return entry.chars == text.chars &&
         entry.highlight == std::string(text.highlight.begin(), text.highlight.end());
}

std::string objects_disagreement(const File& file, const Briefing& briefing) {
  if (file.platform != 2) return "the platform mark is " + std::to_string(file.platform);
  // Checked before the loop, which indexes the file's icons and points by the briefing's object
  // numbers. The set count below must likewise be at least 1 before set 0 is touched.
  if (static_cast<std::size_t>(file.icon_count) != briefing.objects.size()) {
    return "the icon count is " + std::to_string(file.icon_count);
  }
  if (file.coordinate_set_count != briefing.coords_sets || file.coordinate_set_count < 1) {
    return "the coordinate set count is " + std::to_string(file.coordinate_set_count);
  }
  for (std::size_t i = 0; i < briefing.objects.size(); ++i) {
    const BriefingObject& object = briefing.objects[i];
    const std::string which = "object " + std::to_string(i);
    if (!same_point(file.coordinate_sets[0][i], object.coords0)) return which + ": coordinates 0";
    // The second coordinates are compared only when the file has a second set to hold them.
    if (file.coordinate_set_count == 2 && !same_point(file.coordinate_sets[1][i], object.coords1)) {
      return which + ": coordinates 1";
    }
    const Icon& icon = file.icons[i];
    if (icon.craft_type != object.type || icon.iff != object.reaction ||
        icon.craft != object.appearing || icon.special_cargo_craft != object.formation) {
      return which + ": type, IFF, craft or formation";
    }
    if (icon.name != field(object.name) || icon.cargo != field(object.cargo)) {
      return which + ": name or cargo";
    }
    // What the source language has no word for: no waves, no special
    // cargo, the usual orientation.
    if (icon.waves != 0 || !zeros(icon.special_cargo) || icon.pitch != 0 || icon.yaw != 64 ||
        icon.roll != 0) {
      return which + ": waves, special cargo or orientation";
    }
  }
  return "";
}

std::string pages_disagreement(const File& file, const Briefing& briefing) {
  if (file.window_count != 2)
    return "the window settings count is " + std::to_string(file.window_count);
  const WindowSetting& map = file.windows[0];
  const WindowSetting& text = file.windows[1];
  if (!same_viewport(map[0], briefing.map_top) || !same_viewport(map[1], briefing.map_bot) ||
      !same_viewport(map[4], briefing.map_set) || !same_viewport(text[0], briefing.full_top) ||
      !same_viewport(text[1], briefing.full_bot)) {
    return "a viewport";
  }
  // Once both sizes agree, indexing the file's pages by the briefing's page numbers stays in
  // range.
  if (file.page_count != briefing.page_count || file.pages.size() != briefing.pages.size()) {
    return "the page count is " + std::to_string(file.page_count);
  }
  for (std::size_t p = 0; p < briefing.pages.size(); ++p) {
    const Page& page = file.pages[p];
    const BriefingPage& want = briefing.pages[p];
    const std::string which = "page " + std::to_string(p + 1);
    // The first page lasts clock_period ticks; every later one's header
    // begins with 1.
    if (page.duration != (p == 0 ? briefing.clock_period : 1)) return which + ": duration";
    if (page.coordinate_set != want.view_coord_set) return which + ": coordinate set";
    if (page.events != want.event_words) return which + ": events";
  }
  if (file.time_limit != briefing.minutes || file.location != briefing.map_style ||
      file.end_event != 0 || file.random_seed != 0) {
    return "the mission header";
  }
  for (const std::string& message : file.end_messages) {
    if (!zeros(message)) return "an end-of-mission message";
  }
  if (!zeros(file.icon_extra)) return "the icon extra data";
  return "";
}

std::string texts_disagreement(const File& file, const Briefing& briefing) {
  if (file.tag_count != 32) return "the tag count is " + std::to_string(file.tag_count);
  for (std::size_t t = 0; t < file.tags.size(); ++t) {
    // Slots past the briefing's own tags must be empty.
    const std::string want = t < briefing.tags.size() ? briefing.tags[t].chars : "";
    if (file.tags[t].chars != want) return "tag " + std::to_string(t);
  }
  if (file.string_count != 32) return "the string count is " + std::to_string(file.string_count);
  // String 0 is the empty text; string n (from 1) is text n.
  const BriefingText empty;
  for (std::size_t s = 0; s < file.strings.size(); ++s) {
    const BriefingText& want = s >= 1 && s <= briefing.texts.size() ? briefing.texts[s - 1] : empty;
    if (!same_text(file.strings[s], want)) return "string " + std::to_string(s);
  }
  // After string 31, the texts that do not fit, then empty entries: n + 17
  // entries in all once 15 texts or more fill the block's 32.
  const std::size_t texts = briefing.texts.size();
  // With 20 texts, 5 entries follow, all empty. With 40, 25 follow: texts 31 to 39 counted from 0,
  // then 16 empty ones, which makes 32 + 25 = 57 entries in all.
  const std::size_t more = texts > 15 ? texts - 15 : 0;
  // A fresh cursor, so the offsets in its refusals count from the end of string 31, not from the
  // start of the file.
  Bytes rest(file.rest);
  try {
    for (std::size_t e = 0; e < more; ++e) {
      const Entry entry = read_entry(rest, true, "an entry after the 32 strings");
      // String 31 held the text at index 30, since string 0 is no text, so the first entry here
      // continues at index 31.
      const std::size_t text = 31 + e;
      if (!same_text(entry, text < texts ? briefing.texts[text] : empty)) {
        return "entry " + std::to_string(32 + e) + " after the 32 strings";
      }
    }
  } catch (const Refusal& refusal) {
    return refusal.why;
  }
  const std::string left = rest.rest();
  if (!left.empty()) return std::to_string(left.size()) + " bytes after the last entry";
  return "";
}

}  // namespace

Read read_file(std::string_view bytes) {
  Read read;
  Bytes in(bytes);
  try {
    // If read_whole throws, nothing is assigned: ok stays false and file keeps its defaults, never
    // a half-read state.
    read.file = read_whole(in);
    read.ok = true;
  } catch (const Refusal& refusal) {
    read.error = refusal.why;
  }
  return read;
}

// Later parts run only while nothing has been found, so the message names the earliest failing
// part. Pass a file whose read was ok.
std::string disagreement(const File& file, const Briefing& briefing) {
  std::string found = objects_disagreement(file, briefing);
  if (found.empty()) found = pages_disagreement(file, briefing);
  if (found.empty()) found = texts_disagreement(file, briefing);
  return found;
}

}  // namespace tarnvel::strict
