// Drop shadows: the shape records (circles on skeleton joints, capsules between two joints, one
// plain shape under the instance), the distance levels that hold them, the slot records of an
// instance's ShadowNode, the casting of a level into its chunk's shadow table and the table's
// drawing through the shadow meshes (one rigid model per shadow kind, loaded at start-up). The
// shapes come from script commands and disc data: kinds, joints and slot numbers are bounded before
// use. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/instances/game_node.h"

struct InstanceContext;
struct RigidModel;
struct GraphicsTableRecord;
struct RigidModelData;

inline constexpr u32 kShadowRecordSize =
    32;  // what the shadow makers allocate for a shape or level
inline constexpr u32 kShadowReferenceSize = 12;  // a ShadowSlot
inline constexpr u32 kShadowNodeClassId = 5160;
inline constexpr u32 kShadowKinds = 8;
inline constexpr u32 kShadowEntryBytes = 96;
inline constexpr u32 kShadowJoints = 64;

// The 20-byte head of the three shapes.
struct ShadowHead {
  f32 offset[3];  // in joint space (circles, capsules) or instance space (the plain shape)
  f32 one;        // 1.0
  u8 kind;        // the shadow mesh that draws it (0..7; larger draws with mesh 0)
};

struct ShadowCircle {
  f32 offset[3];
  f32 one;
  u8 kind;
  u8 joint;
  u8 pad[2];
  f32 radius;
  f32 second_size;
  u32 next;  // the next circle of the level
  // Also known as `InitCircleShadow`.
  static ShadowCircle* Construct(ShadowCircle* circle, u32 kind, u32 joint, f32 radius, f32 second);
};
static_assert(offsetof(ShadowCircle, joint) == 17);
static_assert(offsetof(ShadowCircle, radius) == 20);
static_assert(offsetof(ShadowCircle, next) == 28);
static_assert(sizeof(ShadowCircle) == 32);

// What the shadow command calls a "mesh" shape.
struct ShadowCapsule {
  f32 offset[3];
  f32 one;
  u8 kind;
  u8 first_joint;
  u8 second_joint;
  u8 pad;
  f32 radius;
  u32 next;  // the next capsule of the level
  // Also known as `InitMeshShadow`.
  static ShadowCapsule* Construct(ShadowCapsule* capsule, u32 kind, u32 first, u32 second,
                                  f32 radius);
};
static_assert(offsetof(ShadowCapsule, second_joint) == 18);
static_assert(offsetof(ShadowCapsule, next) == 24);
static_assert(sizeof(ShadowCapsule) == 28);

// The rectangle under the whole instance.
struct ShadowPlain {
  f32 offset[3];
  f32 one;
  u8 kind;
  u8 pad[3];
  f32 width;
  f32 depth;
  // Also known as `InitRectangleShadow`.
  static ShadowPlain* Construct(ShadowPlain* plain, u32 kind, f32 width, f32 depth);
  // Width and depth both `size`. Also known as `MakeRectangleShadow`.
  static ShadowPlain* ConstructSquare(ShadowPlain* plain, u32 kind, f32 size);
};
static_assert(offsetof(ShadowPlain, width) == 20);
static_assert(sizeof(ShadowPlain) == 28);

// One distance level of a slot.
struct ShadowShapes {
  u64 joint_mask;   // bit j: a circle or capsule uses joint j (bit 31 sets 31..63)
  u32 distance;     // bits 0-9 the level distance d, bits 10-31 d x d
  f32 cast_length;  // at this level's distance
  u32 plain;        // ShadowPlain or 0
  u32 circles;      // first ShadowCircle or 0
  u32 capsules;     // first ShadowCapsule or 0
  u32 next;         // the next (further) level or 0
  // Also known as `InitShadowRecord`.
  static ShadowShapes* Construct(ShadowShapes* set, f32 distance, f32 cast_length);
  // Also known as `MakeBoxShadowRecord`.
  static ShadowShapes* ConstructPlain(ShadowShapes* set, ShadowPlain* plain, f32 distance,
                                      f32 cast_length);
  // Also known as `SetRectangleShadow`.
  static void SetPlain(ShadowShapes* set, ShadowPlain* plain);
  // Put the shape first in its list and set its joints' mask bits. Also known as
  // `AddCircleShadow` and `AddMeshShadow`.
  static void AddCircle(ShadowShapes* set, ShadowCircle* circle);
  static void AddCapsule(ShadowShapes* set, ShadowCapsule* capsule);
  // Frees the plain shape, both lists and the further levels (each cleared and freed); the set
  // itself is left, emptied.
  static void Clear(ShadowShapes* set);
};
static_assert(offsetof(ShadowShapes, distance) == 8);
static_assert(offsetof(ShadowShapes, plain) == 16);
static_assert(offsetof(ShadowShapes, next) == 28);
static_assert(sizeof(ShadowShapes) == 32);

inline u32 ShadowLevelDistance(const ShadowShapes* set) { return set->distance & 0x3FFu; }
inline u32 ShadowLevelReach(const ShadowShapes* set) { return (set->distance >> 10) & 0xFFFFFu; }

