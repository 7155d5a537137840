// The scenery section: the header into the chunk, the root read at once and the cells below it one
// queue step each in depth-first pre-order, meshes blocks, the box block's unkept bytes, names, and
// sections that end too soon or claim more than they hold.
#include "game/core/game_string.h"
#include "game/graphics/graphics_table.h"
#include "game/graphics/lights.h"
#include "game/guest_map.h"
#include "game/testkit/graphics/graphics_kit.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/world/chunk_scenery.h"
#include "game/world/scenery_meshes.h"
#include "tests/game/world/scenery_fixture.h"

using st::Section;

namespace {

// Child types of a record with no children, since type 0 makes no child. The meshes test also
// writes its first 16 bytes as an all-zero light mask.
constexpr u32 kNoChildren[8] = {0, 0, 0, 0, 0, 0, 0, 0};

// The chunk keeps its root as a guest address, 0 while no root has been made, so a test that
// expects a tree asserts the pointer before following it.
SceneryRoot* Root(const ChunkData* chunk) { return GuestPointer<SceneryRoot>(chunk->scenery); }

// Header, then the root record: depth limit, its cell and child types.
void RootRecord(Section* s, const u32 (&children)[8], f32 lo = 0, f32 hi = 64) {
  // These 120 bytes are the 4-byte depth limit, an 84-byte cell (object id 4, box block 64, mask
  // 16) and 32 bytes of child types. The cuts in SectionEndingTooSoonStopsTheTree depend on these
  // sizes.
  s->U32(5);
  s->Cell(lo, hi, 0x81);
  s->ChildTypes(children);
}

// The nested example: root {node, -, leaf}, the node child {leaf}; cells 1, 2, 3, 4 in record
// order.
Section Nested() {
  // Every cell's box minimum is its place in the record order, 1 to 4, so a cell read out of turn
  // shows up in min.x. The sizes add up to 21 header + 120 root + 116 node + 84 + 84 = 425 bytes.
  Section s;
  s.Header(0, "room", 7, kSceneryRootCellType, 9);
  RootRecord(&s, {kSceneryNodeCellType, 0, kSceneryLeafCellType, 0, 0, 0, 0, 0}, 1, 64);
  s.Cell(2, 32);
  s.ChildTypes({kSceneryLeafCellType, 0, 0, 0, 0, 0, 0, 0});
  s.Cell(3, 16);
  s.Cell(4, 48);
  return s;
}

}  // namespace

// The queue is started but never drained here: with no children, ReadScenery itself must consume
// the whole section, 21 header bytes and 120 of the root record, 141 in all.
QT_TEST(SceneryReader, RootWithoutChildrenIsOneCellAndQueuesNothing) {
  ReaderStorage* queue = st::StartQueue();
  ChunkData* chunk = st::NewChunk();
  Section s;
  s.Header(0x4, "yard", 0x1234, kSceneryRootCellType, 0x5A);
  RootRecord(&s, kNoChildren, -8, 8);
  BinaryReader* reader = st::ReaderOver(s);
  ReadScenery(chunk, reader);

  QT_EXPECT_EQ(chunk->flags, 0x4u);
  QT_EXPECT_EQ(chunk->scenery_word, 0x1234u);
  QT_EXPECT_EQ(chunk->byte_492, 0x5Au);
  QT_EXPECT_EQ(chunk->file_name.length, 4);
  QT_EXPECT_EQ(strcmp(GuestPointer<const char>(chunk->file_name.text), "yard"), 0);
  QT_EXPECT_EQ(chunk->world_objects[1], 0u);  // no sky
  SceneryRoot* root = Root(chunk);
  QT_ASSERT_TRUE(root != nullptr);
  QT_EXPECT_EQ(root->node.tree.base.table, qr::guest::kSceneryRootMethods);
  QT_EXPECT_TRUE(root->node.tree.base.chunk == chunk);
  QT_EXPECT_EQ(root->depth_limit, 5u);
  QT_EXPECT_EQ(root->node.tree.depth, 0);  // zero-filled, never written by the reader
  QT_EXPECT_EQ(root->node.tree.base.lights[0], 0x81u);
  for (SceneryCell* child : root->node.children) QT_EXPECT_TRUE(child == nullptr);
  QT_EXPECT_EQ(st::Queued(queue), 0u);
  QT_EXPECT_EQ(st::ReadOffset(reader), s.size);
}

