// The world's side of a chunk's two files: the scenery and dynamic-scenery records read from the
// SM2 file, the dynamic-scenery node's set-up and animation, the chunk's graphics-set holder, the
// end and teardown of the SM2 item, the chunk's per-chunk objects and the release of its resources.
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/animation/dynamic_scenery.h"
#include "game/platform/module.h"

struct BinaryReader;
struct ChunkData;
struct GameString;
struct GameNode;
struct InstanceContext;
struct SM2Item;

// The chunk's 20-byte graphics-set holder (first word: the chunk), made on first use; +8 holds the
// dynamic-scenery record.
struct GraphicsSetHolder {
  ChunkData* chunk;
  u32 reserved;  // 0 when made, not read
  DynamicSceneryBlock dynamic;
};
static_assert(sizeof(GraphicsSetHolder) == 20);
static_assert(offsetof(GraphicsSetHolder, dynamic) == 8);

// Reads the chunk's scenery from the SM2 scenery sub-section (the reader stays valid until the
// ImmediateReader queued after it is reached).
void ReadScenery(ChunkData* chunk, BinaryReader* reader);
// Reads the dynamic-scenery record: its first word, the piece count and the pieces (defaults
// first). A count the bytes left cannot hold, or one the heap cannot serve, leaves the record
// without pieces.
void ReadDynamicScenery(DynamicSceneryBlock* record, BinaryReader* reader);
// The chunk's dynamic-scenery holder (+484), made on first use; null when the heap refuses it.
GraphicsSetHolder* ChunkDataDynamicScenery(ChunkData* chunk);
// A new dynamic-scenery node (game/world/dynamic_scenery_node.h): a 48-byte game node with its
// class table and six further words zero (null when the heap refuses it).
GameNode* NewDynamicSceneryNode();
// Gives the node its piece (`entry`): a new track player and single-entry meshes (the old ones
// released), the piece's mesh or LOD from the graphics tables, its box to the meshes and to the
// owner. Also known as `SetUpDynamicSceneryNode`.
void DynamicSceneryNode_SetModel(GameNode* node, u32 entry);
// Advances the track by dt seconds and places, turns, shows or hides the owner; dt 0 places a new
// piece. Also known as `DynamicSceneryNode::Animate`.
void DoDynamicSceneryAnimation(GameNode* node, f32 dt);
// The clock number dynamic-scenery instances run on (the low byte of G_DynamicSceneryClockIndex).
u8 DynamicSceneryClockNumber();
// Refreshes the context's collision information and gives it a per-hull surface table of `hulls`
// entries with surface id 0 on every hull.
void SetUpDynamicSceneryCollision(InstanceContext* context, u32 hulls);

// The SM2 item's end (slot 8): the chunk's scenery finished, the chunk at the head of the chunk
// list, the graphics item's loading finished, the loading byte cleared.
void Sm2Reader_Finish(SM2Item* item, u32 handed_out, u32 count, u32 end_offset);
// The item's unload: the chunk's scenery root destroyed (the field cleared), then the graphics
// resources released.
void Sm2Reader_Unload(SM2Item* item);
// The item's name with the suffix of a section kind (kinds 0 and 2-5; kind 1 and kinds above 5 get
// the bare name) into `out`. Also known as `Sm2Reader::FilePath`.
void Sm2ItemFilePath(SM2Item* item, u32 kind, GameString* out);
// The item's section type (1) and whether it reads a section of a version (1 only). Also known as
// `Sm2Reader::SectionType` and `Sm2Reader::CanRead`.
u32 Sm2Reader_SectionType(SM2Item* item);
u32 Sm2Reader_CanRead(SM2Item* item, u32 version);
// Its destructor (slot 1): graphics item unloaded, name freed, base class table; freed on bit 0.
void Sm2Reader_Destroy(SM2Item* item, u32 flags);

