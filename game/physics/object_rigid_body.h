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