// The two flags of 0x30000 add a sky id and a lights block after the header's last byte, in that
// order. A wrong order or a missed flag would shift the reads behind it and leave the final offset
// short of the section's size.
QT_TEST(SceneryReader, SkyIdAndLightsFollowTheirFlags) {
  st::StartQueue();
  ChunkData* chunk = st::NewChunk();
  auto* lights = static_cast<ChunkLightController*>(MemoryAllocate(sizeof(ChunkLightController)));
  // The lights block is read into the controller the chunk already has, so the controller is made
  // and linked before ReadScenery runs.
  CreateChunkLightController(lights, GuestAddress(chunk));
  chunk->light_controller = GuestAddress(lights);
  Section s;
  s.Header(0x30000, "", 1, 3, 0);  // root type 3: no root
  s.U32(42);
  // The lights block: the references, its word and four counts of 0.
  for (u32 i = 0; i < 256; ++i) s.U32(i);
  s.U32(0x5151);
  for (u32 k = 0; k < 4; ++k) s.U32(0);
  // Starting from empty tables means the sky entry found under id 42 was put there by this read.
  qt::EmptyGraphicsTables();
  BinaryReader* reader = st::ReaderOver(s);
  ReadScenery(chunk, reader);
  QT_EXPECT_EQ(chunk->world_objects[0], 42u);
  const GraphicsEntry* sky = GraphicsTable<SkyKind>::Find(GraphicsTableOf(kSkyKind), 42);
  QT_ASSERT_TRUE(sky != nullptr);
  QT_EXPECT_EQ(chunk->world_objects[1], sky->resource);
  QT_EXPECT_EQ(lights->kept_word, 0x5151u);
  // Each reference was written as its own index, so 255 in the last slot shows that all 1024 bytes
  // arrived unshifted.
  QT_EXPECT_EQ(GuestPointer<u32>(GuestAddress(lights->scenery))[255], 255u);
  QT_EXPECT_EQ(st::ReadOffset(reader), s.size);
  QT_EXPECT_EQ(chunk->scenery, 0u);
}

// The section's flags become the chunk's state word, all but the life state and the light-set bit,
// which stay the chunk's whatever the section says.
QT_TEST(SceneryReader, SectionFlagsKeepTheChunksLifeAndLightSet) {
  // 0x003C0000 covers bits 18 to 21, and none of them may reach the chunk. 0x01400000 sets bits 22
  // and 24 just above that field, and both must arrive. The first case also shows that a section
  // without the light-set bit does not clear it.
  const struct {
    const char* label;
    u32 before, section, after;
  } cases[] = {
      {"loading chunk, flags without lights", kChunkLightMade, 0x00000005u, kChunkLightMade | 0x5u},
      {"section naming a life state", kChunkLightMade, 0x003C0000u, kChunkLightMade},
      {"live chunk, no light set", 1u << kChunkStateShift, 0x01400000u, 1u << kChunkStateShift | 0x01400000u},
  };
  st::StartQueue();
  for (const auto& k : cases) {
    ChunkData* chunk = st::NewChunk();
    chunk->flags = k.before;
    Section s;
    s.Header(k.section, "", 1, 3, 0);  // no sky, no lights, no root
    ReadScenery(chunk, st::ReaderOver(s));
    if (chunk->flags != k.after) QT_FAIL(k.label);
  }
}

