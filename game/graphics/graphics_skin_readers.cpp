// The skin, blend-skin and level-of-detail readers, and the mesh a level of detail draws at a
// squared distance.
#include "game/core/checked_alloc.h"
#include "game/graphics/graphics_kind_readers.h"
#include "game/graphics/graphics_table.h"
#include "game/graphics/model_readers.h"
#include "game/graphics/scenery_resources.h"
#include "game/libc/string.h"
#include "game/loading/stream.h"
#include "game/platform/imports.h"

namespace {

constexpr u64 kMostBlockBytes = 0xFFFFFFFFull;
constexpr u32 kSkinPartFieldBytes = 12;   // material id, size, vertex count
constexpr u32 kSubmodelFieldBytes = 8;    // part count, material id
constexpr u32 kBlendPartFieldBytes = 20;  // size, word, three scales
constexpr u32 kShapeFieldBytes = 8;       // entry count, word
constexpr u32 kDeltaEntryBytes = 16;
constexpr u32 kMostShapes = 0xFF;
constexpr u32 kLodPlainVersion = 0x1002;  // limits stored as read
constexpr u32 kLodSquaredVersion = 0x1001;  // limits read as distances and squared

void SaySkinCut() {
  static bool said = false;
  SayOnce("[qr.gfx] a skin record is damaged or too big: only its first parts are kept\n", &said);
}
void SayBlendSkinCut() {
  static bool said = false;
  SayOnce("[qr.gfx] a blend-skin record is damaged or too big: it is read no further\n", &said);
}
void SayLodCut() {
  static bool said = false;
  SayOnce("[qr.gfx] a level-of-detail record is damaged or too big: it keeps the meshes it could "
          "hold\n",
          &said);
}

u32* Words(u32 array) { return GuestPointer<u32>(array); }

// A zero-filled block of count x unit + header bytes from the game heap, 0 when the size does not
// fit 32 bits or the heap refuses. No bytes are none (the heap is not asked).
void* ZeroBlock(u32 count, u32 unit, u32 header, bool second) {
  const u64 bytes = u64{count} * unit + header;
  if (bytes == 0 || bytes > kMostBlockBytes) return nullptr;
  void* block = second ? QR_ALLOCATE2(static_cast<u32>(bytes), "ReadSkin")
                       : QR_ALLOCATE(static_cast<u32>(bytes), "ReadSkin");
  return ZeroFilled(block, static_cast<u32>(bytes));
}

MaterialResource* AcquireMaterial(Stream* stream) {
  u32 id = 0;
  StreamReadUInt(stream, &id);
  return GraphicsTable<MaterialKind>::Acquire(GraphicsTableOf(kMaterialKind), &id, nullptr);
}

// The count cut to what the bytes left can hold at `unit` bytes each; true when it was cut.
bool CutToBytes(u32* count, u32 unit, Stream* stream) {
  const u32 fit = StreamBytesLeft(stream) / unit;
  if (*count <= fit) return false;
  *count = fit;
  return true;
}

// The node-number (headed by N, entries -1), material, size and vertex-count arrays, all or none
// (N of 0: the header alone).
bool MakeSkinArrays(Skin* skin, u32 n) {
  void* const blocks[] = {ZeroBlock(n, 4, kArrayHeaderBytes, false), ZeroBlock(n, 4, 0, false),
                          ZeroBlock(n, 4, 0, false), ZeroBlock(n, 4, 0, false)};
  if (!KeepAllOrFree(blocks, n == 0 ? 1 : 4)) return false;
  const u32 headed = GuestAddress(blocks[0]);
  *GuestPointer<u32>(headed) = n;
  memset(GuestPointer<void>(headed + kArrayHeaderBytes), 0xFF, n * 4u);
  skin->node_ids = headed + kArrayHeaderBytes;
  skin->materials = GuestAddress(blocks[1]);
  skin->array24 = GuestAddress(blocks[2]);
  skin->array12 = GuestAddress(blocks[3]);
  return true;
}

// Part j: its material, size and vertex count, then its packet in a disk-data node and the host's
// notice. False when the packet could not be had (the part keeps its material, no node).
bool ReadSkinPart(Skin* skin, u32 j, Stream* stream) {
  Words(skin->materials)[j] = GuestAddress(AcquireMaterial(stream));
  u32& size = Words(skin->array24)[j];
  u32& vertices = Words(skin->array12)[j];
  StreamReadUInt(stream, &size);
  StreamReadUInt(stream, &vertices);
  skin->vertex_total += vertices;
  s32* node = GuestPointer<s32>(skin->node_ids) + j;
  void* packet = ReadDiskNodeData(node, size, stream);
  if (packet == nullptr) return false;
  orve_gfx2_skin_loaded(GuestAddress(skin), j, skin->part_count, GuestAddress(packet), size,
                        vertices);
  return true;
}

// A block of `bytes` from the game heap read in full from the stream; 0 (nothing read) when the
// bytes are not there or the heap refuses. No bytes give no block.
u32 ReadBlock(u64 bytes, Stream* stream, bool* ok) {
  *ok = bytes <= StreamBytesLeft(stream);
  if (bytes == 0 || !*ok) return 0;
  void* block = QR_ALLOCATE2(static_cast<u32>(bytes), "ReadBlendSkin");
  *ok = block != nullptr;
  if (block != nullptr) StreamReadBytes(stream, block, static_cast<u32>(bytes), 0);
  return GuestAddress(block);
}

// The part's shapes: T entry counts, words and delta blocks. False when the item ends.
bool ReadShapes(BlendShape* part, u32 shapes, Stream* stream) {
  part->block_count = static_cast<u8>(shapes);
  if (shapes == 0) return true;
  part->blocks = GuestAddress(ZeroBlock(shapes, 4, 0, false));
  part->array4 = GuestAddress(ZeroBlock(shapes, 4, 0, false));
  part->array8 = GuestAddress(ZeroBlock(shapes, 4, 0, false));
  if (part->blocks == 0 || part->array4 == 0 || part->array8 == 0) {
    part->block_count = 0;
    return false;
  }
  for (u32 k = 0; k < shapes; ++k) {
    u32& count = Words(part->array4)[k];
    StreamReadUInt(stream, &count);
    StreamReadUInt(stream, &Words(part->array8)[k]);
    bool ok = false;
    Words(part->blocks)[k] = ReadBlock(u64{count} * kDeltaEntryBytes, stream, &ok);
    if (!ok) return false;
  }
  return true;
}

// One 40-byte part record of the submodel, stored at entry k. False when the item ends.
bool ReadBlendPart(BlendSkin* skin, BlendShapeSet* set, u32 k, Stream* stream) {
  auto* part = ZeroFilled(QR_NEW(BlendShape, "ReadBlendSkin"));
  if (part == nullptr) return false;
  Words(set->shapes)[k] = GuestAddress(part);
  StreamReadUInt(stream, &part->packet_bytes);
  StreamReadUInt(stream, &part->kept_word);
  bool ok = false;
  part->array12 = ReadBlock(part->packet_bytes, stream, &ok);
  if (!ok) return false;
  StreamReadBytes(stream, part->scales, sizeof part->scales, 0);
  return ReadShapes(part, skin->shape_count, stream);
}

// Submodel i: its record, part count and material, then its parts. False when the item ends.
bool ReadSubmodel(BlendSkin* skin, u32 i, Stream* stream) {
  auto* set = ZeroFilled(QR_NEW(BlendShapeSet, "ReadBlendSkin"));
  if (set == nullptr) return false;
  Words(skin->sets)[i] = GuestAddress(set);
  StreamReadUInt(stream, &set->shape_count);
  Words(skin->materials)[i] = GuestAddress(AcquireMaterial(stream));
  bool cut = CutToBytes(&set->shape_count, kBlendPartFieldBytes, stream);
  if (set->shape_count != 0) {
    set->shapes = GuestAddress(ZeroBlock(set->shape_count, 4, 0, false));
    if (set->shapes == 0) {
      set->shape_count = 0;
      return false;
    }
  }
  for (u32 k = 0; k < set->shape_count; ++k) {
    if (!ReadBlendPart(skin, set, k, stream)) return false;
  }
  return !cut;
}

// Version 0x1001: a limit read as a distance and squared (32-bit product).
void ReadSquared(Stream* stream, u32* limit) {
  StreamReadUInt(stream, limit);
  *limit = *limit * *limit;
}

}  // namespace

