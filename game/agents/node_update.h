// The agent node's per-frame update: the throttle by the instance's cull measure and the fixed
// order of the node's parts (controller, effects, trajectory, head tracking, perceptions, the two
// behaviour runners, orientation, movement, the displacement put-back). It is the update slot of
// the object node's class table, so the chunk's class update pass runs every agent's frame.
// Game fiber only.
#pragma once

#include "game/platform/module.h"

struct InstanceNodeType0;
struct TimeClock;

// Node flags (+136) of the frame.
inline constexpr u32 kAgentRanInFull = 1u << 3;       // the last call ran in full
inline constexpr u32 kAgentFrameMark = 1u << 4;       // cleared by every full run, the steps set it
inline constexpr u32 kAgentRunOnce = 1u << 5;         // exempt from the throttle for one call
inline constexpr u32 kAgentAlwaysRun = 1u << 6;       // never throttled
inline constexpr u32 kAgentMeasureMove = 1u << 23;    // measure the move into +192 and put it back
// (kAgentInterpolated, bit 24, keeps the measured move: a motion step set it this frame.)

// The bias (GameNode +6) that exempts a node from the throttle.
inline constexpr u16 kAgentNeverThrottled = 0xFFFF;

// One frame of the node under its instance's clock: 0 when its instance stands in no chunk
// (nothing runs, the node leaves the update list), else 1 after a full, throttled or stopped-clock
// frame, each ending with the base update.
s32 UpdateNode_0022FEE8(InstanceNodeType0* node, TimeClock* clock);

// The module's static set-up of the throttle (near bound 0, band width 0xFFFF, scale 1.0) and of
// the two words before it. FUN_0023bee0 acts only for (non-zero, 0xFFFF); FUN_00240bc8 always.
void FUN_0023bee0(s32 initialise, s32 priority);
void FUN_00240bc8();
