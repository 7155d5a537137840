// The graphics deletion rings' drains: one deletion a call per kind, and the full flush of the
// material and texture rings before a chunk's sections are queued.
#include "game/graphics/graphics_deletes.h"
#include "game/graphics/graphics_table.h"
#include "game/guest_map.h"

namespace {

// The static rings in kind order: materials, textures, models, rigid models, skins, blend skins,
// skies, meshes, levels of detail.
enum StaticRing : u32 { kMaterialRing = 0, kTextureRing = 1 };

DeletionQueue* StaticRingAt(u32 index) {
  return GuestPointer<DeletionQueue>(qr::guest::kGraphicsDeletionRings +
                                     index * sizeof(DeletionQueue));
}

s32 DeleteOldestOfKind(DeletionQueue* ring, GraphicsKind kind) {
  return DeleteOldest(ring, GraphicsKindRow(kind).remove);
}

}  // namespace

#define QR_GRAPHICS_RING_STEP(Record, kind) \
  template <>                               \
  s32 DeleteOldestGraphics<Record>(DeletionQueue* ring) { return DeleteOldestOfKind(ring, kind); }
QR_GRAPHICS_RING_STEP(MaterialResource, kMaterialKind)
QR_GRAPHICS_RING_STEP(GameTexture, kTextureKind)
QR_GRAPHICS_RING_STEP(RigidModelData, kModelKind)
QR_GRAPHICS_RING_STEP(Skin, kSkinKind)
QR_GRAPHICS_RING_STEP(BlendSkin, kBlendSkinKind)
QR_GRAPHICS_RING_STEP(Sky, kSkyKind)
QR_GRAPHICS_RING_STEP(Lod, kLodKind)
#undef QR_GRAPHICS_RING_STEP

void FlushGraphicsQueues() {
  DrainDeletions(StaticRingAt(kMaterialRing), GraphicsKindRow(kMaterialKind).remove);
  DrainDeletions(StaticRingAt(kTextureRing), GraphicsKindRow(kTextureKind).remove);
}
