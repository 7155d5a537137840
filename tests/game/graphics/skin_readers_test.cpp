// The skin, blend-skin and level-of-detail readers over streams of test bytes (parts into disk-data
// nodes and the host's notices on the product's gfx2 host functions, materials and meshes acquired
// by id, damaged records cut), and the mesh a level of detail draws at a squared distance.
#include "game/core/disk_pool.h"
#include "game/graphics/graphics_kind_readers.h"
#include "game/graphics/scenery_resources.h"
#include "game/testkit/graphics/graphics_kit.h"
#include "game/testkit/loading/loading_kit.h"
#include "game/testkit/qtest.h"

namespace {

u32 Word(u32 array, u32 i) { return GuestPointer<u32>(array)[i]; }
u32 Position(Stream* s) { return StreamGetReadAmount(s); }
// The arguments by position: 0 the skin, 1 the part's index, 2 the part count, 3 the address of
// its packet, 4 the packet's bytes, 5 the part's vertices.
u64 Notice(u32 call, u32 arg) { return qt::CallArg("orve_gfx2_skin_loaded", call, arg); }

// The tables are emptied so that material ids named by the stream are not there yet and the reader
// has to make them.
Skin* NewSkin() {
  GetDiskManager_();
  qt::EmptyGraphicsTables();
  return Platform::Graphics::NewSkin(3);
}

// Gives 0 for an id that is not in the table. A comparison with this result would also hold
// between two zeros, so a test must check once that it is not 0.
u32 MaterialOf(u32 id) {
  const GraphicsEntry* e = GraphicsTable<MaterialKind>::Find(GraphicsTableOf(kMaterialKind), id);
  return e != nullptr ? e->resource : 0;
}
u32 MeshOf(u32 id) {
  const GraphicsEntry* e = GraphicsTable<MeshKind>::Find(GraphicsTableOf(kMeshKind), id);
  return e != nullptr ? e->resource : 0;
}

// A LOD with n meshes (addresses 0x1000 + i), near 0, no far limit and the thresholds given.
Lod* LodOf(u32 n, u32 t1, u32 t2, u32 t3) {
  auto* lod = static_cast<Lod*>(qt::ZeroedBlock(sizeof(Lod)));
  auto* meshes = static_cast<u32*>(MemoryAllocate(4 * n));
  // The addresses are made up. They tell the meshes apart by index and may be compared but not
  // followed.
  for (u32 i = 0; i < n; ++i) meshes[i] = 0x1000 + i;
  lod->meshes = GuestAddress(meshes);
  // The count is a byte, so n must stay at or below 255.
  lod->mesh_count = static_cast<u8>(n);
  lod->far_limit = kNoFarLimit;
  lod->thresholds[0] = t1, lod->thresholds[1] = t2, lod->thresholds[2] = t3;
  return lod;
}

}  // namespace

QT_TEST(ReadSkin, EachPartGoesToANodeAndTheHostHearsOfIt) {
  Skin* skin = NewSkin();
  skin->vertex_total = 5;  // the running sum is added to, not reset
  // Part 0: material 0x21, 8 bytes, 30 vertices; part 1: material 0x22, 4 bytes, 12 vertices.
  const u32 words[] = {2, 0x21, 8, 30, 0xAAAA0000, 0xAAAA0001, 0x22, 4, 12, 0xBBBB0000};
  // After the count, a part is its material id, packet size, vertex count and packet. Unlike a
  // model's part it has no trailer.
  Stream* s = qt::StreamOverWords(words);
  qt::ClearCalls();
  Platform::Graphics::ReadSkin(skin, s);
  QT_EXPECT_EQ(Position(s), static_cast<u32>(sizeof words));
  QT_ASSERT_EQ(skin->part_count, 2u);
  QT_EXPECT_EQ(skin->vertex_total, 5u + 30u + 12u);
  // The header in front of the node ids holds the entry count, here one for each part.
  QT_EXPECT_EQ(Word(skin->node_ids - kArrayHeaderBytes, 0), 2u);
  QT_ASSERT_EQ(qt::Calls("orve_gfx2_skin_loaded"), 2u);
  const u32 sizes[] = {8, 4}, counts[] = {30, 12}, firsts[] = {0xAAAA0000, 0xBBBB0000};
  for (u32 j = 0; j < 2; ++j) {
    // A copy, because the lookup wants the address of an id.
    s32 node = GuestPointer<s32>(skin->node_ids)[j];
    QT_ASSERT_GE(node, 0);
    const u32 packet = GuestAddress(GetReadDiskDataPosition_(GetDiskManager_(), &node));
    QT_EXPECT_EQ(Notice(j, 0), u64{GuestAddress(skin)});
    QT_EXPECT_EQ(Notice(j, 1), u64{j});
    QT_EXPECT_EQ(Notice(j, 2), 2u);
    QT_EXPECT_EQ(Notice(j, 3), u64{packet});
    QT_EXPECT_EQ(Notice(j, 4), u64{sizes[j]});
    QT_EXPECT_EQ(Notice(j, 5), u64{counts[j]});
    QT_EXPECT_EQ(Word(packet, 0), firsts[j]);
    QT_EXPECT_EQ(Word(skin->array24, j), sizes[j]);
    QT_EXPECT_EQ(Word(skin->array12, j), counts[j]);
    QT_EXPECT_EQ(Word(skin->materials, j), MaterialOf(0x21 + j));
  }
  // Makes the comparisons in the loop meaningful, since a missing material would be 0 on both
  // sides.
  QT_EXPECT_NE(MaterialOf(0x21), 0u);
  QT_EXPECT_EQ(qt::GfxLines(), 0u);
  Platform::Graphics::DeleteSkin(skin);  // what the reader made, the deleter can walk
}

