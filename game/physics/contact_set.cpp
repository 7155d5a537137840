/*
 * Manages what a collision pass stores: the two volume lists, the heap plane arrays their slots
 * own, and the cached copies of triangle volumes. BeginContacts raises the pass flag and zeroes
 * the counts, so a slot carries its old plane array along until ReallocateVolumePlanes frees it.
 * The point test and the push read any plane list, while the marking functions change kind bits on
 * list A alone.
 */
#include "game/physics/contact_set.h"

#include "game/core/checked_alloc.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/physics/body_math.h"
#include "game/platform/ports.h"
#include "game/world/collision_hull.h"

namespace {

constexpr f32 kPushInside = -0.00005f;
constexpr u32 kOddPlaneCountBytes = 384;

const Vector4* Origin() { return physics::ZeroPoint(); }

void ClearSharedPushes(VolumeList* list) {
  // Covers all 32 slots, because the count is already zero when this runs and a slot filled later
  // must start without a push.
  for (ContactVolume& v : list->volumes) v.shared_push = *Origin();
}

u32 PlaneArrayBytes(s32 count) {
  // 22 planes fill 352 bytes and 23 fill 368, so the fixed size holds both; 6 planes take exactly
  // 96.
  return count == 22 || count == 23 ? kOddPlaneCountBytes : static_cast<u32>(count) * 16u;
}

}  // namespace

ContactSet* GlobalContactSet() {
  return reinterpret_cast<ContactSet*>(qr::guest::GlobalContactSet());
}
TriangleVolumeCacheEntry* TriangleVolumeCache() {
  return reinterpret_cast<TriangleVolumeCacheEntry*>(qr::guest::HullPlaneCache());
}

ContactSet* BeginContacts() {
  qr::guest::ContactPassFlag() = 1;
  return FUN_002888b8(GlobalContactSet());
}

void EndContacts() { qr::guest::ContactPassFlag() = 0; }

ContactSet* FUN_002888b8(ContactSet* set) {
  set->a.count = 0;
  set->b.count = 0;
  ClearSharedPushes(&set->a);
  return set;
}

ContactSet* FUN_00288608(ContactSet* set) {
  VolumeList* const lists[2] = {&set->a, &set->b};
  for (VolumeList* list : lists) {
    for (ContactVolume& v : list->volumes) {
      // The addresses are overwritten, not freed. They must be zero before first use, because
      // ReallocateVolumePlanes hands any nonzero address to the deallocator.
      v.plane_count = 0;
      v.planes = 0;
    }
  }
  return FUN_002888b8(set);
}

void FUN_00288158(u32 initialise, u32 priority) {
  if (initialise != 0 && priority == 0xFFFFu) FUN_00288608(GlobalContactSet());
}

void FUN_00288930() { FUN_00288608(GlobalContactSet()); }

ContactSet* FUN_002886e8(ContactSet* set, InstanceContext* instance, s32 n, u32 bits) {
  const u32 owner = GuestAddress(instance);
  for (s32 i = 0; i < set->a.count; ++i) {
    const ContactVolume& v = set->a.volumes[i];
    if ((v.kind & kVolumeHull) == 0 || v.owner != owner) continue;
    // n may be negative. With the instance's hulls in slots 3 and 4 and n = -1, slot 3 leads to
    // another owner's slot 2 and is passed over; slot 4 then marks slot 3.
    const s32 j = i + n;
    if (j < 0 || j >= set->a.count || set->a.volumes[j].owner != owner) continue;
    set->a.volumes[j].kind |= bits;
    break;
  }
  return set;
}

s32 FUN_00288778(ContactSet* set) {
  for (s32 i = 0; i < set->a.count; ++i) {
    ContactVolume& v = set->a.volumes[i];
    if ((v.kind & kVolumeSphere) != 0 && v.half_push.y < 0.0f) {
      v.kind |= kVolumeGround;
      return i;
    }
  }
  return -1;
}

ContactSet* FUN_002887e0(ContactSet* set) {
  for (s32 i = 0; i < set->a.count; ++i) set->a.volumes[i].kind &= kVolumeKeptKinds;
  return set;
}

u32 FUN_002881c0(const ContactVolume* list) { return list->planes; }

s32 PointInsidePlanes(const ContactVolume* list, const Vector4* point, s32* remembered,
                      f32 margin) {
  const Vector4* planes = VolumePlanes(list);
  const s32 r = *remembered;
  // Only a shortcut: a stale index costs time but cannot change the result. The range check
  // matters because the array may since have been rebuilt with fewer planes.
  if (r >= 0 && r < list->plane_count && PlaneValue(&planes[r], point) >= margin) return 0;
  for (s32 k = 0; k < list->plane_count; ++k) {
    if (PlaneValue(&planes[k], point) >= margin) {
      *remembered = k;
      return 0;
    }
  }
  // A list without planes also ends here and counts as holding every point, so callers filter out
  // empty and sphere volumes first.
  return 1;
}

