// The title chunk's resource file (".rm2") of the synthetic title disc's level, made in module code
// for the Playing frame workload with the fixtures' freestanding writers: the same records the
// disc's writers put on the disc (tests/fixtures/title_disc.cpp, title_trigger.cpp,
// title_volume.cpp, title_hero.cpp, title_view.cpp; docs/title-disc.md, "The files on the disc"):
// the code and instance sections of the crate, the bell and its trigger volume, the placed camera
// and the hero, the room's collision and the floor's surface, less what needs the host's sound (the
// bell's sound sub-section and its bank) and the flow (the crate's wait for Playing). Every value
// is the fixture's own.
//
// A grown level (Population) holds more beside them: balls, small bodies of their own game object
// made as the crate's body is (resting on the floor, or, for the workload to keep moving, apart
// from the others), and walkers, agents of the watcher's kind (tests/fixtures/title_agent.cpp,
// without its look, its wait for Playing and its sight of the hero) that walk a route network of
// eight points around the room to and fro for ever.
#pragma once

#include "game/platform/module.h"

namespace title_level {

// The level's numbers the workload checks its frames against.
inline constexpr u16 kCrateObject = 1;
inline constexpr u16 kBellObject = 2;
inline constexpr u16 kHeroObject = 8;
inline constexpr f32 kCrateRadius = 2.0f;
inline constexpr f32 kHeroStart[3] = {
    0.0f, 0.0f, 16.0f};  // the object node's collision radius: the body's sphere
inline constexpr u32 kMostFileBytes = 49152;

// What the level holds beside the title level's own: `bodies` physics bodies counting the crate
// (the world holds at most kWorldSlots), the crate and resting_balls = bodies / 2 - 1 balls at
// rest, the other bodies - bodies / 2 balls moving; and `agents` walkers.
struct Population {
  u32 bodies = 1;
  u32 agents = 0;
};
inline constexpr u32 kMostBodies = 200;
inline constexpr u32 kMostAgents = 50;
inline constexpr u32 RestingBalls(const Population& p) { return p.bodies / 2 - 1; }
inline constexpr u32 MovingBalls(const Population& p) { return p.bodies - p.bodies / 2; }

inline constexpr u16 kBallObject = 16;
inline constexpr u16 kWalkerObject = 17;
inline constexpr f32 kBallRadius = 0.5f;
// Ball k of each kind is placed 0.5 above the floor at its cell of a grid of ten columns: the
// resting ones at x 5 to 27.5 and z from -28, 2.5 apart; the moving ones at x -30 to -3 and z from
// 3, 3 apart, each with room for a circle of 0.5 around its place.
inline constexpr u32 kBallColumns = 10;
inline constexpr f32 kRestingFirst[2] = {5.0f, -28.0f};
inline constexpr f32 kRestingStep = 2.5f;
inline constexpr f32 kMovingFirst[2] = {-30.0f, 3.0f};
inline constexpr f32 kMovingStep = 3.0f;
inline constexpr f32 kBallDrop = 1.0f;  // the height of its centre when placed
// The walkers' route network: eight points round the room 20 from its middle, each linked to the
// next; a walker plans a route to point 0, walks it, then to point 4, and so on.
inline constexpr u32 kRoutePoints = 8;
inline constexpr f32 kRoute[kRoutePoints][2] = {{20, 0},  {20, 20},   {0, 20},  {-20, 20},
                                                {-20, 0}, {-20, -20}, {0, -20}, {20, -20}};
inline constexpr u32 kRouteGoals[2] = {0, 4};
inline constexpr f32 kRoutePointRadius = 1.0f;
inline constexpr f32 kWalkerSpeed = 4.0f;  // units a second

// The title chunk's scenery sub-section: one root cell from -64 to 64 without meshes, the cell
// the level's instances are placed in (a character whose chunk may change is put back where it
// was when no cell holds it). Its size, or 0 when `capacity` is too small.
u32 WriteTitleScenery(u8* out, u32 capacity);

// Writes the file into `buffer` (room for kMostFileBytes) with `scratch` (room for
// kMostSectionBytes) for its sections; answers its size, 0 when it did not fit.
inline constexpr u32 kMostSectionBytes = 24576;
u32 WriteTitleResources(u8* buffer, u32 capacity, u8* scratch, const Population& population = {});

}  // namespace title_level