QT_TEST(ReadSkin, DamagedRecordsKeepThePartsThatWereRead) {
  struct Case {
    const char* label;
    u32 words[8];
    u32 bytes;
    u32 parts;    // the count left
    u32 notices;  // parts the host heard of
  };
  // The first two cases hold 16 bytes after the count, which is one whole part. In the last, part
  // 1 has its material id and sizes but no packet, so two parts are counted and the host hears of
  // one.
  const Case cases[] = {
      {"count beyond the bytes", {1000, 0x21, 4, 3, 0x11}, 20, 1, 1},
      {"count near 2^32", {0xFFFFFFFF, 0x21, 4, 3, 0x11}, 20, 1, 1},
      // The second part's packet is not there: it keeps its material, no node, no notice.
      {"size beyond the bytes", {2, 0x21, 4, 3, 0x11, 0x22, 0x7FFFFFFF, 3}, 32, 2, 1},
  };
  for (const Case& c : cases) {
    Skin* skin = NewSkin();
    qt::ClearCalls();
    Platform::Graphics::ReadSkin(skin, AsStream(qt::ReaderOver(c.words, c.bytes)));
    if (skin->part_count != c.parts) QT_FAIL(c.label);
    if (qt::Calls("orve_gfx2_skin_loaded") != c.notices) QT_FAIL(c.label);
    if (qt::GfxLines() > 1) QT_FAIL(c.label);
    // Runs from the first part the host did not hear of. Such a part stays in the count, so its
    // entry must hold the no-node value for later code to skip.
    for (u32 j = c.notices; j < skin->part_count; ++j) {
      if (GuestPointer<s32>(skin->node_ids)[j] != kNoDiskNode) QT_FAIL(c.label);
    }
    // The deletion meets a part with a material but no node in the last case.
    Platform::Graphics::DeleteSkin(skin);
  }
}

