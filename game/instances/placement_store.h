// Character placement: where an instance stands (CharacterPlacement: rotation, position, flags and
// the chunk's name) and a character's placements, one per chunk, in its PlacementStore (400 bytes,
// made on first use and owned by its InstanceContext). Dismissing a character sends it to its
// oldest placement; placing it gives it the newest one of a chunk; the character's object node
// holds the placement in force and applies it when the chunk is there. A record is in a chunk when
// the chunk list's lookup of its name gives that chunk. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/core/math/vector.h"

struct ChunkData;
struct InstanceContext;

inline constexpr u32 kPlacementKeep = 1;  // an absent chunk leaves the context alone
inline constexpr u32 kPlacementRecords = 8;

struct CharacterPlacement {
  Vector4 rotation;   // quaternion
  Vector4 position;
  u32 flags;          // bit 0 Keep; the others are carried
  GameString chunk;   // the chunk's name

  // Flags 0 and an empty name, then the chunk's name when a chunk is given (position and
  // rotation are not set). Retail 0x001958C8.
  static void Construct(CharacterPlacement* placement, ChunkData* chunk);
  // Copies `source` into `placement`, reusing the name's buffer (retail 0x001959A8).
  static CharacterPlacement* Assign(CharacterPlacement* placement,
                                    const CharacterPlacement* source);

  // Where the context stands (its quaternion and position brought up to date); the name becomes
  // its chunk's (kept when it stands in none), or the given chunk's.
  static void Take(CharacterPlacement* placement, InstanceContext* context, s32 keep);

  // Moves the context to the placement: a changed quaternion or position is written and the
  // context marked moved, then the world moves it into the chunk (its answer). With the chunk not
  // loaded the context is removed, unless Keep is set (0).
  static s32 Apply(CharacterPlacement* placement, InstanceContext* context);
};
static_assert(sizeof(CharacterPlacement) == 48);

struct PlacementStore {
  u32 count;          // records in use, 0..8, oldest first
  GameString chunk;   // where the character was made, later where it was last sent
  CharacterPlacement records[kPlacementRecords];
};
static_assert(offsetof(PlacementStore, records) == 16);
static_assert(sizeof(PlacementStore) == 400);

// Constructs `placement` as a copy of `source`; the assignment reuses the name's buffer.
void CopyCharacterPlacement(CharacterPlacement* placement, const CharacterPlacement* source);
void RecordPlacementIn(CharacterPlacement* placement, InstanceContext* context, ChunkData* chunk,
                       s32 keep);

// The context's store, made on first use with one record of where it stands in `chunk`.
PlacementStore* GetPlacementStore(InstanceContext* context, ChunkData* chunk);
// Drops the records whose chunk is not loaded or is being released; answers the count left.
u32 CompactStore(PlacementStore* store);
// Drops the records that are in `chunk`; answers the count left.
u32 ForgetChunkInStore(PlacementStore* store, ChunkData* chunk);
// Where the context stands in `chunk` as the newest record (the chunk's older records dropped; a
// full store drops its oldest). Answers 1.
s32 RecordInStore(PlacementStore* store, InstanceContext* context, ChunkData* chunk);
// Sends the character to its oldest remaining placement: 0 when sent, 1 when there was none.
s32 DismissToStore(PlacementStore* store, InstanceContext* context);
// CompactStore, then the context's Deactivate (its answer).
s32 DismissPlaces(PlacementStore* store, InstanceContext* context);
// Gives the character the newest record of `chunk` as its target: 1 when there was one, else 0.
s32 PlacePlacesInChunk(PlacementStore* store, InstanceContext* context, ChunkData* chunk);
