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
  ObjectSide usual_side;
};

// The look of each type, by the same index as kObjectTypeNames. The player
// flies for the Rebellion, so Rebel craft are friends and Imperial craft foes.
inline constexpr ObjectTypeLook kObjectTypeLooks[] = {
    {ObjectKind::kOther, ObjectSide::kNeutral},       // (Blank)
    {ObjectKind::kStarfighter, ObjectSide::kFriend},  // xwing
    {ObjectKind::kStarfighter, ObjectSide::kFriend},  // ywing
    {ObjectKind::kStarfighter, ObjectSide::kFriend},  // awing
    {ObjectKind::kStarfighter, ObjectSide::kFoe},     // tie fighter
    {ObjectKind::kStarfighter, ObjectSide::kFoe},     // tie interceptor
    {ObjectKind::kStarfighter, ObjectSide::kFoe},     // tie bomber
    {ObjectKind::kStarfighter, ObjectSide::kFoe},     // gunboat
    {ObjectKind::kFreighter, ObjectSide::kFoe},       // transport
    {ObjectKind::kFreighter, ObjectSide::kFoe},       // shuttle
    {ObjectKind::kFreighter, ObjectSide::kNeutral},   // tug
    {ObjectKind::kContainer, ObjectSide::kNeutral},   // container
    {ObjectKind::kFreighter, ObjectSide::kNeutral},   // freighter
    {ObjectKind::kCapitalShip, ObjectSide::kFriend},  // cruiser
    {ObjectKind::kCapitalShip, ObjectSide::kFriend},  // frigate
    {ObjectKind::kCapitalShip, ObjectSide::kFriend},  // corvette
    {ObjectKind::kCapitalShip, ObjectSide::kFoe},     // star destroyer
    {ObjectKind::kStarfighter, ObjectSide::kFoe},     // tie advanced
    {ObjectKind::kMine, ObjectSide::kFoe},            // mine1
    {ObjectKind::kMine, ObjectSide::kFoe},            // mine2
    {ObjectKind::kMine, ObjectSide::kFoe},            // mine3
    {ObjectKind::kMine, ObjectSide::kFoe},            // mine4
    {ObjectKind::kStation, ObjectSide::kFoe},         // comm sat
    {ObjectKind::kBuoy, ObjectSide::kNeutral},        // nav buoy
    {ObjectKind::kBuoy, ObjectSide::kFoe},            // probe
    {ObjectKind::kOther, ObjectSide::kNeutral},       // UNKNOWN
    {ObjectKind::kAsteroid, ObjectSide::kNeutral},    // asteroid1
    {ObjectKind::kAsteroid, ObjectSide::kNeutral},    // asteroid2
    {ObjectKind::kAsteroid, ObjectSide::kNeutral},    // asteroid3
    {ObjectKind::kAsteroid, ObjectSide::kNeutral},    // asteroid4
    {ObjectKind::kAsteroid, ObjectSide::kNeutral},    // asteroid5
    {ObjectKind::kAsteroid, ObjectSide::kNeutral},    // asteroid6
    {ObjectKind::kAsteroid, ObjectSide::kNeutral},    // asteroid7
    {ObjectKind::kAsteroid, ObjectSide::kNeutral},    // asteroid8
    {ObjectKind::kPlanet, ObjectSide::kNeutral},      // planet1
    {ObjectKind::kPlanet, ObjectSide::kNeutral},      // planet2
    {ObjectKind::kPlanet, ObjectSide::kNeutral},      // planet3
    {ObjectKind::kPlanet, ObjectSide::kNeutral},      // planet4
    {ObjectKind::kPlanet, ObjectSide::kNeutral},      // planet5
    {ObjectKind::kPlanet, ObjectSide::kNeutral},      // planet6
    {ObjectKind::kPlanet, ObjectSide::kNeutral},      // planet7
    {ObjectKind::kPlanet, ObjectSide::kNeutral},      // planet8
    {ObjectKind::kPlanet, ObjectSide::kNeutral},      // planet9
    {ObjectKind::kPlanet, ObjectSide::kNeutral},      // planet10
    {ObjectKind::kPlanet, ObjectSide::kNeutral},      // planet11
    {ObjectKind::kPlanet, ObjectSide::kNeutral},      // planet12
    {ObjectKind::kPlanet, ObjectSide::kNeutral},      // planet13
    {ObjectKind::kPlanet, ObjectSide::kNeutral},      // planet14
    {ObjectKind::kStation, ObjectSide::kFoe},         // death star
};
static_assert(sizeof(kObjectTypeLooks) / sizeof(kObjectTypeLooks[0]) == kObjectTypeCount);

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
