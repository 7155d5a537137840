#include "game/instances/layout_path.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/camera/paths.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/stream.h"
#include "game/platform/say.h"

namespace {

// Whether `count` records of `width` bytes are still in the stream; when not the stream is put at
// its end, with the path's one line.
bool RecordsLeft(Stream* stream, u32 count, u32 width) {
  if (u64{count} * width <= StreamBytesLeft(stream)) return true;
  Say("[quillrun] path record: a count runs past its record; the rest is not read\n");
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
  path->segment = -1;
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
  // Readers index the values by point: both arrays get room for every point. A path of no points
  // whose values run past the record has none to keep.
  const u32 room = count > path->point_count ? count : path->point_count;
  if (room == 0) return;
  u8* values = static_cast<u8*>(QR_ALLOCATE2(room * 8, "ReadPath"));
  if (values == nullptr) return;
  memset(values, 0, room * 8);
  StreamReadBytes(stream, values, count * 4, 1);
  StreamReadBytes(stream, values + room * 4, count * 4, 1);
  path->first_values = GuestAddress(values);
  path->second_values = path->first_values + room * 4;
}

void DestroyLayoutPath(LayoutPath* path, u32 flags) {
  FreeBlock(&path->first_values);
  path->second_values = 0;
  DestroyPointList(path, flags);
}

void DestroyPointList(LayoutPath* list, u32 flags) {
  list->table = PointListTable();
  FreeBlock(&list->points);
  if ((flags & 1u) != 0) MemoryDeallocate2_(list);
}

void TransformPointList(LayoutPath* list, const Matrix4x4* m) {
  Vector4* points = GuestPointer<Vector4>(list->points);
  for (u32 i = 0; list->points != 0 && i < list->point_count; ++i) {
    MultiplyMatrixByVector(m, &points[i], &points[i]);
  }
}

s32 PointListClassId(LayoutPath*) { return 5393; }
s32 LayoutPathClassId(LayoutPath*) { return 5394; }

namespace {
const OwnClassEntry kPointListTable[5] = {
    {0, 0, nullptr},
    QR_OWN_SLOT_METHOD(kDestructorSlot, &DestroyPointList),
    QR_OWN_SLOT_METHOD(path_slot::kClassId, &PointListClassId),
    QR_OWN_SLOT_METHOD(path_slot::kRead, &ReadPathPoints),
    QR_OWN_SLOT_METHOD(path_slot::kTransform, &TransformPointList),
};
// Read stays at byte 24, where the camera path record calls it. The retail table ends where the
// key spline's begins (48 bytes on): the searches' other helpers are plain functions.
const ClassTableSlot kLayoutPathSlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &DestroyLayoutPath),
    QR_SLOT_METHOD(path_slot::kClassId, 0, &LayoutPathClassId),
    QR_SLOT_METHOD(path_slot::kRead, 0, &ReadPath),
    QR_SLOT_METHOD(path_slot::kTransform, 0, &TransformPointList),
    QR_SLOT_METHOD(path_slot::kRefineNearest, 0, &RefineNearest)};
}  // namespace
QR_CLASS_TABLE(LayoutPath, qr::guest::kLayoutPathMethods, kLayoutPathSlots);

u32 PointListTable() { return GuestAddress(kPointListTable); }
