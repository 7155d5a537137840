// The world's collision record of an instance, embedded in its InstanceContext (132 bytes; the
// context reserves up to its +160): the hulls it collides with, from one of four sources tried in
// order (its own box hull, a borrowed hull, its model's collision part, the hull set of its kind-4
// node), hull k's world matrix, the per-hull joint matrices and surface indices, its world box and
// its place in the placement grid. Model records and hull sets come from model data: the hull
// counts they give are used as they stand, every index asked for is checked. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/platform/module.h"
#include "game/world/bounding_box.h"

struct ChunkData;
struct CollisionHull;
struct CollisionSurface;
struct InstanceContext;

struct CollisionInformation {
  InstanceContext* owner;
  u32 box_hull;       // owned hull built by SetCollisionBox; source 1
  u32 borrowed_hull;  // a hull owned elsewhere; source 2
  u32 scenery_cell;   // the chunk's scenery cell that lists the owner
  u32 grid;           // the placement grid holding the owner
  s32 grid_cell;      // -1: none
  u32 skip_partner;   // the instance that queries made by the owner skip with it
  u32 fixed_matrix;   // owned copy of a fixed world matrix, or 0
  u32 flags;          // kCollision* bits; the higher ones kept
  u32 flags_high;
  u32 unused_28[2];
  u8 world_box[32];        // minimum, maximum (Vector4 each): every hull in world space
  u8 local_box[32];        // the instance's own box in model space
  u32 model_record;        // the collision part of the instance's model; source 3
  u32 joint_matrices;      // owned: one 64-byte matrix per hull of the model record
  s32 joint_matrix_count;  // -1 after destruction
  u32 cache_key;           // the model record the joint matrices and surfaces were made for
  u32 surface_table;       // owned: a u16 surface index per hull
};
static_assert(offsetof(CollisionInformation, borrowed_hull) == 8);
static_assert(offsetof(CollisionInformation, skip_partner) == 24);
static_assert(offsetof(CollisionInformation, fixed_matrix) == 28);
static_assert(offsetof(CollisionInformation, flags) == 32);
static_assert(offsetof(CollisionInformation, world_box) == 48);
static_assert(offsetof(CollisionInformation, local_box) == 80);
static_assert(offsetof(CollisionInformation, model_record) == 112);
static_assert(offsetof(CollisionInformation, cache_key) == 124);
static_assert(offsetof(CollisionInformation, surface_table) == 128);
static_assert(sizeof(CollisionInformation) == 132);

inline constexpr u32 kCollisionUnusedBit = 1u;
inline constexpr u32 kCollisionCacheJoints = 2u;
inline constexpr u32 kCollisionThinBox = 4u;

// The collision part of a model that the record reads.
inline constexpr u32 kModelRecordHullCount = 72;  // u8
inline constexpr u32 kModelRecordHulls = 132;     // u32: consecutive 32-byte hull headers
inline constexpr u32 kModelRecordJoints = 136;    // u32: a signed joint byte per hull, -1 none

inline BoundingBox* WorldBox(CollisionInformation* info) {
  return reinterpret_cast<BoundingBox*>(info->world_box);
}
inline BoundingBox* LocalBox(CollisionInformation* info) {
  return reinterpret_cast<BoundingBox*>(info->local_box);
}

// Constructs the record with `owner` as its owner (no hulls, no grid cell, joint caching on); the
// boxes are left as they are.
CollisionInformation* InitCollisionInformation_(CollisionInformation* info, InstanceContext* owner);
// Frees the box hull, the fixed matrix, the joint matrices and the surface table; bit 0 of `flags`
// frees the record (the context's embedded record is destroyed with 2). Borrowed hulls, the model
// record and the hull set are not the record's.
void DestroyObjectCollision(CollisionInformation* info, u32 flags);

