// The object rigid body (224 bytes, an object node's word +300): how an object collides. The fields
// that the chunk body register keeps and the motion code reads; the physics issues add the rest of
// the record's meaning and its operations here. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct ChunkBodyRegister;
struct InstanceContext;

// Bits of `flags_f` (+140; the high half of the 64-bit word at +136).
inline constexpr u32 kBodyInContactList = 1u << 12;

struct ObjectRigidBody {
  u8 unused_0[64];
  Vector4 up;                       // +64
  Vector4 push;                     // +80
  u8 unused_60[16];
  Vector4 carrier_position;         // +112
  InstanceContext* carrier;         // +128
  u32 support;                      // +132
  u32 flags_low;                    // +136 low half of the 64-bit flags; 0xFFFFFFFF at construction
  u32 flags_f;                      // +140 modes and kBody* bits
  u32 flags_g;                      // +144
  u32 owner_node;                   // +148
  f32 tuning[14];                   // +152 to +204
  u32 contact_list;                 // +208
  u32 dynamic_body;                 // +212
  ChunkBodyRegister* register_;     // +216 the register it is listed in, null for neither list
  u16 first_index;                  // +220 in the register's first (contact) list, 0xFFFF none
  u8 second_index;                  // +222 in its second (motion) list, 255 none
  u8 unused_df;
};
static_assert(offsetof(ObjectRigidBody, carrier) == 128);
static_assert(offsetof(ObjectRigidBody, flags_f) == 140);
static_assert(offsetof(ObjectRigidBody, flags_g) == 144);
static_assert(offsetof(ObjectRigidBody, contact_list) == 208);
static_assert(offsetof(ObjectRigidBody, register_) == 216);
static_assert(offsetof(ObjectRigidBody, first_index) == 220);
static_assert(offsetof(ObjectRigidBody, second_index) == 222);
static_assert(sizeof(ObjectRigidBody) == 224);

// A velocity change at a world point, by the record's contact mode: modes 1 to 5 and 8 add it to
// the owner's mover velocity, 9 to 11 strike the physics-world body with it at the point in the
// instance's frame; other modes do nothing. Also known as
// `ApplyVelocityChange`.
void PushRigidBody(ObjectRigidBody* record, const Vector4* change, const Vector4* point);
// The force at a world point, by the record's contact mode: modes 1 to 5 and 8 add force x the time
// since the owner node's last update to the mover velocity (nothing for a node never updated), 9
// to 11 add it to the body's force sum at the point in the instance's frame.
void PushAtPoint(ObjectRigidBody* record, const Vector4* force, const Vector4* point);

struct InstanceNodeType0;

// Body flags (+140) and control-word (+144) fields that the script commands set and the physics
// step reads.
inline constexpr u32 kBodyModeMask = 0xFu;             // flags bits 0-3
inline constexpr u32 kColliderModeMask = 0xF0u;        // flags bits 4-7
inline constexpr u32 kBodyGravity = 1u << 17;          // flags: gravity non-zero
inline constexpr u32 kBodyColliderMotion = 1u << 24;   // flags: collider motion running
inline constexpr u32 kBodyColliderMotionKeep = 1u << 25;
inline constexpr u32 kBodyContactBits = 0x7800u;       // control word bits 11-14
inline constexpr u32 kAgentGravity = 1u << 2;          // the owner node's flags (+136)

