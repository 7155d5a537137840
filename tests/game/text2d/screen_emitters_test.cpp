// Screen emitters: the slot pool's growth and reservation, spawning by chance into a pool that a
// tick never grows, radial directions and movement, the particle matrix's tracks and aspect
// correction, colour packing, and the draw of every live particle.
#include "game/core/math/matrix.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"
#include "game/text2d/screen_emitters.h"
#include "game/text2d/sprites.h"

namespace {

const Vector2 kCornerA{0.0f, 0.0f}, kCornerB{1.0f, 1.0f};

Emitter2D* NewBox(s32 n, f32 chance, s32 per_tick) {
  qt::SeedLibraryRandom(7);
  static Emitter2D e;
  static Sprite2D sprite;
  Emitter2D::Construct(&e);
  Sprite_Construct(&sprite);
  Emitter2D::SetSprite(&e, &sprite, n);
  e.spawn_chance = chance;
  e.spawns_per_tick = per_tick;
  e.lifetime = 0.5f;
  e.spread_x = e.spread_y = 1.0f;
  e.size_x = e.size_y = 1.0f;
  return &e;
}

Matrix4x4 Identity() {
  Matrix4x4 m;
  InitIdentityMatrix(&m);
  return m;
}

}  // namespace

QT_TEST(ItemPool, GrowthChainsTheNewSlotsAndKeepsFreeOnes) {
  ItemPool pool;
  ItemPoolConstruct(&pool);
  GrowItemPool(&pool);
  QT_ASSERT_EQ(pool.capacity, 10);
  QT_EXPECT_EQ(pool.free_head, 0);
  for (s32 k = 0; k < 9; ++k) QT_EXPECT_EQ(pool.next_free[k], k + 1);
  QT_EXPECT_EQ(pool.next_free[9], -2);
  // Three in use, one of them freed again: a growth keeps the free slot and the items in use.
  for (s32 k = 0; k < 3; ++k) QT_EXPECT_EQ(AllocItem(&pool), k);
  pool.items[16 * 2] = 0x5A;
  FreeItem(&pool, 1);
  GrowItemPool(&pool);
  QT_EXPECT_EQ(pool.capacity, 20);
  QT_EXPECT_EQ(pool.count, 2);
  QT_EXPECT_EQ(pool.items[16 * 2], 0x5A);
  QT_EXPECT_EQ(pool.next_free[2], -1);
  s32 free = 0;
  for (s32 k = pool.free_head; k >= 0 && free < 40; k = pool.next_free[k]) ++free;
  QT_EXPECT_EQ(free, 18);  // slot 1, 3 to 9 and the ten new ones
  ItemPoolDestroy(&pool, 0);
}

QT_TEST(ItemPool, ReserveRoundsTheStepUpAndRestoresIt) {
  ItemPool pool;
  ItemPoolConstruct(&pool);
  ReserveItems(&pool, 5);
  QT_EXPECT_EQ(pool.capacity, 6);
  QT_EXPECT_EQ(pool.grow_step, 10);
  ReserveItems(&pool, 4);
  QT_EXPECT_EQ(pool.capacity, 6);
  ItemPoolDestroy(&pool, 0);
}

// The iterators visit the slots in use in slot order and end after the pool's count; a walk that
// finds no slot in use stops on the last slot. Both classes are walked through their tables' slots.
QT_TEST(ItemPool, IteratorsVisitTheSlotsInUse) {
  struct Case {
    const char* label;
    u32 used;  // bit k: slot k of ten in use
    s32 visits[4];
    u32 n;
  } cases[] = {
      {"three spread", (1u << 2) | (1u << 5) | (1u << 6), {2, 5, 6}, 3},
      {"the first", 1u << 0, {0}, 1},
      {"the last, reached unexamined", 1u << 9, {9}, 1},
      {"none", 0, {}, 0},
  };
  for (const Case& c : cases) {
    ItemPool pool;
    ItemPoolConstruct(&pool);
    for (s32 k = 0; k < 10; ++k) AllocItem(&pool);
    for (s32 k = 0; k < 10; ++k) {
      pool.items[16 * k] = static_cast<u8>(0x40 + k);
      if ((c.used & (1u << k)) == 0) FreeItem(&pool, k);
    }
    for (u32 pass = 0; pass < 2; ++pass) {
      const bool second = pass == 1;
      ItemPoolIterator it;
      namespace slot = item_pool_iterator_slot;
      ItemPoolIteratorConstruct(&it, &pool, second);
      CallClassTable(&it, slot::kRewind);
      bool ok = CallClassTable(&it, slot::kCount) == static_cast<s32>(c.n);
      u32 seen = 0;
      for (; !CallClassTable(&it, slot::kAtEnd) && seen < 10; CallClassTable(&it, slot::kNext)) {
        ok = ok && seen < c.n && CallClassTable(&it, slot::kIndex) == c.visits[seen] &&
             *CallClassTable(&it, slot::kCurrent) == 0x40 + c.visits[seen];
        ++seen;
      }
      ok = ok && seen == c.n;
      // A copy walks on from where the original stands.
      CallClassTable(&it, slot::kRewind);
      ItemPoolIterator copy;
      ItemPoolIteratorConstruct(&copy, nullptr, !second);
      CallClassTable(&copy, slot::kAssign, &it);
      ok = ok && copy.pool == &pool &&
           CallClassTable(&copy, slot::kIndex) == CallClassTable(&it, slot::kIndex);
      ok = ok && copy.table != it.table;  // the classes keep their own tables
      if (!ok) QT_FAIL(c.label);
    }
    ItemPoolDestroy(&pool, 0);
  }
}

