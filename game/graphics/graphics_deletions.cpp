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

template <>
s32 DeleteOldestGraphics<MaterialResource>(DeletionQueue* ring) {
  return DeleteOldestOfKind(ring, kMaterialKind);
}
template <>
s32 DeleteOldestGraphics<GameTexture>(DeletionQueue* ring) {
  return DeleteOldestOfKind(ring, kTextureKind);
}
template <>
s32 DeleteOldestGraphics<RigidModelData>(DeletionQueue* ring) {
  return DeleteOldestOfKind(ring, kModelKind);
}
template <>
s32 DeleteOldestGraphics<Skin>(DeletionQueue* ring) {
  return DeleteOldestOfKind(ring, kSkinKind);
}
template <>
s32 DeleteOldestGraphics<BlendSkin>(DeletionQueue* ring) {
  return DeleteOldestOfKind(ring, kBlendSkinKind);
}
template <>
s32 DeleteOldestGraphics<Sky>(DeletionQueue* ring) {
  return DeleteOldestOfKind(ring, kSkyKind);
}
template <>
s32 DeleteOldestGraphics<Lod>(DeletionQueue* ring) {
  return DeleteOldestOfKind(ring, kLodKind);
}

void FlushGraphicsQueues() {
  DrainDeletions(StaticRingAt(kMaterialRing), GraphicsKindRow(kMaterialKind).remove);
  DrainDeletions(StaticRingAt(kTextureRing), GraphicsKindRow(kTextureKind).remove);
}