QT_TEST(SceneryReader, CellsFollowInDepthFirstPreOrder) {
  ReaderStorage* queue = st::StartQueue();
  ChunkData* chunk = st::NewChunk();
  Section s = Nested();
  BinaryReader* reader = st::ReaderOver(s);
  ReadScenery(chunk, reader);
  // ReadScenery has read the root alone at this point; the bytes of its children are still ahead
  // in the reader.
  QT_EXPECT_EQ(st::Queued(queue), 2u);  // the root's two children, child 0 first
  QT_EXPECT_TRUE(st::QueuedReader<SceneryCellReader>(queue, 0)->cell ==
                 Root(chunk)->node.children[0]);
  // The cells share one reader, so the steps must run in record order. Reading the node adds its
  // own leaf, which has to be served before the root's child 2 although that was queued earlier;
  // otherwise minimums 3 and 4 would change places.
  LoadQueuedSectionsIntoMemory_();

  SceneryNode& root = Root(chunk)->node;
  auto* node = reinterpret_cast<SceneryNode*>(root.children[0]);
  SceneryCell* leaf = root.children[2];
  QT_ASSERT_TRUE(node != nullptr && leaf != nullptr);
  QT_EXPECT_EQ(root.tree.base.min.x, 1.0f);
  QT_EXPECT_EQ(node->tree.base.min.x, 2.0f);
  QT_EXPECT_EQ(node->children[0]->min.x, 3.0f);
  QT_EXPECT_EQ(leaf->min.x, 4.0f);
  QT_EXPECT_EQ(node->tree.base.table, qr::guest::kSceneryNodeMethods);
  QT_EXPECT_EQ(leaf->table, qr::guest::kSceneryLeafMethods);
  QT_EXPECT_TRUE(node->tree.base.parent == &root.tree.base);
  QT_EXPECT_TRUE(node->children[0]->parent == &node->tree.base);
  QT_EXPECT_EQ(node->tree.depth, 0);
  QT_EXPECT_EQ(st::ReadOffset(reader), s.size);
  QT_EXPECT_EQ(st::Queued(queue), 0u);
}

QT_TEST(SceneryReader, BoxBlockKeepsOnlyItsCorners) {
  st::StartQueue();
  ChunkData* chunk = st::NewChunk();
  Section s;
  s.Header(0, "a", 0, kSceneryRootCellType, 0);
  RootRecord(&s, kNoChildren, -3, 5);
  ReadScenery(chunk, st::ReaderOver(s));
  const SceneryCell& c = Root(chunk)->node.tree.base;
  // The corners are compared as 16 raw bytes, so the w of 1 must come through as well as x, y and
  // z.
  const Vector4 want_min{-3, -3, -3, 1}, want_max{5, 5, 5, 1};
  QT_EXPECT_EQ(memcmp(&c.min, &want_min, 16), 0);
  QT_EXPECT_EQ(memcmp(&c.max, &want_max, 16), 0);
  const u8 zero[8] = {};
  QT_EXPECT_EQ(memcmp(c.unused_72, zero, 8), 0);  // the sphere and half extents went nowhere
}

namespace {
struct MeshesCase {
  const char* label;
  u16 meshes, lods;
};
}  // namespace