QT_TEST(ScreenEmitter, ChanceZeroNeverSpawns) {
  Emitter2D* e = NewBox(6, 0.0f, 4);
  for (u32 i = 0; i < 20; ++i) QT_EXPECT_EQ(Emitter2DStep(e, &kCornerA, &kCornerB, 0.01f), 0);
}

QT_TEST(ScreenEmitter, AFullPoolSkipsAttemptsAndATickNeverGrowsIt) {
  Emitter2D* e = NewBox(6, 1.0f, 10);
  QT_EXPECT_EQ(Emitter2DStep(e, &kCornerA, &kCornerB, 0.0f), 6);
  QT_EXPECT_EQ(e->pool.capacity, 6);
  reinterpret_cast<ScreenParticle*>(e->pool.items)[0].age = 1.0f;  // dies in the next update
  e->spawns_per_tick = 1;
  QT_EXPECT_EQ(Emitter2DStep(e, &kCornerA, &kCornerB, 0.0f), 6);
  QT_EXPECT_EQ(e->pool.capacity, 6);
  // Inside the spawn rectangle around the origin.
  for (s32 k = 0; k < 6; ++k) {
    const ScreenParticle& p = reinterpret_cast<ScreenParticle*>(e->pool.items)[k];
    QT_EXPECT_TRUE(p.x >= -0.5f && p.x <= 0.5f && p.y >= -0.5f && p.y <= 0.5f);
  }
}

QT_TEST(ScreenEmitter, RadialParticlesLeaveAlongTheirDirection) {
  qt::SeedLibraryRandom(7);
  static RadialEmitter2D r;
  RadialEmitter2DConstruct(&r);
  Emitter2D* e = &r.base;
  Emitter2D::SetSprite(e, nullptr, 2);
  e->spawn_chance = 1.0f;
  e->lifetime = 10.0f;
  e->spread_x = 0.6f;
  e->spread_y = 0.8f;  // radius 0.5
  QT_ASSERT_EQ(Emitter2DStep(e, &kCornerA, &kCornerB, 0.0f), 1);
  ScreenParticle& p = reinterpret_cast<ScreenParticle*>(e->pool.items)[0];
  QT_EXPECT_NEAR(static_cast<f32>(p.vx), p.x * 2.0f * 8192.0f, 2.0f);
  QT_EXPECT_NEAR(static_cast<f32>(p.vy), p.y * 2.0f * 8192.0f, 2.0f);
  // θ = 0: vx 8192, 0.25 a second in x.
  p.x = 0.5f;
  p.y = 0.0f;
  p.vx = 8192;
  p.vy = 0;
  e->spawn_chance = 0.0f;
  Emitter2DStep(e, &kCornerA, &kCornerB, 1.0f);
  QT_EXPECT_EQ(p.x, 0.75f);
  QT_EXPECT_EQ(p.y, 0.0f);
}

QT_TEST(ParticleMatrix, TracksByAgeAndTheAspectCorrection) {
  Emitter2D* e = NewBox(2, 0.0f, 1);
  e->size_x = 2.0f;
  e->size_y = 3.0f;
  const f32 keys[6] = {1.0f, 1.0f, 2.0f, 4.0f, 3.0f, 5.0f};
  const KeyTrack2D scale{3, keys};
  e->scale_track = &scale;
  const Matrix4x4 screen = Identity();
  struct Case {
    f32 age, correction;
    f32 m0, m5, m12;
  };
  // Lifetime 0.5: age 0 takes the first key, 0.5 and beyond the last.
  const Case cases[] = {{0.0f, 1.0f, 2.0f, 3.0f, 0.25f},  {0.5f, 1.0f, 6.0f, 15.0f, 0.25f},
                        {0.9f, 1.0f, 6.0f, 15.0f, 0.25f}, {0.25f, 1.0f, 4.0f, 12.0f, 0.25f},
                        {0.0f, 0.75f, 1.5f, 3.0f, 0.1875f}};
  for (const Case& c : cases) {
    const Vector4 particle{0.25f, 0.5f, c.age, 0.0f};
    Matrix4x4 out;
    f32 t = -1.0f;
    ParticleMatrix(e, false, &particle, &screen, 1.0f, c.correction, &out, &t);
    QT_EXPECT_EQ(t, c.age / 0.5f);
    QT_EXPECT_EQ(out.m[0], c.m0);
    QT_EXPECT_EQ(out.m[5], c.m5);
    QT_EXPECT_EQ(out.m[12], c.m12);
    QT_EXPECT_EQ(out.m[13], 0.5f);
  }
}

QT_TEST(ScreenEmitter, PackColourAndTheDrawOfEachParticle) {
  u32 c = 0;
  PackColour(&c, 1.0f, 0.5f, 0.0f, 1.0f);
  QT_EXPECT_EQ(c, 0x800060C0u);
  PackColour(&c, 2.0f, 0.0f, 0.0f, 0.0f);
  QT_EXPECT_EQ(c, 0x00000080u);  // 384 kept to its low byte
  Emitter2D* e = NewBox(4, 1.0f, 3);
  e->lifetime = 10.0f;
  Emitter2DStep(e, &kCornerA, &kCornerB, 0.0f);
  const Matrix4x4 m = Identity();
  qt::ClearCalls();
  CallClassTableAt(e, Emitter2D::kTableWord, emitter_slot::kDraw, &m);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_draw_sprite"), 3u);
}
