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
// Mode 0-15 into flags bits 0-3; modes above 8 give the record a dynamic body, lower ones release
// it. Stand-in until the physics step lands: the mode is stored, no dynamic body is made.
void SetBodyMode(ObjectRigidBody* record, u32 mode);
// Mode 0-15 into flags bits 4-7 (modes up to 8 list the record as a collider). Stand-in: the mode
// is stored, nothing is listed.
void SetColliderMode(ObjectRigidBody* record, u32 mode);
// The mass on the owner node, marked set, the body's mass and inertia re-derived. Stand-in:
// nothing changes.
void SetBodyMass(ObjectRigidBody* record, f32 mass);
// Lists the record in its chunk's collider list and makes its dynamic body when its mode asks for
// one. Stand-in: nothing changes.
void ActivateBody(ObjectRigidBody* record);
// By the record's physics mode: a mover's velocity gains the change, a rigid body takes it as an
// impulse at the point. Stand-in: nothing moves.
void ApplyVelocityChange(ObjectRigidBody* record, const Vector4* change, const Vector4* point);
// The magnet's pull on `point` into `out` (w 1.0): the direction (control-word bits 8-9: 0 from the
// magnet owner's position toward the point, 1 row 2 of the owner's place matrix, 2 and 3 none),
// made unit (0 for a direction of squared length 2.4999998e-9 or less) and scaled by the strength
// (+156) for kinds (bits 6-7) 0 and 3; kinds 1 and 2, and a magnet without an owner, pull nothing.
void MagnetPull(ObjectRigidBody* magnet, const Vector4* point, Vector4* out);

// One frame of the body's tilt relaxation over `dt` seconds: `up` receives the up vector after it,
// the instance turned to it and nudged against it. Stand-in until the tilt relaxation lands.
// Also known as `RightRigidBody`.
void FUN_0024b808_n32(ObjectRigidBody* record, Vector4* up, f32 dt);
