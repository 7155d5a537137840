// Dynamic scenery: pieces of a chunk's scenery that follow a looping key track (position, three
// angles and visibility, 25 frames a second), each drawn by its own single-entry SceneryMeshes.
// The record and its pieces come from the chunk's SM2 file (disc or mod data): a piece count the
// bytes cannot hold and key reads outside a piece's key block are refused. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/instances/game_node.h"
#include "game/platform/module.h"

struct ChunkView;
struct DynamicSceneryPart;
struct TimeClock;

inline constexpr u32 kDynamicSceneryNodeClass = 4;
inline constexpr u32 kDynamicSceneryClassId = 5655;

// The piece's key-block cursor of the current frame pair (owned by the node).
struct TrackPlayer {
  u32 descriptor;  // address of the piece's layout word (piece +16)
  u32 block;       // the key block
  u32 table;       // its track table
  u32 row;         // the current frame's key row
  u32 next_row;    // the next frame's
};
static_assert(sizeof(TrackPlayer) == 20);

// One update's walk over the channels (the cutscene track players use the same form).
struct TrackCursor {
  u16 flags;       // bit 0: the next channel is a constant; shifted after each channel
  u16 mask;        // shifted alongside
  u32 constants;   // next constant
  u32 row;         // next value of the current frame's row
  u32 next_row;    // and of the next frame's
};
static_assert(sizeof(TrackCursor) == 16);

struct DynamicSceneryNode {
  GameNode base;
  DynamicSceneryPart* piece;
  u32 said_bad_keys;  // 1 once the piece's refused keys were reported
  u32 unused_32;
  f32 time;           // track time in seconds
  TrackPlayer* player;
  u32 meshes;         // SceneryMeshes with one entry, 0 none

  // Retail 0x002017B0.
  static u32 GetClassId(DynamicSceneryNode* node);

  // Retail 0x002017C0.
  static void Destroy(DynamicSceneryNode* node, u32 flags);

  // The owner becomes an item (flag 0x40000), and the node's owner when it has none (retail
  // 0x002019A8).
  static void SetOwner(DynamicSceneryNode* node, InstanceContext* instance);

  // The owner's place brought up to date and copied into the meshes' entry (retail 0x00201A18).
  static void PlaceMeshes(DynamicSceneryNode* node);

  // Retail 0x00201A60.
  static u32 Draw(DynamicSceneryNode* node, ChunkView* view);

  // Retail 0x00201A80.
  static u32 DrawCulled(DynamicSceneryNode* node, ChunkView* view);
};
static_assert(offsetof(DynamicSceneryNode, piece) == 24);
static_assert(offsetof(DynamicSceneryNode, time) == 36);
static_assert(offsetof(DynamicSceneryNode, player) == 40);
static_assert(offsetof(DynamicSceneryNode, meshes) == 44);
static_assert(sizeof(DynamicSceneryNode) == 48);

// The loader's entry points (ReadDynamicScenery, NewDynamicSceneryNode, the set-up, the animation
// and the collision set-up) are declared in game/world/chunk_scenery.h.

// Animates by the clock's elapsed time while it runs; answers 1. Also `AnimateDynamicScenery`.
s32 DynamicSceneryNodeUpdate(DynamicSceneryNode* node, TimeClock* clock);

// Reads the cursor's next channel as an angle in 16-bit units, blending the two rows along the
// shorter arc by t. Also known as `GetDynamicSceneryRotationResult`.
void ReadTrackAngle(s32* out, TrackCursor* cursor, f32 t);
