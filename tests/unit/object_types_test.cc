/*
 * Checks the table of object type looks, and the side an object is drawn in, against rows written
 * out by hand. Rows name types by their text, and two lookups turn that text into a table entry or
 * a type number, so the rows do not depend on the order of the types. The last test looks at the
 * table as a whole instead of at chosen names.
 */
#include "model/object_types.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace tarnvel {
namespace {

// Names and looks are parallel tables: the index where the name matches is the type number that
// picks the look. The first match wins.
const ObjectTypeLook& look_of(std::string_view name) {
  for (int type = 0; type < kObjectTypeCount; ++type) {
    if (kObjectTypeNames[type] == name) return kObjectTypeLooks[type];
  }
  ADD_FAILURE() << "no type " << name;
  // ADD_FAILURE does not end the test, so a valid reference is still needed; the checks that
  // follow then compare against type 0.
  return kObjectTypeLooks[0];
}

TEST(ObjectTypeLookTest, TypesAreDrawnByKindAndUsualSide) {
  const struct {
    std::string_view name;
    ObjectKind kind;
    ObjectSide side;
  } cases[] = {
      {"xwing", ObjectKind::kStarfighter, ObjectSide::kFriend},
      {"awing", ObjectKind::kStarfighter, ObjectSide::kFriend},
      {"tie interceptor", ObjectKind::kStarfighter, ObjectSide::kFoe},
      {"gunboat", ObjectKind::kStarfighter, ObjectSide::kFoe},
      {"tie advanced", ObjectKind::kStarfighter, ObjectSide::kFoe},
      {"transport", ObjectKind::kFreighter, ObjectSide::kFoe},
      {"shuttle", ObjectKind::kFreighter, ObjectSide::kNeutral},
      {"tug", ObjectKind::kFreighter, ObjectSide::kNeutral},
      {"container", ObjectKind::kContainer, ObjectSide::kNeutral},
      {"freighter", ObjectKind::kFreighter, ObjectSide::kNeutral},
      {"cruiser", ObjectKind::kCapitalShip, ObjectSide::kFriend},
      {"frigate", ObjectKind::kCapitalShip, ObjectSide::kFriend},
      {"corvette", ObjectKind::kCapitalShip, ObjectSide::kNeutral},
      {"star destroyer", ObjectKind::kCapitalShip, ObjectSide::kFoe},
      // The objects, mines and on, are Imperial but for the B-wing's icon.
      {"mine4", ObjectKind::kMine, ObjectSide::kFoe},
      {"nav buoy", ObjectKind::kBuoy, ObjectSide::kFoe},
      {"comm sat", ObjectKind::kStation, ObjectSide::kFoe},
      {"UNKNOWN", ObjectKind::kOther, ObjectSide::kFriend},
      {"death star", ObjectKind::kStation, ObjectSide::kFoe},
      {"asteroid8", ObjectKind::kAsteroid, ObjectSide::kFoe},
      {"planet14", ObjectKind::kPlanet, ObjectSide::kFriend},
      {"(Blank)", ObjectKind::kOther, ObjectSide::kNeutral},
  };
  for (const auto& c : cases) {
    const ObjectTypeLook& look = look_of(c.name);
    EXPECT_EQ(look.kind, c.kind) << c.name;
    EXPECT_EQ(look.usual_side, c.side) << c.name;
  }
}

// Gives the number drawn_side takes. An unknown name records no failure here but yields -1, a type
// outside the table.
int type_of(std::string_view name) {
  for (int type = 0; type < kObjectTypeCount; ++type) {
    if (kObjectTypeNames[type] == name) return type;
  }
  return -1;
}

// Reactions 1 and 2 are the Rebellion and the Empire, 3 and 4 neither, 0
// the type's usual side; asteroids and planets keep theirs whatever the
// reaction.
TEST(ObjectTypeLookTest, AnObjectIsDrawnInItsReactionsSideOrItsTypes) {
  // For example, corvette is neutral by its usual side, and reaction 1 makes it a friend. Reaction
  // 7 has no meaning of its own, so nav buoy stays the foe it usually is.
  const struct {
    std::string_view type;
    int reaction;
    ObjectSide side;
  } cases[] = {
      {"xwing", 0, ObjectSide::kFriend},       {"xwing", 2, ObjectSide::kFoe},
      {"tie fighter", 1, ObjectSide::kFriend}, {"tie fighter", 3, ObjectSide::kNeutral},
      {"corvette", 4, ObjectSide::kNeutral},   {"corvette", 1, ObjectSide::kFriend},
      {"shuttle", 0, ObjectSide::kNeutral},    {"nav buoy", 7, ObjectSide::kFoe},
      {"asteroid1", 1, ObjectSide::kFoe},      {"asteroid1", 3, ObjectSide::kFoe},
      {"planet1", 2, ObjectSide::kFriend},     {"planet1", 0, ObjectSide::kFriend},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(drawn_side(type_of(c.type), c.reaction), c.side) << c.type << " " << c.reaction;
  }
  // A type out of the table is neutral unless its reaction says otherwise.
  EXPECT_EQ(drawn_side(99, 0), ObjectSide::kNeutral);
  EXPECT_EQ(drawn_side(-1, 2), ObjectSide::kFoe);
}

TEST(ObjectTypeLookTest, EveryKindHasTypes) {
  std::set<ObjectKind> kinds;
  for (const ObjectTypeLook& look : kObjectTypeLooks) kinds.insert(look.kind);
  // The set drops duplicates, so this counts the distinct kinds the table uses; it must change
  // when a type brings in a new kind.
  EXPECT_EQ(kinds.size(), 10u);
}

}  // namespace
}  // namespace tarnvel
