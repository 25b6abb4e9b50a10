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

}  // namespace tarnvel

#endif  // TARNVEL_MODEL_OBJECT_TYPES_H_
