// Edits of a page's event list and of the pages: each result assembles,
// changes only the lines it must, and gives the briefing of before with
// exactly the change asked for, as the assembler reads both. The expected
// briefings are worked out here from what each edit means, not from how the
// edit is made.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "language/gesture_json.h"
#include "language/picture_edits.h"
#include "model/event_opcode.h"
#include "source/source_writer.h"
#include "support/file_bytes.h"

namespace tarnvel {
namespace {

using test_support::file_bytes;

namespace fs = std::filesystem;
using Kind = PictureRequest::Kind;

const char* const kSource =
    ":setup\n"
    "number_of_coordinate_sets=1\n"
    ":esetup\n"
    ":object_data\n"
    ":object\n"
    "type=xwing\n"
    "name=Red 1\n"
    "coords0=-2000 0 0\n"
    ":eobject\n"
    ":object\n"
    "type=corvette\n"
    "name=Tantive\n"
    "coords0=0 500 0\n"
    ":eobject\n"
    ":eobject_data\n"
    ":briefing_setup\n"
    "clock_period=180\n"
    ":ebriefing_setup\n"
    ":page_data\n"
    ":page\n"
    "view_coord_set=0\n"
    ":commands\n"
    "  header=0, 1\n"
    "  center=0, 500, 0\n"
    "  a_id=10, 0\n"
    "  a_tag=60, 0, 4000, -1000\n"
    "  center=100, 3500, -600\n"
    "  b_id=100, 1\n"
    "  end_cmds=180\n"
    ":ecommands\n"
    ":epage\n"
    "\n"
    ":page\n"
    "view_coord_set=0\n"
    ":commands\n"
    "main=0, 2\n"
    "end_cmds=50\n"
    ":ecommands\n"
    ":epage\n"
    ":epage_data\n"
    ":tag_data\n"
    "tag=Devastator\n"
    ":etag_data\n"
    ":text_data\n"
    "text\n"
    "Operation ^DARK HARBOUR^\n"
    "\n"
    "text\n"
    "Escort the corvette.\n"
    "\n"
    ":etext_data\n"
    ":efile\n";

// What the assembler made of a source, part by part, each as one string
// so that a difference shows which part it is in.
struct Model {
  std::vector<std::vector<std::string>> events;  // per page
  std::vector<std::string> pages;                // view_coord_set of each
  std::vector<std::string> objects, tags, texts;
  int clock_period = 0;
  bool operator==(const Model& o) const {
    return events == o.events && pages == o.pages && objects == o.objects && tags == o.tags &&
           texts == o.texts && clock_period == o.clock_period;
  }
};

std::string event_string(const PageEvent& event) {
  std::string out = std::to_string(event.time) + " " + std::to_string(event.opcode);
  for (int i = 0; i < event_arg_count(event.opcode); ++i) {
    out += " " + std::to_string(event.args[i]);
  }
  return out;
}

int event_time(const std::string& event) { return std::stoi(event); }

std::string retime(const std::string& event, int time) {
  return std::to_string(time) + event.substr(event.find(' '));
}

std::optional<Model> model_of(const std::string& source) {
  const LiveAssembly live = assemble_live(source);
  if (!live.document) return std::nullopt;
  const Briefing& b = live.document->briefing;
  Model model;
  for (const BriefingPage& page : b.pages) {
    model.pages.push_back(std::to_string(page.view_coord_set));
    auto& list = model.events.emplace_back();
    for (const PageEvent event : events_of(page)) list.push_back(event_string(event));
  }
  for (const BriefingObject& o : b.objects) {
    model.objects.push_back(std::to_string(o.type) + o.name + "|" + o.cargo +
                            std::to_string(o.coords0.x) + "," + std::to_string(o.coords0.y) + "," +
                            std::to_string(o.coords1.x));
  }
  for (const BriefingTag& t : b.tags) model.tags.push_back(t.chars);
  for (const BriefingText& t : b.texts) {
    model.texts.push_back(t.chars + "|" + std::string(t.highlight.begin(), t.highlight.end()));
  }
  model.clock_period = b.clock_period;
  return model;
}

LiveDocument document_of(const std::string& source) {
  const LiveAssembly live = assemble_live(source);
  EXPECT_TRUE(live.document) << source;
  return live.document ? *live.document : LiveDocument{};
}

// The lines of `a` not in `b`, as a multiset.
std::vector<std::string> lines_not_in(const std::string& a, const std::string& b) {
  std::map<std::string, int> count;
  std::istringstream in_b(b);
  for (std::string line; std::getline(in_b, line);) ++count[line];
  std::vector<std::string> out;
  std::istringstream in_a(a);
  for (std::string line; std::getline(in_a, line);) {
    if (count[line]-- <= 0) out.push_back(line);
  }
  return out;
}

PictureRequest request(Kind kind, int page, int event = 0) {
  PictureRequest r;
  r.kind = kind;
  r.page = page;
  r.event = event;
  return r;
}

PictureRequest retimed(int page, int event, int tick, bool shift) {
  PictureRequest r = request(Kind::kSetEventTime, page, event);
  r.tick = tick;
  r.shift = shift;
  return r;
}

// What an edit must give: the model of before with `change` made, and the
// lines that leave and come into the source.
struct Case {
  const char* what;
  PictureRequest request;
  void (*change)(Model&);
  std::vector<std::string> removed, added;
};

TEST(EventListEdits, EachGivesExactlyItsChangeInTheLinesOfItsCommands) {
  const std::vector<Case> cases = {
      {"a shift moves the event and every later one, and clock_period past them",
       retimed(0, 3, 70, true),
       [](Model& m) {
         for (std::size_t i = 3; i < m.events[0].size(); ++i) {
           m.events[0][i] = retime(m.events[0][i], event_time(m.events[0][i]) + 10);
         }
         m.clock_period = 190;
       },
       {"  a_tag=60, 0, 4000, -1000", "  center=100, 3500, -600", "  b_id=100, 1", "  end_cmds=180",
        "clock_period=180"},
       {"  a_tag=70, 0, 4000, -1000", "  center=110, 3500, -600", "  b_id=110, 1", "  end_cmds=190",
        "clock_period=190"}},
      {"a shift back leaves clock_period",
       retimed(0, 4, 90, true),
       [](Model& m) {
         for (std::size_t i = 4; i < 7; ++i) {
           m.events[0][i] = retime(m.events[0][i], event_time(m.events[0][i]) - 10);
         }
       },
       {"  center=100, 3500, -600", "  b_id=100, 1", "  end_cmds=180"},
       {"  center=90, 3500, -600", "  b_id=90, 1", "  end_cmds=170"}},
      {"alone, in order: only its number",
       retimed(0, 3, 80, false),
       [](Model& m) { m.events[0][3] = retime(m.events[0][3], 80); },
       {"  a_tag=60, 0, 4000, -1000"},
       {"  a_tag=80, 0, 4000, -1000"}},
      {"alone, out of order: its line goes after the events of its tick",
       retimed(0, 2, 100, false),
       [](Model& m) {
         const std::string moved = retime(m.events[0][2], 100);
         m.events[0].erase(m.events[0].begin() + 2);
         m.events[0].insert(m.events[0].begin() + 5, moved);
       },
       {"  a_id=10, 0"},
       {"  a_id=100, 0"}},
      {"an argument",
       [] {
         PictureRequest r = request(Kind::kSetEventArg, 0, 3);
         r.arg = 2;
         r.value = -77;
         return r;
       }(),
       [](Model& m) { m.events[0][3] = "60 27 0 4000 -77"; },
       {"  a_tag=60, 0, 4000, -1000"},
       {"  a_tag=60, 0, 4000, -77"}},
      {"an object argument",
       [] {
         PictureRequest r = request(Kind::kSetEventArg, 0, 2);
         r.value = 1;
         return r;
       }(),
       [](Model& m) { m.events[0][2] = "10 22 1"; },
       {"  a_id=10, 0"},
       {"  a_id=10, 1"}},
      {"duplicated",
       request(Kind::kDuplicateEvent, 0, 3),
       [](Model& m) { m.events[0].insert(m.events[0].begin() + 3, m.events[0][3]); },
       {},
       {"  a_tag=60, 0, 4000, -1000"}},
      {"deleted",
       request(Kind::kDeleteEvent, 1, 0),
       [](Model& m) { m.events[1].erase(m.events[1].begin()); },
       {"main=0, 2"},
       {}},
      {"moved up past another tick: it takes that tick",
       [] {
         PictureRequest r = request(Kind::kMoveEvent, 0, 3);
         r.by = -1;
         return r;
       }(),
       [](Model& m) {
         std::swap(m.events[0][2], m.events[0][3]);
         m.events[0][2] = retime(m.events[0][2], 10);
       },
       {"  a_tag=60, 0, 4000, -1000"},
       {"  a_tag=10, 0, 4000, -1000"}},
      {"moved down at the same tick",
       [] {
         PictureRequest r = request(Kind::kMoveEvent, 0, 0);
         r.by = 1;
         return r;
       }(),
       [](Model& m) { std::swap(m.events[0][0], m.events[0][1]); },
       {},
       {}},
      {"inserted after an event, at its tick",
       [] {
         PictureRequest r = request(Kind::kInsertEventAfter, 0, 2);
         r.command = "c_id";
         r.args = {1};
         return r;
       }(),
       [](Model& m) { m.events[0].insert(m.events[0].begin() + 3, "10 24 1"); },
       {},
       {"  c_id=10, 1"}},
      {"inserted at a tick with the last such command's arguments",
       [] {
         PictureRequest r = request(Kind::kInsertEvent, 0);
         r.tick = 150;
         r.command = "center";
         return r;
       }(),
       [](Model& m) { m.events[0].insert(m.events[0].begin() + 6, "150 15 3500 -600"); },
       {},
       {"  center=150, 3500, -600"}},
      {"inserted at a tick, no such command before: the first text",
       [] {
         PictureRequest r = request(Kind::kInsertEvent, 1);
         r.tick = 5;
         r.command = "header";
         return r;
       }(),
       [](Model& m) { m.events[1].insert(m.events[1].begin() + 1, "5 11 1"); },
       {},
       {"header=5, 1"}},
      {"a page deleted",
       request(Kind::kDeletePage, 1),
       [](Model& m) {
         m.events.pop_back();
         m.pages.pop_back();
       },
       {":page", "view_coord_set=0", ":commands", "main=0, 2", "end_cmds=50", ":ecommands",
        ":epage"},
       {}},
      {"a page moved",
       [] {
         PictureRequest r = request(Kind::kMovePage, 1);
         r.by = -1;
         return r;
       }(),
       [](Model& m) { std::swap(m.events[0], m.events[1]); },
       {},
       {}},
  };
  for (const bool crlf : {false, true}) {
    std::string source = kSource;
    if (crlf) {
      std::string with_cr;
      for (const char c : source) with_cr += c == '\n' ? std::string("\r\n") : std::string(1, c);
      source = with_cr;
    }
    const LiveDocument document = document_of(source);
    const Model before = *model_of(source);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (crlf ? " (CR-LF)" : ""));
      const PictureEdit edit = picture_edit(document, c.request);
      ASSERT_EQ(edit.error, "");
      const std::string edited = apply_source_edits(source, edit.edits);
      const auto after = model_of(edited);
      ASSERT_TRUE(after) << edited;
      Model expected = before;
      c.change(expected);
      EXPECT_TRUE(*after == expected) << edited;
      std::vector<std::string> removed = c.removed, added = c.added;
      if (crlf) {
        for (std::string& line : removed) line += '\r';
        for (std::string& line : added) line += '\r';
      }
      auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
      };
      EXPECT_EQ(sorted(lines_not_in(source, edited)), sorted(removed));
      EXPECT_EQ(sorted(lines_not_in(edited, source)), sorted(added));
      // A swap changes no line's text: its lines trade places.
      if (removed.empty() && added.empty()) {
        EXPECT_NE(edited, source);
      }
    }
  }
}

