/*
 * Builds and tears down the records of the graphics kinds, and ties each kind to its table, maker
 * and deleter. Makers pass a fresh block through Made, which turns it into an empty record that
 * its deleter can already take. Deleters work from the inside out: references and disk nodes go
 * first, then the arrays that list them, then the record. Make and Remove give the typed pairs one
 * common signature for kRows, which GraphicsKindRow and GraphicsTableOf index by kind.
 */
#include "game/graphics/graphics_kinds.h"

#include "game/core/checked_alloc.h"
#include "game/core/disk_pool.h"
#include "game/graphics/graphics_release.h"
#include "game/graphics/graphics_table.h"
#include "game/graphics/materials.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/platform/imports.h"

namespace {

// Clears the bytes from zero_from up to but not including zero_to: 8 and 13 clear the five bytes 8
// to 12. The range has to start after the header, or it would wipe the id just stored. A null
// block passes through, so makers can hand over the allocation unchecked.
template <typename T>
T* Made(void* block, u32 id, u32 zero_from, u32 zero_to) {
  if (block == nullptr) return nullptr;
  auto* header = static_cast<GraphicsResourceHeader*>(block);
  header->id = id;
  header->word &= ~kGraphicsMadeClear;
  memset(static_cast<u8*>(block) + zero_from, 0, zero_to - zero_from);
  return static_cast<T*>(block);
}

// Records other than textures and materials tell the host once they are made.
template <typename T>
T* MadeThenTold(void* block, u32 id, u32 zero_from, u32 zero_to) {
  T* record = Made<T>(block, id, zero_from, zero_to);
  // Told only when a record exists, unlike NewTexture and NewMaterial, which tell the host before
  // they try to allocate.
  if (record != nullptr) orve_gfx2_resources_changed();
  return record;
}

void FreeArray(u32 array) {
  if (array != 0) MemoryDeallocate_(GuestPointer<void>(array));
}
// The stored address is that of the first entry, while the heap's block begins at the header
// before it: with a 16-byte header, array 0x1010 is freed as 0x1000. Plain arrays must go through
// FreeArray instead.
void FreeHeadedArray(u32 array) {
  if (array != 0) MemoryDeallocate_(GuestPointer<void>(array - kArrayHeaderBytes));
}
u32* Words(u32 array) { return GuestPointer<u32>(array); }

void ReleaseDiskNode(s32* id) { DiskRelease(GetDiskManager_(), id); }

// The entries of an array with a 16-byte header: `count`, or fewer when the header holds fewer
// (the count comes from a reader of outside data).
u32 HeadedCount(u32 array, u32 count) {
  if (array == 0) return 0;
  // The header's first word holds the number of entries: a count of 12 over a header of 8 gives 8.
  const u32 held = *GuestPointer<u32>(array - kArrayHeaderBytes);
  return count < held ? count : held;
}

// Frees the disk-data nodes of a headed node-id array; negative ids name none.
void ReleaseDiskNodes(u32 node_ids, u32 count) {
  // For a missing array HeadedCount gives 0, so this pointer is never followed.
  s32* ids = GuestPointer<s32>(node_ids);
  const u32 n = HeadedCount(node_ids, count);
  for (u32 i = 0; i < n; ++i) {
    if (ids[i] >= 0) ReleaseDiskNode(&ids[i]);
  }
}

// The rigid-model and mesh teardown: materials and model released, the material array freed.
void DeleteRigid(RigidModel* model) {
  orve_gfx2_resources_changed();
  // The count may be set while the array is missing, so both are tested. Releases go by slot: a
  // material listed twice is released twice.
  for (u32 i = 0; i < model->material_count && model->materials != 0; ++i) {
    ReleaseMaterial(GuestPointer<MaterialResource>(Words(model->materials)[i]));
  }
  ReleaseModel(GuestPointer<RigidModelData>(model->model));
  FreeArray(model->materials);
  MemoryDeallocate2_(model);
}

void DeleteShape(BlendShape* shape) {
  FreeArray(shape->array12);
  // The blocks are allocations of their own, known only through this array, so they are freed
  // before it. Empty slots hold 0.
  for (u32 b = 0; b < shape->block_count && shape->blocks != 0; ++b) {
    const u32 block = Words(shape->blocks)[b];
    if (block != 0) MemoryDeallocate2_(GuestPointer<void>(block));
  }
  FreeArray(shape->blocks);
  FreeArray(shape->array4);
  FreeArray(shape->array8);
  MemoryDeallocate2_(shape);
}

// Gives the host no notice; DeleteBlendSkin, which calls it, has already done so.
void DeleteShapeSet(BlendShapeSet* set) {
  for (u32 s = 0; s < set->shape_count && set->shapes != 0; ++s) {
    const u32 shape = Words(set->shapes)[s];
    if (shape != 0) DeleteShape(GuestPointer<BlendShape>(shape));
  }
  FreeArray(set->shapes);
  set->shapes = 0;
  set->shape_count = 0;
  MemoryDeallocate2_(set);
}

// The level-of-detail and sky teardown: meshes released, the mesh array and the record freed.
void DeleteMeshHolder(void* record, u32 meshes, u32 count) {
  orve_gfx2_resources_changed();
  for (u32 i = 0; i < count && meshes != 0; ++i) {
    ReleaseMesh(GuestPointer<RigidModel>(Words(meshes)[i]));
  }
  FreeArray(meshes);
  MemoryDeallocate2_(record);
}

}  // namespace

