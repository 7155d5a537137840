// The per-frame controllers of an agent node that the agents' frame runs and the cutscene skip's
// run-ahead runs in its sub-frames. Game fiber only.
#pragma once

#include "game/agents/head_tracking.h"  // the look controller's frame, FUN_00237448 (StepLookController)
#include "game/agents/object_movement.h"  // the node's movement step, FUN_00230e58 (StepNodeMovement)
#include "game/platform/module.h"

struct InstanceNodeType0;
struct TimeClock;
struct Trajectory;

// The trajectory controller's frame (node +264).
void StepTrajectory(Trajectory* trajectory, TimeClock* clock, InstanceNodeType0* node);