TEST(EventListEdits, RefuseWithTheirReason) {
  const LiveDocument document = document_of(kSource);
  PictureRequest no_text = request(Kind::kSetEventArg, 0, 0);
  no_text.value = 3;
  PictureRequest up = request(Kind::kMoveEvent, 0, 0);
  up.by = -1;
  PictureRequest past_end = request(Kind::kMoveEvent, 0, 5);
  past_end.by = 1;
  PictureRequest after_end = request(Kind::kInsertEventAfter, 1, 1);
  after_end.command = "main";
  PictureRequest bad_kind = request(Kind::kAddPage, 0);
  bad_kind.page_kind = "video";
  PictureRequest later_map = request(Kind::kAddPage, 0);
  later_map.page_kind = "map";
  const struct {
    PictureRequest request;
    const char* reason;
  } cases[] = {
      {retimed(0, 2, -1, false), "before tick 0"},
      {retimed(0, 2, -30, true), "before tick 0"},
      {retimed(0, 4, 5, true), "would come after it"},
      {retimed(0, 9, 5, true), "no such event"},
      {retimed(2, 0, 5, true), "no such page"},
      {no_text, "no text 3"},
      {up, "first"},
      {past_end, "end_cmds"},
      {after_end, "end_cmds"},
      {request(Kind::kDuplicateEvent, 1, 1), "end_cmds"},
      {bad_kind, "map, text or hint"},
      {later_map, "first"},
  };
  for (const auto& c : cases) {
    const PictureEdit edit = picture_edit(document, c.request);
    EXPECT_NE(edit.error.find(c.reason), std::string::npos) << edit.error << " / " << c.reason;
    EXPECT_TRUE(edit.edits.empty());
  }
  // A page's only page stays; a command sharing its line is not cut.
  const LiveDocument single = document_of(
      ":page_data\n:page\n:commands\nheader=0, 0 main=0, 0\nend_cmds=9\n:ecommands\n:epage\n"
      ":epage_data\n");
  EXPECT_NE(picture_edit(single, request(Kind::kDeletePage, 0)).error, "");
  EXPECT_NE(picture_edit(single, request(Kind::kDeleteEvent, 0, 0)).error.find("its line"),
            std::string::npos);
}