// The hull count of the deciding source (0 for none) and hull k's header (0 for none).
s32 GetHullCount(CollisionInformation* info);
CollisionHull* GetCollisionModel(CollisionInformation* info, s32 k);
// Hull k and its world matrix under the instance matrix `matrix`; with no source the hull is 0 and
// `out_matrix` untouched.
void GetHullAndMatrix(CollisionInformation* info, const Matrix4x4* matrix, s32 k,
                      CollisionHull** out_hull, Matrix4x4* out_matrix);
// The same under the owner's current matrix (UpdateObjectMatrix). Also known as `FUN_001f0cc8`.
void GetInstanceHull(CollisionInformation* info, s32 k, CollisionHull** out_hull,
                     Matrix4x4* out_matrix);
// The matrix of joint `joint` for hull k, from the skeleton when it gives one (kept in the cache),
// else the cached one, else identity.
void CopyMatrixAtIndex(CollisionInformation* info, s32 joint, s32 k, Matrix4x4* out);
// Rebuilds the joint matrix cache (identities) and the surface table for the model record.
void MakeJointMatrices(CollisionInformation* info);
// The world box of every hull under `matrix`, into `box`; without hulls the local box re-boxed.
// Also known to the instance code with the ObjectPlace (whose first 64 bytes are its matrix).
void GetInstanceHullBounds(CollisionInformation* info, const Matrix4x4* matrix, BoundingBox* box);

// Surface indices: hull k's own (0xFFFF for source 4 and none), the table's entry k (0 outside the
// hulls), hull k's CollisionSurface (0 without hulls or for an entry past the table).
u16 GetHullSurface(CollisionInformation* info, s32 k);
u16 HullSurfaceIndex(CollisionInformation* info, s32 k);  // also FUN_001f0f68
CollisionSurface* GetHullCollisionSurface(CollisionInformation* info, u8 k);
// A new table of n entries (not initialised); 0 when the heap refuses it.
u16* AllocateHullSurfaces(CollisionInformation* info, s32 n);
// A new table with each hull's own surface index (0xFFFF for source 4); nothing without hulls.
void CopyHullSurfaces(CollisionInformation* info);
void SetAllHullSurfaces(CollisionInformation* info, u16 value);
// The word's low 16 bits become the surface id of hull `hull` in the per-hull table, made from the
// hulls' own ids first when there is none. A box or borrowed hull takes it whatever the index; an
// index past the hull count (or a table the heap refused) changes nothing.
void SetHullSurface(CollisionInformation* info, u32 hull, u32 word);
void SetHullOwnSurface(CollisionInformation* info, s32 k, u16 value);
// Sets the thin bit when the local box is thinner than 0.05 on some axis (never cleared), then
// CopyHullSurfaces.
void MarkThinAndCopySurfaces(CollisionInformation* info);

// The world box becomes (minimum, maximum); with `rebuild_hull` the box hull is built anew from
// them, with `keep_box` the local box is set too. A refused hull leaves the record without one.
void SetCollisionBox(CollisionInformation* info, const Vector4* minimum, const Vector4* maximum,
                     s32 rebuild_hull, s32 keep_box);
// SetCollisionBox(-h, h, ...), the signs flipped bitwise (0.0 becomes -0.0), w kept.
void SetCentredCollisionBox(CollisionInformation* info, const Vector4* half, s32 rebuild_hull,
                            s32 keep_box);
// A fixed placement matrix (a copy, replacing an earlier one) and the world box under it; a
// refused copy leaves the record without a fixed matrix. Also SetFixedCollisionMatrix.
void SetCollisionMatrix(CollisionInformation* info, const Matrix4x4* matrix);
// The owner's collision-solid bit (flag 0x80000), and the owner on the moved-contexts list.
void SetCollisionSolid(CollisionInformation* info, s32 on);
// After a move: stale joint matrices rebuilt, the world box recomputed (no fixed matrix) and the
// owner re-homed in its chunk; answers the chunk it stands in afterwards (0: none).
// Also known as `RefreshCollisionInfo`.
ChunkData* StepObjectCollision(CollisionInformation* info);

// The instance's current world matrix: the fixed collision matrix when set, else its ObjectPlace
// brought up to date.
Matrix4x4* UpdateObjectMatrix(InstanceContext* instance);
