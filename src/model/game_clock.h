#ifndef TARNVEL_MODEL_GAME_CLOCK_H_
#define TARNVEL_MODEL_GAME_CLOCK_H_

namespace tarnvel {

// The page clock counts this many ticks a second. Every tool that turns a
// tick into seconds, and the preview page (through its data), takes it from
// here.
inline constexpr int kTicksPerSecond = 8;

}  // namespace tarnvel

#endif  // TARNVEL_MODEL_GAME_CLOCK_H_
