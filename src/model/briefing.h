// The in-memory form of one assembled briefing.
//
// The section parsers fill a Briefing while the source is read; the dump
// listing and the briefing file writer only read it. Every numeric field is a
// signed 16-bit value holding exactly what the briefing file will hold.
#ifndef TARNVEL_MODEL_BRIEFING_H_
#define TARNVEL_MODEL_BRIEFING_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnvel {

struct Coord3 {
  int16_t x = 0;
  int16_t y = 0;
  int16_t z = 0;
};

// Width of the name and cargo fields of an object entry.
constexpr std::size_t kObjectFieldWidth = 16;

struct BriefingObject {
  int16_t type = 1;
  Coord3 coords0;
  Coord3 coords1;
  int16_t reaction = 0;
  int16_t appearing = 1;
  int16_t formation = 0;
  // At most kObjectFieldWidth characters, none of them a zero byte.
  std::string name;
  std::string cargo;
};

// One timed command of a page: its time, its opcode and the arguments that
// the opcode carries (event_arg_count).
struct PageEvent {
  int16_t time = 0;
  int16_t opcode = 0;
  std::array<int16_t, 3> args{};
};

// A page keeps its events packed as the words the briefing file holds them
// in: time, opcode, then event_arg_count(opcode) arguments, event after
// event. A page of a million commands is one array, not a million nodes.
struct BriefingPage {
  int16_t length = 0;
  int16_t view_coord_set = 0;
  std::vector<int16_t> event_words;
};

struct BriefingTag {
  int16_t length = 0;
  std::string chars;  // at most 254 characters
};

struct BriefingText {
  int16_t length = 0;
  std::string chars;               // at most 1023 characters
  std::vector<uint8_t> highlight;  // one byte, 0 or 1, per character
};

struct Briefing {
  std::vector<BriefingObject> objects;
  Coord3 map_top;
  Coord3 map_bot;
  Coord3 map_set;
  Coord3 full_top;
  Coord3 full_bot;
  int16_t page_count = 0;
  int16_t clock_period = 0;
  int16_t map_style = 0;
  int16_t object_count = 0;
  int16_t coords_sets = 1;
  int16_t tag_count = 0;
  int16_t text_count = 0;
  int16_t minutes = 0;
  std::vector<BriefingText> texts;
  std::vector<BriefingTag> tags;
  std::vector<BriefingPage> pages;
};

// How `header` and `main` name the texts of `:text_data`, the one numbering
// every tool shows: text 0 is the empty text the briefing file begins its
// list of texts with, and text n (from 1) is texts[n - 1].
constexpr int kFirstTextNumber = 1;

// The number of the text at `index` in Briefing::texts.
constexpr int text_number(std::size_t index) { return static_cast<int>(index) + kFirstTextNumber; }

// The index in a list of `count` texts of text `number`, or -1 when there
// is no such text (text 0, the empty text, included).
constexpr std::ptrdiff_t text_index(int number, std::size_t count) {
  return number >= kFirstTextNumber && static_cast<std::size_t>(number - kFirstTextNumber) < count
             ? static_cast<std::ptrdiff_t>(number - kFirstTextNumber)
             : -1;
}

// Number of argument words that follow an event of this opcode in the
// briefing file. Defined for every 16-bit value; most give 0.
int event_arg_count(int16_t opcode);

// Appends `event` at the end of the page's event list, with the arguments
// its opcode carries. The page's `length` is the parser's to keep.
void append_event(BriefingPage& page, const PageEvent& event);

// Walks a page's events in order without copying them.
class EventIterator {
 public:
  explicit EventIterator(const int16_t* at) : at_(at) {}
  PageEvent operator*() const;
  EventIterator& operator++() {
    at_ += 2 + event_arg_count(at_[1]);
    return *this;
  }
  bool operator!=(const EventIterator& other) const { return at_ != other.at_; }

 private:
  const int16_t* at_;
};

struct EventRange {
  const int16_t* first;
  const int16_t* last;
  EventIterator begin() const { return EventIterator(first); }
  EventIterator end() const { return EventIterator(last); }
};

inline EventRange events_of(const BriefingPage& page) {
  const int16_t* words = page.event_words.data();
  return {words, words + page.event_words.size()};
}

}  // namespace tarnvel

#endif  // TARNVEL_MODEL_BRIEFING_H_
