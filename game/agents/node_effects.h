// What the script commands use of an agent node's effects: the motion record its trajectory runs,
// the offset of an effect trigger, and the voice the node keeps. Game fiber only.
#pragma once

#include "game/core/math/vector.h"

struct InstanceNodeType0;
struct TimeClock;

// Starts `motion` (a MotionBlock) on the node's trajectory at the clock's time, the trajectory made
// on first use (272 bytes at node +264); nothing when the trajectory already runs this very record.
void RunNodeMotion(InstanceNodeType0* node, void* motion, TimeClock* clock);
// Stops the node's trajectory and frees it with its attached record (node +264 becomes 0); nothing
// without one.
void ClearNodeTrajectory(InstanceNodeType0* node);
// Stores `offset` at trigger +96 and sets bit 37 of the trigger word (the u64 at +0).
void SetTrailOffset(u8* trigger, const Vector4* offset);
// Stops the voice the node keeps (+352) and forgets it; nothing when it keeps none (255).
void StopNodeVoice(InstanceNodeType0* node);
