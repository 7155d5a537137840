// The texture, model, rigid-model, mesh and sky readers, the texture table's lookups and the
// texture of an id read from a stream only when the table lacks it.
#include "game/graphics/graphics_kind_readers.h"

#include "game/core/checked_alloc.h"
#include "game/graphics/graphics_kinds.h"
#include "game/graphics/graphics_table.h"
#include "game/graphics/model_readers.h"
#include "game/graphics/resource_readers.h"
#include "game/libc/string.h"
#include "game/loading/stream.h"
#include "game/platform/imports.h"

namespace {

constexpr u32 kDroppedTextureBytes = 32;
constexpr u32 kTextureFixedBytes = kTextureHeaderBytes + kDroppedTextureBytes;
constexpr u32 kModelZeroFrom = 8;

u32 g_records_cut = 0;

void SaySkyCut() {
  CountGraphicsRecordCut();
  static bool said = false;
  SayOnce("[qr.gfx] a sky record is damaged or too big: it keeps the meshes it could hold\n",
          &said);
}
void SayTextureCut() {
  CountGraphicsRecordCut();
  static bool said = false;
  SayOnce("[qr.gfx] a texture record is damaged or too big: its texels are not read\n", &said);
}

}  // namespace

namespace Platform::Graphics {

void ReadTexture(GameTexture* texture, Stream* stream) {
  orve_gfx2_resources_changed();
  StreamReadUInt(stream, &texture->size_word);
  StreamReadBytes(stream, &texture->half12, kTextureHeaderBytes, 0);
  // Cleared only after the header bytes are in, so nothing from the stream passes for the host's
  // answer; host_word stays 0 if the texels cannot be read.
  texture->host_word = 0;
  texture->half106 = 0;
  u8 dropped[kDroppedTextureBytes];
  // The size word counts these bytes too: 4224 leaves 4224 - 128 = 4096 texel bytes, and 100
  // leaves 0.
  StreamReadBytes(stream, dropped, kDroppedTextureBytes, 0);
  // A size word below the fixed part names no texels (rather than nearly 4 GiB of them).
  const u32 size =
      texture->size_word > kTextureFixedBytes ? texture->size_word - kTextureFixedBytes : 0;
  void* texels = ReadDiskNodeData(&texture->node, size, stream);
  if (texels == nullptr) {
    SayTextureCut();
    return;
  }
  // The host learns the record by its address; DeleteTexture names the same address in its release
  // notice.
  texture->host_word =
      orve_gfx2_texture_loaded(GuestAddress(texture), GuestAddress(texture) + kTextureHeaderOffset,
                               GuestAddress(texels), size);
}

void ReadModel(RigidModelData* model, Stream* stream) { ModelRead(model, stream); }

void ReadRigidModel(RigidModel* model, Stream* stream) {
  orve_gfx2_resources_changed();
  u32 dropped = 0;
  StreamReadUInt(stream, &dropped);
  ReadRigidModelData(model, stream);
}

void ReadMesh(RigidModel* mesh, Stream* stream) { ReadRigidModel(mesh, stream); }

void ReadSky(Sky* sky, Stream* stream) {
  orve_gfx2_resources_changed();
  u32 dropped = 0;
  StreamReadUInt(stream, &dropped);
  StreamReadUInt(stream, &sky->mesh_count);
  // Every mesh takes its id's word: a count beyond that cannot be in the record.
  const u32 fit = StreamBytesLeft(stream) / 4u;
  // With 40 bytes left a count of 1000 becomes 10. The cut comes before the allocation, so count
  // times 4 cannot exceed the bytes left or overflow 32 bits.
  if (sky->mesh_count > fit) {
    SaySkyCut();
    sky->mesh_count = fit;
  }
  // No meshes: an empty array is none.
  auto* meshes = sky->mesh_count != 0
                     ? static_cast<u32*>(QR_ALLOCATE(sky->mesh_count * 4u, "ReadSky"))
                     : nullptr;
  sky->meshes = GuestAddress(meshes);
  // The count must drop to 0 when the array is missing: the loop below writes through meshes for
  // each counted slot without checking it.
  if (meshes == nullptr && sky->mesh_count != 0) {
    SaySkyCut();
    sky->mesh_count = 0;
  }
  orve_gfx2_resources_changed();
  for (u32 i = 0; i < sky->mesh_count; ++i) {
    u32 id = 0;
    StreamReadUInt(stream, &id);
    // Each slot acquires for itself, and DeleteSky releases slot by slot, so an id listed twice is
    // acquired and released twice.
    meshes[i] = GuestAddress(
        GraphicsTable<MeshKind>::Acquire(GraphicsTableOf(kMeshKind), &id, nullptr));
  }
}

}  // namespace Platform::Graphics

u32 GraphicsRecordsCut() { return g_records_cut; }
void CountGraphicsRecordCut() { ++g_records_cut; }

RigidModelData* InitGameModel(RigidModelData* model, u32 id) {
  orve_gfx2_resources_changed();
  model->header.word &= ~kGraphicsMadeClear;
  model->header.id = id;
  // Starts past the first 8 bytes, so the header word and the id set above survive the clearing.
  memset(reinterpret_cast<u8*>(model) + kModelZeroFrom, 0, sizeof(RigidModelData) - kModelZeroFrom);
  return model;
}

void ReadGameModel(RigidModelData* model, Stream* stream) { ModelRead(model, stream); }

GameTexture* GetTexture(const GraphicsTableRecord* table, const u32* id) {
  const GraphicsEntry* entry = FindGraphicsEntry(table, *id);
  return entry != nullptr ? GuestPointer<GameTexture>(entry->resource) : nullptr;
}

u32 TextureExists_(const GraphicsTableRecord* table, const u32* id) {
  return FindGraphicsEntry(table, *id) != nullptr ? 1 : 0;
}

GameTexture* TextureFromStream(u32 id, Stream* stream) {
  GraphicsTableRecord* table = GraphicsTableOf(kTextureKind);
  // A texture already held is returned as it is: no reference is added and the stream is not read,
  // so its position does not move.
  if (GameTexture* held = GetTexture(table, &id)) return held;
  GameTexture* texture = Platform::Graphics::NewTexture(id);
  if (texture == nullptr) return nullptr;
  TakeGraphicsReference(&texture->header);
  // Referenced and put in the table before the texels are read: a failed texel read still returns
  // the texture, and a later call with this id finds it instead of reading again.
  InsertGraphics(table, GuestAddress(texture), id);
  Platform::Graphics::ReadTexture(texture, stream);
  return texture;
}
