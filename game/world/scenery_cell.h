// The scenery tree of a chunk: box cells read from the chunk's SM2 scenery section. Every cell is a
// SceneryBase record (80 bytes) with its class table at +68; SceneryTree adds a depth, SceneryNode
// eight children (one per octant) and SceneryRoot the depth limit of the tree. The root hangs at
// ChunkData +324 and owns the tree; a node owns its children, every cell its SceneryMeshes. Cells
// only link the instances filed in them (through InstanceContext +320/+324). Deferred reading and
// release go through reader storage 0, one small reader per queue step. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct BinaryReader;
struct BoundingBox;
struct ChunkData;
struct ChunkView;
struct InstanceCollector;
struct InstanceContext;
struct InstanceFilter;
struct SceneryMeshes;

// Type answers, also the record types of the scenery section.
inline constexpr u32 kSceneryNodeCellType = 0x1600;
inline constexpr u32 kSceneryLeafCellType = 0x1605;
inline constexpr u32 kSceneryRootCellType = 0x160A;
inline constexpr u32 kSceneryBaseCellType = 0x1612;
inline constexpr u32 kSceneryMeshesType = 0x1613;
inline constexpr u32 kNoSceneryObject = 3;
inline constexpr u32 kSceneryChildren = 8;

struct SceneryCell {
  static constexpr u32 kTableWord = 68;

  Vector4 min;
  Vector4 max;
  InstanceContext* instances;  // head of the instance list
  InstanceContext* items;      // head of the item list (instances with flag 0x40000)
  SceneryCell* parent;         // 0 for the root and a cell cut from its parent
  SceneryMeshes* meshes;       // owned, 0 none
  ChunkData* chunk;
  u8 lights[16];  // light n: bit n % 8 of byte n / 8
  u32 table;      // class table
  u8 unused_72[8];
};
static_assert(offsetof(SceneryCell, instances) == 32);
static_assert(offsetof(SceneryCell, parent) == 40);
static_assert(offsetof(SceneryCell, chunk) == 48);
static_assert(offsetof(SceneryCell, lights) == 52);
static_assert(offsetof(SceneryCell, table) == SceneryCell::kTableWord);
static_assert(sizeof(SceneryCell) == 80);

struct SceneryTreeCell {
  SceneryCell base;
  s32 depth;
  u8 unused_84[12];
};
static_assert(offsetof(SceneryTreeCell, depth) == 80);
static_assert(sizeof(SceneryTreeCell) == 96);

struct SceneryNode {
  SceneryTreeCell tree;
  SceneryCell* children[kSceneryChildren];  // by octant, 0 = none

  // The deepest cell whose box strictly holds the box (the child nearest the box's centre first)
  // (retail 0x001EBBF8).
  static SceneryCell* FindCell(SceneryNode* node, const Vector4* min, const Vector4* max,
                                 s32 depth);

  // A leaf (depth < 2) or node for the octant, stored in its slot; 0 when the heap refused it
  // (retail 0x001EBE00).
  static SceneryCell* MakeChild(SceneryNode* node, u32 octant, s32 depth);

  // Retail 0x001EEAC0.
  static void OctantOffset(SceneryNode* node, Vector4* out, u32 octant);

  // Also GetChildrenAmount (retail 0x001F0698).
  static u32 ChildCount(SceneryNode* node);

  // Also GetSceneryChildren (retail 0x001F06A0).
  static SceneryCell** Children(SceneryNode* node);

  // Retail 0x001F06A8.
  static SceneryCell** OtherChildren(SceneryNode* node);

  // Retail 0x001F06B0.
  static u32 Type(SceneryNode* node);

  // 1 when the node has no meshes, no instances and no child (the item list is not looked at)
  // (retail 0x001F10F8).
  static u32 IsEmpty(SceneryNode* node);

  // SceneryNode (retail 0x001F1140).
  static void RemoveChild(SceneryNode* node, SceneryCell* child);

  // Retail 0x001F11B0.
  static void SleepInstances(SceneryNode* node, const InstanceFilter* filter);

  // Retail 0x001F1230.
  static void ReleaseInstances(SceneryNode* node, const InstanceFilter* filter);

