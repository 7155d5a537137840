// The shadow meshes: one rigid model per shadow kind, read once at start-up from the shadow folder
// into the mesh table (their models into the model table) and remembered in G_DefaultMeshIDs
// (shadows.h). The names, folder, suffix and package names are texts of the retail data image:
// each is read bounded, and an empty one loads nothing.
#include "game/core/checked_alloc.h"
#include "game/core/game_string.h"
#include "game/graphics/graphics_item.h"
#include "game/graphics/graphics_items.h"
#include "game/graphics/graphics_kind_readers.h"
#include "game/graphics/graphics_table_classes.h"
#include "game/guest_map.h"
#include "game/loading/file_stream.h"
#include "game/loading/reader_storage.h"
#include "game/platform/imports.h"
#include "game/platform/platform.h"
#include "game/render/shadows.h"

namespace {

constexpr u32 kShadowModelIds = 103;  // the models of kinds 0..7 are ids 103..110
constexpr u32 kMostNameBytes = 64;

// A retail text copied into `out` (at most kMostNameBytes - 1 characters; 0 gives "").
void BoundedText(u32 address, char* out) {
  const char* text = GuestPointer<const char>(address);
  u32 n = 0;
  if (text != nullptr) {
    while (n + 1 < kMostNameBytes && text[n] != 0) {
      out[n] = text[n];
      ++n;
    }
  }
  out[n] = 0;
}

GraphicsTableRecord* Table(u8* block) { return reinterpret_cast<GraphicsTableRecord*>(block); }

// The table's folder name + "\" + the name (the name alone when the folder is empty), upper-cased.
void ResourcePath(const GraphicsTableRecord* table, const char* name, GameString* path) {
  *path = GameString{};
  if (table->folder.text != 0 && table->folder.length > 0) {
    CopyToString(path, TextOf(&table->folder));
    ConcatenateString(path, "\\");
  }
  ConcatenateString(path, name);
  char* text = path->text != 0 ? TextOf(path) : nullptr;
  for (s32 i = 0; text != nullptr && i < path->length; ++i) {
    text[i] = static_cast<char>(ToUpperCase(static_cast<u8>(text[i])));
  }
}

void AddReference(GraphicsResourceHeader* r) {
  r->word =
      (r->word & ~(kGraphicsCountMask | kGraphicsHold)) | ((r->word + 1u) & kGraphicsCountMask);
}

// The resource of `id` from `find`, else one read from its file; 0 when the file does not open or
// the heap refuses.
template <typename R, GraphicsEntry* (*kFind)(GraphicsTableRecord*, u32),
          u32 (*kInsert)(GraphicsTableRecord*, R* const*, u32), R* (*kMake)(R*, u32),
          void (*kRead)(R*, Stream*)>
R* LoadShadowResource(GraphicsTableRecord* table, const char* name, u32 id, const char* line,
                      bool* said) {
  if (GraphicsEntry* e = kFind(table, id); e != nullptr && e->resource != 0) {
    R* found = GuestPointer<R>(e->resource);
    AddReference(&found->header);
    return found;
  }
  GameString path;
  ResourcePath(table, name, &path);
  FileStream file;
  InitFileStream(&file);
  R* made = nullptr;
  if (path.text != 0 && FileStreamOpen(&file, TextOf(&path), kFileStreamRead) >= 0) {
    made = static_cast<R*>(AllocateOrSay(sizeof(R), line, said));
    if (made != nullptr) {
      kMake(made, id);
      AddReference(&made->header);
      kInsert(table, &made, id);
      kRead(made, AsStream(&file));
    }
  }
  DestroyFileStream(&file, 2);
  StringDelete(&path);
  return made;
}

void LoadPackages(GraphicsKindItem* materials, GraphicsKindItem* models) {
  char name[kMostNameBytes];
  BoundedText(GuestAddress(qr::guest::ShadowMaterialsPackage()), name);
  if (name[0] != 0) AddResourcePackageToLoadQueue(&materials->base, name, 0);
  BoundedText(GuestAddress(qr::guest::ShadowModelsPackage()), name);
  if (name[0] != 0) AddResourcePackageToLoadQueue(&models->base, name, 0);
  LoadQueuedSectionsIntoMemory_();
}

void LoadKind(u32 kind, GraphicsTableRecord* models, GraphicsTableRecord* meshes) {
  u32* ids = qr::guest::DefaultMeshIDs();
  char name[kMostNameBytes];
  BoundedText(qr::guest::ShadowMeshNames()[kind], name);
  if (name[0] == 0) {
    ids[kind] = 0;
    return;
  }
  LoadShadowModel(models, name, kShadowModelIds + kind);
  char suffix[kMostNameBytes];
  BoundedText(GuestAddress(qr::guest::ShadowMeshSuffix()), suffix);
  // The suffix goes on a copy: the names stay as the data image holds them.
  GameString mesh_name{};
  CopyToString(&mesh_name, name);
  ConcatenateString(&mesh_name, suffix);
  ids[kind] =
      GuestAddress(LoadShadowMesh(meshes, mesh_name.text != 0 ? TextOf(&mesh_name) : name, kind));
  StringDelete(&mesh_name);
}

void LoadAll() {
  GraphicsTableRecord* models = Table(qr::guest::ModelsTable());
  GraphicsTableRecord* meshes = Table(qr::guest::MeshTable());
  GraphicsKindItem materials_reader{{qr::guest::kMaterialItemMethods}, qr::guest::kMaterialsTables};
  GraphicsKindItem models_reader{{qr::guest::kModelsItemMethods}, qr::guest::kModelsTable};
  LoadPackages(&materials_reader, &models_reader);
  const GameString model_folder = models->folder;
  const GameString mesh_folder = meshes->folder;
  char folder[kMostNameBytes];
  BoundedText(GuestAddress(qr::guest::ShadowFolderName()), folder);
  models->folder = GameString{};
  meshes->folder = GameString{};
  CopyToString(&models->folder, folder);
  CopyToString(&meshes->folder, folder);
  for (u32 kind = 0; kind < kShadowKinds; ++kind) LoadKind(kind, models, meshes);
  StringDelete(&models->folder);
  StringDelete(&meshes->folder);
  models->folder = model_folder;
  meshes->folder = mesh_folder;
  ModelReaderDestroy(&models_reader, 0);
  MaterialReaderDestroy(&materials_reader, 0);
}

}  // namespace

