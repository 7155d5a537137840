// The agents' per-frame motion of a runner's control packet, its cutscene-skip catch-up, the
// speed profile of a packet and the orientation step, as the instance framework and the behaviour
// runner call them. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct BehaviourRunner;
struct ControlPacket;
struct GameNode;
struct InstanceNodeType0;
struct TimeClock;
struct Trajectory;

// One frame of the runner's current packet; 1 when its move and turn are both done.
s32 MotionFrame(BehaviourRunner* runner, TimeClock* clock);
// Replays the frames a cutscene skip jumped over; non-zero when one of them finished the motion.
s32 CatchUpSkippedMove(BehaviourRunner* runner, TimeClock* clock);
// The packet's own interpolation fraction after `seconds` (its speed profile) on the node.
f32 PacketInterpolationValue(GameNode* node, ControlPacket* packet, f32 seconds);
// The per-frame orientation step of the agent's trajectory component: applies what the trajectory
// controller computed for the frame to the agent's place.
void StepAgentOrientation(Trajectory* trajectory, InstanceNodeType0* agent);