namespace Platform::Graphics {

void ReadSkin(Skin* skin, Stream* stream) {
  orve_gfx2_resources_changed();
  StreamReadUInt(stream, &skin->part_count);
  bool cut = CutToBytes(&skin->part_count, kSkinPartFieldBytes, stream);
  if (!MakeSkinArrays(skin, skin->part_count)) {
    SaySkinCut();
    skin->part_count = 0;
    return;
  }
  for (u32 j = 0; j < skin->part_count; ++j) {
    if (!ReadSkinPart(skin, j, stream)) {
      skin->part_count = j + 1;
      cut = true;
      break;
    }
  }
  if (cut) SaySkinCut();
}

void ReadBlendSkin(BlendSkin* skin, Stream* stream) {
  orve_gfx2_resources_changed();
  StreamReadUInt(stream, &skin->part_count);
  StreamReadUInt(stream, &skin->shape_count);
  // Every shape of every part takes at least its two words.
  const bool parts_cut = CutToBytes(&skin->part_count, kSubmodelFieldBytes, stream);
  bool cut = CutToBytes(&skin->shape_count, kShapeFieldBytes, stream) || parts_cut;
  // A part records its shape count in a byte: more shapes could not all be found or freed again.
  if (skin->shape_count > kMostShapes) {
    SayBlendSkinCut();
    skin->part_count = 0;
    return;
  }
  if (skin->part_count != 0) {
    skin->materials = GuestAddress(ZeroBlock(skin->part_count, 4, 0, false));
    skin->sets = GuestAddress(ZeroBlock(skin->part_count, 4, 0, false));
    if (skin->materials == 0 || skin->sets == 0) {
      skin->part_count = 0;
      SayBlendSkinCut();
      return;
    }
  }
  // The arrays are zero-filled, so an item that ends early leaves what its deletion can walk.
  bool ended = false;
  for (u32 i = 0; i < skin->part_count && !ended; ++i) ended = !ReadSubmodel(skin, i, stream);
  if (cut || ended) SayBlendSkinCut();
}

void ReadLod(Lod* lod, Stream* stream) {
  orve_gfx2_resources_changed();
  u32 version = 0;
  StreamReadUInt(stream, &version);
  if (version == kLodPlainVersion) {
    StreamReadByte(stream, &lod->mesh_count);
  } else if (version == kLodSquaredVersion) {
    u32 n = 0;
    StreamReadUInt(stream, &n);
    lod->mesh_count = static_cast<u8>(n);
  } else {
    return;
  }
  u32 n = lod->mesh_count;
  lod->meshes = GuestAddress(ZeroBlock(n, 4, 0, false));
  const bool kept = n == 0 || lod->meshes != 0;
  if (version == kLodPlainVersion) {
    StreamReadUInt(stream, &lod->near_limit);
    StreamReadUInt(stream, &lod->far_limit);
    StreamReadBytes(stream, lod->thresholds, sizeof lod->thresholds, 0);
  } else {
    ReadSquared(stream, &lod->near_limit);
    StreamReadUInt(stream, &lod->far_limit);
    if (lod->far_limit != kNoFarLimit) lod->far_limit = lod->far_limit * lod->far_limit;
    for (u32& t : lod->thresholds) ReadSquared(stream, &t);
    u32 dropped = 0;
    StreamReadUInt(stream, &dropped);
  }
  // Every mesh takes its id's word.
  const bool cut = CutToBytes(&n, 4, stream);
  if (!kept || cut) SayLodCut();
  lod->mesh_count = static_cast<u8>(kept ? n : 0);
  orve_gfx2_resources_changed();
  for (u32 i = 0; i < lod->mesh_count; ++i) {
    u32 id = 0;
    StreamReadUInt(stream, &id);
    Words(lod->meshes)[i] = GuestAddress(
        GraphicsTable<MeshKind>::Acquire(GraphicsTableOf(kMeshKind), &id, nullptr));
  }
}

RigidModel* LodModelAt(Lod* lod, u32 d) {
  const u32 n = lod->mesh_count;
  if (lod->meshes == 0 || n == 0) return nullptr;
  if (d < lod->near_limit || d > lod->far_limit) return nullptr;
  u32 mesh = 0;
  // Three thresholds tell four meshes apart; a fifth or later mesh is never chosen.
  while (mesh + 1 < n && mesh < kLodThresholds && d >= lod->thresholds[mesh]) ++mesh;
  return GuestPointer<RigidModel>(Words(lod->meshes)[mesh]);
}

}  // namespace Platform::Graphics
