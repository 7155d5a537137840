// Graphics tables as module tests set them up (their builder is not the tables' own): a table
// record emptied with its growth step 64, its final class table and folder name, and optionally
// its static deletion ring (emptied); records made in a table with a given reference count.
#pragma once

#include "game/core/heap.h"
#include "game/graphics/graphics_kinds.h"
#include "game/graphics/material_data.h"
#include "game/graphics/graphics_table.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/testkit/qtest.h"

namespace qt {

struct GraphicsTableLook {
  u32 final_table;
  const char* folder;
  u32 ring;  // index of its static ring
};
inline const GraphicsTableLook& GraphicsLook(GraphicsKind kind) {
  static const GraphicsTableLook kLooks[kGraphicsKinds] = {
      {qr::guest::kTexturesTableMethods, "Textures\\", 1},
      {qr::guest::kMaterialsTableMethods, "Materials\\", 0},
      {qr::guest::kModelsTableMethods, "Models\\", 2},
      {qr::guest::kRigidModelsTableMethods, "RigidModels\\", 3},
      {qr::guest::kSkinsTableMethods, "Skins\\", 4},
      {qr::guest::kBlendSkinsTableMethods, "BlendSkins\\", 5},
      {qr::guest::kMeshTableMethods, "RigidModels\\", 7},
      {qr::guest::kLodsTableMethods, "LODs\\", 8},
      {qr::guest::kSkydomeTableMethods, "SkyDomes\\", 6},
  };
  return kLooks[kind];
}

inline DeletionQueue* GraphicsRingOf(GraphicsKind kind) {
  return GuestPointer<DeletionQueue>(qr::guest::kGraphicsDeletionRings +
                                     GraphicsLook(kind).ring * sizeof(DeletionQueue));
}

// The kind's table, empty; with its ring (emptied) or without one.
inline GraphicsTableRecord* EmptyGraphicsTable(GraphicsKind kind, bool ring = false) {
  GraphicsTableRecord* t = GraphicsTableOf(kind);
  memset(t, 0, sizeof(GraphicsTableRecord));
  t->growth = 64;
  t->table = GraphicsLook(kind).final_table;
  CreateStringFromChar(&t->folder, GraphicsLook(kind).folder);
  if (ring) {
    DeletionQueue* q = GraphicsRingOf(kind);
    q->head = 0;
    q->count = 0;
    t->queue = GuestAddress(q);
  }
  return t;
}

inline void EmptyGraphicsTables(bool rings = false) {
  for (u32 k = 0; k < kGraphicsKinds; ++k) EmptyGraphicsTable(static_cast<GraphicsKind>(k), rings);
}

// A new record of the kind under `id` in its table with `count` references.
inline u32 GraphicsRecordIn(GraphicsKind kind, u32 id, u32 count) {
  void* record = GraphicsKindRow(kind).make(id);
  if (record == nullptr) return 0;
  static_cast<GraphicsResourceHeader*>(record)->word |= count;
  InsertGraphics(GraphicsTableOf(kind), GuestAddress(record), id);
  return GuestAddress(record);
}

// A reading's pending reference: a texture under `id` with one reference, its id in a pending list
// installed in the (emptied) texture table. A finished reading forgets the texture, a forgotten
// reading keeps it.
inline u32 PendingTexture(u32 id) {
  GraphicsTableRecord* t = EmptyGraphicsTable(kTextureKind);
  const u32 texture = GraphicsRecordIn(kTextureKind, id, 1);
  auto* list = static_cast<GraphicsPendingList*>(MemoryAllocate(sizeof(GraphicsPendingList)));
  list->count = 1;
  list->ids[0] = id;
  t->pending = GuestAddress(list);
  return texture;
}
inline bool TextureHeld(u32 id) {
  return FindGraphicsEntry(GraphicsTableOf(kTextureKind), id) != nullptr;
}

inline u32 GraphicsCount(u32 record) {
  return GuestPointer<GraphicsResourceHeader>(record)->word & 0xFFFFu;
}

// A zero-filled block of the game heap.
inline void* ZeroedBlock(u32 bytes) {
  void* block = MemoryAllocate(bytes);
  memset(block, 0, bytes);
  return block;
}

// A material resource in no table whose tagged material has one tagged shader (the material owns
// it) with `settings`; the shader goes to *shader.
inline MaterialResource* MaterialWithShader(u64 settings, Shader** shader) {
  auto* resource = static_cast<MaterialResource*>(ZeroedBlock(sizeof(MaterialResource)));
  resource->header.id = kNoGraphicsId;
  auto* m = static_cast<Material*>(ZeroedBlock(sizeof(Material)));
  auto* s = static_cast<Shader*>(ZeroedBlock(sizeof(Shader)));
  m->tag = kMaterialTag;
  m->owns_shaders = 1;
  m->shader_count = 1;
  m->shaders[0] = GuestAddress(s);
  s->tag = kShaderTag;
  s->settings = settings;
  resource->material = m;
  *shader = s;
  return resource;
}

// The same with a 64-byte animation record on the shader; its address goes to *animation.
inline u32 AnimatedMaterial(u32* animation) {
  Shader* s = nullptr;
  MaterialResource* resource = MaterialWithShader(0, &s);
  s->animation = GuestAddress(ZeroedBlock(64));
  *GuestPointer<u32>(s->animation) = 1u << 21;  // running: a restart clears it
  *animation = s->animation;
  return GuestAddress(resource);
}

// A one-entry array of material resource addresses.
inline u32 MaterialArray(u32 material) {
  auto* array = static_cast<u32*>(MemoryAllocate(4));
  array[0] = material;
  return GuestAddress(array);
}

// The "[qr.gfx]" lines written so far in this test.
inline u32 GfxLines() {
  u32 n = 0;
  for (u32 i = 0; i < Calls("orve_system_kputs"); ++i) {
    const u32 text = static_cast<u32>(CallArg("orve_system_kputs", i, 0));
    const char* line = GuestPointer<const char>(text);
    if (memcmp(line, "[qr.gfx]", 8) == 0) ++n;
  }
  return n;
}

}  // namespace qt
