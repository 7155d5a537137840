#include "game/instances/layout_path.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/stream.h"

namespace {

// Whether `count` records of `width` bytes are still in the stream; when not the stream is put at
// its end.
bool RecordsLeft(Stream* stream, u32 count, u32 width) {
  if (u64{count} * width <= StreamBytesLeft(stream)) return true;
  StreamSetEOF(stream);
  return false;
}

void FreeBlock(u32* block) {
  if (*block != 0) MemoryDeallocate2_(GuestPointer<void>(*block));
  *block = 0;
}

}  // namespace

LayoutPath* InitLayoutPath(LayoutPath* path) {
  memset(path, 0, sizeof(LayoutPath));
  path->table = qr::guest::kLayoutPathMethods;
  path->end_word = 0xFFFFFFFFu;
  return path;
}

void ReadPathPoints(LayoutPath* path, Stream* stream) {
  FreeBlock(&path->points);
  u32 count = 0;
  StreamReadUInt(stream, &count);
  path->point_count = 0;
  if (count == 0 || !RecordsLeft(stream, count, sizeof(Vector4))) return;
  void* points = QR_ALLOCATE2(count * sizeof(Vector4), "ReadPathPoints");
  if (points == nullptr) return;
  StreamReadBytes(stream, points, count * sizeof(Vector4), 1);
  path->points = GuestAddress(points);
  path->point_count = count;
}

void ReadPath(LayoutPath* path, Stream* stream) {
  ReadPathPoints(path, stream);
  FreeBlock(&path->first_values);
  path->second_values = 0;
  u32 count = 0;
  StreamReadUInt(stream, &count);
  if (count == 0 && path->point_count == 0) return;
  if (!RecordsLeft(stream, count, 8)) count = 0;
  // Readers index the values by point: both arrays get room for every point.
  const u32 room = count > path->point_count ? count : path->point_count;
  u8* values = static_cast<u8*>(QR_ALLOCATE2(room * 8, "ReadPath"));
  if (values == nullptr) return;
  memset(values, 0, room * 8);
  StreamReadBytes(stream, values, count * 4, 1);
  StreamReadBytes(stream, values + room * 4, count * 4, 1);
  path->first_values = GuestAddress(values);
  path->second_values = path->first_values + room * 4;
}

void DestroyLayoutPath(LayoutPath* path, u32 flags) {
  path->table = qr::guest::kLayoutPathMethods;
  FreeBlock(&path->points);
  FreeBlock(&path->first_values);
  path->second_values = 0;
  if ((flags & 1u) != 0) MemoryDeallocate2_(path);
}

namespace {
const ClassTableSlot kLayoutPathSlots[] = {{8, 0, ClassMethod(&DestroyLayoutPath)}};
}  // namespace
QR_CLASS_TABLE(LayoutPath, qr::guest::kLayoutPathMethods, kLayoutPathSlots);
