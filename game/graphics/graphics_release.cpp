/*
 * Nine typed entry points funnel into one helper that takes the record's kind beside an untyped
 * pointer. The helper goes by the record's id: a record in no table goes straight to its kind's
 * remove function, and one in a table drops a reference and is forgotten under that id with the
 * last.
 */
#include "game/graphics/graphics_release.h"

#include "game/graphics/graphics_table.h"
#include "game/platform/ports.h"

namespace {

void Release(GraphicsKind kind, void* record) {
  if (record == nullptr) return;
  auto* header = static_cast<GraphicsResourceHeader*>(record);
  // The reference count is not looked at on this path, and the return keeps the header from being
  // touched after the removal.
  if (header->id == kNoGraphicsId) {
    GraphicsKindRow(kind).remove(record);
    return;
  }
  if (DropGraphicsReference(header)) {
    ForgetGraphics(GraphicsTableOf(kind), kind, GuestAddress(record), header->id);
  }
}

}  // namespace

void ReleaseTexture(GameTexture* texture) { Release(kTextureKind, texture); }
void ReleaseMaterial(MaterialResource* material) { Release(kMaterialKind, material); }
void ReleaseModel(RigidModelData* model) { Release(kModelKind, model); }
void ReleaseRigidModel(RigidModel* model) { Release(kRigidModelKind, model); }
void ReleaseSkin(Skin* skin) { Release(kSkinKind, skin); }
void ReleaseBlendSkin(BlendSkin* skin) { Release(kBlendSkinKind, skin); }
// Meshes and rigid models share one record type, so the compiler cannot catch a mix-up: the kind
// passed here alone decides which table forgets the record.
void ReleaseMesh(RigidModel* mesh) { Release(kMeshKind, mesh); }
void ReleaseLod(Lod* lod) { Release(kLodKind, lod); }
void ReleaseSky(Sky* sky) { Release(kSkyKind, sky); }

void ReleaseGraphicsResources() {
  // Each kind must stand here once; a shorter list would still compile, with its tail filled by
  // kind 0.
  constexpr GraphicsKind kOrder[kGraphicsKinds] = {kSkyKind,       kLodKind,      kMeshKind,
                                                   kBlendSkinKind, kSkinKind,     kRigidModelKind,
                                                   kModelKind,     kMaterialKind, kTextureKind};
  for (GraphicsKind kind : kOrder) ReleaseAllGraphics(GraphicsTableOf(kind), kind);
}

QR_RETAIL_PORT(0x001C11D0, ReleaseTexture);
QR_RETAIL_PORT(0x001BC810, ReleaseMaterial);
QR_RETAIL_PORT(0x001BD1B0, ReleaseModel);
QR_RETAIL_PORT(0x001C14D8, ReleaseRigidModel);
QR_RETAIL_PORT(0x001C1CB0, ReleaseSkin);
QR_RETAIL_PORT(0x001C1770, ReleaseBlendSkin);
QR_RETAIL_PORT(0x001C1ED0, ReleaseMesh);
QR_RETAIL_PORT(0x001BF8B0, ReleaseLod);
QR_RETAIL_PORT(0x001C0680, ReleaseSky);
QR_RETAIL_PORT(0x001A2348, ReleaseGraphicsResources);