struct ShadowSlot {
  f32 cast_length;  // at distance 0
  u32 reach;        // the squared distance from which the slot casts nothing
  u32 first;        // the first ShadowShapes level or 0
  // Also known as `InitShadowSlot` and `MakeShadowReference`.
  static ShadowSlot* Construct(ShadowSlot* slot, ShadowShapes* first, f32 cast_length);
};
static_assert(sizeof(ShadowSlot) == 12);

// Deletes the rest of the list (flags 3) and frees the record itself when bit 0 of flags is set.
void DeleteShadowCircles(ShadowCircle* first, u32 flags);
void DeleteShadowCapsules(ShadowCapsule* first, u32 flags);

// The shadow kind of a shadow command id or token tag: 187 0, 188 2, 189 1, 190 3, 269 4, 270 6,
// 271 5, 272 7, anything else -1. Also known as `ShadowKindOfToken`.
s32 ShadowShapeOfToken(u32 id);

// One entry of a chunk's shadow table.
struct ShadowEntry {
  Matrix4x4 frame;  // the joint's or instance's world matrix (capsules: the basis the cast built)
  f32 offset[3];
  u8 kind;
  u8 pad[3];
  f32 size[3];  // along rows 0, 1 (the distance from the shadow point; the clipped depth once
                // drawn) and 2
  u32 unused;
};
static_assert(offsetof(ShadowEntry, kind) == 76);
static_assert(offsetof(ShadowEntry, size) == 80);
static_assert(sizeof(ShadowEntry) == kShadowEntryBytes);

// A chunk's shadow table (the chunk's +476): two halves, one filled by this frame's casts.
struct ChunkShadows {
  u32 halves[2];  // capacity x 96 bytes each
  u32 counts[2];
  u32 filling;    // the half being filled (halves[0] or halves[1])
  u32 count;      // the address of that half's count
  u32 capacity;   // of each half

  // Both halves made with every entry's word +76 zero, the first being filled; a refused block
  // leaves that half 0 with capacity 0 (the table takes no entries).
  static ChunkShadows* Construct(ChunkShadows* table, u32 capacity);
  static void Destroy(ChunkShadows* table, u32 flags);
  // The other half is filled from now on, from count 0.
  static void Swap(ChunkShadows* table);
  // The next entry with kind, offset and sizes (its frame left to the caller), or 0 when full.
  static ShadowEntry* Add(ChunkShadows* table, u32 kind, f32 ox, f32 oy, f32 oz, f32 s0, f32 s1,
                          f32 s2);
  // Every entry of the current half: an upright frame on its position, its depth clipped to the
  // six view planes (an entry wholly outside is skipped), the kind's mesh handed to the host with
  // its three matrices; then the halves are swapped.
  static void Draw(ChunkShadows* table, const Vector4* planes, const Matrix4x4* ignored,
                   const Matrix4x4* frustum);
};
static_assert(sizeof(ChunkShadows) == 28);

ShadowEntry* ConstructShadowEntry(ShadowEntry* entry);
// The frame the drawing stands on the entry's position: rows C, (0, 1, 0) and T, C the horizontal
// normal of the entry's row 2 and T across it (the default X and Z axes when row 2 is nearly
// vertical).
void ShadowUprightFrame(const ShadowEntry* entry, Matrix4x4* frame);
// The kind's mesh with the entry's scale times each matrix.
void DrawShadowEntry(ShadowEntry* entry, const Matrix4x4* a, const Matrix4x4* b,
                     const Matrix4x4* c);
// The mesh of a shadow kind (kinds above 7 take mesh 0's slot).
RigidModel* ShadowMeshOfKind(u32 kind);

// Casting. The table is the chunk's; a chunk without one takes no casts.
void CastShadow(ShadowShapes* level, InstanceContext* c, f32 cast_length);
void CastCircleShadows(ShadowCircle* first, const Vector4* point, const Matrix4x4* joints,
                       ChunkShadows* table);
void CastCapsuleShadows(ShadowCapsule* first, const Vector4* point, const Matrix4x4* joints,
                        ChunkShadows* table);
void CastPlainShadow(ShadowPlain* plain, const Vector4* point, const Matrix4x4* m,
                     ChunkShadows* table);
// The chunk's shadow table (the chunk's +476), or 0.
ChunkShadows* ChunkShadowTable(ChunkData* chunk);

// Start-up: the host's shadow pass set up, then the shadow meshes loaded (true) or looked up in
// the mesh table (false). Also known as `StartShadowPass` (0 false, 1 true).
void InitShadows(bool load);
void LoadShadowMeshes(bool load);
// The model or mesh of `id`: found (one more reference, hold flag cleared) or read from the file
// "<table folder>\<name>" upper-cased; 0 when the heap refuses.
RigidModelData* LoadShadowModel(GraphicsTableRecord* table, const char* name, u32 id);
RigidModel* LoadShadowMesh(GraphicsTableRecord* table, const char* name, u32 id);
RigidModel* MeshConstruct(RigidModel* mesh, u32 id);
