/*
 * Sends type and sphere questions through a volume's class table, and supplies the base class's
 * answers along with the sphere volume's making, copying and destruction. Most base methods are
 * empty or answer 0 or null, standing for no contact, no crossing or no copy. The class table at
 * +16 decides which answers a volume gives, so construction and cloning write it, destruction sets
 * it back to the base table, and the stream reads leave it alone.
 */
#include "game/world/query_volume.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/loading/stream.h"
#include "game/platform/ports.h"

u32 VolumeType(const void* volume) {
  // The type codes fit in 16 bits, so only the low half of the answer is kept before callers
  // compare it.
  return CallClassTableAt(volume, QueryVolume::kTableWord, volume_slot::kType) & 0xFFFFu;
}

s32 VolumeTestSphere(const void* volume, f32 radius, const void* centre) {
  return CallClassTableAt(volume, QueryVolume::kTableWord, volume_slot::kTestSphere, radius,
                          static_cast<const Vector4*>(centre));
}

void QueryVolumeDestroy(QueryVolume* v, u32 flags) {
  v->table = qr::guest::kQueryVolumeMethods;
  // Bit 0 asks for the memory to be freed as well; it must be clear for a volume that does not
  // come from the heap, such as one on a caller's stack.
  if ((flags & 1u) != 0) MemoryDeallocate2_(v);
}
void QueryVolumeDestroy2(QueryVolume* v, u32 flags) { QueryVolumeDestroy(v, flags); }

QueryVolume* QueryVolumeClone(const QueryVolume*) { return nullptr; }
void QueryVolumeNone16(QueryVolume*) {}
s32 QueryVolumeContact(QueryVolume*, const void*, void*) { return 0; }
// This and the segment methods below answer 0 without writing `fraction`, so a caller may read it
// only after a non-zero answer.
s32 QueryVolumeSegmentCrossing(QueryVolume*, const Vector4*, s32, f32*) { return 0; }
s32 QueryVolumeSegmentFirstInside(QueryVolume*, const Vector4*, s32, f32*) { return 0; }
s32 QueryVolumeSegmentCrossingBox(QueryVolume*, const Vector4*, s32, f32*, const Vector4*,
                                  const Vector4*) {
  return 0;
}
s32 QueryVolumeSegmentFirstInsideBox(QueryVolume*, const Vector4*, s32, f32*, const Vector4*,
                                     const Vector4*) {
  return 0;
}
s32 QueryVolumeNone9(QueryVolume*) { return 0; }
s32 QueryVolumeNone18(QueryVolume*) { return 0; }
s32 QueryVolumeNone19(QueryVolume*) { return 0; }
QueryVolume* QueryVolumeTransformedCopy(const QueryVolume*, const Matrix4x4*) { return nullptr; }
void QueryVolumeTransformIntoBySphere(QueryVolume*, const Matrix4x4*, QueryVolume*) {}

void QueryVolumeBounds(const QueryVolume* v, Vector4* min, Vector4* max) {
  // A centre of (1, 2, 3) with radius 2 gives (-1, 0, 1) to (3, 4, 5).
  const Vector4& s = v->sphere;
  *min = Vector4{s.x - s.w, s.y - s.w, s.z - s.w, 1.0f};
  *max = Vector4{s.x + s.w, s.y + s.w, s.z + s.w, 1.0f};
}

void QueryVolumeRead(QueryVolume* v, Stream* stream) { StreamReadBytes(stream, v, 16, 1); }

void BoxVolumeRead(BoxVolume* v, Stream* stream) {
  // Four separate reads, because the class table and its padding lie between the sphere and `min`;
  // one 64-byte read would run over them. The half extents are taken as stored, not derived from
  // the corners.
  StreamReadBytes(stream, &v->base.sphere, 16, 1);
  StreamReadBytes(stream, &v->min, 16, 1);
  StreamReadBytes(stream, &v->max, 16, 1);
  StreamReadBytes(stream, &v->half, 16, 1);
}