TEST(EventListEdits, LaterPagesSayTheirDurationIsTheWritersConstant) {
  const LiveDocument document = document_of(kSource);
  const PictureEdit later = picture_edit(document, retimed(1, 0, 20, true));
  ASSERT_EQ(later.error, "");
  ASSERT_EQ(later.notes.size(), 1u);
  EXPECT_NE(later.notes[0].find("constant 1"), std::string::npos);
  EXPECT_TRUE(picture_edit(document, retimed(0, 0, 20, true)).notes.empty());
  // A first page whose duration is not given (0) gets one, on a line of its
  // own in `:briefing_setup`, when the shift carries its events past it;
  // with no `:briefing_setup` to give it in, the shift is refused.
  std::string unset = kSource;
  unset.erase(unset.find("clock_period=180\n"), 17);
  const PictureEdit given = picture_edit(document_of(unset), retimed(0, 0, 5, true));
  ASSERT_EQ(given.error, "");
  const std::string edited = apply_source_edits(unset, given.edits);
  EXPECT_EQ(model_of(edited)->clock_period, 5);
  const std::vector<std::string> added = lines_not_in(edited, unset);
  EXPECT_EQ(added.size(), 8u);  // the page's seven events and clock_period
  EXPECT_EQ(added.front(), "clock_period=5");
  std::string no_setup = unset;
  const std::string setup = ":briefing_setup\n:ebriefing_setup\n";
  no_setup.erase(no_setup.find(setup), setup.size());
  EXPECT_NE(
      picture_edit(document_of(no_setup), retimed(0, 0, 5, true)).error.find(":briefing_setup"),
      std::string::npos);
}