// SceneryBaseRead is called directly on a leaf, so neither a chunk nor the load queue is involved.
QT_TEST(SceneryReader, MeshesBlocksConsumeTheirBytes) {
  const MeshesCase cases[] = {{"two meshes and a LOD", 2, 1}, {"empty", 0, 0}};
  for (const MeshesCase& k : cases) {
    qt::ClearCalls();
    Section s;
    s.U32(kSceneryMeshesType);
    s.U16(k.meshes);
    s.U16(k.lods);
    const u32 n = u32(k.meshes) + k.lods;
    // Per entry the block holds 8 floats of box, a 4-byte id and 16 floats of matrix: 32 + 4 + 64
    // = 100 bytes. The three parts lie one after another for all entries, not interleaved.
    for (u32 i = 0; i < 8 * n; ++i) s.F32(f32(i));
    for (u32 i = 0; i < n; ++i) s.U32(0x100 + i);
    for (u32 i = 0; i < 16 * n; ++i) s.F32(f32(i));
    // The type word is left out, so the block is the two u16 counts plus the entries: 304 bytes
    // for three entries, 4 for none.
    const u32 block = s.size - 4;
    s.BoxBlock(0, 1);
    s.Raw(kNoChildren, 16);
    BinaryReader* reader = st::ReaderOver(s);
    SceneryCell* cell = st::NewLeaf();
    qt::EmptyGraphicsTables();
    SceneryBaseRead(cell, reader);
    QT_EXPECT_EQ(block, 4 + 100 * n);
    QT_EXPECT_EQ(st::ReadOffset(reader), s.size);
    QT_ASSERT_TRUE(cell->meshes != nullptr);
    QT_EXPECT_EQ(MeshCount(cell->meshes), n);
    QT_EXPECT_EQ(GraphicsTableOf(kMeshKind)->count, u32(k.meshes));
    QT_EXPECT_EQ(GraphicsTableOf(kLodKind)->count, u32(k.lods));
    // An empty block still gives the cell a record, but its three arrays stay at address 0, so
    // there is nothing to look up below.
    if (n == 0) {
      QT_EXPECT_EQ(cell->meshes->boxes, 0u);
      QT_EXPECT_EQ(cell->meshes->entries, 0u);
      QT_EXPECT_EQ(cell->meshes->matrices, 0u);
      continue;
    }
    const u32* entries = GuestPointer<u32>(cell->meshes->entries);
    for (u32 i = 0; i < n; ++i) {
      // Ids run on across both kinds, meshes first: 0x100 and 0x101 belong to the mesh table,
      // 0x102 to the LOD table.
      GraphicsTableRecord* t = GraphicsTableOf(i < k.meshes ? kMeshKind : kLodKind);
      const GraphicsEntry* e = GraphicsTable<MeshKind>::Find(t, 0x100 + i);
      QT_ASSERT_TRUE(e != nullptr);
      QT_EXPECT_EQ(entries[i], e->resource);
    }
    // The ids follow the boxes directly, 3 boxes of 32 bytes being 96. This offset and the float
    // index 47 below (3 * 16 - 1) hold for three entries, so a new non-empty case with another
    // count needs both changed.
    QT_EXPECT_EQ(cell->meshes->entries, cell->meshes->boxes + 96);
    QT_EXPECT_EQ(cell->meshes->boxes % 64, 0u);
    QT_EXPECT_EQ(cell->meshes->matrices % 64, 0u);
    QT_EXPECT_EQ(GuestPointer<f32>(cell->meshes->matrices)[47], 47.0f);
  }
}

QT_TEST(SceneryReader, EmptyNameFreesTheOldOne) {
  st::StartQueue();
  ChunkData* chunk = st::NewChunk();
  CreateStringFromChar(&chunk->file_name, "old name");
  Section s;
  s.Header(0, "", 0, 3, 0);
  BinaryReader* reader = st::ReaderOver(s);
  // Counted after the chunk, the old name and the reader are in place, so a lower count after the
  // read can come from the freed name text. The section has no root that could add items of its
  // own.
  const u32 blocks = qt::HeapItemsInUse();
  ReadScenery(chunk, reader);
  QT_EXPECT_EQ(chunk->file_name.text, 0u);
  QT_EXPECT_EQ(chunk->file_name.length, 0);
  QT_EXPECT_EQ(chunk->file_name.capacity, 0);
  QT_EXPECT_LT(qt::HeapItemsInUse(), blocks);
}

// The flags word stands before the name and is kept, while 3 bytes remain for a claimed
// 0x7FFFFFF0. The old name must survive, and the fields behind the name must not be taken from
// those leftover bytes.
QT_TEST(SceneryReader, NameCountPastTheEndLeavesTheName) {
  st::StartQueue();
  ChunkData* chunk = st::NewChunk();
  CreateStringFromChar(&chunk->file_name, "kept");
  Section s;
  s.U32(0x10000);
  s.U32(0x7FFFFFF0);  // a name longer than the section
  s.Raw("abc", 3);
  BinaryReader* reader = st::ReaderOver(s);
  ReadScenery(chunk, reader);
  QT_EXPECT_EQ(chunk->flags, 0x10000u);
  QT_EXPECT_EQ(strcmp(GuestPointer<const char>(chunk->file_name.text), "kept"), 0);
  QT_EXPECT_EQ(chunk->world_objects[1], 0u);
  QT_EXPECT_EQ(chunk->scenery, 0u);
  QT_EXPECT_EQ(st::ReadOffset(reader), s.size);  // the reader stands at its end
}

