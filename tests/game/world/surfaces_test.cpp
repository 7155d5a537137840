// The collision surface table: its start-up defaults and the hull plane cache, appending with the
// fields the table takes and the full table refused, indices past the table, and the sounds and
// particles of each contact kind.
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/testkit/qtest.h"
#include "game/world/collision_data.h"
#include "game/world/collision_surface.h"

namespace {

CollisionSurface* Table() {
  return reinterpret_cast<CollisionSurface*>(qr::guest::CollisionSurfaces());
}

bool IsDefault(const CollisionSurface* s) {
  bool ok = s->flags == kCollisionSurfaceFlags && (s->flags & 16u) == 0 && s->id == -1;
  const u16 ids[] = {s->sounds_0_4_5[0], s->sounds_0_4_5[1], s->sounds_1_2_3[0], s->sounds_1_2_3[1],
                     s->sounds_1_2_3[2], s->particles[0],    s->particles[1],    s->particles[2]};
  for (u16 id : ids) {
    ok = ok && id == kNoSurfaceId;
  }
  for (f32 level : s->levels) ok = ok && __builtin_bit_cast(u32, level) == 0xBF800000u;
  ok = ok && __builtin_bit_cast(u32, s->physical[0]) == 0x3F000000u &&
       __builtin_bit_cast(u32, s->physical[3]) == 0x3F800000u;
  return ok && __builtin_bit_cast(u32, s->vector.w) == 0x3F800000u;
}

// A surface whose every field the table takes has its own value.
CollisionSurface Marked() {
  CollisionSurface s;
  memset(&s, 0x5A, sizeof s);
  s.flags = 0x10;
  for (u32 k = 0; k < 7; ++k) s.physical[k] = static_cast<f32>(k + 1);
  s.vector = Vector4{1, 2, 3, 4};
  s.kind = 0x60;
  s.sounds_0_4_5[0] = 100, s.sounds_0_4_5[1] = 104, s.sounds_0_4_5[2] = 105;
  s.sounds_1_2_3[0] = 101, s.sounds_1_2_3[1] = 102, s.sounds_1_2_3[2] = 103;
  s.particles[0] = 200, s.particles[1] = 204, s.particles[2] = 212;
  for (u32 k = 0; k < 5; ++k) s.levels[k] = static_cast<f32>(k) + 0.5f;
  return s;
}

}  // namespace

QT_TEST(Surfaces, StartUpFillsTheTableWithDefaultsAndTheHullPlaneCache) {
  memset(qr::guest::CollisionSurfaces(), 0x77, qr::guest::kCollisionSurfacesSize);
  memset(qr::guest::HullPlaneCache(), 0x77, qr::guest::kHullPlaneCacheSize);
  qr::guest::StoredCollisionSurfaces() = 9;
  qr::guest::HullPlaneCacheNext() = 5;
  InitCollisionStatics(1, 0xFFFE);  // another priority: nothing
  QT_EXPECT_EQ(qr::guest::StoredCollisionSurfaces(), 9);
  InitCollisionStatics(1, 0xFFFF);
  QT_EXPECT_EQ(qr::guest::StoredCollisionSurfaces(), 0);
  for (u32 i = 0; i < kMostCollisionSurfaces; ++i) {
    if (!IsDefault(&Table()[i])) QT_FAIL("every record the defaults");
  }
  QT_EXPECT_EQ(Table()[3].resource, 0x77740000u);  // bits 18-31 kept
  QT_EXPECT_EQ(Table()[3].kind, 0x7777u);         // not a default
  QT_EXPECT_EQ(qr::guest::HullPlaneCacheNext(), 0);
  const u8* last = qr::guest::HullPlaneCache() + 80 * 63;
  QT_EXPECT_EQ(*reinterpret_cast<const u64*>(last), 0u);
  for (u32 k = 1; k <= 3; ++k) {
    const auto* p = reinterpret_cast<const Vector4*>(last + 16 * k);
    QT_EXPECT_BITS(p->w, 1.0f);
    QT_EXPECT_BITS(p->x, 0.0f);
  }
  QT_EXPECT_EQ(last[8], 0x77u);  // +8..+15 are the physics' own
}

