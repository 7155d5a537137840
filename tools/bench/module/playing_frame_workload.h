// The Playing frame workload's levels (playing_frame_workload.cpp) seen from outside: its grown
// levels, each its own game on the title level with more bodies and agents, played a frame at a
// time, and where their bodies and walkers stand, for the workload's test.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

namespace playing_frame {

// One frame of the level of `bodies` (10, 50 or 200) and `agents` (1, 10 or 50; not 200 with 10:
// any other pair traps), set up by its first call: every body fallen to rest on the floor, the
// walkers on their routes. Every frame keeps its moving balls going round their circles.
void LevelFrame(u32 bodies, u32 agents);
// The centres of the level's bodies, by the physics world's slot (at most `capacity`); answers
// their count, and `*moving` the count of the moving balls among them.
u32 BodyPlaces(u32 bodies, u32 agents, Vector4* at, u32 capacity, u32* moving);
// Where its walkers stand (at most `capacity`); answers their count.
u32 WalkerPlaces(u32 bodies, u32 agents, Vector4* at, u32 capacity);

}  // namespace playing_frame
