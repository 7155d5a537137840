// The graphics resource records and the records of the nine graphics tables that hold them, laid
// out as guest memory holds them. Every resource record starts with its header word (bits 0-15 the
// reference count, bit 16 a reader's flag, bit 17 the hold flag, bits 18-31 the kind readers') and
// its id (0xFFFFFFFF: the record is in no table). The readers fill the fields not named here.
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/core/virtual_call.h"
#include "game/loading/deletion_queue.h"

inline constexpr u32 kGraphicsCountMask = 0xFFFFu;  // header: the reference count
inline constexpr u32 kGraphicsHold = 0x20000u;      // header: a release to zero keeps the record
inline constexpr u32 kGraphicsMadeClear =
    0x3FFFFu;                                      // header: the bits a maker and ReleaseAll clear
inline constexpr u32 kNoGraphicsId = 0xFFFFFFFFu;  // the id of a record in no table
inline constexpr s32 kNoDiskNode = -1;

struct GraphicsResourceHeader {
  u32 word;  // reference count and flags (above)
  u32 id;
};
static_assert(sizeof(GraphicsResourceHeader) == 8);

// From +12, the 96-byte texture header the host decodes (qr_gfx_texture_header).
struct GameTexture {
  GraphicsResourceHeader header;
  u32 size_word;  // the item's size word
  u16 half12;
  u16 half14;  // 2 when made
  u8 data16[80];
  s32 node;       // disk-data node of the texels, -1 none
  u32 host_word;  // the host's answer to the texture's notice; cleared when it is deleted
  u16 half104;
  u16 half106;
};
inline constexpr u32 kTextureHeaderOffset = 12;
inline constexpr u32 kTextureHeaderBytes = 96;
static_assert(offsetof(GameTexture, node) == kTextureHeaderOffset + 84);
static_assert(offsetof(GameTexture, host_word) == kTextureHeaderOffset + 88);
static_assert(offsetof(GameTexture, half106) == kTextureHeaderOffset + 94);
static_assert(sizeof(GameTexture) == kTextureHeaderOffset + kTextureHeaderBytes);

struct Material;
struct MaterialResource {
  GraphicsResourceHeader header;
  Material* material;  // the drawable material, 0 none
  u8 flag12;
  u8 pad[3];
};
static_assert(sizeof(MaterialResource) == 16);

struct RigidModelData {
  GraphicsResourceHeader header;
  u32 part_count;
  u32 part_words;  // arrays of part_count entries
  u32 part_sizes;
  u32 trailer_sizes;
  u32 node_ids;  // s32 disk-data node ids, after a 16-byte array header holding the count
};
static_assert(offsetof(RigidModelData, node_ids) == 24);
static_assert(sizeof(RigidModelData) == 28);

// Rigid models and meshes.
struct RigidModel {
  GraphicsResourceHeader header;
  u32 materials;  // material_count MaterialResource addresses
  u32 model;      // its RigidModelData
  u32 reserved;
  u8 special_shader;
  u8 type27;
  u8 pad[2];
  u32 material_count;
  u32 model_id;
};
static_assert(offsetof(RigidModel, material_count) == 24);
static_assert(sizeof(RigidModel) == 32);

struct Skin {
  GraphicsResourceHeader header;
  u32 materials;  // part_count MaterialResource addresses
  u32 array12;
  u32 node_ids;  // part_count s32 disk-data node ids after a 16-byte array header
  u32 part_count;
  u32 array24;
  u32 vertex_total;  // the reader's running sum of part vertices
  u32 reserved;
};
static_assert(offsetof(Skin, part_count) == 20);
static_assert(sizeof(Skin) == 36);