TEST(EventListEdits, NewPagesAndTheNewDocumentAssembleWithTheirTexts) {
  const std::string fresh = new_document_source();
  const auto model = model_of(fresh);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->objects.size(), 1u);
  ASSERT_EQ(model->pages.size(), 2u);
  // The map page has a title, a caption and its end, naming texts there are.
  const LiveDocument document = document_of(fresh);
  std::vector<int> opcodes;
  for (const PageEvent event : events_of(document.briefing.pages[0])) {
    opcodes.push_back(event.opcode);
    if (event.opcode == kHeader || event.opcode == kMain) {
      EXPECT_GE(text_index(event.args[0], document.briefing.texts.size()), 0);
    }
  }
  for (const int wanted : {kHeader, kMain, kEndCmds}) {
    EXPECT_NE(std::find(opcodes.begin(), opcodes.end(), wanted), opcodes.end()) << wanted;
  }

  for (const char* kind : {"map", "text", "hint"}) {
    for (const int beside : {-1, 0, 1}) {
      // Only the first page shows the map.
      if (std::string(kind) == "map" && beside >= 0) continue;
      SCOPED_TRACE(std::string(kind) + " beside " + std::to_string(beside));
      PictureRequest r = request(Kind::kAddPage, beside);
      r.page_kind = kind;
      const LiveDocument before = document_of(kSource);
      const PictureEdit edit = picture_edit(before, r);
      ASSERT_EQ(edit.error, "");
      const std::string edited = apply_source_edits(kSource, edit.edits);
      const LiveDocument after = document_of(edited);
      const Briefing& a = after.briefing;
      ASSERT_EQ(a.pages.size(), 3u);
      // The pages of before, in order, around the new one; the texts of
      // before, then the new ones.
      const std::size_t at = static_cast<std::size_t>(beside + 1);
      for (std::size_t p = 0, q = 0; p < 3; ++p) {
        if (p == at) continue;
        EXPECT_EQ(a.pages[p].event_words, before.briefing.pages[q++].event_words);
      }
      ASSERT_GT(a.texts.size(), before.briefing.texts.size());
      for (std::size_t t = 0; t < before.briefing.texts.size(); ++t) {
        EXPECT_EQ(a.texts[t].chars, before.briefing.texts[t].chars);
      }
      std::vector<std::string> shown;
      for (const PageEvent event : events_of(a.pages[at])) {
        if (event.opcode == kMain || event.opcode == kHeader) {
          const auto index = text_index(event.args[0], a.texts.size());
          ASSERT_GE(index, static_cast<std::ptrdiff_t>(before.briefing.texts.size()));
          shown.push_back(a.texts[index].chars);
        }
      }
      ASSERT_FALSE(shown.empty());
      if (std::string(kind) == "hint") {
        EXPECT_EQ(shown[0].rfind(">STRATEGY AND TACTICS", 0), 0u) << shown[0];
      }
      EXPECT_EQ(lines_not_in(kSource, edited), std::vector<std::string>{});
    }
  }
}

