/*
 * Supplies collision hulls from two sources and clips segments against planes. BoxHullOf searches
 * its cache and builds a hull on a miss, while ReadModelCollisionData takes one from a stream. A
 * stored hull is read into a local header and a new block, checked by StoredHullFits, and copied
 * to the caller's record only when its counts, offsets and point indices fit the block.
 * ReleaseCollisionHull serves records that own a hull, not the cache.
 */
#include "game/world/box_hull_cache.h"

#include "game/core/checked_alloc.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/platform/ports.h"
#include "game/platform/say.h"
#include "game/world/hull_builder.h"

namespace {

constexpr u32 kStoredHullLimit = 64;  // points and faces the hull tests hold in their scratch
// Edge directions and face normals: at most what the hull builder makes, since the hull tests try
// every pair of directions of two hulls.
constexpr f32 kShortSegment = 5e-5f;

// Exact comparison: corners that differ by rounding make a second entry, and a corner with a NaN
// never matches.
bool SameCorners(const Vector4* a, const Vector4* b) {
  return a->x == b->x && a->y == b->y && a->z == b->z;
}

// Testing the offset first keeps size - offset from wrapping, and no sum is formed that could
// overflow. With size 100 and offset 96, 4 bytes fit and 8 do not.
bool Fits(u32 offset, u32 bytes, u32 size) { return offset <= size && bytes <= size - offset; }

// Every face list inside the block with at least three corners, each a point of the hull.
bool FacesFit(const CollisionHull& h, const u8* data, u32 size) {
  for (u32 k = 0; k < h.face_count; ++k) {
    // The face table holds one byte per face, the distance of its list from face_vertex_offset. A
    // list is a length byte followed by that many point indices.
    const u32 at = h.face_vertex_offset + data[h.face_table_offset + k];
    if (!Fits(at, 1, size)) return false;
    const u32 n = data[at];
    if (n < 3 || !Fits(at + 1, n, size)) return false;
    for (u32 j = 0; j < n; ++j) {
      if (data[at + 1 + j] >= h.point_count) return false;
    }
  }
  return true;
}

// The counts and offsets of a stored hull against its block of `size` bytes.
bool StoredHullFits(const CollisionHull& h, const u8* data, u32 size) {
  // The count limits come first, which also keeps the 16-byte products below small: 64 points need
  // 1,024 bytes.
  if (h.point_count > kStoredHullLimit || h.face_count > kStoredHullLimit) return false;
  if (h.edge_direction_count > kHullBuilderDirections || h.face_normal_count > kHullBuilderFaces) {
    return false;
  }
  // Points have no offset of their own; they start the block.
  if (!Fits(0, 16u * h.point_count, size) || !Fits(h.plane_offset, 16u * h.face_count, size)) {
    return false;
  }
  if (!Fits(h.edge_direction_offset, 16u * h.edge_direction_count, size)) return false;
  if (!Fits(h.face_normal_offset, 16u * h.face_normal_count, size)) return false;
  if (!Fits(h.face_table_offset, h.face_count, size) ||
      !Fits(h.edge_offset, 2u * h.edge_count, size)) {
    return false;
  }
  // An edge is two bytes, both point indices.
  for (u32 k = 0; k < 2u * h.edge_count; ++k) {
    if (data[h.edge_offset + k] >= h.point_count) return false;
  }
  // Runs last because it reads the face table, whose place in the block was settled above.
  return FacesFit(h, data, size);
}

void SayBadStoredHull() {
  static bool said = false;
  SayOnce("[quillrun] model collision data: a stored hull that does not fit its data is dropped\n",
          &said);
}

f32 PlaneDistance(const Vector4* plane, const Vector4* p) {
  return plane->w + ((plane->x * p->x + plane->y * p->y) + plane->z * p->z);
}

}  // namespace

// Resetting the count is enough: BoxHullOf reads no entry at or past it.
BoxHullCache* ConstructBoxHullCache(BoxHullCache* cache) {
  cache->count = 0;
  return cache;
}

CollisionHull* BoxHullOf(BoxHullCache* cache, const Vector4* lo, const Vector4* hi) {
  // Bounded by the array size as well as by count, so a count above 8 cannot lead the search past
  // the arrays. A negative count skips the search and is refused below.
  for (s32 i = 0; i < cache->count && i < static_cast<s32>(kBoxHullCacheEntries); ++i) {
    if (SameCorners(&cache->boxes[2 * i], lo) && SameCorners(&cache->boxes[2 * i + 1], hi)) {
      return GuestPointer<CollisionHull>(cache->hulls[i]);
    }
  }
  if (cache->count < 0 || static_cast<u32>(cache->count) >= kBoxHullCacheEntries) {
    static bool said = false;
    SayOnce("[quillrun] BoxHullOf: the box hull cache is full; the box has no hull\n", &said);
    return nullptr;
  }
  CollisionHull* hull = QR_NEW(CollisionHull, "BoxHullOf");
  if (hull == nullptr) return nullptr;
  BuildBoxHull(InitHull(hull), lo, hi);
  if (hull->data == 0) {  // the heap refused the block: no hull is kept for the box
    MemoryDeallocate2_(hull);
    return nullptr;
  }
  // The count rises only once the hull has its data, so a failed build uses up no entry. The hull
  // returned stays the cache's; callers must not free it.
  const s32 i = cache->count++;
  cache->boxes[2 * i] = *lo;
  cache->boxes[2 * i + 1] = *hi;
  cache->hulls[i] = GuestAddress(hull);
  return hull;
}

