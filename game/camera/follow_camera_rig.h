// What the title's follow-camera commands call of the follow camera: the rig (at +80 of the
// follow-camera node), its option word (+48), positioner (+832) and target (+304). Game fiber only.
#pragma once

#include "game/platform/module.h"

struct InstanceContext;

// The rig looks at `target` and re-aims. Also known as `FollowCameraRig::SetTarget`.
void FUN_00143368(void* rig, InstanceContext* target);
// Restarts the rig. Also known as `FollowCameraRig::Restart`.
void FUN_0015e4a8(void* rig);
// Option switches on the option word (`on` 0 or 1).
void SetFollowCameraSmoothed(u32* options, u32 on);        // also known as `FUN_0015e890`
void SetFollowCameraSteers(u32* options, u32 on);          // also known as `FUN_0015e8c0`
void SetFollowCameraIgnoresTriggers(u32* options, u32 on);  // also known as `FUN_0015e910`
// Binds the follow camera to the view node of `camera` (none: unbound); stores the binding word at
// +1872 of the node. Also known as `FUN_0015e840`.
void PutFollowCameraOnLens(u32* options, InstanceContext* camera);
// The positioner's limits restored from its record.
void FUN_002749c8(void* positioner);
// The follow target's mode switch after its flags changed.
void FUN_0027c980(void* target);
