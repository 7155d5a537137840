// The per-frame controllers of an agent node that the agents' frame runs and the cutscene skip's
// run-ahead runs in its sub-frames. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct HeadTrackingController;
struct InstanceNodeType0;
struct TimeClock;
struct Trajectory;

// The trajectory controller's frame (node +264).
void StepTrajectory(Trajectory* trajectory, TimeClock* clock, InstanceNodeType0* node);
// The look controller's frame (node +268).
void StepLookController(HeadTrackingController* look, TimeClock* clock, InstanceNodeType0* node);
// The node's movement step of the frame.
void StepNodeMovement(InstanceNodeType0* node, TimeClock* clock);
