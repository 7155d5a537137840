// The graphics tables' retail classes: the reference and lookup methods that the class tables and
// the renderer call, the made hooks and the destructors (graphics_table_classes.cpp names them per
// kind). Game fiber only.
#pragma once

#include "game/graphics/graphics_table.h"

// Takes a reference on `resource` and inserts it under *id: Insert's result.
u32 AddGraphicsReference(GraphicsTableRecord* t, const u32* id, u32 resource);
// Drops a reference on the record of *id and forgets it when that was the last; an id the table
// does not hold does nothing.
void ReleaseGraphicsId(GraphicsTableRecord* t, GraphicsKind kind, const u32* id);
// Drops a reference on `resource` and forgets it under its own id when that was the last.
void ReleaseGraphicsItem(GraphicsTableRecord* t, GraphicsKind kind, u32 resource);
// 1 when *id is in the table; the record of *id, or 0.
u32 GraphicsIdExists(const GraphicsTableRecord* t, const u32* id);
u32 GraphicsIdResource(const GraphicsTableRecord* t, const u32* id);
// The destructors' common steps: (the named level's) folder name freed, the base class table
// stored, every record deleted, the entry block freed and entries, count and capacity 0; the record
// freed on bit 0.
void DestroyGraphicsTable(GraphicsTableRecord* t, GraphicsKind kind, u32 base_table, bool named,
                          u32 flags);

// The sky table's made hook: queues the reading of the sky's file, named from the table's folder
// name, "\" and the id in decimal, on reader storage 0. Nothing is queued when the heap refuses.
void SkyMade(GraphicsTableRecord* t, const u32* id, Sky* sky);
void SkyNamedMade(GraphicsTableRecord* t, const u32* id, Sky* sky);
void SkyBaseMade(GraphicsTableRecord* t, const u32* id, Sky* sky);

// The tables' static initialiser: InitGraphicsResourceTables(1, 0xFFFF).
void GraphicsTablesStaticInit();