namespace Platform::Graphics {

GameTexture* NewTexture(u32 id) {
  orve_gfx2_resources_changed();
  GameTexture* t =
      Made<GameTexture>(QR_ALLOCATE(sizeof(GameTexture), "NewTexture"), id, 8, sizeof(GameTexture));
  if (t == nullptr) return nullptr;
  // The clearing in Made left 0 here, which DeleteTexture would take for a real node and release,
  // so the empty mark must be set explicitly and after Made.
  t->node = kNoDiskNode;
  t->half14 = 2;
  return t;
}

void DeleteTexture(GameTexture* texture) {
  orve_gfx2_resources_changed();
  // Comes before the record is freed: the host knows the texture by address, and the heap may give
  // that address to another record afterwards.
  orve_gfx2_texture_released(GuestAddress(texture));
  texture->host_word = 0;
  if (texture->node >= 0) {
    ReleaseDiskNode(&texture->node);
    texture->node = kNoDiskNode;
  }
  MemoryDeallocate2_(texture);
}

MaterialResource* NewMaterial(u32 id) {
  orve_gfx2_resources_changed();
  return Made<MaterialResource>(QR_ALLOCATE(sizeof(MaterialResource), "NewMaterial"), id, 8, 13);
}

void DeleteMaterial(MaterialResource* material) {
  orve_gfx2_resources_changed();
  // Still null when ReadMaterial could not allocate its Material, as it returns before storing
  // one.
  if (material->material != nullptr) {
    DestroyMaterial(material->material);
    // DestroyMaterial drops the shaders, textures and animations but leaves the block itself,
    // which is freed here once its shader list is no longer needed.
    MemoryDeallocate2_(material->material);
    material->material = nullptr;
  }
  MemoryDeallocate2_(material);
}

RigidModelData* NewModel(u32 id) {
  return MadeThenTold<RigidModelData>(QR_ALLOCATE(sizeof(RigidModelData), "NewModel"), id, 8, 28);
}

void DeleteModel(RigidModelData* model) {
  orve_gfx2_resources_changed();
  orve_gfx2_model_released(GuestAddress(model));
  // Must run before the array is freed, as both the ids and the count in the header are read from
  // it.
  ReleaseDiskNodes(model->node_ids, model->part_count);
  FreeHeadedArray(model->node_ids);
  FreeArray(model->part_words);
  FreeArray(model->part_sizes);
  FreeArray(model->trailer_sizes);
  MemoryDeallocate2_(model);
}

RigidModel* NewRigidModel(u32 id) {
  return MadeThenTold<RigidModel>(QR_ALLOCATE(sizeof(RigidModel), "NewRigidModel"), id, 8, 32);
}
void DeleteRigidModel(RigidModel* model) { DeleteRigid(model); }

RigidModel* NewMesh(u32 id) {
  return MadeThenTold<RigidModel>(QR_ALLOCATE(sizeof(RigidModel), "NewMesh"), id, 8, 32);
}
void DeleteMesh(RigidModel* mesh) { DeleteRigid(mesh); }

Skin* NewSkin(u32 id) {
  return MadeThenTold<Skin>(QR_ALLOCATE(sizeof(Skin), "NewSkin"), id, 8, 28);
}

void DeleteSkin(Skin* skin) {
  orve_gfx2_resources_changed();
  s32* nodes = GuestPointer<s32>(skin->node_ids);
  // Kept apart from part_count because the loop also releases materials: with 6 parts and a node
  // array of 4 entries, six materials are released but only nodes 0 to 3 are looked at.
  const u32 node_count = HeadedCount(skin->node_ids, skin->part_count);
  for (u32 i = 0; i < skin->part_count; ++i) {
    if (skin->materials != 0) {
      ReleaseMaterial(GuestPointer<MaterialResource>(Words(skin->materials)[i]));
    }
    if (i < node_count && nodes[i] >= 0) ReleaseDiskNode(&nodes[i]);
  }
  orve_gfx2_skin_released(GuestAddress(skin));
  FreeArray(skin->materials);
  FreeArray(skin->array12);
  FreeHeadedArray(skin->node_ids);
  FreeArray(skin->array24);
  MemoryDeallocate2_(skin);
}

BlendSkin* NewBlendSkin(u32 id) {
  return MadeThenTold<BlendSkin>(QR_ALLOCATE(sizeof(BlendSkin), "NewBlendSkin"), id, 8, 20);
}

void DeleteBlendSkin(BlendSkin* skin) {
  orve_gfx2_resources_changed();
  for (u32 i = 0; i < skin->part_count; ++i) {
    if (skin->materials != 0) {
      ReleaseMaterial(GuestPointer<MaterialResource>(Words(skin->materials)[i]));
    }
    // The two arrays are tested separately, since either may be missing while part_count is not 0,
    // and a single slot may hold no set.
    const u32 set = skin->sets != 0 ? Words(skin->sets)[i] : 0;
    if (set != 0) DeleteShapeSet(GuestPointer<BlendShapeSet>(set));
  }
  orve_gfx2_blend_skin_released(GuestAddress(skin));
  FreeArray(skin->materials);
  FreeArray(skin->sets);
  MemoryDeallocate2_(skin);
}

Lod* NewLod(u32 id) { return MadeThenTold<Lod>(QR_ALLOCATE(sizeof(Lod), "NewLod"), id, 8, 13); }

void DeleteLod(Lod* lod) { DeleteMeshHolder(lod, lod->meshes, lod->mesh_count); }

Sky* NewSky(u32 id) { return MadeThenTold<Sky>(QR_ALLOCATE(sizeof(Sky), "NewSky"), id, 8, 16); }

void DeleteSky(Sky* sky) { DeleteMeshHolder(sky, sky->meshes, sky->mesh_count); }

}  // namespace Platform::Graphics

