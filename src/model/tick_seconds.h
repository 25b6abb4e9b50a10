#ifndef TARNVEL_MODEL_TICK_SECONDS_H_
#define TARNVEL_MODEL_TICK_SECONDS_H_

#include <string>

#include "model/game_clock.h"

namespace tarnvel {

// A tick as seconds with two decimals ("12.50" for tick 100). A tick is an
// eighth of a second, so the third decimal may be a 5: it rounds away from
// zero, as the preview page's script rounds (toFixed), so that every tool
// shows a time alike.
inline std::string tick_seconds(int tick) {
  const long long ticks = tick < 0 ? -static_cast<long long>(tick) : tick;
  const long long hundredths = (ticks * 200 + kTicksPerSecond) / (2 * kTicksPerSecond);
  const std::string cents = std::to_string(hundredths % 100);
  return (tick < 0 && hundredths != 0 ? "-" : "") + std::to_string(hundredths / 100) + "." +
         (cents.size() == 1 ? "0" : "") + cents;
}

}  // namespace tarnvel

#endif  // TARNVEL_MODEL_TICK_SECONDS_H_