  // Its cell record, eight child types, the children made and queued (retail 0x001EC068; also
  // ReadScenery_Type_0x1600).
  static void Read(SceneryNode* node, BinaryReader* reader);
};
static_assert(offsetof(SceneryNode, children) == 96);
static_assert(sizeof(SceneryNode) == 128);

struct SceneryRoot {
  SceneryNode node;
  u32 depth_limit;
  u8 unused_132[12];

  // The deepest cell for the instance's box (its world box, or its hull's box under the matrix);
  // 0 when the box barely meets the root (retail 0x001EC3A0).
  static SceneryCell* CellOf(SceneryRoot* root, InstanceContext* instance, const Matrix4x4* m);

  // Retail 0x001F12B0.
  static u32 Type(SceneryRoot* root);

  // FindCell from the root for a box strictly inside it, else 0 (retail 0x001F1358).
  static SceneryCell* CellOfBox(SceneryRoot* root, const Vector4* min, const Vector4* max);

  // The root's CollectCells, then CollectCellInstances (1 when the collector holds instances)
  // (retail 0x001F13B8).
  static u32 Collect(SceneryRoot* root, u32 kinds, void* collector);

  // Its depth limit, then its node record (retail 0x001F1408; also ReadSceneryRoot).
  static void Read(SceneryRoot* root, BinaryReader* reader);
};
static_assert(offsetof(SceneryRoot, depth_limit) == 128);
static_assert(sizeof(SceneryRoot) == 144);

// Class-table entries of the cells (byte offsets, entry k at 8k).
namespace cell_slot {
inline constexpr ClassSlot<1 * 8, void(u32)> kDestroy{};
inline constexpr ClassSlot<2 * 8, void(u32, u32)> kRelease{};
inline constexpr ClassSlot<3 * 8, u32(s32, ChunkView*, u32)> kRender{};
inline constexpr ClassSlot<4 * 8, void(s32, void*, u32, ChunkView*)> kCollectInstances{};
inline constexpr ClassSlot<6 * 8, void(void*)> kCollectCells{};
inline constexpr ClassSlot<7 * 8, SceneryCell*(const Vector4*, const Vector4*, s32)> kFindCell{};
inline constexpr ClassSlot<9 * 8, void(ChunkData*)> kSetChunk{};
inline constexpr ClassSlot<10 * 8, void(const void*, void*)> kCollectVisible{};
inline constexpr ClassSlot<11 * 8, u32(ChunkView*, u32)> kDrawContents{};
inline constexpr ClassSlot<12 * 8, u32(ChunkView*, u32)> kDrawContentsCulled{};
inline constexpr ClassSlot<13 * 8, void(u32)> kReleaseMeshes{};
inline constexpr ClassSlot<14 * 8, u32(u32, InstanceCollector*)> kCollect{};
inline constexpr ClassSlot<15 * 8, SceneryCell*(InstanceContext*, const Matrix4x4*)> kCellOf{};
inline constexpr ClassSlot<21 * 8, u32()> kHasInstances{};
inline constexpr ClassSlot<22 * 8, void(const InstanceFilter*)> kSleepInstances{};
inline constexpr ClassSlot<23 * 8, void(const InstanceFilter*)> kReleaseInstances{};
inline constexpr ClassSlot<25 * 8, void(BinaryReader*)> kRead{};
inline constexpr ClassSlot<26 * 8, void(const s16*, InstanceContext*, u32)> kAddInstanceAt{};
inline constexpr ClassSlot<27 * 8, void(const s16*, u32, u32, u32, u32, u32, u32)> kSetItemAt{};
inline constexpr ClassSlot<28 * 8, SceneryCell*(const s16*, u32)> kCellAt{};
inline constexpr ClassSlot<30 * 8, SceneryCell*(u32, s32)> kMakeChild{};
inline constexpr ClassSlot<31 * 8, void(u32)> kSetLight{};
inline constexpr ClassSlot<32 * 8, u32()> kChildCount{};
inline constexpr ClassSlot<33 * 8, SceneryCell**()> kChildren{};
inline constexpr ClassSlot<34 * 8, SceneryCell**()> kOtherChildren{};
}  // namespace cell_slot

