// Stand-ins of the graphics front's services not built yet (game/platform/pending.h).
#include "game/graphics/graphics_item.h"
#include "game/platform/pending.h"

QR_PENDING_STAND_IN(StartShadowPass);
void StartShadowPass(u32) { QR_NOT_BUILT_YET(StartShadowPass); }

#include "game/graphics/frame_services.h"
// No sky is drawn yet.
QR_PENDING_STAND_IN(DrawChunkSky);
void Platform::Graphics::DrawChunkSky(Sky*, RenderView*) { QR_NOT_BUILT_YET(DrawChunkSky); }

// ---- the skin, blend-skin and level-of-detail readers ----

#include "game/graphics/graphics_kind_readers.h"
// The record stays as its maker left it (empty); the item's bytes are not read.
QR_PENDING_STAND_IN(ReadSkin);
void Platform::Graphics::ReadSkin(Skin*, Stream*) { QR_NOT_BUILT_YET(ReadSkin); }
QR_PENDING_STAND_IN(ReadBlendSkin);
void Platform::Graphics::ReadBlendSkin(BlendSkin*, Stream*) { QR_NOT_BUILT_YET(ReadBlendSkin); }
QR_PENDING_STAND_IN(ReadLod);
void Platform::Graphics::ReadLod(Lod*, Stream*) { QR_NOT_BUILT_YET(ReadLod); }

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