void ReleaseCollisionHull(void* holder) {
  u32* word = static_cast<u32*>(holder) + 1;
  // A zero word means no hull is owned, and the word is zeroed after the release, so a second call
  // does nothing.
  if (*word == 0) return;
  HullDestroy(GuestPointer<CollisionHull>(*word), 1);
  *word = 0;
}

// Expects the header, a size word and then a block of that size. An earlier block of the hull is
// not freed here, so pass a record that owns none. On failure the record is left unchanged.
void ReadModelCollisionData(CollisionHull* hull, BinaryReader* reader) {
  Stream* s = AsStream(reader);
  CollisionHull h;
  InitHull(&h);
  StreamReadBytes(s, &h, kStoredHullHeader, 1);
  s32 size = 0;
  StreamReadInt(s, &size);
  const u32 left = StreamBytesLeft(s);
  if (size < 0 || static_cast<u32>(size) > left) {
    StreamMovePositionBy(s, static_cast<s32>(left));  // what follows the block cannot be found
    SayBadStoredHull();
    return;
  }
  // An empty block is no block: the heap answers 0 for 0 bytes.
  u8* data = nullptr;
  if (size != 0) {
    data = static_cast<u8*>(QR_ALLOCATE2(static_cast<u32>(size), "ReadModelCollisionData"));
    if (data == nullptr) {
      // Steps over the block so that the next read starts where it would have after a successful
      // one.
      StreamMovePositionBy(s, size);
      return;
    }
    StreamReadBytes(s, data, static_cast<u32>(size), 1);
  }
  // With size 0 the data pointer is null, but it is not read: the check passes only when the
  // counts are 0.
  if (!StoredHullFits(h, data, static_cast<u32>(size))) {
    if (data != nullptr) MemoryDeallocate_(data);
    SayBadStoredHull();
    return;
  }
  memcpy(hull, &h, kStoredHullHeader);
  // Set after the header copy, so size and address describe the block just read.
  hull->data_size = static_cast<u32>(size);
  hull->data = GuestAddress(data);
  for (u32 i = 0; i < hull->point_count; ++i) HullVertex(hull, i)->w = 1.0f;
}

s32 ClipSegmentToPlanes(const Vector4* planes, const Vector4* in, Vector4* out) {
  Vector4 dir{in[1].x - in[0].x, in[1].y - in[0].y, in[1].z - in[0].z, 0.0f};
  f32 length = gm::Sqrt((dir.x * dir.x + dir.y * dir.y) + dir.z * dir.z);
  // A shorter segment keeps its unscaled direction, which avoids dividing by a length near or
  // equal to 0.
  if (length > kShortSegment) {
    const f32 k = 1.0f / length;
    dir = Vector4{dir.x * k, dir.y * k, dir.z * k, 0.0f};
  }
  out[0] = in[0];
  out[1] = in[1];
  for (u32 k = 0; k < 6; ++k) {
    const f32 a = PlaneDistance(&planes[k], &out[0]);
    if (a < 0.0f) {
      // Moving a distance changes the plane distance by at most that much, given a unit normal: a
      // start 3 behind the plane on a segment 2 long cannot reach the inner side.
      if (length <= -a) return 0;
      out[0].x = out[0].x - dir.x * a;
      out[0].y = out[0].y - dir.y * a;
      out[0].z = out[0].z - dir.z * a;
      length = length + a;
    }
    const f32 b = PlaneDistance(&planes[k], &out[1]);
    if (b < 0.0f) {
      if (length <= -b) return 0;
      out[1].x = out[1].x + dir.x * b;
      out[1].y = out[1].y + dir.y * b;
      out[1].z = out[1].z + dir.z * b;
      length = length + b;
    }
  }
  return 1;
}

void InitHullBuilderStatics() {}
void HullStaticInit() {}

QR_RETAIL_PORT(0x001F06B8, ReleaseCollisionHull);
QR_RETAIL_PORT(0x001FDC30, BoxHullOf);
QR_RETAIL_PORT(0x001FDF90, ClipSegmentToPlanes);
QR_RETAIL_PORT(0x001FF110, InitHullBuilderStatics);
QR_RETAIL_PORT(0x00201098, ReadModelCollisionData);
QR_RETAIL_PORT(0x00201168, ConstructBoxHullCache);
QR_RETAIL_PORT(0x00201B70, HullStaticInit);