// A CR-LF source gets CR-LF lines for its new page and texts.
TEST(EventListEdits, NewLinesEndAsTheSourcesDo) {
  std::string source;
  for (const char c : std::string(kSource))
    source += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const LiveDocument document = document_of(source);
  for (const char* kind : {"text", "hint"}) {
    PictureRequest r = request(Kind::kAddPage, 0);
    r.page_kind = kind;
    const std::string edited = apply_source_edits(source, picture_edit(document, r).edits);
    ASSERT_NE(edited, source);
    for (std::size_t at = edited.find('\n'); at != std::string::npos;
         at = edited.find('\n', at + 1)) {
      ASSERT_TRUE(at > 0 && edited[at - 1] == '\r') << kind << " at " << at;
    }
  }
  PictureRequest r = request(Kind::kInsertEventAfter, 0, 1);
  r.command = "clear_tags";
  const std::string edited = apply_source_edits(source, picture_edit(document, r).edits);
  EXPECT_NE(edited.find("\r\n  clear_tags=0\r\n"), std::string::npos);
}

// Every host reads a gesture's members here: each under its name, of its
// type; anything else is not a gesture.
TEST(GestureJson, ReadsEveryMemberAndRefusesWhatIsNotAGesture) {
  PictureRequest r;
  ASSERT_TRUE(read_gesture_json(nlohmann::json::parse(R"({
      "kind": "move_event", "page": 2, "tick": -3, "object": 4, "slot": 1, "text": 5,
      "event": 6, "arg": 2, "value": -7, "by": -1, "shift": true, "x": 1.5, "y": -2.5,
      "zoom": 30, "command": "a_tag", "args": [1, 2.5, 3], "page_kind": "hint",
      "chars": "\u00e9A", "highlight": "10"})"),
                                r));
  EXPECT_EQ(r.kind, Kind::kMoveEvent);
  EXPECT_EQ(
      std::vector<int>({r.page, r.tick, r.object, r.slot, r.text, r.event, r.arg, r.value, r.by}),
      std::vector<int>({2, -3, 4, 1, 5, 6, 2, -7, -1}));
  EXPECT_TRUE(r.shift);
  EXPECT_EQ(std::vector<double>({r.x, r.y, r.zoom}), std::vector<double>({1.5, -2.5, 30}));
  EXPECT_EQ(r.command, "a_tag");
  EXPECT_EQ(r.args, std::vector<double>({1, 2.5, 3}));
  EXPECT_EQ(r.page_kind, "hint");
  EXPECT_EQ(r.chars,
            "\xe9"
            "A");
  EXPECT_EQ(r.highlight, std::vector<uint8_t>({1, 0}));
  for (const char* name :
       {"set_event_time", "set_event_arg", "insert_event_after", "duplicate_event", "delete_event",
        "add_page", "delete_page", "move_page", "move_object", "set_text"}) {
    PictureRequest named;
    EXPECT_TRUE(read_gesture_json(nlohmann::json{{"kind", name}}, named)) << name;
    EXPECT_EQ(gesture_kind(name), named.kind);
  }
  for (const char* bad : {
           R"({"kind": "shift_everything"})",
           R"({"page": 0})",
           R"({"kind": "move_event", "by": 1.5})",
           R"({"kind": "move_event", "event": 40000})",
           R"({"kind": "set_event_time", "shift": 1})",
           R"({"kind": "add_page", "page_kind": 2})",
           R"({"kind": "insert_event", "args": [1, 2, 3, 4]})",
           R"({"kind": "set_text", "chars": "\u0100", "highlight": "0"})",
           R"([1])",
       }) {
    PictureRequest refused;
    EXPECT_FALSE(read_gesture_json(nlohmann::json::parse(bad), refused)) << bad;
  }
}

