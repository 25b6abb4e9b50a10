// Source edits made from the preview's picture: each must touch only what
// the gesture changes and make the source assemble to what the picture
// shows.
#include "language/picture_edits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "model/event_opcode.h"

namespace tarnvel {
namespace {

// Two coordinate sets; the first object lacks coords1; page 0 views set 0,
// page 1 views set 1.
const char* const kSource =
    ":setup\n"
    "number_of_coordinate_sets=2\n"
    ":esetup\n"
    ":object_data\n"
    ":object\n"
    "type=xwing\n"
    "name=Red 1\n"
    "coords0=-2000, 0, 7\n"
    ":eobject\n"
    ":object\n"
    "type=corvette\n"
    "name=Tantive\n"
    "coords0=0 500 0\n"
    "coords1=100 -100 3\n"
    ":eobject\n"
    ":eobject_data\n"
    ":page_data\n"
    ":page\n"
    "view_coord_set=0\n"
    ":commands\n"
    "  center=0, 500, 0\n"
    "  zoom=0, 18, 18\n"
    "  a_tag=10, 0, 4000, -1000\n"
    "  center=100, 3500, -600\n"
    "  a_tag=100, 1, 1, 2\n"
    "  end_cmds=180\n"
    ":ecommands\n"
    ":epage\n"
    ":page\n"
    "view_coord_set=1\n"
    ":commands\n"
    "end_cmds=50\n"
    ":ecommands\n"
    ":epage\n"
    ":epage_data\n"
    ":tag_data\n"
    "tag=Devastator\n"
    "tag=TIE screen\n"
    ":etag_data\n"
    ":text_data\n"
    "text\n"
    "Operation ^DARK HARBOUR^, part one\n"
    "\n"
    "text\n"
    "Red Squadron is to escort the corvette ^Tantive\n"
    "\n"
    "text\n"
    "MISSION^ BRIEFING\n"
    "\n"
    ":etext_data\n"
    ":efile\n";

// Assembles source that a test takes to be valid. It uses EXPECT because gtest's ASSERT macros
// return without a value and so cannot stand in a function that returns one; a failure is recorded
// with the assembler's message and the whole source, and the caller goes on with an empty
// document.
LiveDocument assembled(const std::string& source) {
  LiveAssembly assembly = assemble_live(source);
  EXPECT_TRUE(assembly.document) << (assembly.error ? assembly.error->message : "") << "\n"
                                 << source;
  return assembly.document ? *assembly.document : LiveDocument{};
}

// The document after the gesture's edits, which must be given.
LiveDocument after(const LiveDocument& document, const PictureRequest& request) {
  // The error and the emptiness of the list are checked apart: an empty list would give back the
  // old source, which still assembles, and the fault would show only later as an unmoved object or
  // a wrong count.
  const PictureEdit edit = picture_edit(document, request);
  EXPECT_EQ(edit.error, "");
  EXPECT_FALSE(edit.edits.empty());
  return assembled(apply_source_edits(document.source, edit.edits));
}

// Copies a page's script into a vector, so that tests can count the events and reach one by its
// index. `page` must be an index the briefing has.
std::vector<PageEvent> events(const LiveDocument& document, int page) {
  std::vector<PageEvent> all;
  for (const PageEvent event : events_of(document.briefing.pages[page])) all.push_back(event);
  return all;
}

// The position stays a pair of doubles, so tests can pass fractions and values beyond 16 bits and
// see picture_edit round and clamp them.
PictureRequest move_object(int page, int object, double x, double y) {
  PictureRequest request;
  request.kind = PictureRequest::Kind::kMoveObject;
  request.page = page;
  request.object = object;
  request.x = x;
  request.y = y;
  return request;
}

// Halves round away from zero, so 0.5 gives 1 and -0.5 gives -1. Clamping covers what rounding
// pushes out of range: 32767.6 would round to 32768 and gives 32767, while -32768.4 rounds to
// -32768, which still fits. A NaN, which compares false with every limit, must come out as 0.
TEST(PictureEdits, MapUnitsRoundAndStayWithinSixteenBits) {
  const struct {
    double value;
    int16_t units;
  } cases[] = {{0.4, 0},         {0.5, 1},         {-0.5, -1},       {-1234.49, -1234},
               {32767.4, 32767}, {32767.6, 32767}, {40000, 32767},   {-32768.4, -32768},
               {-1e9, -32768},   {1e300, 32767},   {std::nan(""), 0}};
  for (const auto& c : cases) EXPECT_EQ(map_units(c.value), c.units) << c.value;
}

// Compares the source text once, to show that nothing around the two numbers changes, then the
// assembled coordinates for several moves.
TEST(PictureEdits, MovingAnObjectReplacesTheNumbersOfTheViewedSet) {
  const LiveDocument document = assembled(kSource);
  // Only the two numbers change, their separators kept.
  const PictureEdit edit = picture_edit(document, move_object(0, 0, 1500.4, -99999));
  // 1500.4 rounds to 1500 and -99999 is clamped to -32768. The third number, 7, is not part of a
  // drag on the map and stays.
  const std::string source = apply_source_edits(document.source, edit.edits);
  std::string expected = kSource;
  // 19 is the length of the text being replaced, `coords0=-2000, 0, 7`; it must follow any change
  // to that line of kSource.
  expected.replace(expected.find("coords0=-2000, 0, 7"), 19, "coords0=1500, -32768, 7");
  EXPECT_EQ(source, expected);
  const struct {
    int page, object;
    double x, y;
    Coord3 coords0, coords1;
  } cases[] = {
      // Page 0 views the first set.
      {0, 1, -7.6, 12, {-8, 12, 0}, {100, -100, 3}},
      // Page 1 views the second: replaced where given, added where not.
      {1, 1, 40000, 250.5, {0, 500, 0}, {32767, 251, 3}},
      {1, 0, 5, 6, {-2000, 0, 7}, {5, 6, 0}},
  };
  // Each case starts again from the unedited document. Both coordinate sets are compared, so an
  // edit that lands in the set the page does not view fails as well. In the last case the object
  // has no coords1, and the line added for it gets 0 as its third number.
  for (const auto& c : cases) {
    const BriefingObject moved =
        after(document, move_object(c.page, c.object, c.x, c.y)).briefing.objects[c.object];
    EXPECT_EQ(moved.coords0.x, c.coords0.x);
    EXPECT_EQ(moved.coords0.y, c.coords0.y);
    EXPECT_EQ(moved.coords0.z, c.coords0.z);
    EXPECT_EQ(moved.coords1.x, c.coords1.x);
    EXPECT_EQ(moved.coords1.y, c.coords1.y);
    EXPECT_EQ(moved.coords1.z, c.coords1.z);
  }
  // Index 2 is one past the end, for the two objects here and for the two pages on the next line;
  // both must give an error.
  EXPECT_NE(picture_edit(document, move_object(0, 2, 0, 0)).error, "");
  EXPECT_NE(picture_edit(document, move_object(2, 0, 0, 0)).error, "");
}

// The page starts with six events, so the expected count tells replacing from adding: tick 0
// replaces two and keeps 6, tick 100 replaces the center and adds a zoom for 7, and ticks 50 and
// 180 add both for 8.
TEST(PictureEdits, SettingTheViewReplacesOrInsertsInTimeOrder) {
  const LiveDocument document = assembled(kSource);
  const struct {
    int tick;
    // The center and zoom the page's script gives at the tick afterwards,
    // and how many events it has.
    std::size_t events;
  } cases[] = {
      {0, 6},    // both stand at 0: replaced
      {100, 7},  // a center stands at 100: replaced, a zoom added
      {50, 8},   // neither: both added between 10 and 100
      {180, 8},  // after the last command but end_cmds: added after it
  };
  for (const auto& c : cases) {
    PictureRequest request;
    request.kind = PictureRequest::Kind::kSetView;
    request.page = 0;
    request.tick = c.tick;
    request.x = -321.2;
    request.y = 654.7;
    request.zoom = 40.2;
    const std::vector<PageEvent> script = events(after(document, request), 0);
    EXPECT_EQ(script.size(), c.events) << c.tick;
    int16_t last_time = 0;
    int centers = 0;
    int zooms = 0;
    for (const PageEvent& event : script) {
      // Equal times are allowed, since several commands may stand at one tick; at tick 180 the new
      // center and zoom share their time with end_cmds.
      EXPECT_GE(event.time, last_time) << "out of time order at tick " << c.tick;
      last_time = event.time;
      // Values are checked at the requested tick alone; the source's other centers and zooms keep
      // their own numbers.
      if (event.time != c.tick) continue;
      if (event.opcode == kCenter) {
        ++centers;
        EXPECT_EQ(event.args[0], -321);
        EXPECT_EQ(event.args[1], 655);
      }
      if (event.opcode == kZoom) {
        ++zooms;
        // The request holds one zoom, and it goes into both arguments: 40.2 rounds to 40 for each.
        EXPECT_EQ(event.args[0], 40);
        EXPECT_EQ(event.args[1], 40);
      }
    }
    // Exactly one of each: a second center at the tick would mean that the edit added a line
    // beside the old one instead of replacing it.
    EXPECT_EQ(centers, 1) << c.tick;
    EXPECT_EQ(zooms, 1) << c.tick;
  }
  // Inserted lines take the indentation of the script around them.
  PictureRequest request;
  request.kind = PictureRequest::Kind::kSetView;
  // Page, position and zoom are left at their defaults, which appear as zeros in the expected
  // text.
  request.tick = 50;
  const PictureEdit edit = picture_edit(document, request);
  // Both new lines go in at the same place and so must come as one edit. ASSERT stops here
  // otherwise, because the next line reads the first element.
  ASSERT_EQ(edit.edits.size(), 1u);
  EXPECT_EQ(edit.edits[0].text, "  center=50, 0, 0\n  zoom=50, 0, 0\n");
}

// A tag stays where its latest a_tag put it, so the command to change may stand well before the
// tick of the gesture. In page 0's script the a_tag at 10 has index 2 and the one at 100 has index
// 4: a drag at tick 99 changes the first, a drag at tick 100 the second.
TEST(PictureEdits, MovingATagChangesTheCommandThatPlacedIt) {
  const LiveDocument document = assembled(kSource);
  const struct {
    int tick;
    std::size_t event;  // the a_tag that placed what is shown
  } cases[] = {{10, 2}, {99, 2}, {100, 4}, {180, 4}};
  for (const auto& c : cases) {
    PictureRequest request;
    request.kind = PictureRequest::Kind::kMoveTag;
    request.page = 0;
    request.slot = 0;
    request.tick = c.tick;
    request.x = 77;
    request.y = -88;
    const std::vector<PageEvent> script = events(after(document, request), 0);
    const std::vector<PageEvent> before = events(document, 0);
    // Every event is compared with its old self, so a change to any other command's first three
    // arguments shows too. The first argument, which is the slot in an a_tag, must stay even in
    // the command that moves.
    for (std::size_t i = 0; i < script.size(); ++i) {
      const bool moved = i == c.event;
      EXPECT_EQ(script[i].args[0], before[i].args[0]);
      EXPECT_EQ(script[i].args[1], moved ? 77 : before[i].args[1]) << c.tick << " " << i;
      EXPECT_EQ(script[i].args[2], moved ? -88 : before[i].args[2]) << c.tick << " " << i;
    }
  }
  PictureRequest early;
  early.kind = PictureRequest::Kind::kMoveTag;
  early.tick = 9;
  // The first a_tag stands at tick 10, so at tick 9 no tag has been placed and there is no command
  // to change.
  EXPECT_NE(picture_edit(document, early).error, "");
}

TEST(PictureEdits, InsertingAnEventKeepsTimeOrderAndChecksItsArguments) {
  const LiveDocument document = assembled(kSource);
  PictureRequest request;
  request.kind = PictureRequest::Kind::kInsertEvent;
  request.page = 0;
  request.tick = 10;
  request.command = "b_id";
  // The arguments leave out the time, which comes from `tick`: this request stands for a b_id at
  // tick 10 with the argument 1.
  request.args = {1};
  const std::vector<PageEvent> script = events(after(document, request), 0);
  // Six events and the new one. The size is asserted because the checks below index into the
  // script.
  ASSERT_EQ(script.size(), 7u);
  // After everything at tick 10, before what comes later.
  EXPECT_EQ(script[3].opcode, kBId);
  EXPECT_EQ(script[3].time, 10);
  EXPECT_EQ(script[3].args[0], 1);
  EXPECT_EQ(script[4].time, 100);
  // Page and tick stay those that have just worked, so the refusals below can come only from the
  // arguments or the command name.
  request.args = {1, 2};
  EXPECT_NE(picture_edit(document, request).error, "");
  request.command = "no_such";
  request.args = {};
  EXPECT_NE(picture_edit(document, request).error, "");
}

// A command whose numbers run into the lines after it: a line put before
// those lines would be read as its numbers, so a gesture that would add
// one there is refused, and one that adds elsewhere is still made.
TEST(PictureEdits, NoLineIsAddedWhereACommandReadsItsNumbersFrom) {
  std::string source = kSource;
  const std::string whole = "  a_tag=100, 1, 1, 2\n  end_cmds=180\n";
  source.replace(source.find(whole), whole.size(),
                 "  a_tag=100, 1, 1\n  end_cmds=180 :ecommands\n");
  source.erase(source.find(":ecommands\n:epage\n:page\n"), std::string(":ecommands\n").size());
  const LiveDocument document = assembled(source);
  PictureRequest insert;
  insert.kind = PictureRequest::Kind::kInsertEvent;
  insert.page = 0;
  insert.tick = 150;
  insert.command = "b_id";
  insert.args = {1};
  PictureRequest view;
  view.kind = PictureRequest::Kind::kSetView;
  view.page = 0;
  view.tick = 150;
  for (const PictureRequest& request : {insert, view}) {
    const PictureEdit edit = picture_edit(document, request);
    EXPECT_NE(edit.error, "") << apply_source_edits(document.source, edit.edits);
    EXPECT_TRUE(edit.edits.empty());
  }
  // Before the command that reads on, the lines are the page's own.
  insert.tick = 50;
  EXPECT_EQ(events(after(document, insert), 0).size(), events(document, 0).size() + 1);
}

// In the source a `^` turns highlighting on or off, and the state carries into the next text.
// kSource's text 1 leaves it on, so text 2 begins highlighted and its own `^` ends that. Rewriting
// one text can thus change how the next one reads unless the edit makes up for it.
TEST(PictureEdits, ATextIsWrittenSoItAssemblesToWhatWasTyped) {
  const LiveDocument document = assembled(kSource);
  const struct {
    int text;
    std::string chars;
    std::string highlight;  // '1' where highlighted
  } cases[] = {
      {0, "Plain words", "00000000000"},
      {0, "A BIG word", "0011100000"},
      // The text after a highlight left open starts highlighted in the
      // source; its neighbours must keep theirs.
      {1, "Escort the Tantive home", "00000000000111111100000"},
      {2, "MISSION", "0000000"},
      {2, std::string(200, 'w') + " and more words after a long one to break at spaces",
       std::string(251, '0')},
      {1, "caret ^ inside", "00000011111111"},
  };
  for (const auto& c : cases) {
    PictureRequest request;
    request.kind = PictureRequest::Kind::kSetText;
    request.text = c.text;
    request.chars = c.chars;
    // Turns the row's digits into one flag for each character. In the last case the digits from
    // index 6 are 1, so the typed caret is itself a highlighted character and must not be taken
    // for a switch.
    for (const char on : c.highlight) request.highlight.push_back(on == '1' ? 1 : 0);
    ASSERT_EQ(request.highlight.size(), request.chars.size());
    const LiveDocument edited = after(document, request);
    // The number of texts must stay the same, or the comparison by index below would set a text
    // against the wrong neighbour.
    ASSERT_EQ(edited.briefing.texts.size(), document.briefing.texts.size());
    for (std::size_t t = 0; t < edited.briefing.texts.size(); ++t) {
      // The edited text gets an empty stand-by here, as it is compared with the request; the
      // others must equal what they were before the edit.
      const BriefingText& want =
          static_cast<int>(t) == c.text ? BriefingText{} : document.briefing.texts[t];
      if (static_cast<int>(t) == c.text) {
        EXPECT_EQ(edited.briefing.texts[t].chars, c.chars);
        EXPECT_EQ(edited.briefing.texts[t].highlight, request.highlight);
      } else {
        EXPECT_EQ(edited.briefing.texts[t].chars, want.chars) << c.chars;
        EXPECT_EQ(edited.briefing.texts[t].highlight, want.highlight) << c.chars;
      }
    }
  }
}

// Where the source says a thing twice, the picture shows the last one
// said, so that is the one a gesture changes; lines added take the source's
// line ends.
TEST(PictureEdits, AGestureChangesWhatThePictureShowsWhereTheSourceSaysItTwice) {
  // Ends inside an open `:commands`, so that a case can put its own commands between `head` and
  // `tail`.
  const std::string head =
      ":object_data\n:object\ntype=xwing\ncoords0=1 2 3\ncoords0=4 5 6\n:eobject\n"
      ":eobject_data\n:page_data\n:page\n:commands\n";
  const std::string tail =
      "end_cmds=90\n:ecommands\n:epage\n:epage_data\n"
      ":tag_data\ntag=T\n:etag_data\n";
  // One set of values serves every kind of gesture. Page, object and slot keep their defaults, and
  // the expected texts show the first object and slot 0 being changed.
  const auto request = [](PictureRequest::Kind kind) {
    PictureRequest r;
    r.kind = kind;
    r.tick = 20;
    r.x = 70;
    r.y = 80;
    r.zoom = 30;
    return r;
  };
  const struct {
    const char* what;
    std::string source;
    PictureRequest request;
    // A stretch of the edited source, not the whole of it. It includes the earlier of the two
    // statements, so finding it also proves that this one was left alone. Where the a_tag for tick
    // 10 is written after the one for tick 20, the expected change is in the line for tick 20: the
    // time decides, not the place in the source.
    std::string edited;
  } cases[] = {
      {"the object's second coords0", head + tail, request(PictureRequest::Kind::kMoveObject),
       ":object_data\n:object\ntype=xwing\ncoords0=1 2 3\ncoords0=70 80 6\n"},
      {"the second center at the tick", head + "center=20, 1, 1\ncenter=20, 2, 2\n" + tail,
       request(PictureRequest::Kind::kSetView), "center=20, 1, 1\ncenter=20, 70, 80\n"},
      {"the second a_tag at the tick", head + "a_tag=20, 0, 1, 1\na_tag=20, 0, 2, 2\n" + tail,
       request(PictureRequest::Kind::kMoveTag), "a_tag=20, 0, 1, 1\na_tag=20, 0, 70, 80\n"},
      {"the a_tag given later in the source for an earlier tick",
       head + "a_tag=20, 0, 1, 1\na_tag=10, 0, 2, 2\n" + tail,
       request(PictureRequest::Kind::kMoveTag), "a_tag=20, 0, 70, 80\na_tag=10, 0, 2, 2\n"},
      {"lines added with the source's CRLF",
       ":page_data\r\n:page\r\n:commands\r\nend_cmds=90\r\n:ecommands\r\n:epage\r\n:epage_data\r\n",
       request(PictureRequest::Kind::kSetView),
       ":commands\r\ncenter=20, 70, 80\r\nzoom=20, 30, 30\r\nend_cmds=90\r\n"},
  };
  for (const auto& c : cases) {
    const LiveDocument document = assembled(c.source);
    const PictureEdit edit = picture_edit(document, c.request);
    ASSERT_EQ(edit.error, "") << c.what;
    const std::string edited = apply_source_edits(c.source, edit.edits);
    EXPECT_NE(edited.find(c.edited), std::string::npos) << c.what << "\n" << edited;
  }
}

// The line (from 1) of kSource that holds `needle`.
uint64_t line_of(const std::string& needle) {
  const std::string source = kSource;
  const std::string before = source.substr(0, source.find(needle));
  return 1 + static_cast<uint64_t>(std::count(before.begin(), before.end(), '\n'));
}

TEST(PictureEdits, TheLinesToCopyHoldEveryEditOfTheirLines) {
  const LiveDocument document = assembled(kSource);
  PictureRequest view;
  view.kind = PictureRequest::Kind::kSetView;
  view.tick = 100;
  view.x = 1;
  view.y = 2;
  view.zoom = 3;
  const struct {
    PictureRequest request;
    std::vector<LinesToCopy> copies;
  } cases[] = {
      {move_object(0, 0, 5, 6), {{line_of("coords0=-2000"), 1, "coords0=5, 6, 7\n"}}},
      {view,
       {{line_of("  end_cmds=180"), 0, "  zoom=100, 3, 3\n"},
        {line_of("  center=100"), 1, "  center=100, 1, 2\n"}}},
  };
  // The same source with CRLF line ends: every line copied, and every line
  // of the edited source, keeps its CR, also where a gesture rewrote the
  // line's last number.
  const auto crlf = [](const std::string& text) {
    std::string out;
    for (const char c : text) {
      if (c == '\n') out += '\r';
      out += c;
    }
    return out;
  };
  const LiveDocument crlf_document = assembled(crlf(kSource));
  for (const bool with_cr : {false, true}) {
    const LiveDocument& source = with_cr ? crlf_document : document;
    for (const auto& c : cases) {
      const PictureEdit edit = picture_edit(source, c.request);
      ASSERT_EQ(edit.error, "");
      std::vector<LinesToCopy> copies = lines_to_copy(source.source, edit.edits);
      std::sort(copies.begin(), copies.end(), [](const LinesToCopy& a, const LinesToCopy& b) {
        return a.first_line > b.first_line;
      });
      std::vector<LinesToCopy> expected = c.copies;
      if (with_cr) {
        for (LinesToCopy& copy : expected) copy.text = crlf(copy.text);
      }
      EXPECT_EQ(copies, expected) << (with_cr ? "CRLF" : "LF");
      const std::string edited = apply_source_edits(source.source, edit.edits);
      if (with_cr) {
        EXPECT_EQ(edited,
                  crlf(apply_source_edits(kSource, picture_edit(document, c.request).edits)));
      }
    }
  }
}

TEST(PictureEdits, AGestureOnAnOlderVersionIsRebasedOnlyWhenItsTargetIsUnchanged) {
  const LiveDocument seen = assembled(kSource);
  std::string source = kSource;
  // Lines added above everything: the object and page read the same.
  const LiveDocument shifted = assembled("**********\n\n" + source);
  const PictureEdit rebased = picture_edit_since(seen, shifted, move_object(0, 1, 42, 43));
  ASSERT_EQ(rebased.error, "");
  const LiveDocument moved = assembled(apply_source_edits(shifted.source, rebased.edits));
  EXPECT_EQ(moved.briefing.objects[1].coords0.x, 42);
  EXPECT_EQ(moved.briefing.objects[1].coords0.y, 43);
  EXPECT_EQ(moved.briefing.objects[0].coords0.x, -2000);

  // The objects swapped: index 1 is now another object, so the drag of the
  // Tantive must not move Red 1.
  std::string swapped = source;
  const std::size_t red = swapped.find(":object\ntype=xwing");
  const std::size_t tantive = swapped.find(":object\ntype=corvette");
  const std::size_t end = swapped.find(":eobject_data");
  const std::string red_block = swapped.substr(red, tantive - red);
  const std::string tantive_block = swapped.substr(tantive, end - tantive);
  swapped.replace(red, end - red, tantive_block + red_block);
  const LiveDocument reordered = assembled(swapped);
  ASSERT_EQ(reordered.briefing.objects[1].name, "Red 1");
  EXPECT_NE(picture_edit_since(seen, reordered, move_object(0, 1, 42, 43)).error, "");

  // Two objects of one type and name: an object added above them moves
  // the index of the one dragged onto its twin, whose place the designer
  // did not see there; the drag is refused, never made on the twin.
  const std::string twins_source =
      ":object_data\n"
      ":object\ntype=xwing\nname=Alpha\ncoords0=100 100 0\n:eobject\n"
      ":object\ntype=xwing\nname=Alpha\ncoords0=900 900 0\n:eobject\n"
      ":eobject_data\n:page_data\n:page\n:commands\nend_cmds=50\n:ecommands\n:epage\n"
      ":epage_data\n:efile\n";
  const LiveDocument twins = assembled(twins_source);
  std::string added = twins_source;
  added.insert(added.find(":object\n"), ":object\ntype=corvette\nname=Tantive\n:eobject\n");
  const LiveDocument twins_now = assembled(added);
  ASSERT_EQ(twins_now.briefing.objects[1].name, "Alpha");
  EXPECT_NE(picture_edit_since(twins, twins_now, move_object(0, 1, 500, 500)).error, "");
  // Lines above them that add no object: the same object is moved.
  const LiveDocument twins_shifted = assembled("**********\n\n" + twins_source);
  const PictureEdit twin_moved =
      picture_edit_since(twins, twins_shifted, move_object(0, 1, 500, 500));
  ASSERT_EQ(twin_moved.error, "");
  const LiveDocument twins_after =
      assembled(apply_source_edits(twins_shifted.source, twin_moved.edits));
  EXPECT_EQ(twins_after.briefing.objects[0].coords0.x, 100);
  EXPECT_EQ(twins_after.briefing.objects[1].coords0.x, 500);

  // The page now views the other coordinate set: the drag was made on the
  // first set's map, so it must not move the object in the second.
  std::string reviewed = source;
  reviewed.replace(reviewed.find("view_coord_set=1"), 16, "view_coord_set=0");
  EXPECT_NE(picture_edit_since(seen, assembled(reviewed), move_object(1, 1, 42, 43)).error, "");

  // The page's script changed: a view set at a tick is refused.
  std::string rescripted = source;
  rescripted.replace(rescripted.find("center=100"), 10, "center=120");
  PictureRequest view;
  view.kind = PictureRequest::Kind::kSetView;
  view.tick = 100;
  EXPECT_NE(picture_edit_since(seen, assembled(rescripted), view).error, "");
  // Unchanged source: computed as it is.
  EXPECT_EQ(picture_edit_since(seen, seen, view).edits, picture_edit(seen, view).edits);
}

}  // namespace
}  // namespace tarnvel
