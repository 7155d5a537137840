// Releasing an object node's motion parts: each single-part release zeroes its slot and does
// nothing when the slot is already empty; the reset returns the node to a freshly placed one
// (keeping its Mover, route record, motion targets and particle set), the motion shutdown releases
// what moves it. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct InstanceContext;
struct InstanceNodeType0;
struct TimeClock;
struct Trajectory;

// Marks the trajectory stopped, releases the node's rigid body when the trajectory's motion record
// holds it (modes bits 28-30 of 1 to 3), and frees the trajectory's buffer.
void StopTrajectory(Trajectory* trajectory, InstanceNodeType0* node);
// The trajectory's deleting destructor: its buffer, then the record when bit 0 of `flags` is set.
void DestroyTrajectoryRecord(Trajectory* trajectory, u32 flags);
// Detaches the instance's attachment node and clears the instance's attachment state.
void ReleaseNodeAttachment(InstanceNodeType0* node);
// Frees the saved copy of the instance's place (+240).
void FreeSavedSpace(InstanceNodeType0* node);
// The node controller (+276): stopped, then deleted.
void ReleaseNodeControllerList(InstanceNodeType0* node);
// Frees MoveTarget, TurnTarget and NodePhysics unless `script` (its first word's bits 6-8 naming
// runner slot 0 by 1, slot 1 by 0) has a behaviour running with a packet on that runner.
void ReleaseMotionTargets(InstanceNodeType0* node, const u32* script);
// Both runners deleted, the tracked target cleared and the focus bits dropped.
void ReleaseNodeRunners(InstanceNodeType0* node);
// Both runners deleted.
void DeleteNodeRunners(InstanceNodeType0* node);
// Each runner ended (its assignment freed at 0 with `value`), then deleted.
void ResetNodeRunners(InstanceNodeType0* node, u32 value);
// Reset for reuse: runners, trajectory, rigid body, attachment, designator 248 (and 247 unless node
// flag 0x100000 keeps it), perceptions, focus position, saved place, head tracking and the queued
// motion record released; the Mover and route record re-initialised; the user message cleared.
void ResetObjectNode(InstanceNodeType0* node);
// Motion shutdown: effects, trajectory, rigid body, attachment, head tracking and perceptions
// released; answers operation 42's answer.
s32 ShutDownObjectNodeMotion(InstanceNodeType0* node);
// Puts the node back at its placement: the node controller restarted with `value`, operations
// 35, 20, 21 (1) and 13 (its context), the placement in force applied, the box centre and position
// copy taken from the instance, the clock's time as the last update.
void PutObjectNodeBack(InstanceNodeType0* node, TimeClock* clock, u32 value);
// Binds the node to `context`: its placement record taken from the context, the position copied to
// +176 and +32, the context set when the node has none.
void BindObjectNode(InstanceNodeType0* node, InstanceContext* context);