QT_TEST(ReadBlendSkin, SubmodelsPartsAndShapesAreLaidOutForTheHost) {
  qt::EmptyGraphicsTables();
  BlendSkin* skin = Platform::Graphics::NewBlendSkin(4);
  const f32 one = 1.0f, two = 2.0f, three = 3.0f;
  // Floats go into the stream as their bit patterns, so one array of words can hold the whole
  // record.
  const u32 words[] = {1, 2,                                      // N, T
                       1, 0x31,                                   // E, material id
                       8, 0x77, 0xC0DE0000, 0xC0DE0001,           // packet size, word, packet
                       gm::BitsOf(one), gm::BitsOf(two), gm::BitsOf(three),
                       1, 0x55, 0xD0, 0xD1, 0xD2, 0xD3,           // shape 0: one 16-byte entry
                       0, 0x66};                                  // shape 1: no entries
  Stream* s = qt::StreamOverWords(words);
  qt::ClearCalls();
  Platform::Graphics::ReadBlendSkin(skin, s);
  QT_EXPECT_EQ(Position(s), static_cast<u32>(sizeof words));
  QT_ASSERT_EQ(skin->part_count, 1u);
  QT_EXPECT_EQ(skin->shape_count, 2u);
  QT_EXPECT_EQ(Word(skin->materials, 0), MaterialOf(0x31));
  // The result is nested: the skin has a set for each submodel, the set an array of parts, and a
  // part a block for each shape. One submodel with one part puts both at index 0.
  const auto* set = GuestPointer<BlendShapeSet>(Word(skin->sets, 0));
  QT_ASSERT_EQ(set->shape_count, 1u);
  const auto* part = GuestPointer<BlendShape>(Word(set->shapes, 0));
  QT_EXPECT_EQ(part->packet_bytes, 8u);
  QT_EXPECT_EQ(part->kept_word, 0x77u);
  // This array is the packet itself; its second word proves that it was copied past the first four
  // bytes.
  QT_EXPECT_EQ(Word(part->array12, 1), 0xC0DE0001u);
  QT_EXPECT_EQ(part->scales[2], 3.0f);
  // The part's block count is the stream's shape count, 2, and includes the shape without entries.
  QT_EXPECT_EQ(part->block_count, 2u);
  // For each shape, this array holds the entry count and the next one the word that follows it.
  QT_EXPECT_EQ(Word(part->array4, 0), 1u);
  QT_EXPECT_EQ(Word(part->array8, 1), 0x66u);
  // The inner call gives the address of shape 0's block, the outer one reads the last of the four
  // words in its 16-byte entry.
  QT_EXPECT_EQ(Word(Word(part->blocks, 0), 3), 0xD3u);
  QT_EXPECT_EQ(Word(part->blocks, 1), 0u);  // no entries, no block
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_resources_changed"), 2u);  // the reader, the new material
  Platform::Graphics::DeleteBlendSkin(skin);
}

QT_TEST(ReadBlendSkin, NoShapesReadNoShapeDataAndCallNoHost) {
  qt::EmptyGraphicsTables();
  BlendSkin* skin = Platform::Graphics::NewBlendSkin(4);
  // The last word is a marker behind the record. With no shapes the part ends after its three
  // scales, so the read must stop at 40 of the 44 bytes.
  const u32 words[] = {1, 0, 1, 0x31, 4, 0x77, 0xC0DE0000, 0, 0, 0, 0xFEEDFEED};
  Stream* s = qt::StreamOverWords(words);
  qt::ClearCalls();
  Platform::Graphics::ReadBlendSkin(skin, s);
  QT_EXPECT_EQ(Position(s), static_cast<u32>(sizeof words) - 4);
  const auto* part = GuestPointer<BlendShape>(Word(GuestPointer<BlendShapeSet>(Word(skin->sets, 0))->shapes, 0));
  QT_EXPECT_EQ(part->block_count, 0u);
  // All three addresses must be 0, as there are no shapes to make arrays for.
  QT_EXPECT_EQ(part->blocks | part->array4 | part->array8, 0u);
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_resources_changed"), 2u);  // the reader, the new material
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_skin_loaded"), 0u);
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_blend_skin_released"), 0u);
  Platform::Graphics::DeleteBlendSkin(skin);
}

QT_TEST(ReadBlendSkin, DamagedRecordsEndTheItemWithWhatTheDeletionCanWalk) {
  struct Case {
    const char* label;
    u32 words[12];
    u32 bytes;
    u32 submodels;  // the count left
  };
  // A submodel needs at least two words, its part count and its material id. The first case has 16
  // - 8 = 8 bytes behind the two counts, so 0xFFFFFFFF submodels are cut to one. In the others the
  // damage lies deeper, and the submodel it is in stays counted.
  const Case cases[] = {
      {"submodels beyond the bytes", {0xFFFFFFFF, 0, 1, 0x31}, 16, 1},
      {"parts beyond the bytes", {1, 0, 0x7FFFFFFF, 0x31, 0, 0}, 24, 1},
      {"packet beyond the bytes", {1, 0, 1, 0x31, 0x7FFFFFFF, 0, 0, 0, 0}, 36, 1},
      {"entries beyond the bytes", {1, 1, 1, 0x31, 0, 0, 0, 0, 0, 0x7FFFFFFF, 0, 0}, 48, 1},
  };
  u32 lines = 0;
  for (const Case& c : cases) {
    qt::EmptyGraphicsTables();
    BlendSkin* skin = Platform::Graphics::NewBlendSkin(4);
    qt::ClearCalls();
    Platform::Graphics::ReadBlendSkin(skin, AsStream(qt::ReaderOver(c.words, c.bytes)));
    lines += qt::GfxLines();
    if (skin->part_count != c.submodels) QT_FAIL(c.label);
    // Each case stops at a different depth, so the deletion is run over a skin with sets, parts or
    // blocks missing.
    Platform::Graphics::DeleteBlendSkin(skin);
  }
  QT_EXPECT_EQ(lines, 1u);  // said once, not once a record
}

