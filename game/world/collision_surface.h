// A collision surface (144 bytes): the material of static collision, loaded from a chunk's instance
// section and copied into the world's fixed table of 128 surfaces, `G_CollisionSurfaces`, which
// triangles name by index (outside data: an index past the table reads a record of defaults). The
// world's code owns the table and its lookups; the instance sections read surfaces into the record.
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct CollisionSurface {
  u32 resource;  // resource word; bits 0-17 cleared by the loader
  s32 id;        // -1 from the loader; the collision code does not read it
  u32 flags;        // +8 collision flags, the disc's surface word
  f32 physical[7];  // +12 values 1-3, the two 1.0 ones (+24, +28), values 4-5 (+32, +36)
  u32 unused_28[2];
  Vector4 vector;       // +48 flow velocity
  u8 damage[32];        // +64 contact message: a DamageRecord, then bytes carried unread
  u16 kind;             // +96 the disc's surface short
  u16 sounds_0_4_5[3];  // +98 sound ids of contact kinds 0, 4, 5
  u16 sounds_1_2_3[3];  // +104 sound ids of contact kinds 1, 2, 3
  u16 particles[3];     // +110 particle ids of contact kinds 0, 4, then 1 and 2
  f32 levels[5];        // +116 sound levels of kinds 0, 4, 5, 1 and 2, 3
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

inline constexpr u32 kCollisionSurfaceFlags = 0x000FF000u;  // every default record's flags
inline constexpr u16 kNoSurfaceId = 0xFFFF;

// The table's record `index` (index 128 or more: the module's own record of defaults, never past
// the table).
CollisionSurface* CollisionSurfaceAt(u32 index);

// Writes the defaults: word +0 bits 0-17 cleared, +4 -1, flags 0x000FF000, the five values 0.5 and
// the two 1.0 ones, the flow vector (0, 0, 0, 1), the contact message made and its vector the
// origin again, ids 0xFFFF (the kind-5 sound and +96 untouched), factors -1.0; answers the record.
CollisionSurface* InitCollisionSurface(CollisionSurface* surface);
// Copies the table's fields of `surface` into record StoredCollisionSurfaces of the table at
// `table` (always G_CollisionSurfaces) and counts it. A full table (or a count that is not one of
// its records) takes nothing: one line, the count stays.
void CopySurfaceIntoTable(CollisionSurface* table, const CollisionSurface* surface);
// The surface of a packed triangle (bits 54-63) and of an unpacked one (+48).
CollisionSurface* GetCollisionSurface(const u64* triangle);
struct CollisionTriangle;
CollisionSurface* GetTriangleSurface(const CollisionTriangle* triangle);
// Contact kinds 0-5 by their low 8 bits: the sound id, with the kind's volume factor written to
// `factor` (kinds above 5: 0xFFFF, the float untouched); the particle id of kinds 0, 1, 2 and 4
// (0xFFFF for the others).
u16 GetSurfaceSound(const CollisionSurface* surface, u32 kind, f32* factor);
u16 GetSurfaceSoundId(const CollisionSurface* surface, u32 kind);
u16 GetSurfaceParticle(const CollisionSurface* surface, u32 kind);

// Start-up: every record the defaults, the count 0, the contact set's hull plane cache made.
// InitCollisionStatics does it for flag 1 and priority 0xFFFF only.
void ConstructCollisionModule();
void InitCollisionStatics(u32 initialise, u32 priority);
// The hull plane cache at 0x3C2420 (physics' AddTriangleContact uses it): 64 records of 80 bytes,
// each +0..+7 = 0 and three origin points at +16, +32, +48; its next-entry index 0.
// Also FUN_002882e8; the cache is also TriangleVolumeCache.
void ConstructHullPlaneCache();
