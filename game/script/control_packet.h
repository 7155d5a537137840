// The control-packet steps the behaviour runner calls: the per-frame motion step of a moving
// packet, stopping the packet in force, the pose step before a new packet, and the executor that
// starts a packet on the runner's agent. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct BehaviourRunner;
struct InstanceNodeType0;
struct TimeClock;
struct Trajectory;

// One frame of the current packet's motion; a finished motion moves the packet to `previous` and
// sets kRunnerMotionFinished.
void StepControlPacketMotion(BehaviourRunner* runner, TimeClock* clock);
// Ends the current packet (moved to `previous`, kRunnerMotionRunning cleared); answers the agent's
// may-act operation.
s32 StopControlPacket(BehaviourRunner* runner);
// Writes the trajectory component's pose into the agent's placement before a new packet runs.
void ApplyTrajectoryPose(Trajectory* trajectory, InstanceNodeType0* agent);
// Starts the runner's current packet on its agent at the clock's time (kRunnerMotionRunning and the
// packet start time among what it stamps).
s32 ExecuteControlPacket(BehaviourRunner* runner, TimeClock* clock);
