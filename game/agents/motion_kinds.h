// The move step of a control packet by its motion kind: the damped spring (3), the ballistic launch
// (4), steering on the ground (9, 11), flight (10, 12; on a dynamic body when the node's rigid body
// has one) and surface walking (13). Each answers 1 when the node arrived. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct BehaviourRunner;
struct ControlPacket;
struct InstanceNodeType0;
struct PacketFlightRecord;
struct TimeClock;

// The move step of the packet's kind; 1 for a kind without a step of its own.
s32 FUN_00231050(InstanceNodeType0* node, BehaviourRunner* runner, TimeClock* clock);
// Kind 3: the spring toward the goal, damped (B of 0 or more) or speed-limited (B below 0).
s32 FUN_002329f0_n32(InstanceNodeType0* node, BehaviourRunner* runner, ControlPacket* packet,
                     f32 dt);
// Kind 4: the launch under gravity C; lands at the goal, or at the integrated point with bit 7.
s32 FUN_00232728_n32(InstanceNodeType0* node, BehaviourRunner* runner, ControlPacket* packet,
                     f32 dt);
// Kinds 9 and 11: turns toward the goal and runs along the node's forward axis.
s32 FUN_00231160_n32(InstanceNodeType0* node, BehaviourRunner* runner, f32 dt);
// Kinds 10 and 12 without a dynamic body: pitch and turn toward the goal, fly along forward.
s32 FUN_00231580_n32(InstanceNodeType0* node, BehaviourRunner* runner, f32 dt);
// Kinds 10 and 12 on a dynamic body: torque toward the goal and an upright torque, forward force.
s32 FUN_00231840_n32(InstanceNodeType0* node, BehaviourRunner* runner, f32 dt);
// Kind 13: walking over the surface the node's body stands on.
s32 FUN_00231cc8_n32(InstanceNodeType0* node, BehaviourRunner* runner, f32 dt);
// The spring's velocity step on the record's Mover: acceleration `a` (less `damping` x velocity
// when the damping is 0 or more), or a speed limit of -`damping` below 0.
void FUN_0020c0b0_n32(PacketFlightRecord* physics, const Vector4* a, f32 dt, f32 damping);
struct Mover;
// The steering kinds' speed drag for a whole turn (function table only): the Mover's current speed
// becomes its target speed less min(drag x 100 x dt, 0.9) of it, the drag the record's C (+72; none
// when not above 0); answers the speed.
f32 FUN_0020f950_n32(PacketFlightRecord* physics, Mover* mover, f32 dt);
