// Recording fakes of the graphics front's deletions. Each ring step records its call and answers
// what the test queued for it, else whether its ring had an entry (which it then pops, deleting
// nothing): a test sees which rings a step reached and in what order.
#include "game/graphics/graphics_deletes.h"
#include "game/graphics/model_animations.h"
#include "game/testkit/qtest.h"

namespace {

s32 FakeStep(const char* name, DeletionQueue* ring) {
  const u32 had = ring != nullptr && ring->count != 0 ? 1 : 0;
  const s32 answer = static_cast<s32>(qt::NeighbourCall(name, had, ring));
  if (had != 0) {
    ring->count = static_cast<u16>(ring->count - 1);
    ring->head = static_cast<u16>(ring->head >= kRingEntries - 1 ? 0 : ring->head + 1);
  }
  return answer;
}

}  // namespace

template <> s32 DeleteOldestGraphics<MaterialResource>(DeletionQueue* ring) { return FakeStep("DeleteOldestGraphics<MaterialResource>", ring); }
template <> s32 DeleteOldestGraphics<GameTexture>(DeletionQueue* ring) { return FakeStep("DeleteOldestGraphics<GameTexture>", ring); }
template <> s32 DeleteOldestGraphics<RigidModelData>(DeletionQueue* ring) { return FakeStep("DeleteOldestGraphics<RigidModelData>", ring); }
template <> s32 DeleteOldestGraphics<Skin>(DeletionQueue* ring) { return FakeStep("DeleteOldestGraphics<Skin>", ring); }
template <> s32 DeleteOldestGraphics<BlendSkin>(DeletionQueue* ring) { return FakeStep("DeleteOldestGraphics<BlendSkin>", ring); }
template <> s32 DeleteOldestGraphics<Sky>(DeletionQueue* ring) { return FakeStep("DeleteOldestGraphics<Sky>", ring); }
template <> s32 DeleteOldestGraphics<Lod>(DeletionQueue* ring) { return FakeStep("DeleteOldestGraphics<Lod>", ring); }

#include "game/graphics/graphics_table.h"
#include "game/graphics/materials.h"
void Platform::Graphics::DestroyMaterial(Material* material) {
  qt::NeighbourCall("DestroyMaterial", 0, material);
}
void InitGraphicsResourceTables(u32 stage, u32 mask) {
  qt::NeighbourCall("InitGraphicsResourceTables", 0, stage, mask);
}

void Platform::Graphics::RestartAnimations(Skin* skin) { qt::NeighbourCall("RestartAnimations<Skin>", 0, skin); }
void Platform::Graphics::RestartAnimations(BlendSkin* skin) {
  qt::NeighbourCall("RestartAnimations<BlendSkin>", 0, skin);
}
void Platform::Graphics::RestartAnimations(RigidModel* model) {
  qt::NeighbourCall("RestartAnimations<RigidModel>", 0, model);
}

// The graphics section item: recorded; the item refuses every graphics section it is handed (the
// graphics front reads none yet), so a chunk file's graphics are queued and skipped.
#include "game/core/class_table.h"
#include "game/graphics/graphics_item.h"
#include "game/libc/string.h"

namespace {

struct FakeClassEntry {
  s16 adjust;
  s16 second;
  void (*method)();
};
void FakeItemNothing(GraphicsSectionItem*, u32) {}
s32 FakeRefuses(GraphicsSectionItem* item, u32 kind) {
  return static_cast<s32>(qt::NeighbourCall("GraphicsItemAcceptsSectionKind", 0, item, kind));
}
u32 FakeNoReader(GraphicsSectionItem*, u32, ItemRecord*, u32*) { return 0; }
void FakeNoEnd(GraphicsSectionItem*, u32, u32, u32) {}
const FakeClassEntry kFakeGraphicsItemTable[9] = {
    {0, 0, nullptr},
    {0, 0, ClassMethod(&FakeItemNothing)},
    {0, 0, nullptr},
    {0, 0, nullptr},
    {0, 0, ClassMethod(&FakeRefuses)},
    {0, 0, ClassMethod(&FakeNoReader)},
    {0, 0, ClassMethod(&FakeItemNothing)},
    {0, 0, ClassMethod(&FakeItemNothing)},
    {0, 0, ClassMethod(&FakeNoEnd)},
};

}  // namespace

GraphicsSectionItem* InitGraphicsItem(GraphicsSectionItem* item) {
  qt::NeighbourCall("InitGraphicsItem", 0, item);
  memset(item, 0, sizeof(GraphicsSectionItem));
  item->base.table = GuestAddress(kFakeGraphicsItemTable);
  return item;
}
void UnloadGraphics(GraphicsSectionItem* item, u32 flags) { qt::NeighbourCall("UnloadGraphics", 0, item, flags); }
void StartShadowPass(u32 mode) { qt::NeighbourCall("StartShadowPass", 0, mode); }

#include "game/graphics/frame_services.h"
void Platform::Graphics::DrawChunkSky(Sky* sky, RenderView* view) {
  qt::NeighbourCall("DrawChunkSky", 0, sky, view);
}
void Platform::Graphics::StepAnimations(const TimeClock* clocks) {
  qt::NeighbourCall("StepAnimations", 0, clocks);
}

// The scenery's LOD models and lights: LodModelAt answers what the test queued (else 0, no model);
// the kit's scenery lights block is empty (nothing is read).
#include "game/graphics/scenery_resources.h"

RigidModel* Platform::Graphics::LodModelAt(Lod* lod, u32 level) {
  return GuestPointer<RigidModel>(static_cast<u32>(qt::NeighbourCall("LodModelAt", 0, lod, level)));
}
void ReadSceneryLights(u32 light_set, BinaryReader* reader) {
  qt::NeighbourCall("ReadSceneryLights", 0, light_set, reader);
}
void GatherStrongestLights(u32 light_set, const Matrix4x4* chunk_matrix, u32 light_parameter) {
  qt::NeighbourCall("GatherStrongestLights", 0, light_set, chunk_matrix, light_parameter);
}

// Texture and material records: recorded, nothing read; the texture is what the test answers.
#include "game/graphics/resource_readers.h"
GameTexture* TextureFromStream(u32 id, Stream* stream) {
  const u64 answer = qt::NeighbourCall("TextureFromStream", 0, id, stream);
  return GuestPointer<GameTexture>(static_cast<u32>(answer));
}
void Platform::Graphics::ReadMaterial(MaterialResource* material, Stream* stream) {
  qt::NeighbourCall("ReadMaterial", 0, material, stream);
}
