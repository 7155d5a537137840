// An object node's movement step each frame: its collider motion (the mover's velocity with
// gravity, damping and impact slow-down for kinematic objects, gravity as a force for body-driven
// ones), its cached centre, the end of the frame's contact bits and the activity countdown.
// Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct InstanceNodeType0;
struct ObjectRigidBody;
struct TimeClock;

// One movement step of the node under its clock. The rest release it may call never fires from
// here: the contact bit it asks for was cleared just before (the original's order, kept).
void FUN_00230e58(InstanceNodeType0* node, TimeClock* clock);
// Collider motion of one record; `out`, when given, receives the applied displacement with the
// mover velocity's w (the origin when the object stopped).
void FUN_0024bca0(ObjectRigidBody* record, TimeClock* clock, Vector4* out);
// The node's collision set-up released (ClearCollisionBody, agent_body.h) when its record had a
// world contact and its mover is nearly still.
void FUN_0023df20(InstanceNodeType0* node);
