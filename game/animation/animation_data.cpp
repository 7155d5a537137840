// Animation resources and keyframe blocks in the disk-data pool.
#include "game/animation/animation_data.h"

#include "game/animation/animation_records.h"
#include "game/core/disk_pool.h"
#include "game/core/heap.h"
#include "game/libc/string.h"
#include "game/loading/stream.h"
#include "game/platform/say.h"

namespace {

// 8 G + C v + N v rows with values of v bytes; 0 without rows. Computed in 64 bits: the header's
// counts may claim more than 4 GiB.
u64 BlockBytes(u32 header, u32 rows, u32 value_bytes) {
  if (rows == 0) return 0;
  return 8ull * DataGroups(header) + u64{value_bytes} * DataConstants(header) +
         u64{value_bytes} * DataValues(header) * rows;
}

// Reads the header, the row count and the block; a block the stream cannot hold is refused.
void ReadBlock(AnimationDataInformation* info, Stream* s, u32 value_bytes, const char* line) {
  s32 header = 0;
  u16 rows = 0;
  StreamReadInt(s, &header);
  StreamReadShort(s, &rows);
  info->header = static_cast<u32>(header);
  info->rows = rows;
  ReleaseAnimationBlock(info);
  const u64 bytes = BlockBytes(info->header, rows, value_bytes);
  if (bytes == 0) return;
  if (bytes > StreamBytesLeft(s)) {
    SayLine()
        .Text(line)
        .Decimal(static_cast<u32>(bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : bytes))
        .Text(" bytes\n")
        .Say();
    StreamSetEOF(s);
    return;
  }
  GetDiskNodeIndex(&info->node, GetDiskManager_(), static_cast<u32>(bytes), 0, 0);
  u8* block = AnimationBlock(info);
  if (block == nullptr) {
    // No room in the pool: the bytes are stepped over, the record has no block.
    info->node = -1;
    StreamMovePositionBy(s, static_cast<s32>(bytes));
    return;
  }
  StreamReadBytes(s, block, static_cast<u32>(bytes), 1);
}

// Whether a present track can be played: rate and frames at least 1, a block, rows for every frame.
bool Playable(const Animation* a, const AnimationDataInformation* info) {
  return AnimationFrames(a) != 0 && AnimationRate(a) != 0 && info->node >= 0 &&
         info->rows >= AnimationFrames(a);
}

}  // namespace

u64 KeyBlockBytes(const AnimationDataInformation* info, u32 value_bytes) {
  return BlockBytes(info->header, info->rows, value_bytes);
}

void ReleaseAnimationBlock(AnimationDataInformation* info) {
  if (info->node < 0) return;
  DiskRelease(GetDiskManager_(), &info->node);
  info->node = -1;
}

u8* AnimationBlock(AnimationDataInformation* info) {
  if (info->node < 0) return nullptr;
  return static_cast<u8*>(GetReadDiskDataPosition_(GetDiskManager_(), &info->node));
}

void InitAnimation(void* record) {
  auto* a = static_cast<Animation*>(record);
  a->resource &= ~0x3FFFFu;
  a->id = -1;
  a->descriptor = 0;
  a->joints = {0, 0, 0, -1};
  a->shapes = {0, 0, 0, -1};
}

void ReadAnimationData(AnimationDataInformation* info, Stream* s) {
  ReadBlock(info, s, 2,
            "[quillrun] ReadAnimationData: a keyframe block past the data's end refused, ");
}

void ReadFloatData(AnimationDataInformation* info, Stream* s) {
  ReadBlock(info, s, 4, "[quillrun] ReadFloatData: a keyframe block past the data's end refused, ");
}

void ReadAnimation(void* record, BinaryReader* reader) {
  auto* a = static_cast<Animation*>(record);
  auto* s = reinterpret_cast<Stream*>(reader);
  s32 descriptor = 0;
  StreamReadInt(s, &descriptor);
  a->descriptor = static_cast<u32>(descriptor);
  ReadAnimationData(&a->joints, s);
  ReadAnimationData(&a->shapes, s);
  const bool joints_bad = (a->descriptor & kAnimationJoints) != 0 && !Playable(a, &a->joints);
  const bool shapes_bad = (a->descriptor & kAnimationShapes) != 0 && !Playable(a, &a->shapes);
  if (!joints_bad && !shapes_bad) return;
  // A frame count or rate of 0 or too few rows would make players divide by 0 or sample past the
  // block: the record keeps neither block, and players of it pose at bind.
  Say("[quillrun] ReadAnimation: an animation without frames, rate or rows for its frames "
      "refused\n");
  ReleaseAnimationBlock(&a->shapes);
  ReleaseAnimationBlock(&a->joints);
  a->descriptor &= ~(kAnimationJoints | kAnimationShapes);
}

u32 AnimationDataSize(const AnimationDataInformation* info) {
  return static_cast<u32>(BlockBytes(info->header, info->rows, 2));
}

u32 FindFrames(AnimationData* d, u32 a, u32 b) {
  auto* info = GuestPointer<AnimationDataInformation>(d->information);
  u8* block = AnimationBlock(info);
  const u32 header = info->header;
  const u32 base = GuestAddress(block);
  d->block = base;
  d->constants = base + 8 * DataGroups(header);
  const u32 rows = d->constants + 2 * DataConstants(header);
  d->first_row = rows + a * DataValues(header) * 2;
  d->second_row = rows + b * DataValues(header) * 2;
  return base;
}

AnimationDataInformation* CopyAnimationData(AnimationDataInformation* dst,
                                            const AnimationDataInformation* src) {
  ReleaseAnimationBlock(dst);
  dst->rows = src->rows;
  const u32 k = DataChannels(src->header);
  const u32 g = DataGroups(src->header);
  const u32 n = (k * g - (src->header >> 11)) & 0x3FFu;
  dst->header = (src->header & 0x3FFFFFu) | (n << 22);
  const u32 bytes = AnimationDataSize(dst);
  auto* source = const_cast<AnimationDataInformation*>(src);
  if (bytes == 0 || source->node < 0) return dst;
  GetDiskNodeIndex(&dst->node, GetDiskManager_(), bytes, 0, 0);
  u8* to = AnimationBlock(dst);
  // The source's block is fetched after the allocation (the pool may have moved it).
  const u8* from = AnimationBlock(source);
  if (to == nullptr || from == nullptr) {
    ReleaseAnimationBlock(dst);
    dst->node = -1;
    return dst;
  }
  // The rebuilt N may make the copy longer than the source's block: copy only what it holds.
  const u32 have = AnimationDataSize(source);
  memset(to, 0, bytes);
  memcpy(to, from, bytes < have ? bytes : have);
  return dst;
}

Animation* InitAnimationFromData(Animation* a, const AnimationDataInformation* joints,
                                 const AnimationDataInformation* shapes) {
  InitAnimation(a);
  if (joints != nullptr) {
    a->descriptor = kAnimationJoints;
    CopyAnimationData(&a->joints, joints);
  }
  if (shapes != nullptr) {
    a->descriptor |= kAnimationShapes;
    CopyAnimationData(&a->shapes, shapes);
  }
  return a;
}

void DestroyAnimation(void* record, u32 flags) {
  auto* a = static_cast<Animation*>(record);
  ReleaseAnimationBlock(&a->shapes);
  ReleaseAnimationBlock(&a->joints);
  if ((flags & 1) != 0) MemoryDeallocate_(a);
}