QT_TEST(ReadBlendSkin, MoreShapesThanAPartsByteHoldsReadNothing) {
  qt::EmptyGraphicsTables();
  BlendSkin* skin = Platform::Graphics::NewBlendSkin(4);
  // A byte holds at most 255, and 256 would be stored as 0. One part with 256 empty shapes would
  // take 2 + 2 + 5 + 512 = 521 words, so 600 make sure that the byte limit refuses the record and
  // not the end of the stream.
  static u32 words[600] = {1, 256};  // bytes enough for 256 shapes
  qt::ClearCalls();
  Platform::Graphics::ReadBlendSkin(skin, qt::StreamOverWords(words));
  QT_EXPECT_EQ(skin->part_count, 0u);
  // Refused before anything is allocated for the submodels, so the deletion finds no array to
  // walk.
  QT_EXPECT_EQ(skin->sets, 0u);
  QT_EXPECT_EQ(qt::GfxLines(), 1u);
  Platform::Graphics::DeleteBlendSkin(skin);
}

QT_TEST(ReadLod, Version1002KeepsTheLimitsAsRead) {
  qt::EmptyGraphicsTables();
  Lod* lod = Platform::Graphics::NewLod(9);
  // The version, a count byte, near, far, three thresholds and one mesh id.
  u8 bytes[29];
  const u32 head = 0x1002, fields[6] = {4, 0xFFFFFFFF, 7, 8, 9, 0x501};
  // The count is a single byte, which puts the fields at offset 5, off any word boundary. They are
  // copied in as bytes, and 4 + 1 + 24 fills all 29.
  memcpy(bytes, &head, 4);
  bytes[4] = 1;
  memcpy(bytes + 5, fields, sizeof fields);
  Stream* s = AsStream(qt::ReaderOver(bytes, sizeof bytes));
  qt::ClearCalls();
  Platform::Graphics::ReadLod(lod, s);
  QT_EXPECT_EQ(Position(s), 29u);
  QT_ASSERT_EQ(lod->mesh_count, 1u);
  QT_EXPECT_EQ(Word(lod->meshes, 0), MeshOf(0x501));
  QT_EXPECT_NE(MeshOf(0x501), 0u);
  // Kept as 4; the older layout would have made it 16.
  QT_EXPECT_EQ(lod->near_limit, 4u);
  QT_EXPECT_EQ(lod->far_limit, 0xFFFFFFFFu);
  QT_EXPECT_EQ(lod->thresholds[2], 9u);
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_resources_changed"), 3u);  // the reader twice, the new mesh
  Platform::Graphics::DeleteLod(lod);
}

QT_TEST(ReadLod, Version1001SquaresItsLimitsButNoFarLimit) {
  struct Case {
    const char* label;
    u32 words[9];
    u32 limits[5];  // near, far, thresholds
  };
  // Near 2 becomes 4, and thresholds 10, 20 and 30 become 100, 400 and 900. A far limit of
  // 0xFFFFFFFF is left alone, as its square would wrap to 1 and hide nearly everything. A
  // threshold gets no such exception: 0xFFFFFFFF does turn into 1 in the second case.
  const Case cases[] = {
      {"no far limit kept", {0x1001, 0x101, 2, 0xFFFFFFFF, 10, 20, 30, 0, 0x501},
       {4, 0xFFFFFFFF, 100, 400, 900}},
      {"far limit 10", {0x1001, 1, 0, 10, 1, 2, 0xFFFFFFFF, 0, 0x501}, {0, 100, 1, 4, 1}},
  };
  for (const Case& c : cases) {
    qt::EmptyGraphicsTables();
    Lod* lod = Platform::Graphics::NewLod(9);
    Stream* s = qt::StreamOverWords(c.words);
    Platform::Graphics::ReadLod(lod, s);
    const u32 got[5] = {lod->near_limit, lod->far_limit, lod->thresholds[0], lod->thresholds[1],
                        lod->thresholds[2]};
    for (u32 i = 0; i < 5; ++i) {
      if (got[i] != c.limits[i]) QT_FAIL(c.label);
    }
    // The count is the low byte of its word; one word after the limits is dropped.
    if (lod->mesh_count != 1 || Position(s) != 36) QT_FAIL(c.label);
    if (Word(lod->meshes, 0) != MeshOf(0x501)) QT_FAIL(c.label);
    Platform::Graphics::DeleteLod(lod);
  }
}

