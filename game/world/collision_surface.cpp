/*
 * Fills, extends and reads the world's table of surface materials. Start-up writes defaults into
 * each record and sets the count to 0, after which CopySurfaceIntoTable appends loaded surfaces at
 * that count. Triangles resolve their index through CollisionSurfaceAt, which always answers a
 * usable record, and the sound and particle lookups then select a field by contact kind. Running
 * start-up again discards the stored surfaces, so it belongs before any loading.
 */
#include "game/world/collision_surface.h"

#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/platform/ports.h"
#include "game/platform/say.h"
#include "game/world/collision_data.h"

namespace {

constexpr u32 kSurfaceBytes = sizeof(CollisionSurface);
constexpr u32 kKeptWordBits = ~0x3FFFFu;  // +0 keeps bits 18-31
constexpr u32 kHullPlaneCacheRecords = 64;
constexpr u32 kHullPlaneCacheRecordBytes = 80;

// What the surface index of outside data reaches when it is past the table.
CollisionSurface g_default_surface;

CollisionSurface* Table() {
  return reinterpret_cast<CollisionSurface*>(qr::guest::CollisionSurfaces());
}

const Vector4* Origin() { return reinterpret_cast<const Vector4*>(qr::guest::DefaultBbox()); }

// Contact kinds 0-5: the byte offsets of the kind's sound id and volume factor in the record.
constexpr u32 kSoundOffsets[6] = {98, 104, 106, 108, 100, 102};
// Runs parallel to kSoundOffsets. Kinds 1 and 2 have separate sound ids but share the factor at
// 128, levels[3]; kind 3 uses 132, levels[4].
constexpr u32 kFactorOffsets[6] = {116, 128, 128, 132, 120, 124};

// The kind (low 8 bits) as an index of those tables, -1 above 5.
s32 SoundKind(u32 kind) { return (kind & 0xFFu) <= 5 ? static_cast<s32>(kind & 0xFFu) : -1; }

// The offset is in bytes and unchecked; it must be aligned for T and lie inside the record.
template <typename T>
T At(const CollisionSurface* s, u32 offset) {
  return *reinterpret_cast<const T*>(reinterpret_cast<const u8*>(s) + offset);
}

}  // namespace

// All indices past the table share one record, so a pointer kept from such a lookup is reset by
// the next one.
CollisionSurface* CollisionSurfaceAt(u32 index) {
  if (index < kMostCollisionSurfaces) return &Table()[index];
  // Re-made on every use: a caller that wrote into it last time leaves nothing behind.
  return InitCollisionSurface(&g_default_surface);
}

CollisionSurface* InitCollisionSurface(CollisionSurface* s) {
  // Reads the old word first, so the high bits survive: 0x12375678 becomes 0x12340000.
  s->resource &= kKeptWordBits;
  s->id = -1;
  s->flags = kCollisionSurfaceFlags;
  for (u32 k = 0; k < 7; ++k) s->physical[k] = (k == 3 || k == 4) ? 1.0f : 0.5f;
  s->vector = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  ContactMessage_Construct(s->damage);
  // Must follow the construct call, which works on the same bytes; the vector, word and flag byte
  // are then set over what it left.
  memcpy(s->damage, Origin(), sizeof(Vector4));
  *reinterpret_cast<u32*>(s->damage + 16) = 0;
  s->damage[20] = 0;
  s->sounds_0_4_5[0] = s->sounds_0_4_5[1] = kNoSurfaceId;
  s->sounds_1_2_3[0] = s->sounds_1_2_3[1] = s->sounds_1_2_3[2] = kNoSurfaceId;
  s->particles[0] = s->particles[1] = s->particles[2] = kNoSurfaceId;
  for (f32& level : s->levels) level = -1.0f;
  return s;
}

void CopySurfaceIntoTable(CollisionSurface* table, const CollisionSurface* surface) {
  s32& count = qr::guest::StoredCollisionSurfaces();
  // The signed test comes first, because a negative count must not be used as an index.
  if (count < 0 || static_cast<u32>(count) >= kMostCollisionSurfaces) {
    Say("[quillrun] world: a collision surface past the table's 128 is not kept\n");
    return;
  }
  // The surface lands at the index equal to the count before the call. resource and id are not
  // copied, so the record keeps its own.
  CollisionSurface* d = &table[count];
  d->flags = surface->flags;
  memcpy(d->physical, surface->physical, sizeof d->physical);
  d->vector = surface->vector;
  // 16 bytes of vector, 4 of word and 1 of flag make 21; the remaining 11 bytes of damage stay as
  // they were.
  memcpy(d->damage, surface->damage, 21);  // the message's vector, word and flag byte
  d->kind = surface->kind;
  memcpy(d->sounds_0_4_5, surface->sounds_0_4_5, sizeof d->sounds_0_4_5);
  memcpy(d->sounds_1_2_3, surface->sounds_1_2_3, sizeof d->sounds_1_2_3);
  memcpy(d->particles, surface->particles, sizeof d->particles);
  memcpy(d->levels, surface->levels, sizeof d->levels);
  // Advanced last, once the record is completely filled.
  count += 1;
}

