// Dynamic-scenery parts: reading, construction and destruction.
#include "game/animation/dynamic_scenery.h"

#include "game/core/checked_alloc.h"
#include "game/loading/binary_reader.h"
#include "game/loading/stream.h"
#include "game/world/collision_hull.h"
#include "game/platform/ports.h"

namespace {

// Counted arrays keep their element count in the first word of a 16-byte header; the stored
// address points past it, to the first element.
constexpr u32 kCountedHeader = 16;

u32 ReadWord(Stream* s) {
  s32 v = 0;
  StreamReadInt(s, &v);
  return static_cast<u32>(v);
}

CollisionHull* Hulls(const DynamicSceneryPart* part) {
  return GuestPointer<CollisionHull>(part->hulls);
}

// The part's hull array (empty for 0 hulls), each hull read; false when refused.
bool ReadHulls(DynamicSceneryPart* part, Stream* s, u32 count) {
  // Each hull needs at least this many stream bytes, so a count that cannot fit is refused before
  // anything is allocated. The product is taken in 64 bits so that a huge count cannot wrap around
  // and pass.
  if (u64{count} * (kStoredHullHeader + 4) > StreamBytesLeft(s)) {
    Say("[quillrun] ReadDynamicSceneryPart: hulls past the data's end refused\n");
    StreamSetEOF(s);
    return false;
  }
  void* block =
      QR_ALLOCATE2(count * sizeof(CollisionHull) + kCountedHeader, "ReadDynamicSceneryPart");
  if (block == nullptr) return false;
  *static_cast<u32*>(block) = count;
  part->hulls = GuestAddress(block) + kCountedHeader;
  part->hull_count = count;
  // Every hull is constructed before the first one is read.
  for (u32 i = 0; i < count; ++i) InitHull(&Hulls(part)[i]);
  for (u32 i = 0; i < count; ++i)
    ReadModelCollisionData(&Hulls(part)[i], reinterpret_cast<BinaryReader*>(s));
  return true;
}

void DestroyHulls(DynamicSceneryPart* part) {
  if (part->hulls == 0) return;
  // The decrement inside the test visits 2, 1, 0 for a count of 3 and nothing for a count of 0.
  for (u32 i = part->hull_count; i-- > 0;) HullDestroy(&Hulls(part)[i], 0);
  MemoryDeallocate_(GuestPointer<void>(part->hulls - kCountedHeader));
  // Clearing the address makes a repeated call return at once.
  part->hulls = 0;
  part->hull_count = 0;
}

}  // namespace

void InitDynamicSceneryBlock(DynamicSceneryBlock* block) { block->header = 0x00010009u; }
QR_RETAIL_PORT(0x00299748, InitDynamicSceneryBlock);  // also known as `ConstructDynamicSceneryData`

void InitDynamicSceneryPart(DynamicSceneryPart* part) {
  part->first_word = 0xFFFFFFFFu;
  part->hull_count = 0;
  part->hulls = 0;
  part->keys = {0, 0, 0, -1};
  part->model_id = 0xFFFFFFFFu;
}

// The order of the reads is the layout of the part in the stream and must not change.
void ReadDynamicSceneryPart(DynamicSceneryPart* part, Stream* s) {
  part->first_word = ReadWord(s);
  const u32 count = ReadWord(s);
  // Hulls from an earlier read are released first, since ReadHulls overwrites the address. For a
  // fresh part this does nothing, provided InitDynamicSceneryPart has run.
  DestroyHulls(part);
  if (!ReadHulls(part, s, count)) return;
  part->frame_count = ReadWord(s);
  ReadFloatData(&part->keys, s);
  StreamReadByte(s, &part->flag);
  part->model_id = ReadWord(s);
  StreamReadBytes(s, part->first, 16, 1);
  StreamReadBytes(s, part->second, 16, 1);
}

void DestroyDynamicSceneryPart(DynamicSceneryPart* part, u32 flags) {
  DestroyHulls(part);
  ReleaseAnimationBlock(&part->keys);
  if ((flags & 1) != 0) MemoryDeallocate_(part);
}

void DestroyDynamicSceneryBlock(DynamicSceneryBlock* block, u32 flags) {
  if (block->parts != 0) {
    auto* parts = GuestPointer<DynamicSceneryPart>(block->parts);
    // The count comes from the array's own header, not from part_count.
    const u32 count = *GuestPointer<u32>(block->parts - kCountedHeader);
    // Flag 0 destroys what each part holds but not the part itself, as the parts share one
    // allocation that is freed below from its header.
    for (u32 i = count; i-- > 0;) DestroyDynamicSceneryPart(&parts[i], 0);
    MemoryDeallocate_(GuestPointer<void>(block->parts - kCountedHeader));
    block->parts = 0;
  }
  if ((flags & 1) != 0) MemoryDeallocate_(block);
}
QR_RETAIL_PORT(0x00299760,
               DestroyDynamicSceneryBlock);  // also known as `DestroyDynamicSceneryData`
