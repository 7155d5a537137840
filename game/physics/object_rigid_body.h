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
  u32 word_88;                      // +136 0xFFFFFFFF at construction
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

// The force at a world point, by the record's contact mode: on its mover's velocity or on its
// physics-world body.
// Also known as `PushAtPoint`.
void FUN_0024c508(ObjectRigidBody* record, const Vector4* force, const Vector4* point);
// A velocity handed to the body at a world point: simple movers add it to their motion velocity,
// rigid bodies take it as an impulse at the point. Also known as `FUN_0024c3f0`.
void PushRigidBody(ObjectRigidBody* record, const Vector4* velocity, const Vector4* point);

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
// stored and is neither listed nor unlisted. Also known as `SetBodyMode`.
void FUN_00246c10(ObjectRigidBody* record, u32 mode);
// The motion mode (flags bits 4-7): 1 to 15 list the record in the chunk's motion list, 1 to 8
// with a contact list of its own (made on first use), 9 to 15 with a body; 0 unlists it and frees
// its contact list. Also known as `SetColliderMode`.
void FUN_00246f70(ObjectRigidBody* record, u32 mode);
// The record's physics-world body for mode `mode` (9 a sized body, 10 to 15 a hull body), placed
// where its instance stands. Nothing is made when the world is full or the heap refuses.
void FUN_00247270(ObjectRigidBody* record, u32 mode);
// The size scale (+184, flags bit 16) with the body's mass and inertia derived again by the motion
// mode. Also known as `SetBodyMass`.
void FUN_00246a88_n32(ObjectRigidBody* record, f32 scale);
// A suspended record (control bit 10) listed again and its body made when its mode asks for one;
// others are left alone. Also known as `ActivateBody`.
void FUN_00246950(ObjectRigidBody* record);
// Clears the gravity flags (flags bit 17 and the owner node's bit 2); the gravity scale stays.
void FUN_00254260(ObjectRigidBody* record);
// Ends the record's frame contact state: carrier and support dropped, flags bits 19-21 cleared,
// control bits 1 and 5 cleared and bit 24 set when the frame had a contact.
void FUN_00254a10(ObjectRigidBody* record);
// Slot 17 of the body's class table with `value`, when the record has a body.
void FUN_002546f0(ObjectRigidBody* record, u32 value);
// By the record's physics mode: a mover's velocity gains the change, a rigid body takes it as an
// impulse at the point. Stand-in: nothing moves.
void ApplyVelocityChange(ObjectRigidBody* record, const Vector4* change, const Vector4* point);
// The magnet's pull on `point` into `out` (w 1.0): the direction (control-word bits 8-9: 0 from the
// magnet owner's position toward the point, 1 row 2 of the owner's place matrix, 2 and 3 none),
// made unit (0 for a direction of squared length 2.4999998e-9 or less) and scaled by the strength
// (+156) for kinds (bits 6-7) 0 and 3; kinds 1 and 2, and a magnet without an owner, pull nothing.
void MagnetPull(ObjectRigidBody* magnet, const Vector4* point, Vector4* out);

// Clamps `v` (x, y, z, in place) to the owner node's collision radius (+244): scaled by radius /
// length when the radius is below its length. Also known as `ClampToCollisionRadius`.
void FUN_00254940(ObjectRigidBody* record, Vector4* v);

// One frame of the body's tilt relaxation over `dt` seconds: `up` receives the up vector after it,
// the instance turned to it and nudged against it. Stand-in until the tilt relaxation lands.
// Also known as `RightRigidBody`.
void FUN_0024b808_n32(ObjectRigidBody* record, Vector4* up, f32 dt);