// A random briefing written by the source writer: objects, tags, texts and
// pages of commands in time order, each ending with end_cmds.
std::string generated_source(std::mt19937& random) {
  auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
  Briefing b;
  b.clock_period = static_cast<int16_t>(pick(300));
  for (int i = 0, n = 1 + pick(3); i < n; ++i) {
    BriefingObject o;
    o.name = "Ob" + std::to_string(i);
    o.coords0 = {static_cast<int16_t>(pick(9000) - 4500), static_cast<int16_t>(pick(900)), 0};
    b.objects.push_back(o);
  }
  for (int i = 0, n = pick(3); i < n; ++i) {
    b.tags.push_back({static_cast<int16_t>(3), "T" + std::to_string(i) + "x"});
  }
  for (int i = 0, n = 1 + pick(4); i < n; ++i) {
    const std::string chars = "Text " + std::to_string(i);
    b.texts.push_back(
        {static_cast<int16_t>(chars.size()), chars, std::vector<uint8_t>(chars.size(), 0)});
  }
  for (int p = 0, n = 1 + pick(3); p < n; ++p) {
    BriefingPage page;
    int time = 0;
    for (int e = 0, events = pick(7); e < events; ++e) {
      time += pick(3) * 10;
      const PageCommand& command =
          kPageCommands[pick(static_cast<int>(std::size(kPageCommands)) - 1)];
      if (command.opcode == kEndCmds) continue;
      PageEvent event{static_cast<int16_t>(time), static_cast<int16_t>(command.opcode), {}};
      for (int a = 0; a < command.arg_count; ++a) event.args[a] = static_cast<int16_t>(pick(2));
      append_event(page, event);
    }
    append_event(page, {static_cast<int16_t>(time + pick(50)), kEndCmds, {}});
    page.length = static_cast<int16_t>(page.event_words.size());
    b.pages.push_back(page);
  }
  b.object_count = static_cast<int16_t>(b.objects.size());
  b.tag_count = static_cast<int16_t>(b.tags.size());
  b.text_count = static_cast<int16_t>(b.texts.size());
  b.page_count = static_cast<int16_t>(b.pages.size());
  return write_source(b).source;
}

