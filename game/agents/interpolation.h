// Timed interpolation of a control packet on an object node and the two primitives through which
// every motion step puts a node at a new position or rotation. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct BehaviourRunner;
struct ControlPacket;
struct InstanceNodeType0;
struct Mover;
struct PacketMoveRecord;

// Node flags (+136) the motion code reads beside the kAgent* bits.
inline constexpr u32 kNodePlacedByMotion = 1u << 4;     // the motion code placed the node this step
inline constexpr u32 kNodeMovesSecondPlace = 1u << 18;  // motion applies to the second place (+240)
// Steer mode (packet mode bits 0-2) that leaves the second place alone.
inline constexpr u32 kPacketSteerModeMask = 0x7u;
inline constexpr u32 kPacketSteerKeepsSecondPlace = 7;

// One frame of a timed interpolation (motion kind 5): 1 when the motion finished or the node came
// inside the arrival radius, else 0. Sets the interpolating flag.
s32 FUN_00232e30(InstanceNodeType0* node, BehaviourRunner* runner);
// The same at `ticks` after the packet start (a cutscene skip's replay), without the flag.
s32 InterpolationFrame(InstanceNodeType0* node, BehaviourRunner* runner, s32 ticks);
// As FUN_00232e30 without the flag bits, always along the speed profile.
s32 FUN_002331c0(InstanceNodeType0* node, BehaviourRunner* runner);
// The speed profile's fraction of the path after `tau` seconds: accelerating for packet field 20's
// seconds, cruising at the Mover's speed, decelerating for field 19's seconds, over the move's path
// length (1,000,000 for a path of 5e-5 or less). A phase of length 0 adds no distance.
f32 FUN_00233768_n32(InstanceNodeType0* node, ControlPacket* packet, f32 tau);
// The timed turn: 1 when finished (t of 1 or more, or below -1), else 0.
s32 FUN_00233500(InstanceNodeType0* node, BehaviourRunner* runner);
// The timed turn along the profile; places the rotation whatever the placement mode.
s32 FUN_00233668(InstanceNodeType0* node, BehaviourRunner* runner);
// The Mover's velocity of a timed move at `fraction`: the unit direction of the move times
// 6 (f - f²) (0 for a move of 2.4999998e-9 squared or less); answers its x.
f32 FUN_0020efb8_n32(Mover* mover, const PacketMoveRecord* move, f32 fraction);
// Puts the node at `position` / gives it `rotation`: its second place while node flag bit 18 is set
// (none, or a packet of steer mode 7: nothing), else its instance's place, which goes on the moved
// list when it changed.
void FUN_0023ca10(InstanceNodeType0* node, const ControlPacket* packet, const Vector4* position);
void FUN_0023cbf8(InstanceNodeType0* node, const ControlPacket* packet, const Vector4* rotation);
