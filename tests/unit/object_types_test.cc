/*
 * Checks the looks table through the names table, both indexed by the same type number. look_of
 * turns a name into its look, the case table pins kind and usual side for a sample of names, and
 * the last test counts the kinds in use.
 */
#include "model/object_types.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace tarnvel {
namespace {

// Searching by name keeps type numbers out of the cases. An unknown name is recorded as a failure
// but does not stop the test: the look of type 0 comes back, so the reference stays valid and the
// caller's comparisons still run.
const ObjectTypeLook& look_of(std::string_view name) {
  for (int type = 0; type < kObjectTypeCount; ++type) {
    if (kObjectTypeNames[type] == name) return kObjectTypeLooks[type];
  }
  ADD_FAILURE() << "no type " << name;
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
      {"container", ObjectKind::kContainer, ObjectSide::kNeutral},
      {"freighter", ObjectKind::kFreighter, ObjectSide::kNeutral},
      {"corvette", ObjectKind::kCapitalShip, ObjectSide::kFriend},
      {"star destroyer", ObjectKind::kCapitalShip, ObjectSide::kFoe},
      {"mine4", ObjectKind::kMine, ObjectSide::kFoe},
      {"nav buoy", ObjectKind::kBuoy, ObjectSide::kNeutral},
      {"comm sat", ObjectKind::kStation, ObjectSide::kFoe},
      {"death star", ObjectKind::kStation, ObjectSide::kFoe},
      {"asteroid8", ObjectKind::kAsteroid, ObjectSide::kNeutral},
      {"planet14", ObjectKind::kPlanet, ObjectSide::kNeutral},
      {"(Blank)", ObjectKind::kOther, ObjectSide::kNeutral},
  };
  for (const auto& c : cases) {
    const ObjectTypeLook& look = look_of(c.name);
    EXPECT_EQ(look.kind, c.kind) << c.name;
    EXPECT_EQ(look.usual_side, c.side) << c.name;
  }
}

TEST(ObjectTypeLookTest, EveryKindHasTypes) {
  std::set<ObjectKind> kinds;
  for (const ObjectTypeLook& look : kObjectTypeLooks) kinds.insert(look.kind);
  // The ten are the kinds named in the cases above; a kind that loses its last type lowers the
  // count.
  EXPECT_EQ(kinds.size(), 10u);
}

}  // namespace
}  // namespace tarnvel
