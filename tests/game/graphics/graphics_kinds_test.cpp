// The nine kinds' makers, field by field over a reused block, and their deleters: what each
// releases, frees and tells the host (on the product's gfx2 host functions), blend-shape sets
// included, and the disk-data nodes they give back.
#include "game/graphics/graphics_kinds.h"
#include "game/graphics/materials.h"

#include "game/core/disk_pool.h"
#include "game/core/heap.h"
#include "game/testkit/graphics/graphics_kit.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"

namespace {

// Differs from 0, 2 and 0xFF, the values the makers test expects makers to write, so a byte that
// was left alone can be told from one that was set.
constexpr u8 kPoison = 0xA5;

// A block of `bytes` that was all kPoison and is free again: the next allocation of that size.
u32 PoisonedBlock(u32 bytes) {
  // Nothing may allocate between this call and the maker under test, or the poisoned block could
  // go to someone else.
  void* block = MemoryAllocate(bytes);
  memset(block, kPoison, bytes);
  MemoryDeallocate2_(block);
  return GuestAddress(block);
}

u32* Array(u32 count) { return static_cast<u32*>(MemoryAllocate2(count * 4)); }
// An array after a 16-byte header holding its count.
s32* HeadedArray(u32 count) {
  // The stored address lies 16 bytes into the block, so a deleter has to free from 16 bytes below
  // it. For 3 ids the block is 16 + 12 = 28 bytes, with the count at byte 0 and the first id at
  // byte 16.
  auto* block = static_cast<u32*>(MemoryAllocate2(16 + count * 4));
  block[0] = count;
  return GuestPointer<s32>(GuestAddress(block) + 16);
}

s32 NewNode() {
  s32 id = -1;
  GetDiskNodeIndex(&id, GetDiskManager_(), 256, 0, 0);
  return id;
}

}  // namespace

QT_TEST(GraphicsKinds, MakersClearTheHeaderAndTheirFieldsOnly) {
  struct Case {
    const char* label;
    GraphicsKind kind;
    u32 size;
    // For the material, 13 of 16 means that bytes 8 to 12 become 0 and bytes 13 to 15 still hold
    // the poison.
    u32 zero_to;  // bytes 8 up to here are zeroed, the rest keep what they held
  };
  // The sizes have to be the ones the makers allocate, because the test counts on getting the
  // poisoned block of that size back.
  const Case cases[] = {{"texture", kTextureKind, 108, 108},
                        {"material", kMaterialKind, 16, 13},
                        {"model", kModelKind, 28, 28},
                        {"rigid model", kRigidModelKind, 32, 32},
                        {"skin", kSkinKind, 36, 28},
                        {"blend skin", kBlendSkinKind, 24, 20},
                        {"mesh", kMeshKind, 32, 32},
                        {"lod", kLodKind, 36, 13},
                        {"sky", kSkyKind, 80, 16}};
  for (const Case& c : cases) {
    const u32 block = PoisonedBlock(c.size);
    // Read after the block was freed and before it is made again: the maker clears just the
    // kGraphicsMadeClear bits of this word and keeps the others, whatever the heap left there.
    const u32 kept =
        *GuestPointer<u32>(block) & ~kGraphicsMadeClear;  // the heap may link the free block
    qt::ClearCalls();
    void* made = GraphicsKindRow(c.kind).make(0x1234);
    // If the maker got a different block, the byte comparison below would say nothing about what
    // it wrote, so the test stops here.
    QT_ASSERT_EQ(GuestAddress(made), block);
    const auto* header = static_cast<GraphicsResourceHeader*>(made);
    if (header->word != kept || header->id != 0x1234u) QT_FAIL(c.label);
    if (qt::Calls("orve_gfx2_resources_changed") != 1) QT_FAIL(c.label);
    const u8* bytes = static_cast<const u8*>(made);
    // The first 8 bytes are the header's word and id, which were checked above.
    for (u32 b = 8; b < c.size; ++b) {
      u8 expected = b < c.zero_to ? 0 : kPoison;
      // A texture has two exceptions within its zeroed range: byte 14 is 2, and bytes 96 to 99 are
      // all 0xFF, which is -1 as a signed 32-bit node id.
      if (c.kind == kTextureKind && b == 14) expected = 2;
      if (c.kind == kTextureKind && b >= 96 && b < 100) expected = 0xFF;  // no disk-data node
      if (bytes[b] != expected) QT_FAIL(c.label);
    }
  }
}