namespace {

// Delete is a template argument, so every row gets a real function taking void*. Casting a typed
// deleter to that signature and calling it would be undefined behaviour.
template <typename R, void (*Delete)(R*)>
void Remove(void* record) {
  Delete(static_cast<R*>(record));
}
template <typename R, R* (*New)(u32)>
void* Make(u32 id) {
  return New(id);
}

using namespace Platform::Graphics;
// The position in this array is the kind's number, so rows must follow the GraphicsKind order, as
// must kReaderMethods in graphics_reading.cpp. The record type in Remove has to match the one its
// Make returns, because the cast is unchecked.
const GraphicsKindOps kRows[kGraphicsKinds] = {
    {qr::guest::kTexturesTable, &Make<GameTexture, NewTexture>,
     &Remove<GameTexture, DeleteTexture>},
    {qr::guest::kMaterialsTables, &Make<MaterialResource, NewMaterial>,
     &Remove<MaterialResource, DeleteMaterial>},
    {qr::guest::kModelsTable, &Make<RigidModelData, NewModel>,
     &Remove<RigidModelData, DeleteModel>},
    {qr::guest::kRigidModelsTable, &Make<RigidModel, NewRigidModel>,
     &Remove<RigidModel, DeleteRigidModel>},
    {qr::guest::kSkinsTable, &Make<Skin, NewSkin>, &Remove<Skin, DeleteSkin>},
    {qr::guest::kBlendSkinsTable, &Make<BlendSkin, NewBlendSkin>,
     &Remove<BlendSkin, DeleteBlendSkin>},
    {qr::guest::kMeshTable, &Make<RigidModel, NewMesh>, &Remove<RigidModel, DeleteMesh>},
    {qr::guest::kLodsTable, &Make<Lod, NewLod>, &Remove<Lod, DeleteLod>},
    {qr::guest::kSkydomeTable, &Make<Sky, NewSky>, &Remove<Sky, DeleteSky>},
};

}  // namespace

const GraphicsKindOps& GraphicsKindRow(GraphicsKind kind) {
  // A kind out of range gets the texture row, so the reference is valid for every input, and
  // GraphicsTableOf then answers with the texture table.
  return kRows[kind < kGraphicsKinds ? kind : 0];
}
GraphicsTableRecord* GraphicsTableOf(GraphicsKind kind) {
  return GuestPointer<GraphicsTableRecord>(GraphicsKindRow(kind).table);
}
