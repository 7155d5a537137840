// The host's small changes to the game: the built-in mods infinite lives and level select, and the
// fixes chosen in the settings file (slide steering, invincibility to explosions, what a route step
// missed straight ahead aims at). The game's own code asks each through one system import at the
// moment it matters and acts on the answer.
//
// Game thread only; the counters are plain integers.
#pragma once

#include <cstdint>
#include <string>

#include "hle/mods/registry.h"

namespace qr::mods {

// The level-select page: 26 rows. Row 0 goes back to the title, row 25 to the credits; rows 1 to
// 24 (the game's levels, bosses and areas in the order of play) need the game's own level names
// and chunk paths, which are not available here: until they are filled from the game's data they
// have an empty label and chunk and do nothing.
uint32_t LevelSelectRows();
// The row's label or chunk; "" beyond row 25.
std::string LevelSelectName(uint32_t row);
std::string LevelSelectChunk(uint32_t row);
// A row above 25 answers nothing and leaves the target alone; otherwise the target becomes the
// row's chunk and start point and the answer is the row's action.
Action LevelSelectChoose(uint32_t row, WarpTarget* target);

// What the tweaks have done so far.
struct TweakCounts {
  uint32_t lives_kept = 0;
  uint32_t explosions_spared = 0;
  uint32_t route_questions = 0;
};
TweakCounts Counts();

namespace testing {
void ResetTweaks();
}  // namespace testing

}  // namespace qr::mods

namespace qr::route_steps {
// "game.route_steps": reached (true, the default) or retail. Start-up calls it once.
void Configure(bool reached);
bool Reached();
}  // namespace qr::route_steps

namespace qr {
// orve_system_infinite_lives: 1 while "infinite_lives" is on (each answer is a life kept, logged
// with a growing count), else 0.
uint32_t orve_system_infinite_lives();
// orve_system_slide_steering_fixed: 1 when the settings ask for the fixed steering and the speedrun
// mod is off.
uint32_t orve_system_slide_steering_fixed();
// orve_system_invincible_to_explosions: 1 when the settings switch is on and the speedrun mod is
// off (each answer an explosion spared, logged), else 0.
uint32_t orve_system_invincible_to_explosions();
// orve_system_route_steps_reached: the route-steps rule; the first 8 questions are logged.
uint32_t orve_system_route_steps_reached();
}  // namespace qr