QT_TEST(Surfaces, AppendingCopiesTheTablesFieldsAndRefusesA129th) {
  ConstructCollisionModule();
  u8* first = reinterpret_cast<u8*>(&Table()[0]);
  memset(first + 85, 0x33, 11);  // the message's bytes the table does not take
  const CollisionSurface s = Marked();
  CopySurfaceIntoTable(Table(), &s);
  QT_ASSERT_EQ(qr::guest::StoredCollisionSurfaces(), 1);
  const CollisionSurface& t = Table()[0];
  QT_EXPECT_EQ(t.flags, 0x10u);
  QT_EXPECT_EQ(memcmp(t.physical, s.physical, sizeof s.physical), 0);
  QT_EXPECT_EQ(memcmp(&t.vector, &s.vector, 16), 0);
  QT_EXPECT_EQ(memcmp(t.damage, s.damage, 21), 0);
  QT_EXPECT_EQ(first[85], 0x33u);
  QT_EXPECT_EQ(first[95], 0x33u);
  QT_EXPECT_EQ(t.id, -1);  // the default stays
  QT_EXPECT_EQ(t.kind, 0x60u);
  QT_EXPECT_EQ(t.particles[2], 212u);
  QT_EXPECT_BITS(t.levels[4], 4.5f);
  // The triangle with surface 0 resolves to it; the next record is still a default.
  CollisionTriangle triangle;
  triangle.surface = 0;
  QT_EXPECT_EQ(GetTriangleSurface(&triangle), &Table()[0]);
  QT_EXPECT_TRUE(IsDefault(&Table()[1]));
  // A full table (or a count that names no record) takes nothing and says so once a call.
  const s32 counts[] = {static_cast<s32>(kMostCollisionSurfaces), -1};
  for (s32 count : counts) {
    qr::guest::StoredCollisionSurfaces() = count;
    const u32 lines = qt::Calls("orve_system_kputs");
    CopySurfaceIntoTable(Table(), &s);
    QT_EXPECT_EQ(qr::guest::StoredCollisionSurfaces(), count);
    QT_EXPECT_EQ(qt::Calls("orve_system_kputs"), lines + 1);
  }
  QT_EXPECT_TRUE(IsDefault(&Table()[127]));
}

QT_TEST(Surfaces, IndicesPastTheTableReadADefaultRecord) {
  ConstructCollisionModule();
  const CollisionSurface s = Marked();
  for (u32 i = 0; i < kMostCollisionSurfaces; ++i) Table()[i] = s;
  const u32 end = GuestAddress(Table() + kMostCollisionSurfaces);
  CollisionTriangle triangle;
  const u16 indices[] = {128, 0x3FF, 0xFFFF};
  for (u16 index : indices) {
    triangle.surface = index;
    CollisionSurface* r = GetTriangleSurface(&triangle);
    const u32 at = GuestAddress(r);
    if (at >= qr::guest::kCollisionSurfaces && at < end) QT_FAIL("inside the table");
    if (!IsDefault(r)) QT_FAIL("a default record");
    r->flags = 16;  // what a caller writes there does not stay
  }
  const u64 packed = u64{0x3FF} << 54;
  QT_EXPECT_TRUE(IsDefault(GetCollisionSurface(&packed)));
  const u64 fifth = u64{5} << 54;
  QT_EXPECT_EQ(GetCollisionSurface(&fifth), &Table()[5]);
}

QT_TEST(Surfaces, SoundsAndParticlesByContactKind) {
  const CollisionSurface s = Marked();
  struct Case {
    u32 kind;
    u16 sound;
    f32 factor;  // -7 when the float stays as it was
    u16 particle;
  };
  const Case cases[] = {
      {0, 100, 0.5f, 200},
      {1, 101, 3.5f, 212},
      {2, 102, 3.5f, 212},
      {3, 103, 4.5f, kNoSurfaceId},
      {4, 104, 1.5f, 204},
      {5, 105, 2.5f, kNoSurfaceId},
      {6, kNoSurfaceId, -7.0f, kNoSurfaceId},
      {0x104, 104, 1.5f, 204},  // only the low 8 bits count
      {0xFF, kNoSurfaceId, -7.0f, kNoSurfaceId},
  };
  for (const Case& c : cases) {
    f32 factor = -7.0f;
    const u16 sound = GetSurfaceSound(&s, c.kind, &factor);
    const bool ok =
        sound == c.sound && __builtin_bit_cast(u32, factor) == __builtin_bit_cast(u32, c.factor) &&
        GetSurfaceSoundId(&s, c.kind) == c.sound && GetSurfaceParticle(&s, c.kind) == c.particle;
    if (!ok) QT_EXPECT_EQ(c.kind, 0xDEADu);  // names the kind that differs
  }
}
