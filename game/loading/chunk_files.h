// A level chunk's two files in the game's archive, named after the chunk: the scenery file (".sm2":
// scenery, dynamic scenery, links to other chunks, graphics) and the resource file (".rm2": up to
// eight instance sections, particles, collision surfaces, code, graphics). Both are section
// containers whose item word is the sub-section's kind; SM2Item and RM2_Item are the owners the
// load queue reads them through, SM2Reader and Rm2Reader the sources of their sub-sections. Also
// the RM2 record of the level's default resource set (CreateDefaultRM2, LoadDefault) and the
// reading of dynamic scenery into instances. Chunk files come from discs and mods: a sub-section of
// size 0 is skipped, and kinds the owners do not know (SM2 above 6, RM2 above 11) are read and
// ignored, so only kinds 0 to 7 reach the RM2's eight instance-section slots. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/graphics/graphics_item.h"
#include "game/loading/section_reader.h"
#include "game/objects/code_section.h"

struct BinaryReader;
struct ChunkEntry;
struct ChunkManager;
struct ChunkSm2Loader;
struct GraphicsSetHolder;
struct InstanceSectionData;
struct InstanceSectionItem;

inline constexpr u32 kSm2SubSections = 7;
inline constexpr u32 kRm2SubSections = 12;
inline constexpr u32 kRm2InstanceSlots = 8;

// SM2 kinds.
inline constexpr u32 kSm2Scenery = 0;
inline constexpr u32 kSm2DynamicScenery = 4;
inline constexpr u32 kSm2Links = 5;
inline constexpr u32 kSm2Graphics = 6;
// RM2 kinds (0 to 7: instance section k).
inline constexpr u32 kRm2Particles = 8;
inline constexpr u32 kRm2Collision = 9;
inline constexpr u32 kRm2Code = 10;
inline constexpr u32 kRm2Graphics = 11;
// The bytes read of a queued sub-section: a graphics or code section's header (12), the collision
// surfaces' (20).
inline constexpr u32 kQueuedSectionHeaderBytes = 12;
inline constexpr u32 kCollisionHeaderBytes = 20;

// RM2 flags.
inline constexpr u32 kRm2DefaultSet = 1u << 0;
inline constexpr u32 kRm2Loading = 1u << 1;
inline constexpr u32 kRm2ChunkFlags = 2;
inline constexpr u32 kRm2DefaultFlags = 3;

// Chunk manager flags (ChunkTable::flags).
inline constexpr u32 kManagerDefaultFromFile = 1u << 0;
inline constexpr u32 kManagerSkipDefaultObjects = 1u << 1;

struct SM2Item {
  ItemInterface base;
  GameString name;            // the chunk's name (the loader's)
  u8 loading;                 // 1 until the file has been read to its end
  u8 pad[3];
  ChunkSm2Loader* owner;
  GraphicsSectionItem graphics;
};
static_assert(offsetof(SM2Item, name) == 4);
static_assert(offsetof(SM2Item, loading) == 16);
static_assert(offsetof(SM2Item, owner) == 20);
static_assert(offsetof(SM2Item, graphics) == 24);
static_assert(sizeof(SM2Item) == 136);

struct RM2_Item {
  ItemInterface base;
  u32 flags;
  GameString name;
  u32 resources;                   // the level's GameResourcesPrototype
  ObjectIdList* objects;           // the chunk entry's id list (the default item table)
  u32*
      collision;  // the collision holder: 4 bytes, the chunk's CollisionData; 0 for the default set
  GraphicsSectionItem graphics;
  CodeSectionItemReader code;
  InstanceSectionData* data[kRm2InstanceSlots];
  InstanceSectionItem* items[kRm2InstanceSlots];
  ChunkEntry* entry;               // 0 for the default set
};
static_assert(offsetof(RM2_Item, flags) == 4);
static_assert(offsetof(RM2_Item, name) == 8);
static_assert(offsetof(RM2_Item, resources) == 20);
static_assert(offsetof(RM2_Item, objects) == 24);
static_assert(offsetof(RM2_Item, collision) == 28);
static_assert(offsetof(RM2_Item, graphics) == 32);
static_assert(offsetof(RM2_Item, code) == 144);
static_assert(offsetof(RM2_Item, data) == 296);
static_assert(offsetof(RM2_Item, items) == 328);
static_assert(offsetof(RM2_Item, entry) == 360);
static_assert(sizeof(RM2_Item) == 364);

// The source of one sub-section of either file.
struct SM2Reader {
  SectionReaderInterface base;
  u32 kind;
  u32 offset;  // absolute, in the file
  SM2Item* item;
};
static_assert(sizeof(SM2Reader) == 16);

struct Rm2Reader {
  SectionReaderInterface base;
  u32 kind;
  u32 offset;
  RM2_Item* item;
  u32 section_bytes;  // the sub-section's size in the item table (before the header clamp)
};
static_assert(sizeof(Rm2Reader) == 20);

// The source the scenery copy is read through (the ImmediateReader queued after ReadScenery owns
// it, so the copy is released when the queue reaches it).
struct ScenerySectionReader {
  SectionReaderInterface base;
  BinaryReader* reader;  // over the copy
  s32 node;              // the disk-data node holding the copy, -1 when none
};
static_assert(sizeof(ScenerySectionReader) == 12);

// ---- SM2 ----

SM2Item* CreateSM2(SM2Item* block, ChunkSm2Loader* owner);
u32 GetSubSectionsAmount_SM2(SM2Item* item);
// 0 for a size of 0; a graphics sub-section is read for its first 12 bytes.
SectionReaderInterface* GetSm2ItemSectionReader(SM2Item* item, u32 index, ItemRecord* record,
                                                u32* size);
void LoadSM2(SM2Reader* reader, u32 data, u32 size, u32* insert_list);
void Sm2SectionReader_Destroy(SM2Reader* reader, u32 flags);

ScenerySectionReader* InitScenerySectionReader(ScenerySectionReader* reader);
void DestroyScenerySectionReader(ScenerySectionReader* reader, u32 flags);

// ---- RM2 ----

RM2_Item* CreateRM2(RM2_Item* block, ChunkEntry* entry);
RM2_Item* CreateDefaultRM2(RM2_Item* block, const GameString* name, u32 resources,
                           ObjectIdList* table);
void DestroyRM2(RM2_Item* item, u32 flags);
u32 GetSubSectionsAmount_RM2(RM2_Item* item);
// 0 for a size of 0; collision, code and graphics sub-sections are read for their headers.
SectionReaderInterface* GetRm2ItemSectionReader(RM2_Item* item, u32 index, ItemRecord* record,
                                                u32* size);
void LoadRM2(Rm2Reader* reader, u32 data, u32 size, u32* insert_list);
void ReadRM2(RM2_Item* item, u32 kind, u32 offset, BinaryReader* reader, u32 section_bytes);
void DestroyRm2Reader(Rm2Reader* reader, u32 flags);

// ---- the default resource set ----

// Builds and loads the level's default resource set (the manager keeps the table in its owned
// block and the RM2 in its owned object).
void LoadDefault(ChunkManager* manager, const GameString* name);

// ---- dynamic scenery ----

// One instance per dynamic-scenery entry, registered with the holder's chunk; 1.
s32 LoadDynamicScenery(GraphicsSetHolder* holder, BinaryReader* reader);