QT_TEST(ReadLod, AnotherVersionReadsNothingMore) {
  qt::EmptyGraphicsTables();
  Lod* lod = Platform::Graphics::NewLod(9);
  // The words after the version look like a count and a mesh id, but the position must stay at 4.
  const u32 words[] = {0x1003, 1, 0x501};
  Stream* s = qt::StreamOverWords(words);
  Platform::Graphics::ReadLod(lod, s);
  QT_EXPECT_EQ(Position(s), 4u);
  QT_EXPECT_EQ(lod->mesh_count, 0u);
  // With no meshes there is nothing to choose, even at distance 0.
  QT_EXPECT_TRUE(Platform::Graphics::LodModelAt(lod, 0) == nullptr);
  Platform::Graphics::DeleteLod(lod);
}

QT_TEST(ReadLod, MeshIdsBeyondTheBytesAreCut) {
  qt::EmptyGraphicsTables();
  Lod* lod = Platform::Graphics::NewLod(9);
  // Eight words come before the mesh ids. The stream has ten, so 8 bytes are left, room for two
  // ids of the 200 claimed.
  const u32 words[] = {0x1001, 200, 0, 0xFFFFFFFF, 1, 2, 3, 0, 0x501, 0x502};
  qt::ClearCalls();
  Platform::Graphics::ReadLod(lod, qt::StreamOverWords(words));
  QT_ASSERT_EQ(lod->mesh_count, 2u);  // 200 meshes, room for 2 ids
  // The last id that fits must still be read and acquired.
  QT_EXPECT_EQ(Word(lod->meshes, 1), MeshOf(0x502));
  QT_EXPECT_EQ(qt::GfxLines(), 1u);
  Platform::Graphics::DeleteLod(lod);
}

QT_TEST(LodModelAt, ChoosesTheMeshByThresholds) {
  struct Case {
    const char* label;
    u32 n, near, far;
    u32 d;
    u32 mesh;  // 0x1000 + index, or 0 for none
  };
  // Reaching a threshold counts as passing it: 99 gives mesh 0 and 100 gives mesh 1. The index is
  // held to the last mesh, so 10000 passes all three thresholds but gives mesh 2 of three. With
  // six meshes three thresholds lead no further than mesh 3. Distances outside the near and far
  // limits give none.
  const Case cases[] = {
      {"below threshold 1", 3, 0, kNoFarLimit, 99, 0x1000},
      {"at threshold 1", 3, 0, kNoFarLimit, 100, 0x1001},
      {"at threshold 2", 3, 0, kNoFarLimit, 400, 0x1002},
      {"far beyond: the last mesh", 3, 0, kNoFarLimit, 10000, 0x1002},
      {"one mesh", 1, 0, kNoFarLimit, 10000, 0x1000},
      {"below the near limit", 3, 50, kNoFarLimit, 49, 0},
      {"above the far limit", 3, 0, 5000, 5001, 0},
      {"six meshes past threshold 3", 6, 0, kNoFarLimit, 0xFFFFFFF0, 0x1003},
  };
  for (const Case& c : cases) {
    // The thresholds are already squares, of 10, 20 and 30, and the distance passed in is squared
    // too.
    Lod* lod = LodOf(c.n, 100, 400, 900);
    lod->near_limit = c.near;
    lod->far_limit = c.far;
    const u32 got = GuestAddress(Platform::Graphics::LodModelAt(lod, c.d));
    if (got != c.mesh) {
      QT_EXPECT_EQ(got, c.mesh);
      QT_FAIL(c.label);
    }
  }
  // Distance 0 is within the limits here, so the null comes from the missing meshes.
  Lod* empty = LodOf(0, 100, 400, 900);
  QT_EXPECT_TRUE(Platform::Graphics::LodModelAt(empty, 0) == nullptr);
}
