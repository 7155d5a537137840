// A character's placements, one per chunk (400 bytes, owned by its InstanceContext): the layout
// the context's destructor frees, and the dismissal that Remove asks of it. The placement
// operations are built with character placement. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/core/math/vector.h"

struct InstanceContext;

struct CharacterPlacement {
  Vector4 rotation;   // quaternion
  Vector4 position;
  u32 flags;          // bit 0 Keep
  GameString chunk;   // the chunk's name
};
static_assert(sizeof(CharacterPlacement) == 48);

struct PlacementStore {
  u32 count;          // records in use, 0..8
  GameString chunk;
  CharacterPlacement records[8];
};
static_assert(offsetof(PlacementStore, records) == 16);
static_assert(sizeof(PlacementStore) == 400);

// Sends the character to its oldest remaining placement: 0 when sent, 1 when there was none.
s32 DismissToStore(PlacementStore* store, InstanceContext* context);