SphereVolume* SphereVolumeConstruct(SphereVolume* s, const Vector4* centre, f32 radius) {
  s->base.table = qr::guest::kSphereVolumeMethods;
  // The copy brings the centre's fourth word along, so the radius has to be written after it.
  s->base.sphere = *centre;
  s->radius_squared = radius * radius;
  s->base.sphere.w = radius;
  return s;
}

SphereVolume* SphereVolumeClone(const SphereVolume* s) {
  SphereVolume* copy = QR_NEW(SphereVolume, "SphereVolume::Clone");
  if (copy == nullptr) return nullptr;
  // The stored square is copied as it is. Only the table is set afresh, making the copy a sphere
  // volume whatever table the source carries.
  copy->radius_squared = s->radius_squared;
  copy->base.sphere = s->base.sphere;
  copy->base.table = qr::guest::kSphereVolumeMethods;
  return copy;
}

u32 SphereVolumeType(const SphereVolume*) { return kSphereVolumeType; }

// `base` is the first member, so its address is also that of the whole sphere volume and the base
// body can free it.
void SphereVolumeDestroy(SphereVolume* s, u32 flags) { QueryVolumeDestroy(&s->base, flags); }

namespace {
// Each slot constant holds a byte offset and a signature without the volume, which the bound
// function takes first: kDestroy is 2 * 8 with `void(u32)`, for a method taking the volume and its
// flags.
const ClassTableSlot kQueryVolumeSlots[] = {
    QR_SLOT_METHOD(volume_slot::kDestroy, 0, &QueryVolumeDestroy),
    QR_SLOT_METHOD(volume_slot::kSegmentCrossing, 0, &QueryVolumeSegmentCrossing),
    QR_SLOT_METHOD(volume_slot::kNone9, 0, &QueryVolumeNone9),
    QR_SLOT_METHOD(volume_slot::kNone16, 0, &QueryVolumeNone16),
};
}  // namespace
QR_CLASS_TABLE(QueryVolume, qr::guest::kQueryVolumeMethods, kQueryVolumeSlots);

QR_RETAIL_PORT(0x001FF1E8, QueryVolumeDestroy);
QR_RETAIL_PORT(0x001FF218, QueryVolumeClone);
QR_RETAIL_PORT(0x001FF230, QueryVolumeNone16);
QR_RETAIL_PORT(0x001FF248, QueryVolumeDestroy2);
QR_RETAIL_PORT(0x001FF2E0, QueryVolumeContact);
QR_RETAIL_PORT(0x001FF358, SphereVolumeType);
QR_RETAIL_PORT(0x001FF360, SphereVolumeClone);
QR_RETAIL_PORT(0x001FF5B8, QueryVolumeNone9);
QR_RETAIL_PORT(0x001FF638, QueryVolumeSegmentCrossing);
QR_RETAIL_PORT(0x001FF668, QueryVolumeSegmentFirstInside);
QR_RETAIL_PORT(0x001FF698, QueryVolumeSegmentCrossingBox);
QR_RETAIL_PORT(0x001FF6A0, QueryVolumeSegmentFirstInsideBox);
QR_RETAIL_PORT(0x001FF6A8, QueryVolumeNone18);
QR_RETAIL_PORT(0x001FF6B0, QueryVolumeNone19);
QR_RETAIL_PORT(0x001FF998, QueryVolumeTransformedCopy);
QR_RETAIL_PORT(0x001FFA80, QueryVolumeTransformIntoBySphere);
QR_RETAIL_PORT(0x001FF908, BoxVolumeRead);
QR_RETAIL_PORT(0x00200148, SphereVolumeConstruct);
QR_RETAIL_PORT(0x00200180, SphereVolumeDestroy);
QR_RETAIL_PORT(0x002011B8, QueryVolumeBounds);
QR_RETAIL_PORT(0x00201228, QueryVolumeRead);
