// Recording fakes of the graphics front's services not built yet.
#include "game/graphics/graphics_item.h"
#include "game/testkit/qtest.h"

void StartShadowPass(u32 mode) { qt::NeighbourCall("StartShadowPass", 0, mode); }

#include "game/graphics/frame_services.h"
void Platform::Graphics::DrawChunkSky(Sky* sky, RenderView* view) {
  qt::NeighbourCall("DrawChunkSky", 0, sky, view);
}

// The skin, blend-skin and level-of-detail readers: recorded, nothing read.
#include "game/graphics/graphics_kind_readers.h"
void Platform::Graphics::ReadSkin(Skin* skin, Stream* stream) {
  qt::NeighbourCall("ReadSkin", 0, skin, stream);
}
void Platform::Graphics::ReadBlendSkin(BlendSkin* skin, Stream* stream) {
  qt::NeighbourCall("ReadBlendSkin", 0, skin, stream);
}
void Platform::Graphics::ReadLod(Lod* lod, Stream* stream) {
  qt::NeighbourCall("ReadLod", 0, lod, stream);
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