// A blend skin's part (40 bytes): its skin packet and, per shape, a block of delta entries.
struct BlendShape {
  u32 blocks;   // block_count delta block addresses
  u32 array4;   // block_count entry counts (16 bytes an entry)
  u32 array8;   // block_count shape words (the host: each shape's size in delta words)
  u32 array12;  // the part's skin packet
  u8 block_count;
  u8 pad[3];
  f32 scales[3];  // per-axis delta scales
  u32 kept_word;  // read from the file, not used
  u32 packet_bytes;
};
static_assert(offsetof(BlendShape, block_count) == 16);
static_assert(offsetof(BlendShape, scales) == 20);
static_assert(sizeof(BlendShape) == 40);

struct BlendShapeSet {
  u32 shapes;  // shape_count BlendShape addresses
  u32 shape_count;
};
static_assert(sizeof(BlendShapeSet) == 8);

struct BlendSkin {
  GraphicsResourceHeader header;
  u32 materials;  // part_count MaterialResource addresses
  u32 sets;       // part_count BlendShapeSet addresses
  u32 part_count;
  u32 shape_count;  // shapes in each part
};
static_assert(offsetof(BlendSkin, part_count) == 16);
static_assert(sizeof(BlendSkin) == 24);

// Limits and thresholds are squared distances, compared unsigned.
inline constexpr u32 kLodThresholds = 3;
inline constexpr u32 kNoFarLimit = 0xFFFFFFFFu;
struct Lod {
  GraphicsResourceHeader header;
  u32 meshes;  // mesh_count mesh (RigidModel) addresses
  u8 mesh_count;
  u8 pad13[3];
  u32 near_limit;
  u32 far_limit;  // kNoFarLimit: none
  u32 thresholds[kLodThresholds];  // from mesh 0 to 1, 1 to 2, 2 to 3
};
static_assert(offsetof(Lod, mesh_count) == 12);
static_assert(offsetof(Lod, near_limit) == 16);
static_assert(offsetof(Lod, thresholds) == 24);
static_assert(sizeof(Lod) == 36);

struct Sky {
  GraphicsResourceHeader header;
  u32 mesh_count;
  u32 meshes;  // mesh_count mesh (RigidModel) addresses
  u8 data16[64];
};
static_assert(offsetof(Sky, meshes) == 12);
static_assert(sizeof(Sky) == 80);

// One table entry: the record and its id. The entries in use are sorted by id, descending.
struct GraphicsEntry {
  u32 resource;
  u32 id;
};
static_assert(sizeof(GraphicsEntry) == 8);

struct GraphicsTableRecord {
  static constexpr u32 kTableWord = 20;

  u32 entries;  // the entry array, 16 bytes into its block (the block's first word: capacity); 0
                // none
  u16 count;
  u16 capacity;
  u16 growth;  // entries added when the array grows (64)
  u16 half10;
  u32 pending;  // the reading's pending list (GraphicsPendingList), 0 none
  u32 queue;    // the kind's DeletionQueue, 0: retired records are deleted at once
  u32 table;    // class table
  GameString folder;
  u32 reserved;
};
static_assert(offsetof(GraphicsTableRecord, pending) == 12);
static_assert(offsetof(GraphicsTableRecord, queue) == 16);
static_assert(offsetof(GraphicsTableRecord, table) == GraphicsTableRecord::kTableWord);
static_assert(offsetof(GraphicsTableRecord, folder) == 24);
static_assert(sizeof(GraphicsTableRecord) == 40);
// The entry of a table's class table (the word at GraphicsTableRecord::kTableWord) that Acquire
// calls: the made hook, given the id and the new record.
namespace graphics_table_slot {
inline constexpr ClassSlot<8, void(const u32*, u32)> kMade{};  // (id, resource)
}  // namespace graphics_table_slot

// The ids a section's reading met, one reference each (a 2,048-byte block).
inline constexpr u32 kPendingIds = 511;
struct GraphicsPendingList {
  u32 count;
  u32 ids[kPendingIds];
};
static_assert(sizeof(GraphicsPendingList) == 2048);

inline constexpr u32 kArrayHeaderBytes = 16;  // before an array whose block holds its count