// Per kind (graphics_table_classes.cpp): the forwarders to GraphicsTable<Kind>, the reference
// methods, Find (textures, materials, models, meshes), Exists and Get (all but textures), the made
// hooks (nothing to do but the sky's) and the final, named and base destructors.
u32 TextureInsert(GraphicsTableRecord* t, GameTexture* const* r, u32 id);
void TextureInsertAt(GraphicsTableRecord* t, s32 position, GameTexture* const* r, u32 id);
void TextureReleaseAll(GraphicsTableRecord* t);
GameTexture* TextureAcquire(GraphicsTableRecord* t, const u32* id, bool* created);
u32 TextureAddReference(GraphicsTableRecord* t, const u32* id, GameTexture* r);
void TextureRelease(GraphicsTableRecord* t, const u32* id);
void TextureReleaseItem(GraphicsTableRecord* t, GameTexture* r);
GraphicsEntry* TextureFind(GraphicsTableRecord* t, u32 id);
void TextureMade(GraphicsTableRecord* t, const u32* id, GameTexture* r);
void TextureBaseMade(GraphicsTableRecord* t, const u32* id, GameTexture* r);
void TextureDestroy(GraphicsTableRecord* t, u32 flags);
void TextureDestroyNamed(GraphicsTableRecord* t, u32 flags);
void TextureDestroyBase(GraphicsTableRecord* t, u32 flags);
u32 MaterialInsert(GraphicsTableRecord* t, MaterialResource* const* r, u32 id);
void MaterialInsertAt(GraphicsTableRecord* t, s32 position, MaterialResource* const* r, u32 id);
void MaterialReleaseAll(GraphicsTableRecord* t);
MaterialResource* MaterialAcquire(GraphicsTableRecord* t, const u32* id, bool* created);
u32 MaterialAddReference(GraphicsTableRecord* t, const u32* id, MaterialResource* r);
void MaterialRelease(GraphicsTableRecord* t, const u32* id);
void MaterialReleaseItem(GraphicsTableRecord* t, MaterialResource* r);
GraphicsEntry* MaterialFind(GraphicsTableRecord* t, u32 id);
u32 MaterialExists(GraphicsTableRecord* t, const u32* id);
MaterialResource* MaterialGet(GraphicsTableRecord* t, const u32* id);
void MaterialMade(GraphicsTableRecord* t, const u32* id, MaterialResource* r);
void MaterialBaseMade(GraphicsTableRecord* t, const u32* id, MaterialResource* r);
void MaterialDestroy(GraphicsTableRecord* t, u32 flags);
void MaterialDestroyNamed(GraphicsTableRecord* t, u32 flags);
void MaterialDestroyBase(GraphicsTableRecord* t, u32 flags);
u32 ModelInsert(GraphicsTableRecord* t, RigidModelData* const* r, u32 id);
void ModelInsertAt(GraphicsTableRecord* t, s32 position, RigidModelData* const* r, u32 id);
void ModelReleaseAll(GraphicsTableRecord* t);
RigidModelData* ModelAcquire(GraphicsTableRecord* t, const u32* id, bool* created);
u32 ModelAddReference(GraphicsTableRecord* t, const u32* id, RigidModelData* r);
void ModelRelease(GraphicsTableRecord* t, const u32* id);
void ModelReleaseItem(GraphicsTableRecord* t, RigidModelData* r);
GraphicsEntry* ModelFind(GraphicsTableRecord* t, u32 id);
u32 ModelExists(GraphicsTableRecord* t, const u32* id);
RigidModelData* ModelGet(GraphicsTableRecord* t, const u32* id);
void ModelMade(GraphicsTableRecord* t, const u32* id, RigidModelData* r);
void ModelBaseMade(GraphicsTableRecord* t, const u32* id, RigidModelData* r);
void ModelDestroy(GraphicsTableRecord* t, u32 flags);
void ModelDestroyNamed(GraphicsTableRecord* t, u32 flags);
void ModelDestroyBase(GraphicsTableRecord* t, u32 flags);
u32 RigidModelInsert(GraphicsTableRecord* t, RigidModel* const* r, u32 id);
void RigidModelInsertAt(GraphicsTableRecord* t, s32 position, RigidModel* const* r, u32 id);
void RigidModelReleaseAll(GraphicsTableRecord* t);
RigidModel* RigidModelAcquire(GraphicsTableRecord* t, const u32* id, bool* created);
u32 RigidModelAddReference(GraphicsTableRecord* t, const u32* id, RigidModel* r);
void RigidModelRelease(GraphicsTableRecord* t, const u32* id);
void RigidModelReleaseItem(GraphicsTableRecord* t, RigidModel* r);
u32 RigidModelExists(GraphicsTableRecord* t, const u32* id);
RigidModel* RigidModelGet(GraphicsTableRecord* t, const u32* id);
void RigidModelMade(GraphicsTableRecord* t, const u32* id, RigidModel* r);
void RigidModelBaseMade(GraphicsTableRecord* t, const u32* id, RigidModel* r);
void RigidModelDestroy(GraphicsTableRecord* t, u32 flags);
void RigidModelDestroyNamed(GraphicsTableRecord* t, u32 flags);
void RigidModelDestroyBase(GraphicsTableRecord* t, u32 flags);
u32 SkinInsert(GraphicsTableRecord* t, Skin* const* r, u32 id);
void SkinInsertAt(GraphicsTableRecord* t, s32 position, Skin* const* r, u32 id);
void SkinReleaseAll(GraphicsTableRecord* t);
Skin* SkinAcquire(GraphicsTableRecord* t, const u32* id, bool* created);
u32 SkinAddReference(GraphicsTableRecord* t, const u32* id, Skin* r);
void SkinRelease(GraphicsTableRecord* t, const u32* id);
void SkinReleaseItem(GraphicsTableRecord* t, Skin* r);
u32 SkinExists(GraphicsTableRecord* t, const u32* id);
Skin* SkinGet(GraphicsTableRecord* t, const u32* id);
void SkinMade(GraphicsTableRecord* t, const u32* id, Skin* r);
void SkinBaseMade(GraphicsTableRecord* t, const u32* id, Skin* r);
void SkinDestroy(GraphicsTableRecord* t, u32 flags);
void SkinDestroyNamed(GraphicsTableRecord* t, u32 flags);
void SkinDestroyBase(GraphicsTableRecord* t, u32 flags);
u32 BlendSkinInsert(GraphicsTableRecord* t, BlendSkin* const* r, u32 id);
void BlendSkinInsertAt(GraphicsTableRecord* t, s32 position, BlendSkin* const* r, u32 id);
void BlendSkinReleaseAll(GraphicsTableRecord* t);
BlendSkin* BlendSkinAcquire(GraphicsTableRecord* t, const u32* id, bool* created);
u32 BlendSkinAddReference(GraphicsTableRecord* t, const u32* id, BlendSkin* r);
void BlendSkinRelease(GraphicsTableRecord* t, const u32* id);
void BlendSkinReleaseItem(GraphicsTableRecord* t, BlendSkin* r);
u32 BlendSkinExists(GraphicsTableRecord* t, const u32* id);
BlendSkin* BlendSkinGet(GraphicsTableRecord* t, const u32* id);
void BlendSkinMade(GraphicsTableRecord* t, const u32* id, BlendSkin* r);
void BlendSkinBaseMade(GraphicsTableRecord* t, const u32* id, BlendSkin* r);
void BlendSkinDestroy(GraphicsTableRecord* t, u32 flags);
void BlendSkinDestroyNamed(GraphicsTableRecord* t, u32 flags);
void BlendSkinDestroyBase(GraphicsTableRecord* t, u32 flags);
u32 MeshInsert(GraphicsTableRecord* t, RigidModel* const* r, u32 id);
void MeshInsertAt(GraphicsTableRecord* t, s32 position, RigidModel* const* r, u32 id);
void MeshReleaseAll(GraphicsTableRecord* t);
RigidModel* MeshAcquire(GraphicsTableRecord* t, const u32* id, bool* created);
u32 MeshAddReference(GraphicsTableRecord* t, const u32* id, RigidModel* r);
void MeshRelease(GraphicsTableRecord* t, const u32* id);
void MeshReleaseItem(GraphicsTableRecord* t, RigidModel* r);
GraphicsEntry* MeshFind(GraphicsTableRecord* t, u32 id);
u32 MeshExists(GraphicsTableRecord* t, const u32* id);
RigidModel* MeshGet(GraphicsTableRecord* t, const u32* id);
void MeshMade(GraphicsTableRecord* t, const u32* id, RigidModel* r);
void MeshBaseMade(GraphicsTableRecord* t, const u32* id, RigidModel* r);
void MeshDestroy(GraphicsTableRecord* t, u32 flags);
void MeshDestroyNamed(GraphicsTableRecord* t, u32 flags);
void MeshDestroyBase(GraphicsTableRecord* t, u32 flags);
u32 LodInsert(GraphicsTableRecord* t, Lod* const* r, u32 id);
void LodInsertAt(GraphicsTableRecord* t, s32 position, Lod* const* r, u32 id);
void LodReleaseAll(GraphicsTableRecord* t);
Lod* LodAcquire(GraphicsTableRecord* t, const u32* id, bool* created);
u32 LodAddReference(GraphicsTableRecord* t, const u32* id, Lod* r);
void LodRelease(GraphicsTableRecord* t, const u32* id);
void LodReleaseItem(GraphicsTableRecord* t, Lod* r);
u32 LodExists(GraphicsTableRecord* t, const u32* id);
Lod* LodGet(GraphicsTableRecord* t, const u32* id);
void LodMade(GraphicsTableRecord* t, const u32* id, Lod* r);
void LodBaseMade(GraphicsTableRecord* t, const u32* id, Lod* r);
void LodDestroy(GraphicsTableRecord* t, u32 flags);
void LodDestroyNamed(GraphicsTableRecord* t, u32 flags);
void LodDestroyBase(GraphicsTableRecord* t, u32 flags);
u32 SkyInsert(GraphicsTableRecord* t, Sky* const* r, u32 id);
void SkyInsertAt(GraphicsTableRecord* t, s32 position, Sky* const* r, u32 id);
void SkyReleaseAll(GraphicsTableRecord* t);
Sky* SkyAcquire(GraphicsTableRecord* t, const u32* id, bool* created);
u32 SkyAddReference(GraphicsTableRecord* t, const u32* id, Sky* r);
void SkyRelease(GraphicsTableRecord* t, const u32* id);
void SkyReleaseItem(GraphicsTableRecord* t, Sky* r);
u32 SkyExists(GraphicsTableRecord* t, const u32* id);
Sky* SkyGet(GraphicsTableRecord* t, const u32* id);
void SkyDestroy(GraphicsTableRecord* t, u32 flags);
void SkyDestroyNamed(GraphicsTableRecord* t, u32 flags);
void SkyDestroyBase(GraphicsTableRecord* t, u32 flags);