RigidModel* MeshConstruct(RigidModel* mesh, u32 id) {
  orve_gfx2_resources_changed();
  u32* w = reinterpret_cast<u32*>(mesh);
  w[2] = w[3] = 0;
  w[1] = id;
  for (u32 i = 4; i < 8; ++i) w[i] = 0;
  w[0] &= ~0x3FFFFu;
  return mesh;
}

RigidModelData* LoadShadowModel(GraphicsTableRecord* table, const char* name, u32 id) {
  static bool said = false;
  return LoadShadowResource<RigidModelData, &ModelFind, &ModelInsert, &InitGameModel,
                            &ReadGameModel>(
      table, name, id, "[quillrun] LoadShadowModel: the game heap is full\n", &said);
}

RigidModel* LoadShadowMesh(GraphicsTableRecord* table, const char* name, u32 id) {
  static bool said = false;
  return LoadShadowResource<RigidModel, &MeshFind, &MeshInsert, &MeshConstruct,
                            &Platform::Graphics::ReadMesh>(
      table, name, id, "[quillrun] LoadShadowMesh: the game heap is full\n", &said);
}

void LoadShadowMeshes(bool load) {
  if (load) {
    LoadAll();
    return;
  }
  GraphicsTableRecord* meshes = Table(qr::guest::MeshTable());
  for (u32 kind = 0; kind < kShadowKinds; ++kind) {
    qr::guest::DefaultMeshIDs()[kind] = GuestAddress(MeshGet(meshes, &kind));
  }
}

void InitShadows(bool load) {
  Platform::Graphics::SetUpShadowPass();
  LoadShadowMeshes(load);
}