// The creation values for the owner agent node: +64 (0, 1, 0, 1), +128 and +152 cleared, +136
// 0xFFFFFFFF, flags bits 0-15 cleared (both modes 0) with bits 16, 17, 21 and 31 kept, the
// control word's bits 0, 11-14 and 19 set with bits 3-25 otherwise cleared (bits 1-2 and 26-31
// kept), +160, +168, +176 and +188 1.0, +180 0.0, +196 and +208 cleared (no dynamic body), +204
// the owner mover's float +36 (0.0 without a mover), +216 0, +220 0xFFFF and +222 255 (in no
// register).
void InitObjectRigidBody(ObjectRigidBody* record, InstanceNodeType0* owner);
// The contact mode (flags bits 0-3; the low 4 bits of `mode`): 1 to 8 list the record in its
// chunk's contact list, 9 to 15 give it a physics-world body instead, 0 turns it off. Leaving the
// body modes (when the motion mode is not one either) removes the body from the world. A full list
// leaves the record out with flag bit 12 set all the same; an instance in no chunk has its mode
// stored and is neither listed nor unlisted.
void SetBodyMode(ObjectRigidBody* record, u32 mode);
// The motion mode (flags bits 4-7): 1 to 15 list the record in the chunk's motion list, 1 to 8
// with a contact list of its own (made on first use), 9 to 15 with a body; 0 unlists it and frees
// its contact list.
void SetColliderMode(ObjectRigidBody* record, u32 mode);
// The record's physics-world body for mode `mode` (9 a sized body, 10 to 15 a hull body), placed
// where its instance stands. Nothing is made when the world is full or the heap refuses.
void FUN_00247270(ObjectRigidBody* record, u32 mode);
// The size scale (+184, flags bit 16) with the body's mass and inertia derived again by the motion
// mode.
void SetBodyMass(ObjectRigidBody* record, f32 scale);
// A suspended record (control bit 10) listed again and its body made when its mode asks for one;
// others are left alone.
void ActivateBody(ObjectRigidBody* record);
// Clears the gravity flags (flags bit 17 and the owner node's bit 2); the gravity scale stays.
void FUN_00254260(ObjectRigidBody* record);
// Ends the record's frame contact state: carrier and support dropped, flags bits 19-21 cleared,
// control bits 1 and 5 cleared and bit 24 set when the frame had a contact.
void FUN_00254a10(ObjectRigidBody* record);
// Slot 17 of the body's class table with `value`, when the record has a body.
void FUN_002546f0(ObjectRigidBody* record, u32 value);
// The magnet's pull on `point` into `out` (w 1.0): the direction (control-word bits 8-9: 0 from the
// magnet owner's position toward the point, 1 row 2 of the owner's place matrix, 2 and 3 none),
// made unit (0 for a direction of squared length 2.4999998e-9 or less) and scaled by the strength
// (+156) for kinds (bits 6-7) 0 and 3; kinds 1 and 2, and a magnet without an owner, pull nothing.
void MagnetPull(ObjectRigidBody* magnet, const Vector4* point, Vector4* out);

// One frame of the body's tilt relaxation over `dt` seconds: after 0.2 s without contact (flags
// bits 19 and 20 clear) the up vector (+64) eases toward upright at 21 a second (1.5 x +180 with
// flags bit 29) and is made unit; `up` receives it, the instance is turned so that its y axis is
// the up vector (marked moved only when the quaternion changed) and nudged 0.07 against it.
void RightRigidBody(ObjectRigidBody* record, Vector4* up, f32 dt);

// The response to a push out of a placement hull: unless flags bit 27 asks for it, a velocity `v`
// moving away along `n` is left alone (true). Otherwise `n` is made unit, the floor (normal y above
// 0.7, noting `other`'s node of kind 0 as the support when `other` carries riders) or wall (|y|
// below 0.3) mark set and the slow-down started; below the floor threshold (flags bit 28, +184) the
// fall stops (v.y = 0, false); with flags bit 27 or control bit 4 the normal joins the frame's sum.
bool FUN_0024b168(ObjectRigidBody* record, InstanceContext* other, Vector4* n, Vector4* v);
// The response to a contact normal: `v` slides along the unit `n`, the knock raises the owner's
// activity, floor and wall are marked and the up vector tilts toward `n` (eased with flags bit 27
// or control bit 4, else taken). 0 when flags bits 27 and 28 leave the up vector below the floor
// threshold, else 1.
s32 FUN_0024b408_n32(ObjectRigidBody* record, Vector4* n, Vector4* v, f32 dt);

struct CollisionTriangle;
struct MovementNode;
struct RigidBody;

// One frame of riding on the carrier whose movement node is given: a new carrier only records the
// object's position in its frame (and the owner node's riding flag, 0x40); the same carrier moves
// the object with it, turns it by the carrier's yaw change and makes the mover's velocity its
// previous one plus the carrier's displacement x the frame time (the retail rule: multiplied,
// not divided).
void FUN_002490a8(ObjectRigidBody* record, MovementNode* carrier_node);
// The point in the carrier's current frame stored at +112, when there is a carrier.
void FUN_002547a8(ObjectRigidBody* record, const Vector4* point);
// The carrier forgotten: +128 and +132 0, the owner node's riding flag cleared.
void FUN_00254788(ObjectRigidBody* record);
// The touch of a physics-world body: the body is struck at the owner's box centre with the
// object's mass share of the approach velocity, the object's record told the shaped reaction (when
// its square is above 0.001) and the mover keeps the rest of the approach.
void FUN_00248270(ObjectRigidBody* record, RigidBody* body);
// The touch of another object: both records told the shaped momentum (when its square is above
// 0.001); the answer of this object's report, 0 when the other has no object node.
// The object node's Mover velocity (Mover +32) into `out`; the node must have a Mover.
void MoverVelocity(const InstanceNodeType0* node, Vector4* out);
s32 FUN_002485a0(ObjectRigidBody* record, InstanceContext* other);
// Both sides of one contact told (slot 27 of the object nodes whose context asks for touch
// reports, flag 0x8000) and the exchange made: with the other's body, else with the other object
// while the record has neither carrier nor support.
void TellTouched(ObjectRigidBody* record, InstanceContext* own, InstanceContext* other);
// The instance's position moved by `v` (x, y, z) and the instance put on the moved list; nothing
// when every component is within 5e-5.
void MoveInstance(InstanceContext* context, const Vector4* v);
// The end of a world pass: with a solid touch the surface id noted (its reaction sent), the
// instance moved by 0.99 of the resolution (`end` becomes that move) and the velocity `out`
// answered with it as the normal; without one the airborne time grows (flags bit 27); without
// water the water state becomes -1. Answers `solid`.
s32 FinishWorldContacts(ObjectRigidBody* record, s32 solid, s32 water, u32 surface,
                        const Vector4* start, Vector4* end, Vector4* out);
