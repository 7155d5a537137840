// The graphics rings' drains over records of every kind (deleted through their kind's deleter on
// the product's gfx2 host functions): the wrap at slot 766, emptied slots, and the flush of the
// material and texture rings.
#include "game/graphics/graphics_deletes.h"

#include "game/testkit/graphics/graphics_kit.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"

namespace {

// The kind's table emptied with its ring; the ring.
DeletionQueue* EmptyRing(GraphicsKind kind) {
  qt::EmptyGraphicsTable(kind, true);
  return qt::GraphicsRingOf(kind);
}

}  // namespace

// The maker and the step are both picked by the row, so a step that used another kind's deleter
// would leave heap items behind or send the wrong host notice.
QT_TEST(GraphicsRings, EachKindsStepDeletesWithItsKindsDeleter) {
  struct Case {
    const char* label;
    GraphicsKind kind;
    // Returns 1 when it took an entry off the ring and 0 when the ring is empty or null; the loop
    // below checks all three cases.
    s32 (*step)(DeletionQueue*);
    const char* notice;  // the host's release notice, or none
  };
  const Case cases[] = {
      {"materials", kMaterialKind, &DeleteOldestGraphics<MaterialResource>, nullptr},
      {"textures", kTextureKind, &DeleteOldestGraphics<GameTexture>, "orve_gfx2_texture_released"},
      {"models", kModelKind, &DeleteOldestGraphics<RigidModelData>, "orve_gfx2_model_released"},
      {"skins", kSkinKind, &DeleteOldestGraphics<Skin>, "orve_gfx2_skin_released"},
      {"blend skins", kBlendSkinKind, &DeleteOldestGraphics<BlendSkin>, "orve_gfx2_blend_skin_released"},
      {"skies", kSkyKind, &DeleteOldestGraphics<Sky>, nullptr},
      {"levels of detail", kLodKind, &DeleteOldestGraphics<Lod>, nullptr},
  };
  for (const Case& c : cases) {
    DeletionQueue* ring = EmptyRing(c.kind);
    // Counted after the table and ring are emptied and before the record is made, so equal counts
    // after the step mean that everything the maker allocated was given back.
    const u32 items = qt::HeapItemsInUse();
    const u32 record = GuestAddress(GraphicsKindRow(c.kind).make(9));
    PushDeletion(ring, record);
    qt::ClearCalls();
    // The step has to stand first in this condition: the operands run left to right, so the ring's
    // count and the heap are read after the deletion.
    if (c.step(ring) != 1 || ring->count != 0 || qt::HeapItemsInUse() != items) QT_FAIL(c.label);
    if (c.notice != nullptr && qt::CallArg(c.notice, 0, 0) != record) QT_FAIL(c.label);
    if (c.step(ring) != 0 || c.step(nullptr) != 0) QT_FAIL(c.label);
  }
}

QT_TEST(GraphicsRings, TheHeadWrapsAfterSlot766AndAnEmptiedSlotStillCounts) {
  DeletionQueue* ring = EmptyRing(kTextureKind);
  const u32 a = GuestAddress(Platform::Graphics::NewTexture(1));
  const u32 b = GuestAddress(Platform::Graphics::NewTexture(2));
  // Three entries from slot 766 on lie in slots 766, 0 and 1, so the drain has to pass the wrap to
  // reach b.
  ring->head = 766;
  ring->count = 3;
  ring->entries[766] = a;
  ring->entries[0] = 0;  // taken back
  ring->entries[1] = b;
  qt::ClearCalls();
  QT_EXPECT_EQ(DeleteOldestGraphics<GameTexture>(ring), 1);
  QT_EXPECT_EQ(ring->head, 0u);
  // The zero entry is used up like any other: the step returns 1 and the count falls from 2 to 1.
  // A caller that loops until 0 therefore does not stop early at an emptied slot.
  QT_EXPECT_EQ(DeleteOldestGraphics<GameTexture>(ring), 1);
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_texture_released"), 1u);  // the empty slot deleted nothing
  QT_EXPECT_EQ(DeleteOldestGraphics<GameTexture>(ring), 1);
  QT_ASSERT_EQ(qt::Calls("orve_gfx2_texture_released"), 2u);
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_texture_released", 0, 0), a);
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_texture_released", 1, 0), b);
  QT_EXPECT_EQ(ring->count, 0u);
  QT_EXPECT_EQ(DeleteOldestGraphics<GameTexture>(ring), 0);
}

QT_TEST(GraphicsRings, TheFlushEmptiesMaterialsFirstThenTexturesOldestFirst) {
  DeletionQueue* materials = EmptyRing(kMaterialKind);
  DeletionQueue* textures = EmptyRing(kTextureKind);
  qt::ClearCalls();
  FlushGraphicsQueues();
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_resources_changed"), 0u);  // empty rings: nothing
  const u32 items = qt::HeapItemsInUse();
  u32 made_textures[2] = {};
  for (u32 i = 0; i < 3; ++i) PushDeletion(materials, GuestAddress(Platform::Graphics::NewMaterial(10 + i)));
  for (u32& t : made_textures) {
    // Both textures get id 20, so only their addresses can tell them apart in the order checks at
    // the end.
    t = GuestAddress(Platform::Graphics::NewTexture(20));
    PushDeletion(textures, t);
  }
  qt::ClearCalls();
  FlushGraphicsQueues();
  QT_EXPECT_EQ(materials->count + textures->count, 0u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  // One notice a deletion: three materials, then the two textures.
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_resources_changed"), 5u);
  QT_ASSERT_EQ(qt::Calls("orve_gfx2_texture_released"), 2u);
  // The last two arguments are call indexes from 0: the third notice, the last material's, comes
  // before the first texture release.
  QT_EXPECT_TRUE(qt::CalledBefore("orve_gfx2_resources_changed", "orve_gfx2_texture_released", 2, 0));
  // The first texture is released before the fifth notice, which belongs to the second texture, so
  // the textures are deleted one after the other.
  QT_EXPECT_TRUE(qt::CalledBefore("orve_gfx2_texture_released", "orve_gfx2_resources_changed", 0, 4));
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_texture_released", 0, 0), made_textures[0]);
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_texture_released", 1, 0), made_textures[1]);
}
