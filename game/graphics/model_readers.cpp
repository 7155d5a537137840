#include "game/graphics/model_readers.h"

#include "game/core/checked_alloc.h"
#include "game/core/disk_pool.h"
#include "game/graphics/graphics_table.h"
#include "game/graphics/material_data.h"
#include "game/libc/string.h"
#include "game/loading/stream.h"
#include "game/platform/imports.h"

namespace {

constexpr u32 kPartFieldBytes = 12;  // a part's word, size and trailer size
constexpr u64 kMostBlockBytes = 0xFFFFFFFFull;
// Types 11, 12, 15, 16, 17, 22, 24 and 27: the shaders the host draws in its special pass.
constexpr u32 kSpecialShaderTypes = 0x09439800u;
constexpr u32 kTwoPassShaderType = 27;

void SayModelCut() {
  static bool said = false;
  SayOnce("[qr.gfx] a model record is damaged or too big: only its first parts are kept\n", &said);
}
void SayRigidModelCut() {
  static bool said = false;
  SayOnce("[qr.gfx] a rigid-model record is damaged or too big: it is read no further\n", &said);
}

u32* Words(u32 array) { return GuestPointer<u32>(array); }

// A block of count words (after a header of `header` bytes), 0 when the size does not fit 32 bits
// or the heap refuses. A block of no bytes is none (the heap's answer to it).
void* WordBlock(u32 count, u32 header) {
  const u64 bytes = u64{count} * 4u + header;
  if (bytes == 0 || bytes > kMostBlockBytes) return nullptr;
  return QR_ALLOCATE2(static_cast<u32>(bytes), "ModelRead");
}

// The node-id array (its header holding n, entries -1) and the part-word, size and trailer-size
// arrays (none when n is 0), all or none.
bool MakePartArrays(RigidModelData* model, u32 n) {
  void* const blocks[] = {WordBlock(n, kArrayHeaderBytes), WordBlock(n, 0), WordBlock(n, 0),
                          WordBlock(n, 0)};
  if (!KeepAllOrFree(blocks, n == 0 ? 1 : 4)) {
    model->node_ids = model->part_words = model->part_sizes = model->trailer_sizes = 0;
    return false;
  }
  const u32 headed = GuestAddress(blocks[0]);
  *GuestPointer<u32>(headed) = n;
  memset(GuestPointer<void>(headed + kArrayHeaderBytes), 0xFF, n * 4u);
  model->node_ids = headed + kArrayHeaderBytes;
  model->part_words = GuestAddress(blocks[1]);
  model->part_sizes = GuestAddress(blocks[2]);
  model->trailer_sizes = GuestAddress(blocks[3]);
  return true;
}

// The trailer, read into a block of its own and dropped.
bool SkipTrailer(u32 size, Stream* stream) {
  if (size == 0) return true;
  if (size > StreamBytesLeft(stream)) return false;
  void* block = QR_ALLOCATE2(size, "ModelRead");
  if (block == nullptr) return false;
  StreamReadBytes(stream, block, size, 0);
  MemoryDeallocate_(block);
  return true;
}

// The i-th part: its word, size and data, the host's notice, then its trailer. 0 when nothing of
// it was kept, 1 when it was announced but its trailer could not be read, 2 when whole.
u32 ReadPart(RigidModelData* model, u32 i, Stream* stream) {
  u32& word = Words(model->part_words)[i];
  u32& size = Words(model->part_sizes)[i];
  StreamReadUInt(stream, &word);
  StreamReadUInt(stream, &size);
  s32* node = GuestPointer<s32>(model->node_ids) + i;
  void* data = ReadDiskNodeData(node, size, stream);
  if (data == nullptr) return 0;
  orve_gfx2_model_loaded(GuestAddress(model), i, model->part_count, GuestAddress(data), size,
                         word);
  u32& trailer = Words(model->trailer_sizes)[i];
  StreamReadUInt(stream, &trailer);
  return SkipTrailer(trailer, stream) ? 2 : 1;
}

}  // namespace

void* ReadDiskNodeData(s32* node, u32 size, Stream* stream) {
  *node = kNoDiskNode;
  if (size > StreamBytesLeft(stream)) return nullptr;
  DiskManager* manager = GetDiskManager_();
  GetDiskNodeIndex(node, manager, size, 0, 1);
  if (*node < 0) return nullptr;
  void* data = GetReadDiskDataPosition_(manager, node);
  if (data == nullptr) {
    DiskRelease(manager, node);
    *node = kNoDiskNode;
    return nullptr;
  }
  StreamReadBytes(stream, data, size, 0);
  return data;
}

void ModelRead(RigidModelData* model, Stream* stream) {
  orve_gfx2_resources_changed();
  StreamReadUInt(stream, &model->part_count);
  // Every part takes at least its three words: a count beyond that cannot be in the record.
  const u32 fit = StreamBytesLeft(stream) / kPartFieldBytes;
  if (model->part_count > fit) {
    SayModelCut();
    model->part_count = fit;
  }
  if (!MakePartArrays(model, model->part_count)) {
    SayModelCut();
    model->part_count = 0;
    return;
  }
  for (u32 i = 0; i < model->part_count; ++i) {
    const u32 kept = ReadPart(model, i, stream);
    if (kept != 2) {
      SayModelCut();
      model->part_count = kept == 0 ? i : i + 1;
      return;
    }
  }
}

namespace {

// The special-shader (offset 20) and type-27 (offset 21) flags from a material's first four
// shaders; flags are only ever set.
void ScanShaders(RigidModel* record, const MaterialResource* material) {
  if (material == nullptr) return;
  const Material* data = TaggedMaterialData(GuestAddress(material->material));
  if (data == nullptr) return;
  for (u32 k = 0; k < kMaterialShaders && k < data->shader_count; ++k) {
    const Shader* shader = TaggedShader(data->shaders[k]);
    if (shader == nullptr) continue;
    const u32 t = shader->type;
    if (t <= 27 && ((kSpecialShaderTypes >> t) & 1u) != 0) record->special_shader = 1;
    if (t == kTwoPassShaderType) record->type27 = 1;
  }
}

}  // namespace

void ReadRigidModelData(RigidModel* record, Stream* stream) {
  orve_gfx2_resources_changed();
  StreamReadUInt(stream, &record->material_count);
  const bool fits = record->material_count <= StreamBytesLeft(stream) / 4u;
  void* materials = fits ? WordBlock(record->material_count, 0) : nullptr;
  if (materials == nullptr && (!fits || record->material_count != 0)) {
    SayRigidModelCut();
    record->material_count = 0;
    record->materials = 0;
    return;
  }
  record->materials = GuestAddress(materials);
  for (u32 i = 0; i < record->material_count; ++i) {
    u32 id = 0;
    StreamReadUInt(stream, &id);
    Words(record->materials)[i] = GuestAddress(
        GraphicsTable<MaterialKind>::Acquire(GraphicsTableOf(kMaterialKind), &id, nullptr));
  }
  StreamReadUInt(stream, &record->model_id);
  RigidModelData* model =
      GraphicsTable<ModelKind>::Acquire(GraphicsTableOf(kModelKind), &record->model_id, nullptr);
  record->reserved = 0;
  record->model = GuestAddress(model);
  orve_gfx2_resources_changed();
  record->special_shader = 0;
  record->type27 = 0;
  for (u32 i = 0; i < record->material_count; ++i) {
    ScanShaders(record, GuestPointer<MaterialResource>(Words(record->materials)[i]));
  }
}