std::vector<std::string> sources_for_the_property() {
  std::vector<std::string> sources;
  const fs::path root = TARNVEL_SOURCE_DIR;
  for (const auto& entry : fs::recursive_directory_iterator(root / "tests/golden")) {
    if (entry.is_regular_file() && entry.path().extension() == ".B") {
      std::string source = file_bytes(entry.path());
      if (assemble_live(source).document) sources.push_back(std::move(source));
    }
  }
  sources.push_back(file_bytes(root / "examples/DEMO.B"));
  sources.push_back(kSource);
  sources.push_back(new_document_source());
  std::mt19937 random(3817);
  for (int i = 0; i < 40; ++i) sources.push_back(generated_source(random));
  return sources;
}

TEST(EventListEdits, RandomEditsRefuseOrKeepEverythingElse) {
  std::mt19937 random(20270105);
  auto pick = [&](int below) {
    return below <= 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(below));
  };
  const Kind kinds[] = {Kind::kSetEventTime,     Kind::kSetEventArg, Kind::kDuplicateEvent,
                        Kind::kDeleteEvent,      Kind::kMoveEvent,   Kind::kInsertEvent,
                        Kind::kInsertEventAfter, Kind::kAddPage,     Kind::kDeletePage,
                        Kind::kMovePage};
  int made = 0;
  for (const std::string& source : sources_for_the_property()) {
    const LiveDocument document = document_of(source);
    const Model before = *model_of(source);
    if (before.pages.empty()) continue;
    for (int round = 0; round < 12; ++round) {
      PictureRequest r =
          request(kinds[pick(std::size(kinds))], pick(static_cast<int>(before.pages.size())));
      const std::vector<std::string>& events = before.events[r.page];
      r.event = pick(static_cast<int>(events.size()) + 1);  // now and then past the last
      r.tick = pick(400) - 40;
      r.shift = pick(2) == 0;
      r.arg = pick(4);
      r.value = pick(4) - 1;
      r.by = pick(2) == 0 ? -1 : 1;
      r.command =
          std::string(kPageCommands[pick(static_cast<int>(std::size(kPageCommands)))].keyword);
      r.page_kind = std::vector<std::string>{"map", "text", "hint"}[pick(3)];
      if (r.kind == Kind::kAddPage) r.page -= pick(2);
      const PictureEdit edit = picture_edit(document, r);
      if (!edit.error.empty()) {
        EXPECT_TRUE(edit.edits.empty());
        continue;
      }
      const std::string edited = apply_source_edits(source, edit.edits);
      const auto after = model_of(edited);
      const std::string trace = "kind " + std::to_string(static_cast<int>(r.kind)) + " page " +
                                std::to_string(r.page) + " event " + std::to_string(r.event) +
                                " in\n" + source.substr(0, 2000);
      ASSERT_TRUE(after) << trace;
      ++made;
      // The other pages, the objects and the tags stay; texts stay but for
      // those a new page appends.
      EXPECT_EQ(after->objects, before.objects) << trace;
      EXPECT_EQ(after->tags, before.tags) << trace;
      ASSERT_GE(after->texts.size(), before.texts.size());
      EXPECT_TRUE(std::equal(before.texts.begin(), before.texts.end(), after->texts.begin()));
      const std::size_t p = static_cast<std::size_t>(r.page);
      const auto other_pages = [&](const Model& m, std::size_t skip) {
        std::vector<std::vector<std::string>> rest;
        for (std::size_t i = 0; i < m.events.size(); ++i) {
          if (i != skip) rest.push_back(m.events[i]);
        }
        return rest;
      };
      switch (r.kind) {
        case Kind::kAddPage:
          EXPECT_EQ(other_pages(*after, static_cast<std::size_t>(r.page + 1)), before.events);
          break;
        case Kind::kDeletePage:
          EXPECT_EQ(after->events, other_pages(before, p));
          break;
        case Kind::kMovePage: {
          std::vector<std::vector<std::string>> swapped = before.events;
          std::swap(swapped[p], swapped[p + r.by]);
          EXPECT_EQ(after->events, swapped);
          break;
        }
        default: {
          EXPECT_EQ(other_pages(*after, p), other_pages(before, p)) << trace;
          std::vector<std::string> expected = before.events[p];
          const std::vector<std::string>& got = after->events[p];
          const std::size_t e = static_cast<std::size_t>(r.event);
          switch (r.kind) {
            case Kind::kSetEventTime: {
              const int delta = r.tick - event_time(expected[e]);
              if (r.shift) {
                for (std::size_t i = e; i < expected.size(); ++i) {
                  expected[i] = retime(expected[i], event_time(expected[i]) + delta);
                }
                EXPECT_EQ(got, expected) << trace;
              } else {
                // The event alone retimed; the others keep their order.
                const std::string moved = retime(expected[e], r.tick);
                expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(e));
                std::vector<std::string> rest = got;
                const auto found = std::find(rest.begin(), rest.end(), moved);
                ASSERT_NE(found, rest.end()) << trace;
                rest.erase(found);
                EXPECT_EQ(rest, expected) << trace;
              }
              if (p != 0 || delta <= 0 || !r.shift) {
                EXPECT_EQ(after->clock_period, before.clock_period);
              } else {
                // It moves with the events only when they pass it.
                int latest = 0;
                for (const std::string& event : got) latest = std::max(latest, event_time(event));
                EXPECT_EQ(after->clock_period, latest > before.clock_period
                                                   ? before.clock_period + delta
                                                   : before.clock_period);
              }
              break;
            }
            case Kind::kSetEventArg: {
              ASSERT_EQ(got.size(), expected.size());
              for (std::size_t i = 0; i < got.size(); ++i) {
                if (i != e) {
                  EXPECT_EQ(got[i], expected[i]) << trace;
                }
              }
              // Only the one number changes.
              std::istringstream a(got[e]), b(expected[e]);
              std::vector<std::string> wa, wb;
              for (std::string w; a >> w;) wa.push_back(w);
              for (std::string w; b >> w;) wb.push_back(w);
              ASSERT_EQ(wa.size(), wb.size());
              ASSERT_GT(wa.size(), static_cast<std::size_t>(r.arg) + 2);
              wb[r.arg + 2] = std::to_string(r.value);
              EXPECT_EQ(wa, wb) << trace;
              break;
            }
            case Kind::kDuplicateEvent:
              expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(e), expected[e]);
              EXPECT_EQ(got, expected) << trace;
              break;
            case Kind::kDeleteEvent:
              expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(e));
              EXPECT_EQ(got, expected) << trace;
              break;
            case Kind::kMoveEvent: {
              const std::size_t o = e + r.by;
              const std::string moved = retime(expected[e], event_time(expected[o]));
              expected[e] = expected[o];
              expected[o] = moved;
              EXPECT_EQ(got, expected) << trace;
              break;
            }
            case Kind::kInsertEvent:
            case Kind::kInsertEventAfter: {
              // One event more, of the command asked for; the rest in order.
              ASSERT_EQ(got.size(), expected.size() + 1);
              std::size_t q = 0;
              while (q < expected.size() && got[q] == expected[q]) ++q;
              EXPECT_TRUE(std::equal(expected.begin() + q, expected.end(), got.begin() + q + 1))
                  << trace;
              std::istringstream in(got[q]);
              int time = 0, opcode = 0;
              in >> time >> opcode;
              EXPECT_EQ(opcode, static_cast<int>(find_page_command(r.command)->opcode)) << trace;
              if (r.kind == Kind::kInsertEventAfter) {
                EXPECT_EQ(time, event_time(expected[e]));
              }
              if (r.kind == Kind::kInsertEvent) {
                EXPECT_EQ(time, r.tick);
              }
              break;
            }
            default:
              break;
          }
        }
      }
    }
  }
  // The random edits were mostly made, not all refused.
  EXPECT_GT(made, 100);
}

}  // namespace
}  // namespace tarnvel
