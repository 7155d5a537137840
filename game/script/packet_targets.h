// Where a control packet moves and turns its agent: the motion target and the turn target by the
// packet's target mode and its offset and Euler slots, the ballistic arc of the launch kind, the
// per-frame re-targeting of tracked packets with their sideways wander, and two small geometric
// operations the executor and the agents share. Slots come from script data on discs and in mods:
// a missing record (spawn placement, support, sub-path, tracked target) leaves the target as it
// was. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct BehaviourRunner;
struct ControlPacket;
struct InstanceContext;
struct InstancePropsHolderBase;
struct InstanceNodeType0;
struct PacketFlightRecord;
struct PacketMoveRecord;
struct PacketTurnRecord;
struct RoutePoint;

// What a packet aims at; any may be null. A key is a record whose first four floats are a position.
struct PacketAim {
  const Vector4* key;
  const RoutePoint* route_point;
  InstanceContext* instance;
  const Vector4* position;
};

// Writes the move record's target (+16, w 1.0) and delta (+32, target - start, w 1.0) by the
// runner's packet's target mode; the start (+0) must be set.
void ResolveMotionTarget(PacketMoveRecord* move, BehaviourRunner* runner, const PacketAim& aim);
// Writes the turn record's target rotation (+32) by the target mode; modes 4 and 6 leave it.
void ResolveTurnTarget(PacketTurnRecord* turn, BehaviourRunner* runner, const PacketAim& aim);
// The launch kind's arc from the move's delta under `gravity`: the Mover's duration, inverse and
// velocity, the flight record's speeds and gravity, flight mode 1. A duration of 0 (no flight time
// and gravity 0, or a computed one within 5e-5) stores duration 0, inverse 1e30 and no speeds.
void SetUpLaunch(PacketFlightRecord* flight, const ControlPacket* packet,
                 const InstancePropsHolderBase* holder, const Vector4* delta, f32 gravity);
// Once a frame for tracked packets and target modes 5 and 6: the target re-resolved toward the
// tracked instance (or the key path's direction in mode 6), a new sideways wander drawn by chance,
// and the wander offset added to the target.
void StepPacketWander(PacketMoveRecord* move, BehaviourRunner* runner, InstanceNodeType0* agent);
// The frame whose third row is the unit direction from `from`'s position to `to`'s (zero when the
// two stand together); no translation.
void FacingFrameBetween(InstanceContext* from, InstanceContext* to, Matrix4x4* out);
// The turn about the vertical axis that faces from `from` toward `to` in x and z; the identity when
// they are level with each other.
void YawFromPointToPoint(const Vector4* from, const Vector4* to, Vector4* out);

// The yaw of a move's horizontal delta (HeadingOfDirection, then the turn about the vertical axis);
// the identity when its squared horizontal length is not above 1e-6.
Vector4 YawOfMove(const Vector4* delta);

// The instance's place position and rotation, each brought up to date from a newer matrix.
Vector4 InstancePosition(InstanceContext* instance);
Vector4 InstanceRotation(InstanceContext* instance);