s32 PushOutOfSpaceAgain(const ContactVolume* list, const Vector4* point, Vector4* push) {
  *push = *Origin();
  const Vector4* planes = VolumePlanes(list);
  f32 least = gm::kLargeFloat;
  const Vector4* best = nullptr;
  for (s32 k = 0; k < list->plane_count; ++k) {
    const f32 s = PlaneValue(&planes[k], point);
    if (s > kPushInside) return 0;
    // The shallowest plane wins, the first one on a tie. For plane (0, 1, 0, -2) and a point at y
    // 1.9 the depth is 0.1, and the push lifts the point onto the plane at y 2.
    if (-s < least) {
      least = -s;
      best = &planes[k];
    }
  }
  if (best == nullptr) return 0;
  *push = Vector4{least * best->x, least * best->y, least * best->z, 1.0f};
  return 1;
}

s32 FUN_00283d60(const ContactVolume* list, const Vector4* point, Vector4* push) {
  return PushOutOfSpaceAgain(list, point, push);
}

bool ReallocateVolumePlanes(ContactVolume* v, s32 count) {
  // Freeing and zeroing come before the allocation, so a refusal leaves a consistent empty list.
  // Plane addresses taken from the old array are invalid from here on, and the caller must fill
  // the new one.
  if (v->planes != 0) MemoryDeallocate_(GuestPointer<void>(v->planes));
  v->planes = 0;
  v->plane_count = 0;
  if (count <= 0) return true;
  void* block = QR_ALLOCATE2(PlaneArrayBytes(count), "ReallocateVolumePlanes");
  if (block == nullptr) return false;
  v->planes = GuestAddress(block);
  v->plane_count = count;
  return true;
}

TriangleVolumeCacheEntry* FUN_00288368(TriangleVolumeCacheEntry* entry) {
  entry->plane_count = 0;
  entry->planes = 0;
  for (Vector4& p : entry->points) p = *Origin();
  return entry;
}

s32 FUN_002884e8(const TriangleVolumeCacheEntry* entry, const CollisionTriangle* triangle,
                 const CollisionHull* hull) {
  for (u32 k = 0; k < 3; ++k) {
    const Vector4& a = entry->points[k];
    const Vector4& b = triangle->points[k];
    // Points are compared slot by slot, so the same triangle with its corners in another order
    // does not match.
    if (a.x != b.x || a.y != b.y || a.z != b.z) return 0;
  }
  return entry->hull == GuestAddress(hull) ? 1 : 0;
}

void FUN_00288430(TriangleVolumeCacheEntry* entry, const CollisionTriangle* triangle,
                  const CollisionHull* hull, const ContactVolume* volume) {
  memcpy(entry->points, triangle->points, sizeof entry->points);
  // The entry's first two words are a plane list like a volume's.
  ContactVolume* list = reinterpret_cast<ContactVolume*>(entry);
  // The entry's old array is freed before the copy, so the volume must own a different array.
  if (ReallocateVolumePlanes(list, volume->plane_count)) {
    memcpy(VolumePlanes(list), VolumePlanes(volume), static_cast<u32>(volume->plane_count) * 16u);
  }
  entry->hull = GuestAddress(hull);
}

QR_RETAIL_PORT(0x00283D60, FUN_00283d60);
QR_RETAIL_PORT(0x00288158, FUN_00288158);
QR_RETAIL_PORT(0x002881C0, FUN_002881c0);
QR_RETAIL_PORT(0x002881E0, PushOutOfSpaceAgain);
QR_RETAIL_PORT(0x00288200, PointInsidePlanes);
QR_RETAIL_PORT(0x00288368, FUN_00288368);
QR_RETAIL_PORT(0x00288430, FUN_00288430);
QR_RETAIL_PORT(0x002884E8, FUN_002884e8);
QR_RETAIL_PORT(0x00288608, FUN_00288608);
QR_RETAIL_PORT(0x002886E8, FUN_002886e8);
QR_RETAIL_PORT(0x00288778, FUN_00288778);
QR_RETAIL_PORT(0x002887E0, FUN_002887e0);
QR_RETAIL_PORT(0x00288818, BeginContacts);
QR_RETAIL_PORT(0x002888B0, EndContacts);
QR_RETAIL_PORT(0x002888B8, FUN_002888b8);
QR_RETAIL_PORT(0x00288930, FUN_00288930);