// The riding record's per-triangle contact: a sticky surface (flags bit 2) sets the record's byte
// +244; a surface with bit 3 of its byte +80 under a moving ride raises +424 to at least 0.6;
// otherwise the surface's message goes to the ride's context.
void ApplyStickySurface(void* ride, const CollisionTriangle* triangle);

struct PlacementQuery;

// The active force volumes (node kind 7 of the instances the placement grid finds over the object's
// world box, kind mask 128, at most 32) push the object at its position with their force turned
// into the world (PushAtPoint); with a physics-world body the owner's queued motion starts first.
void FUN_002480c0(ObjectRigidBody* record);
// The soft separation of `probe` (centre, radius in w) from the instances of `query` in order: the
// probe moves toward each box centre by r^2 x strength (+176) / max(d^2 - e^2, 0.01), at most r;
// `out` the entry probe less the moved one (w the probe's).
void FUN_00248838(ObjectRigidBody* record, Vector4* probe, const PlacementQuery* query,
                  Vector4* out);
// The object moved by that separation (MoveInstance's rule).
void FUN_00248a68(ObjectRigidBody* record, Vector4* probe, const PlacementQuery* query);

struct ObjectPlace;

// The object physics operations (object_physics_ops.cpp).
// Leaves the contact list of the register it is listed in; the contact mode and flags bit 12
// cleared in every case.
void FUN_00254428(ObjectRigidBody* record);
// Frees the contact list (+208) and leaves the motion list; the motion mode cleared.
void FUN_002544f8(ObjectRigidBody* record);
// Removes the physics-world body; modes 9 to 15 fall back to 1; unless the owner node has a queued
// motion record the instance stops hearing its own body's touches (context flags bit 15).
void FUN_002545c8(ObjectRigidBody* record);
// Both lists left and the body dropped; bit 0 of `flags` frees the record.
void FUN_00254030(ObjectRigidBody* record, u32 flags);
// The physics reset: a record not yet suspended (control bit 10) leaves both lists with its modes
// kept and is suspended; the activation (ActivateBody) lists it again.
void ResetBody(ObjectRigidBody* record);
// Stops the body (velocities and momenta zero) when the record has one.
void FUN_002541b8(ObjectRigidBody* record);
// Tuning values, each with its flag and, with a body, the body's own parameter: +180 (flags bit 15)
// the restitution, +168 (bit 13) the damping rate, +172 (bit 30) the contact drag, +176 (bit 14)
// the friction; the spin and rolling friction of the body only.
void FUN_002542a0_n32(ObjectRigidBody* record, f32 value);
void FUN_002542e0_n32(ObjectRigidBody* record, f32 value);
void FUN_00254310_n32(ObjectRigidBody* record, f32 value);
void FUN_00254340_n32(ObjectRigidBody* record, f32 value);
void FUN_00254380_n32(ObjectRigidBody* record, f32 value);
// The body's mass and box inertia from `mass` and the instance's model box; nothing without a body.
void FUN_002543a8_n32(ObjectRigidBody* record, f32 mass);
// The owner's current space stored, +192 = 0, +196 = `value`, flags bit 26 set.
void FUN_002549b8_n32(ObjectRigidBody* record, f32 value);
// `v` (x, y, z) clamped in place to the owner node's collision radius (+244).
void HoldRigidBodyMove(ObjectRigidBody* record, Vector4* v);
// The node's saved space (+240, 112 bytes made on first use) becomes a copy of `place`; nothing is
// saved when the heap refuses.
void SaveSpaceRecord(InstanceNodeType0* node, const ObjectPlace* place);