QT_TEST(GraphicsKinds, DeleteTextureTellsTheHostAndGivesBackItsNode) {
  // Without this call the manager could be made inside NewNode, after the heap items were counted,
  // and the last comparison would take it for a leak.
  GetDiskManager_();  // made on first use
  const u32 items = qt::HeapItemsInUse();
  GameTexture* t = Platform::Graphics::NewTexture(3);
  t->node = NewNode();
  QT_ASSERT_GE(t->node, 0);
  // Taken while the texture's node is already held, so giving it back shows as one less. The model
  // and skin tests count before making their nodes and expect the same number again.
  const u32 ids = GetDiskManager_()->ids_in_use;
  qt::ClearCalls();
  Platform::Graphics::DeleteTexture(t);
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_resources_changed"), 1u);
  QT_ASSERT_EQ(qt::Calls("orve_gfx2_texture_released"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_texture_released", 0, 0), GuestAddress(t));
  QT_EXPECT_EQ(GetDiskManager_()->ids_in_use, ids - 1);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
}

QT_TEST(GraphicsKinds, DeleteMaterialDestroysAndFreesItsDrawableMaterial) {
  const u32 items = qt::HeapItemsInUse();
  MaterialResource* m = Platform::Graphics::NewMaterial(3);
  m->material = static_cast<Material*>(MemoryAllocate(sizeof(Material)));
  Platform::Graphics::ConstructMaterial(m->material);
  // Set after the constructor, which leaves the shader count at 0.
  m->material->shader_count = 1;
  m->material->shaders[0] = GuestAddress(MemoryAllocate(sizeof(Shader)));
  GuestPointer<Shader>(m->material->shaders[0])->tag = kShaderTag;
  qt::ClearCalls();
  Platform::Graphics::DeleteMaterial(m);
  // The material, its shader and the drawable record went; the host heard of each.
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_resources_changed"), 3u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
}

QT_TEST(GraphicsKinds, DeleteModelFreesItsNodesAndArraysSkippingNegativeIds) {
  GetDiskManager_();
  const u32 items = qt::HeapItemsInUse();
  const u32 ids = GetDiskManager_()->ids_in_use;
  RigidModelData* model = Platform::Graphics::NewModel(5);
  model->part_count = 3;
  // Only the node ids sit behind a counted header; the three arrays below are freed from the
  // address they are stored with.
  s32* nodes = HeadedArray(3);
  nodes[0] = NewNode();
  // The negative id stands between two real ones: a deleter that stopped at it would never give
  // back nodes[2], and ids_in_use would end one too high.
  nodes[1] = -1;
  nodes[2] = NewNode();
  model->node_ids = GuestAddress(nodes);
  model->part_words = GuestAddress(Array(3));
  model->part_sizes = GuestAddress(Array(3));
  model->trailer_sizes = GuestAddress(Array(3));
  qt::ClearCalls();
  Platform::Graphics::DeleteModel(model);
  QT_ASSERT_EQ(qt::Calls("orve_gfx2_model_released"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_model_released", 0, 0), GuestAddress(model));
  QT_EXPECT_EQ(GetDiskManager_()->ids_in_use, ids);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
}

QT_TEST(GraphicsKinds, RigidModelsAndMeshesReleaseTheirMaterialsAndModel) {
  struct Case {
    const char* label;
    GraphicsKind kind;
  };
  const Case cases[] = {{"rigid model", kRigidModelKind}, {"mesh", kMeshKind}};
  for (const Case& c : cases) {
    qt::EmptyGraphicsTables();
    // The last argument is the number of references. The first material has one and disappears
    // when the record lets go of it; the second has two and must survive with one.
    const u32 last = qt::GraphicsRecordIn(kMaterialKind, 1, 1);
    const u32 shared = qt::GraphicsRecordIn(kMaterialKind, 2, 2);
    const u32 model = qt::GraphicsRecordIn(kModelKind, 3, 1);
    // Meshes are filled through RigidModel as well, so the test relies on both kinds keeping the
    // materials, their count and the model in the same places.
    auto* r = static_cast<RigidModel*>(GraphicsKindRow(c.kind).make(9));
    u32* materials = Array(2);
    materials[0] = last;
    materials[1] = shared;
    r->materials = GuestAddress(materials);
    r->material_count = 2;
    r->model = model;
    qt::ClearCalls();
    GraphicsKindRow(c.kind).remove(r);
    // Looked up by id, because the record behind the address has been freed by now.
    if (FindGraphicsEntry(GraphicsTableOf(kMaterialKind), 1) != nullptr) QT_FAIL(c.label);
    if (qt::GraphicsCount(shared) != 1 || GraphicsTableOf(kModelKind)->count != 0) QT_FAIL(c.label);
    if (qt::Calls("orve_gfx2_model_released") != 1) QT_FAIL(c.label);
    // The record, the forgotten material and the model each told the host.
    if (qt::Calls("orve_gfx2_resources_changed") != 3) QT_FAIL(c.label);
  }
}

QT_TEST(GraphicsKinds, DeleteSkinReleasesPartsThenTellsTheHost) {
  qt::EmptyGraphicsTables();
  // This also makes the disk manager if it does not exist yet, which has to happen before the heap
  // items are counted.
  const u32 ids = GetDiskManager_()->ids_in_use;
  const u32 items = qt::HeapItemsInUse();
  Skin* skin = Platform::Graphics::NewSkin(4);
  skin->part_count = 2;
  u32* materials = Array(2);
  materials[0] = qt::GraphicsRecordIn(kMaterialKind, 1, 1);
  materials[1] = qt::GraphicsRecordIn(kMaterialKind, 2, 1);
  skin->materials = GuestAddress(materials);
  s32* nodes = HeadedArray(2);
  // Here the negative id comes first, so the deleter has to go past it to reach the real node.
  nodes[0] = -1;
  nodes[1] = NewNode();
  skin->node_ids = GuestAddress(nodes);
  skin->array12 = GuestAddress(Array(2));
  skin->array24 = GuestAddress(Array(2));
  qt::ClearCalls();
  Platform::Graphics::DeleteSkin(skin);
  QT_ASSERT_EQ(qt::Calls("orve_gfx2_skin_released"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_skin_released", 0, 0), GuestAddress(skin));
  // Index 2 is the third notice: the skin's own and those of its two materials all come before the
  // host hears that the skin is released.
  QT_EXPECT_TRUE(qt::CalledBefore("orve_gfx2_resources_changed", "orve_gfx2_skin_released", 2));
  QT_EXPECT_EQ(GraphicsTableOf(kMaterialKind)->count, 0u);
  QT_EXPECT_EQ(GetDiskManager_()->ids_in_use, ids);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items + 1);  // the material table's entry block stays
}

QT_TEST(GraphicsKinds, DeleteBlendSkinTearsDownItsBlendShapeSets) {
  qt::EmptyGraphicsTables();
  // Made before the heap items are counted and with a second reference, so the record and its
  // table's entry block are in the count already and the final number must match exactly.
  const u32 material = qt::GraphicsRecordIn(kMaterialKind, 1, 2);
  const u32 items = qt::HeapItemsInUse();
  BlendSkin* skin = Platform::Graphics::NewBlendSkin(6);
  skin->part_count = 2;
  u32* materials = Array(2);
  materials[0] = material;
  // An empty material slot within the part count has to be skipped, not released.
  materials[1] = 0;
  skin->materials = GuestAddress(materials);
  // The tree runs from the skin's sets to a set's shapes to a shape's blocks and three arrays.
  // With the skin, its material array and the pointer arrays that makes twelve heap items, each of
  // which the deleter has to free for the count to come out even.
  auto* shape = static_cast<BlendShape*>(MemoryAllocate(sizeof(BlendShape)));
  shape->block_count = 2;
  u32* blocks = Array(2);
  blocks[0] = GuestAddress(MemoryAllocate(48));
  blocks[1] = GuestAddress(MemoryAllocate(48));
  shape->blocks = GuestAddress(blocks);
  shape->array4 = GuestAddress(Array(4));
  shape->array8 = GuestAddress(Array(4));
  shape->array12 = GuestAddress(Array(4));
  auto* set = static_cast<BlendShapeSet*>(MemoryAllocate(sizeof(BlendShapeSet)));
  u32* shapes = Array(2);
  shapes[0] = GuestAddress(shape);
  // Null entries among the shapes, and among the sets below, count towards the lengths but own
  // nothing.
  shapes[1] = 0;
  set->shapes = GuestAddress(shapes);
  set->shape_count = 2;
  u32* sets = Array(2);
  sets[0] = GuestAddress(set);
  sets[1] = 0;
  skin->sets = GuestAddress(sets);
  qt::ClearCalls();
  Platform::Graphics::DeleteBlendSkin(skin);
  QT_ASSERT_EQ(qt::Calls("orve_gfx2_blend_skin_released"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_blend_skin_released", 0, 0), GuestAddress(skin));
  QT_EXPECT_EQ(qt::GraphicsCount(material), 1u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
}

QT_TEST(GraphicsKinds, LodsAndSkiesReleaseTheirMeshes) {
  qt::EmptyGraphicsTables();
  const u32 items = qt::HeapItemsInUse();
  Lod* lod = Platform::Graphics::NewLod(1);
  Sky* sky = Platform::Graphics::NewSky(2);
  u32* lod_meshes = Array(2);
  lod_meshes[0] = qt::GraphicsRecordIn(kMeshKind, 10, 1);
  // The two references stand for the two users, the level of detail and the sky, which gets the
  // same mesh below.
  lod_meshes[1] = qt::GraphicsRecordIn(kMeshKind, 11, 2);
  lod->meshes = GuestAddress(lod_meshes);
  lod->mesh_count = 2;
  u32* sky_meshes = Array(1);
  sky_meshes[0] = lod_meshes[1];
  sky->meshes = GuestAddress(sky_meshes);
  sky->mesh_count = 1;
  Platform::Graphics::DeleteLod(lod);
  // Mesh 10 had one reference and is gone; mesh 11 is down to one and stays until the sky is
  // deleted.
  QT_EXPECT_EQ(GraphicsTableOf(kMeshKind)->count, 1u);
  Platform::Graphics::DeleteSky(sky);
  QT_EXPECT_EQ(GraphicsTableOf(kMeshKind)->count, 0u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items + 1);  // the mesh table's entry block stays
}
