// The object types of a briefing; an object's `type` is an index here.
#ifndef TARNVEL_MODEL_OBJECT_TYPES_H_
#define TARNVEL_MODEL_OBJECT_TYPES_H_

#include <string_view>

namespace tarnvel {

inline constexpr std::string_view kObjectTypeNames[] = {
    "(Blank)",        "xwing",           "ywing",      "awing",
    "tie fighter",    "tie interceptor", "tie bomber", "gunboat",
    "transport",      "shuttle",         "tug",        "container",
    "freighter",      "cruiser",         "frigate",    "corvette",
    "star destroyer", "tie advanced",    "mine1",      "mine2",
    "mine3",          "mine4",           "comm sat",   "nav buoy",
    "probe",          "UNKNOWN",         "asteroid1",  "asteroid2",
    "asteroid3",      "asteroid4",       "asteroid5",  "asteroid6",
    "asteroid7",      "asteroid8",       "planet1",    "planet2",
    "planet3",        "planet4",         "planet5",    "planet6",
    "planet7",        "planet8",         "planet9",    "planet10",
    "planet11",       "planet12",        "planet13",   "planet14",
    "death star",
};

inline constexpr int kObjectTypeCount = sizeof(kObjectTypeNames) / sizeof(kObjectTypeNames[0]);
static_assert(kObjectTypeCount == 49);

// What an object of a type looks like on the briefing map.
enum class ObjectKind {
  kStarfighter,
  kCapitalShip,
  kFreighter,
  kContainer,
  kStation,
  kMine,
  kBuoy,
  kAsteroid,
  kPlanet,
  kOther
};

// The side a type flies for when an object's reaction is `default`.
enum class ObjectSide { kFriend, kFoe, kNeutral };

// The side's name as the preview and the editor features show it.
constexpr std::string_view side_name(ObjectSide side) {
  switch (side) {
    case ObjectSide::kFriend:
      return "friend";
    case ObjectSide::kFoe:
      return "foe";
    case ObjectSide::kNeutral:
      break;
  }
  return "neutral";
}

struct ObjectTypeLook {
  ObjectKind kind;
  // The side an object of the type is drawn in when its reaction is
  // `default`, and whether it is drawn so whatever its reaction.
  ObjectSide usual_side;
  bool side_fixed;
};

// The look of each type, by the same index as kObjectTypeNames. The player
// flies for the Rebellion, so Rebel craft are friends and Imperial craft
// foes. Types of the default reaction take the side the game's other
// editors draw them in: shuttles, tugs, containers, freighters and
// corvettes neutral; the objects (mines and on) Imperial, but for the
// B-wing's icon (type 25); asteroids always Imperial, planets always Rebel.
inline constexpr ObjectTypeLook kObjectTypeLooks[] = {
    {ObjectKind::kOther, ObjectSide::kNeutral, false},        // (Blank)
    {ObjectKind::kStarfighter, ObjectSide::kFriend, false},   // xwing
    {ObjectKind::kStarfighter, ObjectSide::kFriend, false},   // ywing
    {ObjectKind::kStarfighter, ObjectSide::kFriend, false},   // awing
    {ObjectKind::kStarfighter, ObjectSide::kFoe, false},      // tie fighter
    {ObjectKind::kStarfighter, ObjectSide::kFoe, false},      // tie interceptor
    {ObjectKind::kStarfighter, ObjectSide::kFoe, false},      // tie bomber
    {ObjectKind::kStarfighter, ObjectSide::kFoe, false},      // gunboat
    {ObjectKind::kFreighter, ObjectSide::kFoe, false},        // transport
    {ObjectKind::kFreighter, ObjectSide::kNeutral, false},    // shuttle
    {ObjectKind::kFreighter, ObjectSide::kNeutral, false},    // tug
    {ObjectKind::kContainer, ObjectSide::kNeutral, false},    // container
    {ObjectKind::kFreighter, ObjectSide::kNeutral, false},    // freighter
    {ObjectKind::kCapitalShip, ObjectSide::kFriend, false},   // cruiser
    {ObjectKind::kCapitalShip, ObjectSide::kFriend, false},   // frigate
    {ObjectKind::kCapitalShip, ObjectSide::kNeutral, false},  // corvette
    {ObjectKind::kCapitalShip, ObjectSide::kFoe, false},      // star destroyer
    {ObjectKind::kStarfighter, ObjectSide::kFoe, false},      // tie advanced
    {ObjectKind::kMine, ObjectSide::kFoe, false},             // mine1
    {ObjectKind::kMine, ObjectSide::kFoe, false},             // mine2
    {ObjectKind::kMine, ObjectSide::kFoe, false},             // mine3
    {ObjectKind::kMine, ObjectSide::kFoe, false},             // mine4
    {ObjectKind::kStation, ObjectSide::kFoe, false},          // comm sat
    {ObjectKind::kBuoy, ObjectSide::kFoe, false},             // nav buoy
    {ObjectKind::kBuoy, ObjectSide::kFoe, false},             // probe
    {ObjectKind::kOther, ObjectSide::kFriend, false},         // UNKNOWN
    {ObjectKind::kAsteroid, ObjectSide::kFoe, true},          // asteroid1
    {ObjectKind::kAsteroid, ObjectSide::kFoe, true},          // asteroid2
    {ObjectKind::kAsteroid, ObjectSide::kFoe, true},          // asteroid3
    {ObjectKind::kAsteroid, ObjectSide::kFoe, true},          // asteroid4
    {ObjectKind::kAsteroid, ObjectSide::kFoe, true},          // asteroid5
    {ObjectKind::kAsteroid, ObjectSide::kFoe, true},          // asteroid6
    {ObjectKind::kAsteroid, ObjectSide::kFoe, true},          // asteroid7
    {ObjectKind::kAsteroid, ObjectSide::kFoe, true},          // asteroid8
    {ObjectKind::kPlanet, ObjectSide::kFriend, true},         // planet1
    {ObjectKind::kPlanet, ObjectSide::kFriend, true},         // planet2
    {ObjectKind::kPlanet, ObjectSide::kFriend, true},         // planet3
    {ObjectKind::kPlanet, ObjectSide::kFriend, true},         // planet4
    {ObjectKind::kPlanet, ObjectSide::kFriend, true},         // planet5
    {ObjectKind::kPlanet, ObjectSide::kFriend, true},         // planet6
    {ObjectKind::kPlanet, ObjectSide::kFriend, true},         // planet7
    {ObjectKind::kPlanet, ObjectSide::kFriend, true},         // planet8
    {ObjectKind::kPlanet, ObjectSide::kFriend, true},         // planet9
    {ObjectKind::kPlanet, ObjectSide::kFriend, true},         // planet10
    {ObjectKind::kPlanet, ObjectSide::kFriend, true},         // planet11
    {ObjectKind::kPlanet, ObjectSide::kFriend, true},         // planet12
    {ObjectKind::kPlanet, ObjectSide::kFriend, true},         // planet13
    {ObjectKind::kPlanet, ObjectSide::kFriend, true},         // planet14
    {ObjectKind::kStation, ObjectSide::kFoe, false},          // death star
};
static_assert(sizeof(kObjectTypeLooks) / sizeof(kObjectTypeLooks[0]) == kObjectTypeCount);

// The side an object of `type` with `reaction` is drawn in: 1 flies for the
// Rebellion, 2 for the Empire, 3 and 4 for neither; 0 (and any other value)
// takes its type's usual side (neutral for a type out of the table). A type
// drawn in one side whatever its reaction ignores the reaction.
constexpr ObjectSide drawn_side(int type, int reaction) {
  const bool known = type >= 0 && type < kObjectTypeCount;
  if (known && kObjectTypeLooks[type].side_fixed) return kObjectTypeLooks[type].usual_side;
  if (reaction == 1) return ObjectSide::kFriend;
  if (reaction == 2) return ObjectSide::kFoe;
  if (reaction == 3 || reaction == 4) return ObjectSide::kNeutral;
  return known ? kObjectTypeLooks[type].usual_side : ObjectSide::kNeutral;
}

// Where the public table of the game's types differs from the names above.
// The names stay as the source language knows them; hover and completion
// add the note to the type's documentation.
struct ObjectTypeNote {
  int type;
  std::string_view note;
};

inline constexpr ObjectTypeNote kObjectTypeNotes[] = {
    {25, "The public type table gives type 25 as the B-wing's icon."},
    {48,
     "The public type table gives type 48 as an orange crescent and its Death Star as 49, a "
     "type this table does not have; which release of the game draws which is not known here."},
};

// The note on `type`, or an empty one.
constexpr std::string_view object_type_note(int type) {
  for (const ObjectTypeNote& entry : kObjectTypeNotes) {
    if (entry.type == type) return entry.note;
  }
  return {};
}

}  // namespace tarnvel

#endif  // TARNVEL_MODEL_OBJECT_TYPES_H_
