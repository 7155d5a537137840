// The world's collision record of an instance, embedded in its InstanceContext (132 bytes), and the
// operations of it that the instance framework calls. The world's own code gives the fields their
// behaviour; the layout is here because the other subsystems read the boxes and the partner
// through the context. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct ChunkData;
struct InstanceContext;

struct CollisionInformation {
  InstanceContext* owner;
  u32 box_hull;         // owned hull of a scripted box
  u32 borrowed_hull;    // a hull owned elsewhere
  u32 scenery_cell;     // the chunk's scenery cell that lists the owner
  u32 grid;             // the placement grid holding the owner
  s32 grid_cell;        // -1: none
  u32 skip_partner;     // the instance that queries made by the owner skip with it
  u32 fixed_matrix;     // owned copy of a fixed world matrix, or 0
  u32 flags;            // bit 1: cache joint matrices; bit 2: thin box
  u32 flags_high;
  u32 unused_28[2];
  u8 world_box[32];     // minimum, maximum (Vector4 each)
  u8 local_box[32];
  u32 model_record;
  u32 joint_matrices;
  s32 joint_matrix_count;
  u32 cache_key;
  u32 surface_table;
};
static_assert(offsetof(CollisionInformation, borrowed_hull) == 8);
static_assert(offsetof(CollisionInformation, skip_partner) == 24);
static_assert(offsetof(CollisionInformation, flags) == 32);
static_assert(offsetof(CollisionInformation, world_box) == 48);
static_assert(offsetof(CollisionInformation, local_box) == 80);
static_assert(offsetof(CollisionInformation, model_record) == 112);
static_assert(offsetof(CollisionInformation, surface_table) == 128);
static_assert(sizeof(CollisionInformation) == 132);

// Constructs the record with `owner` as its owner.
CollisionInformation* InitCollisionInformation_(CollisionInformation* info, InstanceContext* owner);
// Destroys the record; bit 0 of `flags` frees it (the context's embedded record is destroyed with 2).
void DestroyObjectCollision(CollisionInformation* info, u32 flags);
// After a move: rebuilds stale hulls and the world box and re-homes the owner in its chunk's
// placement grid; answers the chunk the owner stands in afterwards (0: none).
ChunkData* StepObjectCollision(CollisionInformation* info);
// The world box of the record's hulls at the place, into `box` (minimum, then maximum).
struct ObjectPlace;
struct Vector4;
void GetInstanceHullBounds(CollisionInformation* info, ObjectPlace* place, Vector4* box);
// The record's collision box from the two corners: with `rebuild_hull` its box hull is rebuilt from
// them and the world box stored; with `keep_box` the box itself is kept as well.
void SetCollisionBox(CollisionInformation* info, const Vector4* minimum, const Vector4* maximum, s32 rebuild_hull,
                     s32 keep_box);
