// The object contact code of a chunk's collider pass (collider_pass.h): object pairs as spheres or
// upright cylinders, objects against physics-world bodies and placement hulls, and the shared
// operations the pass calls on an object's ObjectRigidBody. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/physics/object_rigid_body.h"
#include "game/platform/module.h"
#include "game/world/bounding_box.h"

struct CollisionInformation;
struct InstanceNodeType0;
struct CollisionTriangle;
struct InstanceContext;
struct ObjectRigidBody;
struct PlacementQuery;
struct RigidBody;

// Bits of the record's flags word F (+140) and control word G (+144) the pass uses.
inline constexpr u32 kObjectTouchedOther = 1u << 19;  // F: a contact of this frame's contact pass
inline constexpr u32 kObjectTouchedWorld = 1u << 20;  // F: a world triangle contact of this frame
inline constexpr u32 kObjectTouched = 1u << 21;       // F: either
inline constexpr u32 kObjectFixed = 1u << 23;         // F: never moved apart
inline constexpr u32 kObjectCylinderMode = 5;         // contact mode: an upright cylinder
inline constexpr u32 kObjectSoftMode = 6;             // contact mode: soft separation

// The record's owner node, and its radius factor (+160: a cylinder's radius over its half-height).
inline InstanceNodeType0* ObjectOwner(const ObjectRigidBody* r) {
  return GuestPointer<InstanceNodeType0>(r->owner_node);
}
inline f32 ObjectRadiusFactor(const ObjectRigidBody* r) { return r->tuning[2]; }

// Contact pass of one object: the instances whose boxes meet its sphere `s` (centre, radius w) in
// its chunk's grid (at most 64), tested by kind, counted and told; then the tilt response and the
// carrier kept or dropped.
void FUN_00247490(ObjectRigidBody* record, const Vector4* s);
// Motion pass of one object: its contact list refreshed for its world box and its world triangle
// pass by motion mode (F bits 20 and 21 on a contact). Nothing while its clock is stopped.
void FUN_00249510(ObjectRigidBody* record);

// Two objects as spheres (either in contact mode 5: as cylinders): 1 when they overlapped and were
// moved apart. The move is I^2 / (2F) or I^2 / (4F) along the centre line, not the overlap I (the
// original's scaling, kept), no longer than the limiting radius.
s32 FUN_002498c8(ObjectRigidBody* a, const Vector4* sa, const Vector4* sb, ObjectRigidBody* b);
// The cylinder pair: horizontal moves only; spans that do not overlap vertically never touch.
s32 FUN_0024a078(ObjectRigidBody* a, const Vector4* sa, const Vector4* sb, ObjectRigidBody* b);
// The sphere pair with B's sphere taken from its node.
s32 FUN_00254830(ObjectRigidBody* a, const Vector4* sa, ObjectRigidBody* b);
// v (x, y, z) shortened to length r when longer; the first argument plays no part.
void FUN_002548d8_n32(u32 unused, Vector4* v, f32 r);
void FUN_00254868_n32(u32 unused, Vector4* v, f32 a, f32 b);  // limit min(a, b)

// The object against another instance's sized physics-world body, both as spheres: true when they
// touch (the body moved by the object's mass share and struck, the object slowed by its own).
s32 FUN_00247ba0(ObjectRigidBody* record, const Vector4* s, RigidBody* body);
// The object against each hull of a placement whose boxes meet the query box: true when any
// touched (pushed out by 0.99 of the push unless fixed, the push response, surface messages).
s32 FUN_00248bb8(ObjectRigidBody* record, const Vector4* s, const BoundingBox* box,
                 InstanceContext* other, CollisionInformation* collision);

// The world triangle passes of motion modes 6 (soft), 5 (an ellipsoid) and the others (a sphere).
s32 FUN_00249618(ObjectRigidBody* record, const Vector4* s);
s32 FUN_0024ac68(ObjectRigidBody* record, const Vector4* s);
s32 FUN_0024a7b8(ObjectRigidBody* record, const Vector4* s);

// The object operations the contact code calls (TellTouched, MoveInstance, FinishWorldContacts,
// the force volumes, the soft separation, the velocity responses and the carrier step) are declared
// with the record in object_rigid_body.h.
