// Stand-ins of the graphics front's services not built yet (game/platform/pending.h). The rings'
// drain deletes nothing and answers 0.
#include "game/graphics/graphics_deletes.h"
#include "game/graphics/model_animations.h"
#include "game/platform/pending.h"

QR_PENDING_STAND_IN(DeleteOldestGraphics);
namespace {
// One line for every kind's step.
s32 NoGraphicsDeleted() {
  QR_NOT_BUILT_YET(DeleteOldestGraphics);
  return 0;
}
}  // namespace
#define QR_GRAPHICS_STAND_IN(Kind) \
  template <>                      \
  s32 DeleteOldestGraphics<Kind>(DeletionQueue*) { return NoGraphicsDeleted(); }
QR_GRAPHICS_STAND_IN(MaterialResource)
QR_GRAPHICS_STAND_IN(GameTexture)
QR_GRAPHICS_STAND_IN(RigidModelData)
QR_GRAPHICS_STAND_IN(Skin)
QR_GRAPHICS_STAND_IN(BlendSkin)
QR_GRAPHICS_STAND_IN(Sky)
QR_GRAPHICS_STAND_IN(Lod)

#include "game/graphics/graphics_table.h"
#include "game/graphics/materials.h"

// No drawable material is read yet: a material record holds none.
QR_PENDING_STAND_IN(DestroyMaterial);
void Platform::Graphics::DestroyMaterial(Material*) { QR_NOT_BUILT_YET(DestroyMaterial); }
// The table records stay as the data image leaves them.
QR_PENDING_STAND_IN(InitGraphicsResourceTables);
void InitGraphicsResourceTables(u32, u32) { QR_NOT_BUILT_YET(InitGraphicsResourceTables); }

// No material animates yet: nothing to restart.
QR_PENDING_STAND_IN(RestartAnimations);
void Platform::Graphics::RestartAnimations(Skin*) { QR_NOT_BUILT_YET(RestartAnimations); }
void Platform::Graphics::RestartAnimations(BlendSkin*) { QR_NOT_BUILT_YET(RestartAnimations); }
void Platform::Graphics::RestartAnimations(RigidModel*) { QR_NOT_BUILT_YET(RestartAnimations); }

// ---- the graphics section item ----

#include "game/core/class_table.h"
#include "game/graphics/graphics_item.h"
#include "game/libc/string.h"

namespace {


void ItemNothing(GraphicsSectionItem*, u32) {}
s32 RefusesSection(GraphicsSectionItem*, u32) { return 0; }
u32 NoReader(GraphicsSectionItem*, u32, ItemRecord*, u32*) { return 0; }
void NoEnd(GraphicsSectionItem*, u32, u32, u32) {}

// Until the graphics front reads sections, the item refuses every graphics section it is handed, so
// nothing of it is read.
const OwnClassEntry kRefusingGraphicsItemTable[9] = {
    {0, 0, nullptr},
    {0, 0, ClassMethod(&ItemNothing)},
    {0, 0, nullptr},
    {0, 0, nullptr},
    {0, 0, ClassMethod(&RefusesSection)},
    {0, 0, ClassMethod(&NoReader)},
    {0, 0, ClassMethod(&ItemNothing)},
    {0, 0, ClassMethod(&ItemNothing)},
    {0, 0, ClassMethod(&NoEnd)},
};

}  // namespace

QR_PENDING_STAND_IN(InitGraphicsItem);
GraphicsSectionItem* InitGraphicsItem(GraphicsSectionItem* item) {
  QR_NOT_BUILT_YET(InitGraphicsItem);
  memset(item, 0, sizeof(GraphicsSectionItem));
  item->base.table = GuestAddress(kRefusingGraphicsItemTable);
  return item;
}

QR_PENDING_STAND_IN(UnloadGraphics);
void UnloadGraphics(GraphicsSectionItem* item, u32 flags) {
  QR_NOT_BUILT_YET(UnloadGraphics);
  DestroyItem(&item->base, flags);
}

QR_PENDING_STAND_IN(StartShadowPass);
void StartShadowPass(u32) { QR_NOT_BUILT_YET(StartShadowPass); }

#include "game/graphics/frame_services.h"
// No sky is drawn and no material animates yet.
QR_PENDING_STAND_IN(DrawChunkSky);
void Platform::Graphics::DrawChunkSky(Sky*, RenderView*) { QR_NOT_BUILT_YET(DrawChunkSky); }

QR_PENDING_STAND_IN(StepAnimations);
void Platform::Graphics::StepAnimations(const TimeClock*) { QR_NOT_BUILT_YET(StepAnimations); }

// ---- the scenery's resources and lights ----

#include "game/graphics/scenery_resources.h"
#include "game/loading/binary_reader.h"

QR_PENDING_STAND_IN(LodModelAt);
RigidModel* Platform::Graphics::LodModelAt(Lod*, u32) {
  QR_NOT_BUILT_YET(LodModelAt);
  return nullptr;
}
// The lights block is not read, and its length is not known: the rest of the section is left
// unread (the reader at its end), so the chunk's scenery tree stops at its root.
QR_PENDING_STAND_IN(ReadSceneryLights);
void ReadSceneryLights(u32, BinaryReader* reader) {
  QR_NOT_BUILT_YET(ReadSceneryLights);
  StreamSetEOF(AsStream(reader));
}
// The light set keeps the lights it has.
QR_PENDING_STAND_IN(GatherStrongestLights);
void GatherStrongestLights(u32, const Matrix4x4*, u32) { QR_NOT_BUILT_YET(GatherStrongestLights); }

#include "game/graphics/resource_readers.h"
// No texture or material record is read yet: a page's texture is none and its material stays empty.
QR_PENDING_STAND_IN(TextureFromStream);
GameTexture* TextureFromStream(u32, Stream*) {
  QR_NOT_BUILT_YET(TextureFromStream);
  return nullptr;
}
QR_PENDING_STAND_IN(ReadMaterial);
void Platform::Graphics::ReadMaterial(MaterialResource*, Stream*) {
  QR_NOT_BUILT_YET(ReadMaterial);
}