// Cut anywhere, the section gives the cells read so far, all released by the root's Destroy.
QT_TEST(SceneryReader, SectionEndingTooSoonStopsTheTree) {
  const Section whole = Nested();
  const u32 header = 4 + 4 + 4 + 4 + 4 + 1;
  // The cuts are at bytes 31, 131, 203, 375 and 424 of 425: in the root's box block before its
  // minimum, in the root's child types, in the node's box block, in the last leaf's box block, and
  // one byte short of the end.
  const u32 cuts[] = {header + 10, header + 4 + 96 + 10, header + 4 + 96 + 32 + 50, whole.size - 50,
                      whole.size - 1};
  for (u32 cut : cuts) {
    ReaderStorage* queue = st::StartQueue();
    ChunkData* chunk = st::NewChunk();
    Section s = whole;
    // The bytes stay as they are; ReaderOver copies just the first s.size of them, so lowering the
    // size makes the cut.
    s.size = cut;
    BinaryReader* reader = st::ReaderOver(s);
    // The queue, chunk and reader are already counted here, so the comparison at the end of the
    // loop covers what reading allocates: the name, the cells and the queued work.
    const u32 before = qt::HeapItemsInUse();
    ReadScenery(chunk, reader);
    LoadQueuedSectionsIntoMemory_();
    QT_EXPECT_EQ(st::Queued(queue), 0u);
    QT_EXPECT_EQ(st::ReadOffset(reader), cut);
    SceneryRoot* root = Root(chunk);
    QT_ASSERT_TRUE(root != nullptr);
    // The root's cell ends at byte 109 (21 + 4 + 84). The first cut, 31, lies before that and
    // leaves the minimum at its zero fill; the other four give 1.
    QT_EXPECT_EQ(root->node.tree.base.min.x, cut >= header + 4 + 84 ? 1.0f : 0.0f);
    // The tree and the name are released separately, and both must go before the item count can
    // return to its starting value.
    CellDestroy(&root->node.tree.base, 3);
    StringDelete(&chunk->file_name);
    QT_EXPECT_EQ(qt::HeapItemsInUse(), before);
  }
}

// The two counts claim 131070 entries, about 13 MB at 100 bytes each, with 64 bytes left in the
// section. The claim has to be checked against the remaining bytes before any array is allocated.
QT_TEST(SceneryReader, MeshCountsPastTheEndAllocateNothing) {
  Section s;
  s.U32(kSceneryMeshesType);
  s.U16(0xFFFF);
  s.U16(0xFFFF);
  s.BoxBlock(0, 1);
  BinaryReader* reader = st::ReaderOver(s);
  SceneryCell* cell = st::NewLeaf();
  const u32 blocks = qt::HeapBlocksInUse();
  const u32 items = qt::HeapItemsInUse();
  SceneryBaseRead(cell, reader);
  QT_EXPECT_EQ(qt::HeapBlocksInUse(), blocks);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items + 1);  // the empty record only
  QT_ASSERT_TRUE(cell->meshes != nullptr);
  QT_EXPECT_EQ(MeshCount(cell->meshes), 0u);
  QT_EXPECT_EQ(cell->min.x, 0.0f);  // the box behind it is not read from the wrong place
  QT_EXPECT_EQ(st::ReadOffset(reader), s.size);
  QT_EXPECT_EQ(GraphicsTableOf(kMeshKind)->count, 0u);
}

QT_TEST(SceneryReader, FullHeapMakesNoTree) {
  ReaderStorage* queue = st::StartQueue();
  ChunkData* chunk = st::NewChunk();
  Section s = Nested();
  BinaryReader* reader = st::ReaderOver(s);
  // The heap is exhausted after the queue, chunk and reader exist, because they need memory too.
  // From here on it is the allocations of the read that fail.
  qt::ExhaustHeapCache();
  ReadScenery(chunk, reader);
  LoadQueuedSectionsIntoMemory_();
  QT_EXPECT_EQ(chunk->scenery, 0u);
  QT_EXPECT_EQ(st::Queued(queue), 0u);
  // This word lies behind the name, so the value 7 also shows that the four name bytes were
  // stepped over correctly with no memory to be had.
  QT_EXPECT_EQ(chunk->scenery_word, 7u);  // the header was read all the same
}
