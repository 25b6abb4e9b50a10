// Gestures on the live preview's picture and its event list, made on
// arbitrary sources: the first bytes of an input are the gesture (its kind,
// page, tick, object, slot, text, position, zoom, command, the event and its
// argument, a value, a step, the shift and a page's kind, and a retyped
// text), the rest the source. Whenever a source assembles and the gesture
// gives edits, they lie in the source, in order and apart; the edited source
// assembles; it shows what the gesture asked for (the object at its place,
// the view set at the tick, the tag moved, the texts as typed, one event or
// page more or fewer, or as many as before); and the lines a designer would
// copy make the same source as the edits do.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "language/live_document.h"
#include "language/picture_edits.h"
#include "model/event_opcode.h"
#include "property.h"

namespace {

using tarnvel::PictureRequest;

// Reads the gesture from the front of the input.
class Bytes {
 public:
  Bytes(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  int16_t word() { return static_cast<int16_t>(byte() | (byte() << 8)); }
  // A position as the page works it out: mostly within the 16-bit range,
  // sometimes far outside it, with a fraction.
  double position() {
    const int32_t whole = word() * ((byte() & 0x0F) == 0 ? 4 : 1);
    return whole + byte() / 256.0;
  }
  std::string rest() {
    const std::size_t from = std::min(at_, size_);
    at_ = size_;
    return std::string(reinterpret_cast<const char*>(data_) + from, size_ - from);
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

std::vector<tarnvel::PageEvent> script(const tarnvel::LiveDocument& document, int page) {
  std::vector<tarnvel::PageEvent> events;
  for (const tarnvel::PageEvent event : tarnvel::events_of(document.briefing.pages[page])) {
    events.push_back(event);
  }
  return events;
}

// The arguments of the command with `opcode` that the page runs last at
// `tick`: events run in time order, and in script order within a tick.
const tarnvel::PageEvent* last_at(const std::vector<tarnvel::PageEvent>& events, int opcode,
                                  int tick) {
  const tarnvel::PageEvent* last = nullptr;
  for (const tarnvel::PageEvent& event : events) {
    if (event.opcode == opcode && event.time == tick) last = &event;
  }
  return last;
}

// The source made by replacing each piece's lines by its text.
std::string copied(const std::string& source, const std::vector<tarnvel::LinesToCopy>& pieces) {
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] == '\n') starts.push_back(i + 1);
  }
  const auto start_of = [&](uint64_t line) {
    return line - 1 < starts.size() ? starts[line - 1] : source.size();
  };
  std::string out = source;
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    const std::size_t from = start_of(it->first_line);
    const std::size_t to = start_of(it->first_line + it->line_count);
    out.replace(from, to - from, it->text);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  PictureRequest request;
  constexpr int kKinds = static_cast<int>(PictureRequest::Kind::kMovePage) + 1;
  request.kind = static_cast<PictureRequest::Kind>(in.byte() % kKinds);
  request.page = in.byte() % 3;
  request.tick = in.word();
  request.object = in.byte() % 8;
  request.slot = in.byte() % 4;
  request.text = in.byte() % 8;
  request.x = in.position();
  request.y = in.position();
  request.zoom = in.position();
  const tarnvel::PageCommand& command =
      tarnvel::kPageCommands[in.byte() % std::size(tarnvel::kPageCommands)];
  request.command = std::string(command.keyword);
  for (const double arg : {request.x, request.y, request.zoom}) {
    if (static_cast<int>(request.args.size()) < command.arg_count) request.args.push_back(arg);
  }
  request.event = in.byte() % 8;
  request.arg = in.byte() % 3;
  request.value = in.word();
  request.by = (in.byte() & 1) != 0 ? 1 : -1;
  const uint8_t flags = in.byte();
  request.shift = (flags & 1) != 0;
  static const char* const kPageKinds[] = {"map", "text", "hint"};
  request.page_kind = kPageKinds[(flags >> 1) % 3];
  for (std::size_t n = in.byte() % 48; n > 0; --n) {
    // The low seven bits give the character, the top one its highlight.
    const uint8_t c = in.byte();
    request.chars.push_back(static_cast<char>((c & 0x7F) != 0 ? c & 0x7F : ' '));
    request.highlight.push_back(c >> 7);
  }
  const tarnvel::LiveAssembly assembly = tarnvel::assemble_live(in.rest());
  if (!assembly.document) return 0;
  const tarnvel::LiveDocument& document = *assembly.document;
  const tarnvel::PictureEdit edit = tarnvel::picture_edit(document, request);
  if (!edit.error.empty()) {
    REQUIRE(edit.edits.empty());
    return 0;
  }
  uint64_t last_end = 0;
  for (const tarnvel::SourceEdit& e : edit.edits) {
    REQUIRE(e.start >= last_end);
    REQUIRE(e.start <= e.end);
    REQUIRE(e.end <= document.source.size());
    last_end = e.end;
  }
  const std::string edited = tarnvel::apply_source_edits(document.source, edit.edits);
  REQUIRE(copied(document.source, tarnvel::lines_to_copy(document.source, edit.edits)) == edited);
  const tarnvel::LiveAssembly after = tarnvel::assemble_live(edited);
  REQUIRE(after.document);
  const tarnvel::Briefing& was = document.briefing;
  const tarnvel::Briefing& now = after.document->briefing;
  REQUIRE(now.objects.size() == was.objects.size());
  using Kind = PictureRequest::Kind;
  const std::size_t pages_after = was.pages.size() + (request.kind == Kind::kAddPage ? 1 : 0) -
                                  (request.kind == Kind::kDeletePage ? 1 : 0);
  REQUIRE(now.pages.size() == pages_after);
  const int16_t x = tarnvel::map_units(request.x);
  const int16_t y = tarnvel::map_units(request.y);
  switch (request.kind) {
    case PictureRequest::Kind::kMoveObject: {
      const bool second = was.pages[request.page].view_coord_set == 1 && was.coords_sets == 2;
      const tarnvel::Coord3& moved =
          second ? now.objects[request.object].coords1 : now.objects[request.object].coords0;
      REQUIRE(moved.x == x && moved.y == y);
      break;
    }
    case PictureRequest::Kind::kSetView: {
      const auto events = script(*after.document, request.page);
      const int tick = tarnvel::map_units(request.tick);
      const tarnvel::PageEvent* center = last_at(events, tarnvel::kCenter, tick);
      const tarnvel::PageEvent* zoom = last_at(events, tarnvel::kZoom, tick);
      const int16_t z = tarnvel::map_units(request.zoom);
      REQUIRE(center && center->args[0] == x && center->args[1] == y);
      REQUIRE(zoom && zoom->args[0] == z && zoom->args[1] == z);
      break;
    }
    case PictureRequest::Kind::kMoveTag: {
      const auto before = script(document, request.page);
      const auto events = script(*after.document, request.page);
      REQUIRE(events.size() == before.size());
      std::size_t changed = 0;
      for (std::size_t i = 0; i < events.size(); ++i) {
        if (std::memcmp(&events[i], &before[i], sizeof events[i]) == 0) continue;
        ++changed;
        REQUIRE(events[i].opcode == tarnvel::kATag + request.slot);
        REQUIRE(events[i].args[1] == x && events[i].args[2] == y);
      }
      REQUIRE(changed <= 1);
      break;
    }
    case PictureRequest::Kind::kSetText: {
      REQUIRE(now.texts.size() == was.texts.size());
      for (std::size_t i = 0; i < now.texts.size(); ++i) {
        if (i == static_cast<std::size_t>(request.text)) {
          REQUIRE(now.texts[i].chars == request.chars);
          REQUIRE(now.texts[i].highlight == request.highlight);
        } else {
          REQUIRE(now.texts[i].chars == was.texts[i].chars);
          REQUIRE(now.texts[i].highlight == was.texts[i].highlight);
        }
      }
      break;
    }
    case PictureRequest::Kind::kInsertEvent:
    case PictureRequest::Kind::kInsertEventAfter:
    case PictureRequest::Kind::kDuplicateEvent:
      REQUIRE(script(*after.document, request.page).size() ==
              script(document, request.page).size() + 1);
      break;
    case PictureRequest::Kind::kDeleteEvent:
      REQUIRE(script(*after.document, request.page).size() + 1 ==
              script(document, request.page).size());
      break;
    case PictureRequest::Kind::kSetEventTime:
    case PictureRequest::Kind::kSetEventArg:
    case PictureRequest::Kind::kMoveEvent:
      REQUIRE(script(*after.document, request.page).size() ==
              script(document, request.page).size());
      break;
    case PictureRequest::Kind::kAddPage:
    case PictureRequest::Kind::kDeletePage:
    case PictureRequest::Kind::kMovePage:
      // The page count is held above; the objects and every page's events
      // are the core's property test's.
      break;
  }
  return 0;
}