// The instance filter of the sleep and release walks: passes when every required flag is set, no
// excluded flag is, and the kind mask shares a bit with the instance's node kinds (+212).
struct InstanceFilter {
  u32 kinds;
  u32 required;
  u32 excluded;
};
static_assert(sizeof(InstanceFilter) == 12);

// Calls through a cell's class table.
void CellDestroy(SceneryCell* cell, u32 flags);
void CellRelease(SceneryCell* cell, u8 release_now, u8 destroy_later);
u32 CellChildCount(SceneryCell* cell);
SceneryCell** CellChildren(SceneryCell* cell);
void CellRead(SceneryCell* cell, BinaryReader* reader);

// Fills a fresh node (lists, parent, meshes, chunk, light mask and children 0, SceneryNode's
// table); the box is not written.
SceneryNode* SceneryNodeConstruct(SceneryNode* node);
// The same first steps for a leaf (SceneryLeaf's table, no children).
SceneryCell* SceneryLeafConstructInPlace(SceneryCell* cell);
// SceneryBase's destruction: its table, meshes destroyed, both lists emptied through each
// instance's slot 4; freed on bit 0.
void SceneryBaseDestroy(SceneryCell* cell, u32 flags);
// A node's: children destroyed and freed (slots kept), then SceneryBase's steps.
void SceneryNodeDestroy(SceneryNode* node, u32 flags);
void SceneryRootDestroy(SceneryRoot* root, u32 flags);
// Deferred release through reader storage 0: with destroy_later the cell is cut from its parent
// and destroyed once its subtree has been released; with release_now (or destroy_later) its
// instances leave it. A reader the heap refuses is not queued (its cell stays as it is).
void SceneryBaseRelease(SceneryCell* cell, u8 release_now, u8 destroy_later);
void SceneryNodeRelease(SceneryNode* node, u8 release_now, u8 destroy_later);

u32 SceneryLeaf_Type(SceneryCell* leaf);
u32 SceneryBaseType(SceneryCell* cell);
u32 SceneryLeaf_IsEmpty(SceneryCell* leaf);
// 1 when the cell's own instance list is not empty (items do not count).
u32 SceneryBaseHasInstances(SceneryCell* cell);
// A tree node's: its own list, else the first child that answers 1.
u32 SceneryTree_HasInstances(SceneryTreeCell* node);

// The sleep and release walks over the instance list (slot 3 or 4 of each passing instance; the
// next link is read first). A node walks its children first.
void SceneryBaseSleepInstances(SceneryCell* cell, const InstanceFilter* filter);
void SceneryBaseReleaseInstances(SceneryCell* cell, const InstanceFilter* filter);

// The reading of a chunk's scenery section (scenery_reader.cpp): a cell record (SceneryBase's
// Read, also ReadSceneryBase), a node record (SceneryNode::Read) and a root record
// (SceneryRoot::Read).
void SceneryBaseRead(SceneryCell* cell, BinaryReader* reader);

// The deferred-work readers (each handed to the queue inside an ImmediateReader that owns it).
struct SceneryCellReader {
  u32 table;
  BinaryReader* reader;
  SceneryCell* cell;
};
static_assert(sizeof(SceneryCellReader) == 12);
struct SceneryReleaseReader {
  u32 table;
  SceneryCell* cell;
  u8 release_now;
  u8 destroy_later;
  u8 pad[2];
};
static_assert(sizeof(SceneryReleaseReader) == 12);
struct SceneryDestroyReader {
  u32 table;
  SceneryCell* cell;
};
static_assert(sizeof(SceneryDestroyReader) == 8);
// The readers' entries (each table word at +0): the destructor (kDestructorSlot), then the work.
namespace scenery_reader_slot {
inline constexpr ClassSlot<2 * 8, void(u32, u32, u32)> kRead{};  // three words, not used
}  // namespace scenery_reader_slot

// Queues the reader at the back of reader storage 0 (or at its front), wrapped; false when the
// heap refused the wrapper (the reader is freed then).
[[nodiscard]] bool QueueSceneryWork(void* reader, u32 at_front);
