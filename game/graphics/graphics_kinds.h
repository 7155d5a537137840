// The makers and deleters of the nine graphics record kinds. A maker allocates the record with the
// game heap, stores the id, clears the header's count and flags and zeroes its fields (0 when the
// heap refuses); a deleter releases what the record refers to, frees its arrays and the record and
// tells the host. Both tell the host that the resources changed. Game fiber only.
#pragma once

#include "game/graphics/graphics_records.h"

namespace Platform::Graphics {
GameTexture* NewTexture(u32 id);
void DeleteTexture(GameTexture* texture);
MaterialResource* NewMaterial(u32 id);
void DeleteMaterial(MaterialResource* material);
RigidModelData* NewModel(u32 id);
void DeleteModel(RigidModelData* model);
RigidModel* NewRigidModel(u32 id);
void DeleteRigidModel(RigidModel* model);
Skin* NewSkin(u32 id);
void DeleteSkin(Skin* skin);
BlendSkin* NewBlendSkin(u32 id);
void DeleteBlendSkin(BlendSkin* skin);
RigidModel* NewMesh(u32 id);
void DeleteMesh(RigidModel* mesh);
Lod* NewLod(u32 id);
void DeleteLod(Lod* lod);
Sky* NewSky(u32 id);
void DeleteSky(Sky* sky);
}  // namespace Platform::Graphics