CollisionSurface* GetCollisionSurface(const u64* triangle) {
  // The top 10 bits can name 0 to 1023, more than the table holds, hence the checked lookup.
  // 0x0140000000000000 gives index 5.
  return CollisionSurfaceAt(static_cast<u32>(*triangle >> 54));
}

CollisionSurface* GetTriangleSurface(const CollisionTriangle* triangle) {
  return CollisionSurfaceAt(triangle->surface);
}

u16 GetSurfaceSound(const CollisionSurface* surface, u32 kind, f32* factor) {
  const s32 k = SoundKind(kind);
  // Returns before factor is written, so the caller needs its own value for unknown kinds. Just
  // the low byte counts: 0x103 acts as kind 3, with its id at 108 and factor at 132.
  if (k < 0) return kNoSurfaceId;
  *factor = At<f32>(surface, kFactorOffsets[k]);
  return At<u16>(surface, kSoundOffsets[k]);
}

u16 GetSurfaceSoundId(const CollisionSurface* surface, u32 kind) {
  const s32 k = SoundKind(kind);
  return k < 0 ? kNoSurfaceId : At<u16>(surface, kSoundOffsets[k]);
}

u16 GetSurfaceParticle(const CollisionSurface* surface, u32 kind) {
  // Kinds 1 and 2 share one particle id; kinds 3 and 5 have a sound but no particle.
  switch (kind & 0xFFu) {
    case 0:
      return surface->particles[0];
    case 4:
      return surface->particles[1];
    case 1:
    case 2:
      return surface->particles[2];
    default:
      return kNoSurfaceId;
  }
}

void ConstructHullPlaneCache() {
  u8* cache = qr::guest::HullPlaneCache();
  for (u32 i = 0; i < kHullPlaneCacheRecords; ++i) {
    u8* record = cache + kHullPlaneCacheRecordBytes * i;
    memset(record, 0, 8);
    // Fills offsets 16, 32 and 48 of each record. Bytes 8 to 15 and 64 to 79 are not touched.
    for (u32 k = 1; k <= 3; ++k) {
      Vector4 point = *Origin();
      // Forces w to 1 whatever the shared origin vector holds there.
      point.w = 1.0f;
      memcpy(record + 16 * k, &point, sizeof point);
    }
  }
  qr::guest::HullPlaneCacheNext() = 0;
}

void ConstructCollisionModule() {
  for (u32 i = 0; i < kMostCollisionSurfaces; ++i) InitCollisionSurface(&Table()[i]);
  qr::guest::StoredCollisionSurfaces() = 0;
  ConstructHullPlaneCache();
}

void InitCollisionStatics(u32 initialise, u32 priority) {
  // Both values must match; any other pair leaves the table, its count and the plane cache as they
  // are.
  if (initialise != 0 && priority == 0xFFFFu) ConstructCollisionModule();
}

// Table() is indexed by this size, so a different record size would shift every surface after the
// first.
static_assert(kSurfaceBytes == 144);
QR_RETAIL_PORT(0x0027EA20, InitCollisionSurface);
QR_RETAIL_PORT(0x00281FF0, InitCollisionStatics);
QR_RETAIL_PORT(0x00282160, GetSurfaceParticle);
QR_RETAIL_PORT(0x002821B8, GetSurfaceSoundId);
QR_RETAIL_PORT(0x00282220, GetSurfaceSound);
QR_RETAIL_PORT(0x002822C0, CopySurfaceIntoTable);
QR_RETAIL_PORT(0x00282658, GetCollisionSurface);
QR_RETAIL_PORT(0x00282680, GetTriangleSurface);
QR_RETAIL_PORT(0x00282980, ConstructCollisionModule);
QR_RETAIL_PORT(0x002882E8, ConstructHullPlaneCache);
