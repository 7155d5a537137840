// A collision surface (144 bytes): the material of static collision, loaded from a chunk's instance
// section and copied into the world's fixed table of 128 surfaces, `G_CollisionSurfaces`, which
// triangles name by index. The world's code owns the table and its lookups; the record's layout is
// here because the instance sections read surfaces into it. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct CollisionSurface {
  u32 word_00;              // bits 0-17 cleared by the loader
  s32 word_04;              // -1 from the loader
  u32 flags;                // +8 collision flags, the disc's surface word
  f32 physical[7];          // +12 values 1-3, the two 1.0 ones (+24, +28), values 4-5 (+32, +36)
  u32 unused_28[2];
  Vector4 vector;           // +48 flow velocity
  u8 damage[32];            // +64 contact message: a DamageRecord, then bytes carried unread
  u16 kind;                 // +96 the disc's surface short
  u16 sounds_0_4_5[3];      // +98 sound ids of contact kinds 0, 4, 5
  u16 sounds_1_2_3[3];      // +104 sound ids of contact kinds 1, 2, 3
  u16 particles[3];         // +110 particle ids of contact kinds 0, 4, then 1 and 2
  f32 levels[5];            // +116 sound levels of kinds 0, 4, 5, 1 and 2, 3
  u32 unused_88[2];
};
static_assert(offsetof(CollisionSurface, flags) == 8);
static_assert(offsetof(CollisionSurface, physical) == 12);
static_assert(offsetof(CollisionSurface, vector) == 48);
static_assert(offsetof(CollisionSurface, damage) == 64);
static_assert(offsetof(CollisionSurface, kind) == 96);
static_assert(offsetof(CollisionSurface, sounds_1_2_3) == 104);
static_assert(offsetof(CollisionSurface, particles) == 110);
static_assert(offsetof(CollisionSurface, levels) == 116);
static_assert(sizeof(CollisionSurface) == 144);

inline constexpr u32 kMostCollisionSurfaces = 128;

// Appends a copy of `surface` to the table at `table` (always G_CollisionSurfaces) at its count
// (StoredCollisionSurfaces), which grows by one. Never called with a full table.
void CopySurfaceIntoTable(CollisionSurface* table, const CollisionSurface* surface);
