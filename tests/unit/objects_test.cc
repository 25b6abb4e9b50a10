/*
 * Feeds short object sections to parse_object_data and checks the objects left in the briefing,
 * the messages and the failure text. Tests of single keys go through one_object, which wraps them
 * in one block; tests of block structure, end of input and unknown keywords call run with a whole
 * section. Two results are kept apart throughout: a value that is not recognized or is too long
 * leaves a message and parsing goes on, while an unknown keyword sets the failure.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "model/diagnostic.h"
#include "run_section.h"
#include "source/sections.h"

namespace tarnvel {
namespace {

// Runs the object section over `source`, which starts just after
// `:object_data`.
SectionOutcome run(const std::string& source, Briefing& briefing) {
  return run_section(parse_object_data, source, briefing);
}

// Runs an object section holding one object block made of `keys`, and
// gives that object.
BriefingObject one_object(const std::string& keys, SectionOutcome& outcome) {
  Briefing briefing;
  // The newline before `:eobject` ends the last key, so `keys` needs none of its own; empty `keys`
  // leave just a blank line in the block.
  outcome = run(":object\n" + keys + "\n:eobject\n:eobject_data\n", briefing);
  EXPECT_EQ(briefing.objects.size(), 1u);
  // The expectation above does not stop the test, so a missing object is replaced by a default one
  // instead of indexing an empty list.
  return briefing.objects.empty() ? BriefingObject{} : briefing.objects[0];
}

void expect_coords(const Coord3& coords, int16_t x, int16_t y, int16_t z) {
  EXPECT_EQ(coords.x, x);
  EXPECT_EQ(coords.y, y);
  EXPECT_EQ(coords.z, z);
}

TEST(ParseObjectDataTest, FillsEveryKey) {
  SectionOutcome outcome;
  // Coordinates may be separated by spaces or by commas. The `id` key is accepted, though no
  // expectation looks at its value.
  const BriefingObject object = one_object(
      "type=tie fighter\nname=ALPHA\ncargo=FOOD\ncoords0=5 -5 0\ncoords1=1000,-250,0\n"
      "reaction=foe\nappearing=3\nformation=2\nid=9",
      outcome);
  EXPECT_EQ(outcome.failure, "");
  EXPECT_EQ(outcome.messages, "");
  EXPECT_EQ(object.type, 4);
  EXPECT_EQ(object.name, "ALPHA");
  EXPECT_EQ(object.cargo, "FOOD");
  expect_coords(object.coords0, 5, -5, 0);
  expect_coords(object.coords1, 1000, -250, 0);
  EXPECT_EQ(object.reaction, 2);
  EXPECT_EQ(object.appearing, 3);
  EXPECT_EQ(object.formation, 2);
}

TEST(ParseObjectDataTest, AnEmptyBlockGivesTheDefaults) {
  SectionOutcome outcome;
  // Type and appearing start at 1 rather than 0, so an object that names no type is an xwing, not
  // the blank type 0.
  const BriefingObject object = one_object("", outcome);
  EXPECT_EQ(outcome.failure, "");
  EXPECT_EQ(object.type, 1);
  expect_coords(object.coords0, 0, 0, 0);
  expect_coords(object.coords1, 0, 0, 0);
  EXPECT_EQ(object.reaction, 0);
  EXPECT_EQ(object.appearing, 1);
  EXPECT_EQ(object.formation, 0);
  EXPECT_EQ(object.name, "");
  EXPECT_EQ(object.cargo, "");
}

TEST(ParseObjectDataTest, KeysWithoutEqualsTakeTheirValueFromWhatFollows) {
  SectionOutcome outcome;
  // Without `=`, a key ends with its line and its value is read from the next one. Text keeps its
  // outer spaces, as in " Spare parts ", while reaction drops them; numbers may stand on lines of
  // their own, with blank lines between.
  const BriefingObject object = one_object(
      "name\nRed 1\ncargo\n Spare parts \ntype\nawing\nreaction\n  friend\n"
      "coords0\n1\n2\n3\nappearing\n\n4\nformation\n5",
      outcome);
  EXPECT_EQ(outcome.failure, "");
  EXPECT_EQ(object.name, "Red 1");
  EXPECT_EQ(object.cargo, " Spare parts ");
  EXPECT_EQ(object.type, 3);
  EXPECT_EQ(object.reaction, 1);
  expect_coords(object.coords0, 1, 2, 3);
  EXPECT_EQ(object.appearing, 4);
  EXPECT_EQ(object.formation, 5);
}

// Shared by the type and reaction tests; in the latter `type` holds the expected reaction number.
struct TypeCase {
  std::string keys;
  int16_t type;
  std::string messages;
};

// Case and spaces count, so a doubled, leading or trailing space makes a name unknown. The tab
// after "ywing " is dropped but the space stays, hence two spaces in the message. An unknown name
// leaves the type as it was: 1 by default, or 2 when ywing came before.
TEST(ParseObjectDataTest, TypeIsLookedUpByItsExactName) {
  const TypeCase cases[] = {
      {"type=(Blank)", 0, ""},
      {"type=xwing", 1, ""},
      {"type=tie fighter", 4, ""},
      {"type=star destroyer", 16, ""},
      {"type=UNKNOWN", 25, ""},
      {"type=planet14", 47, ""},
      {"type=death star", 48, ""},
      {"type=ywing\ntype=ywing", 2, ""},
      {"type=Tie Fighter", 1, "Object type Tie Fighter not recognized.\n"},
      {"type=tie  fighter", 1, "Object type tie  fighter not recognized.\n"},
      {"type= xwing", 1, "Object type  xwing not recognized.\n"},
      {"type=ywing \t", 1, "Object type ywing  not recognized.\n"},
      {"type=", 1, "Object type  not recognized.\n"},
      {"type=ywing\ntype=ywing2", 2, "Object type ywing2 not recognized.\n"},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.keys);
    SectionOutcome outcome;
    const BriefingObject object = one_object(c.keys, outcome);
    EXPECT_EQ(object.type, c.type);
    EXPECT_EQ(outcome.messages, c.messages);
    EXPECT_EQ(outcome.failure, "");
  }
}

// Unlike a type name, a reaction is read as a word: spaces around it do not matter, and the dash
// in "fo-e" falls out, leaving foe. Case still counts, and an unknown word keeps the earlier
// reaction.
TEST(ParseObjectDataTest, ReactionIsASecondToken) {
  const TypeCase cases[] = {
      {"reaction=foe", 2, ""},
      {"reaction = friend ", 1, ""},
      {"reaction=foe\nreaction=default", 0, ""},
      {"reaction=foe\nreaction=Friend", 2, "Reaction type Friend not recognized.\n"},
      {"reaction=foe\nreaction=", 2, "Reaction type  not recognized.\n"},
      {"reaction=fo-e", 2, ""},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.keys);
    SectionOutcome outcome;
    const BriefingObject object = one_object(c.keys, outcome);
    EXPECT_EQ(object.reaction, c.type);
    EXPECT_EQ(outcome.messages, c.messages);
    EXPECT_EQ(outcome.failure, "");
  }
}

struct TextFieldCase {
  std::string keys;
  std::string name;
  std::string cargo;
  std::string messages;
};

// Tabs and the byte 0xFF are dropped, spaces are kept. Exactly 16 characters pass without a
// message; a 17th is cut off, and the message quotes the text before the cut. In " Rebel
// prisoners, 12 " the leading space counts, so the cut falls just before the comma.
TEST(ParseObjectDataTest, NameAndCargoKeepSixteenCharacters) {
  const TextFieldCase cases[] = {
      {"name=Red 1\ncargo=FOOD", "Red 1", "FOOD", ""},
      {"name = Red 1\ncargo=", " Red 1", "", ""},
      {"name=Red\t1\xff", "Red1", "", ""},
      {"name=ABCDEFGHIJKLMNOP\ncargo=0123456789abcdef", "ABCDEFGHIJKLMNOP", "0123456789abcdef", ""},
      {"name=ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOP", "",
       "Name ABCDEFGHIJKLMNOPQ truncated to 16 characters.\n"},
      {"cargo= Rebel prisoners, 12 ", "", " Rebel prisoners",
       "Cargo  Rebel prisoners, 12  truncated to 16 characters.\n"},
  };
  for (const TextFieldCase& c : cases) {
    SCOPED_TRACE(c.keys);
    SectionOutcome outcome;
    const BriefingObject object = one_object(c.keys, outcome);
    EXPECT_EQ(object.name, c.name);
    EXPECT_EQ(object.cargo, c.cargo);
    EXPECT_EQ(outcome.messages, c.messages);
    EXPECT_EQ(outcome.failure, "");
  }
}

TEST(ParseObjectDataTest, KeepsObjectsInSourceOrder) {
  Briefing briefing;
  // Values left from before show the difference between the two fields: the count is added to, 3 +
  // 2 = 5, while the list is replaced and holds just the two new objects. Both blocks carry id=1,
  // and neither displaces the other.
  briefing.object_count = 3;
  briefing.objects.resize(3);
  const SectionOutcome outcome =
      run("\n\n:object\nid=1\nname=A\n\n  \n:eobject\n***\n:object\nid=1\nname=B\n:eobject\n\n"
          ":eobject_data\n:page_data\n",
          briefing);
  EXPECT_EQ(outcome.failure, "");
  EXPECT_EQ(outcome.rest, ":page_data\n");
  EXPECT_EQ(briefing.object_count, 5);
  ASSERT_EQ(briefing.objects.size(), 2u);
  EXPECT_EQ(briefing.objects[0].name, "A");
  EXPECT_EQ(briefing.objects[1].name, "B");
}

TEST(ParseObjectDataTest, TheEndOfInputKeepsTheOpenObject) {
  Briefing briefing;
  // An object is kept even when its `:eobject` never comes. The third coordinate, missing at the
  // end of input, reads as -1 rather than the default 0.
  const SectionOutcome outcome =
      run(":object\n:eobject\n:object\nname=Last\ncoords0=1 2", briefing);
  EXPECT_EQ(outcome.failure, "");
  EXPECT_EQ(outcome.messages, "");
  EXPECT_EQ(briefing.object_count, 2);
  ASSERT_EQ(briefing.objects.size(), 2u);
  EXPECT_EQ(briefing.objects[1].name, "Last");
  expect_coords(briefing.objects[1].coords0, 1, 2, -1);
}

TEST(ParseObjectDataTest, UnknownKeywordsEndTheAssembly) {
  // A keyword runs to `=` or the end of the line with its spaces dropped, so "appearing 2" becomes
  // appearing2. In the coords case, coords0 lacks a third number and takes "coords1=" for it; "4 5
  // 6" is then read as the keyword 456. Failures inside `:object` end without a newline, those at
  // section level with one.
  const std::pair<std::string, std::string> cases[] = {
      {":object\nappearing 2\n", ":object command appearing2 not recognized."},
      {":object\nName=A\n", ":object command Name not recognized."},
      {":object\n:eobject_data\n", ":object command :eobject_data not recognized."},
      {":object\n:object\n", ":object command :object not recognized."},
      {":object\ncoords0=1 2\ncoords1=4 5 6\n", ":object command 456 not recognized."},
      {":eobject\n", ":object_data command :eobject not recognized.\n"},
      {"name=A\n", ":object_data command name not recognized.\n"},
  };
  for (const auto& [source, failure] : cases) {
    SCOPED_TRACE(source);
    Briefing briefing;
    EXPECT_EQ(run(source, briefing).failure, failure);
  }
}

}  // namespace
}  // namespace tarnvel
