// Sliding and stepping through a contact set: the free move, single-plane slides with the steepness
// check, the corner crease, the owner and step bookkeeping, the substepped move's ground, and the
// step-up with its two refusals.
#include "game/physics/contact_queries.h"
#include "game/physics/contact_set.h"
#include "game/physics/contact_slides.h"
#include "game/testkit/qtest.h"
#include "tests/game/physics/contact_fixture.h"

using ct::P;

namespace {

constexpr f32 kFar = 50.0f;

ContactVolume* WallX(ContactSet* set, f32 x, u32 kind = kVolumeTriangle) {  // solid for x > `x`
  return ct::AddBox(set, P(x, -kFar, -kFar), P(x + 1, kFar, kFar), kind);
}
ContactVolume* WallZ(ContactSet* set, f32 z) {
  return ct::AddBox(set, P(-kFar, -kFar, z), P(kFar, kFar, z + 1), kVolumeTriangle);
}
ContactVolume* Floor(ContactSet* set, f32 y) {
  return ct::AddBox(set, P(-kFar, y - 1, -kFar), P(kFar, y, kFar), kVolumeTriangle);
}

// A volume bounded by the given planes (n, d), solid where n·p + d < 0 for all of them.
template <s32 N>
ContactVolume* AddPlanes(ContactSet* set, const Vector4 (&planes)[N], u32 kind = kVolumeTriangle) {
  ContactVolume* v = &set->a.volumes[set->a.count];
  ReallocateVolumePlanes(v, N);
  for (s32 k = 0; k < N; ++k) VolumePlanes(v)[k] = planes[k];
  v->kind = kind;
  v->owner = 0;
  v->remembered = -1;
  set->a.count += 1;
  return v;
}

bool Near(const Vector4& a, const Vector4& b, f32 e = 1e-4f) {
  return gm::Abs(a.x - b.x) <= e && gm::Abs(a.y - b.y) <= e && gm::Abs(a.z - b.z) <= e;
}

}  // namespace

QT_TEST(ContactSlide, FreeMoveAndWalls) {
  ContactSet* set = ct::FreshSet();
  ContactVolume* wall = WallX(set, 1);
  const Vector4 start = P(0.5f, 0, 0);
  Vector4 out{};
  const Vector4 free_move = P(0.2f, 0, 0.3f);
  QT_EXPECT_EQ(FUN_00285f88(set, &start, &free_move, &out, 0), 1);
  QT_EXPECT_TRUE(Near(out, P(0.7f, 0, 0.3f), 1e-6f));
  QT_EXPECT_EQ(out.w, 1.0f);
  QT_EXPECT_EQ(wall->kind, kVolumeTriangle);  // no bookkeeping
  const Vector4 into = P(1, 0, 1);
  QT_EXPECT_EQ(FUN_00285f88(set, &start, &into, &out, 0), 1);
  QT_EXPECT_TRUE(Near(out, P(0.49998f, 0, 1)));  // along the wall, just outside it
  QT_EXPECT_LT(out.x, 1.0f);
  QT_EXPECT_EQ(wall->kind & kVolumeCrossed, kVolumeCrossed);
}

QT_TEST(ContactSlide, SteepnessAndCreases) {
  struct Case {
    const char* label;
    bool corner;
    Vector4 move;
    s32 steep;
    s32 moved;
    Vector4 out;
  };
  const Case cases[] = {
      {"up a wall steeper than 45 degrees, checked", false, P(1, 1.5f, 0), 1, 0, P(0.5f, 0, 0)},
      {"the same unchecked", false, P(1, 1.5f, 0), 0, 1, P(0.49998f, 1.5f, 0)},
      {"rising at exactly 45 degrees, checked: slides", false, P(1, 0.5f, 0.5f), 1, 1, P(0.49998f, 0.5f, 0.5f)},
      {"a corner: along the crease", true, P(1, 0.5f, 1), 0, 1, P(0.49998f, 0.5f, 0.49998f)},
      {"a corner, moving flat: no crease", true, P(1, 0, 1), 0, 0, P(0.5f, 0, 0.5f)},
      // The crease slide (-0.00002, y, -0.00002) whose squared length is exactly 1.0000001e-6 in the
      // game's rounding toward zero is long enough.
      {"a crease slide of exactly the shortest length", true, P(1, 0x1.060a06p-10f, 1), 0, 1,
       P(0.49998f, 0x1.060a06p-10f, 0.49998f)},
  };
  for (const Case& c : cases) {
    ContactSet* set = ct::FreshSet();
    WallX(set, 1);
    if (c.corner) WallZ(set, 1);
    const Vector4 start = c.corner ? P(0.5f, 0, 0.5f) : P(0.5f, 0, 0);
    Vector4 out{};
    const s32 got = FUN_00285f88(set, &start, &c.move, &out, c.steep);
    if (got != c.moved || !Near(out, c.out)) QT_FAIL(c.label);
  }
}

QT_TEST(ContactSlide, CreaseBookkeeping) {
  // The corner's crease slide bends the move for both hull walls: each takes 20 × (out - start - move).
  ContactSet* set = ct::FreshSet();
  ContactVolume* x_wall = WallX(set, 1, kVolumeHull);
  ContactVolume* z_wall = ct::AddBox(set, P(-kFar, -kFar, 1), P(kFar, kFar, 2), kVolumeHull);
  const Vector4 start = P(0.5f, 0, 0.5f), move = P(1, 0.5f, 1);
  Vector4 out{};
  QT_EXPECT_EQ(FUN_00285f88(set, &start, &move, &out, 0), 1);
  QT_EXPECT_TRUE(Near(x_wall->shared_push, P(-20.0004f, 0, -20.0004f), 5e-5f));
  QT_EXPECT_TRUE(Near(z_wall->shared_push, P(-20.0004f, 0, -20.0004f), 5e-5f));
  QT_EXPECT_EQ(x_wall->kind & z_wall->kind & kVolumeSharedPush, kVolumeSharedPush);
  // A block the slide along the wall runs into is crossed by the crease search alone, even when no
  // crease is left (their crease is vertical, across a flat move).
  ContactSet* other = ct::FreshSet();
  WallX(other, 1);
  ContactVolume* block = ct::AddBox(other, P(0, -kFar, 0.8f), P(0.9f, kFar, 2), kVolumeTriangle);
  const Vector4 from = P(0.5f, 0, 0), flat = P(1, 0, 1);
  QT_EXPECT_EQ(FUN_00285f88(other, &from, &flat, &out, 0), 0);
  QT_EXPECT_EQ(block->kind, kVolumeTriangle | kVolumeCrossed);
}

QT_TEST(ContactSlide, PlaneCollectionByCase) {
  // The box [1, 3]³ entered from the origin through its corner crosses its planes 0 (-x), 2 (-y)
  // and 4 (-z). A second box is the same, 0.03 off (each plane within the squared 0.001: the
  // same plane) or 0.04 off (new planes).
  enum class Second { kNone, kSame, kNear, kApart };
  struct Case {
    const char* label;
    Second second;
    u32 kind;
    s32 capacity;
    Vector4 move;
    s32 count;
    s32 volumes[4];
    s32 planes[4];  // the plane's index in its volume
    s32 last;
  };
  const Case cases[] = {
      {"a corner: three planes in order", Second::kNone, kVolumeTriangle, 4, P(2, 2, 2), 3, {0, 0, 0}, {0, 2, 4}, 0},
      {"the capacity stops the collection", Second::kNone, kVolumeTriangle, 2, P(2, 2, 2), 2, {0, 0}, {0, 2}, 0},
      {"the same box again adds nothing", Second::kSame, kVolumeTriangle, 4, P(2, 2, 2), 3, {0, 0, 0}, {0, 2, 4}, 0},
      {"planes 0.03 apart are the same", Second::kNear, kVolumeTriangle, 4, P(2, 2, 2), 3, {0, 0, 0}, {0, 2, 4}, 0},
      {"planes 0.04 apart are new", Second::kApart, kVolumeTriangle, 4, P(2, 2, 2), 4, {0, 0, 0, 1}, {0, 2, 4, 0}, 1},
      {"an end beside the box, 0.5 past its +z", Second::kNone, kVolumeTriangle, 4, P(2, 2, 3.5f), 0, {}, {}, -1},
      {"a pushed box is passed over", Second::kNone, kVolumeTriangle | kVolumePushed, 4, P(2, 2, 2), 0, {}, {}, -1},
  };
  for (const Case& c : cases) {
    ContactSet* set = ct::FreshSet();
    ContactVolume* boxes[2] = {ct::AddBox(set, P(1, 1, 1), P(3, 3, 3), c.kind), nullptr};
    const f32 lo = c.second == Second::kNear ? 1.03f : c.second == Second::kApart ? 1.04f : 1.0f;
    if (c.second != Second::kNone) boxes[1] = ct::AddBox(set, P(lo, lo, lo), P(3, 3, 3), kVolumeTriangle);
    const Vector4 start = P(0, 0, 0);
    u32 planes[5] = {0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD};
    s32 volumes[5] = {-7, -7, -7, -7, -7};
    s32 last = -1;
    const s32 got = FUN_00285958(set, &start, &c.move, planes, volumes, c.capacity, &last);
    bool same = got == c.count && last == c.last && planes[c.count] == 0xDEAD && volumes[c.count] == -7;
    for (s32 k = 0; same && k < c.count; ++k) {
      same = volumes[k] == c.volumes[k] && planes[k] == GuestAddress(&VolumePlanes(boxes[c.volumes[k]])[c.planes[k]]);
    }
    if (!same) QT_FAIL(c.label);
  }
  // Planes whose squared distance is exactly 0.001 (d apart by 0x1.030dc6p-5, squared toward zero
  // as the game rounds) are two planes.
  ContactSet* two = ct::FreshSet();
  AddPlanes(two, {Vector4{-1, 0, 0, 0}});
  AddPlanes(two, {Vector4{-1, 0, 0, 0x1.030dc6p-5f}});
  const Vector4 left = P(-1, 0, 0), across = P(2, 0, 0);
  u32 planes[4] = {};
  s32 volumes[4] = {}, last = -1;
  QT_EXPECT_EQ(FUN_00285958(two, &left, &across, planes, volumes, 4, &last), 2);
  QT_EXPECT_EQ(last, 1);
  // A start already 0.0001 inside a plane (n·start + d exactly -0.0001) does not cross it.
  ContactSet* set = ct::FreshSet();
  AddPlanes(set, {Vector4{1, 0, 0, -0.0001f}, Vector4{-1, 0, 0, -5}, Vector4{0, 1, 0, -1}, Vector4{0, -1, 0, -1},
                  Vector4{0, 0, 1, -1}, Vector4{0, 0, -1, -1}});
  const Vector4 start = P(0, 0, 0), back = P(-0.5f, 0, 0);
  Vector4 out{};
  QT_EXPECT_EQ(FUN_00285f88(set, &start, &back, &out, 0), 1);
  QT_EXPECT_TRUE(Near(out, P(-0.5f, 0, 0), 0.0f));
}

QT_TEST(ContactSlide, TheShortestCandidateWins) {
  // Two walls slanted either way of a move along +x, each cut off on the side where the other's
  // slide ends: both single-plane slides are free, and the shorter one is taken.
  struct Case {
    const char* label;
    Vector4 second;  // the second wall's plane; the first is (-0.6, 0, -0.8, 0.6)
    s32 steep;
    s32 moved;
    Vector4 out;
  };
  const Case cases[] = {
      {"equal lengths: the earlier plane's slide", Vector4{-0.6f, 0, 0.8f, 0.6f}, 0, 1, P(0.959988f, 0, -0.720016f)},
      {"the later plane's shorter slide", Vector4{-0.8f, 0, 0.6f, 0.8f}, 0, 1, P(0.539984f, 0, 0.720012f)},
  };
  for (const Case& c : cases) {
    ContactSet* set = ct::FreshSet();
    ct::AddBox(set, P(20, 20, 20), P(21, 21, 21), kVolumeTriangle);  // the walls are not volume 0
    AddPlanes(set, {Vector4{-0.6f, 0, -0.8f, 0.6f}, Vector4{0, 0, 1, -0.1f}});
    AddPlanes(set, {c.second, Vector4{0, 0, -1, -0.1f}});
    const Vector4 start = P(0, 0, 0), move = P(1.5f, 0, 0);
    Vector4 out{};
    const s32 got = FUN_00285f88(set, &start, &move, &out, c.steep);
    if (got != c.moved || !Near(out, c.out, 2e-6f) || out.w != 1.0f) QT_FAIL(c.label);
  }
}

QT_TEST(ContactSlide, FourPlanesAreLookedAtAndNoFifth) {
  // The corner of [1, 3]³ gives three planes whose slides end in the half-spaces after it; the
  // fourth plane, nearly across the move, slides 0.16; a fifth, straight across it, would slide
  // only the nudge.
  ContactSet* set = ct::FreshSet();
  ct::AddBox(set, P(1, 1, 1), P(3, 3, 3), kVolumeTriangle);
  AddPlanes(set, {Vector4{-0.558146f, -0.558146f, -0.613960f, 1}});
  AddPlanes(set, {Vector4{-0.57735027f, -0.57735027f, -0.57735027f, 1}});
  const Vector4 start = P(0, 0, 0), move = P(2, 2, 2);
  Vector4 out{};
  QT_EXPECT_EQ(FUN_00285f88(set, &start, &move, &out, 0), 1);
  QT_EXPECT_TRUE(Near(out, P(0.068525f, 0.068525f, -0.124623f), 2e-5f));
}

QT_TEST(ContactSlide, ASlantedHullBendsTheMoveAndTakesTheShare) {
  // A hull half-space with the normal (-2/3, 1/3, -2/3) through (1, 0, 0), after a far box so that
  // it is volume 1. The move (1, 0.2, 0.5) crosses it: n·move = -0.933333, so the slide is
  // move + 0.933353 n and the owner's share 20 × 0.933353 n. Checked for steepness, the slide
  // (rising 0.511 over 0.397) is refused and no crease is left: the point stays.
  struct Case {
    const char* label;
    s32 steep;
    s32 moved;
    Vector4 out;
    Vector4 share;
    u32 kind;
  };
  const Case cases[] = {
      {"slid and shared", 0, 1, P(0.377764f, 0.511118f, -0.122236f), P(-12.44471f, 6.22235f, -12.44471f),
       kVolumeHull | kVolumeCrossed | kVolumeSharedPush},
      {"too steep: stays, crossed", 1, 0, P(0, 0, 0), P(0, 0, 0), kVolumeHull | kVolumeCrossed},
  };
  for (const Case& c : cases) {
    ContactSet* set = ct::FreshSet();
    ct::AddBox(set, P(20, 20, 20), P(21, 21, 21), kVolumeTriangle);
    ContactVolume* hull = AddPlanes(set, {Vector4{-2.0f / 3, 1.0f / 3, -2.0f / 3, 2.0f / 3}}, kVolumeHull);
    const Vector4 start = P(0, 0, 0), move = P(1, 0.2f, 0.5f);
    Vector4 out{};
    const s32 got = FUN_00285f88(set, &start, &move, &out, c.steep);
    if (got != c.moved || !Near(out, c.out, 2e-6f) || out.w != 1.0f || !Near(hull->shared_push, c.share, 5e-5f) ||
        hull->kind != c.kind) {
      QT_FAIL(c.label);
    }
  }
}

QT_TEST(ContactSlide, BookkeepingOfTheBendingVolume) {
  ContactSet* set = ct::FreshSet();
  ContactVolume* hull = WallX(set, 1, kVolumeHull);
  ContactVolume* low = ct::AddBox(set, P(-5, -5, 1), P(5, 0.02f, 2), kVolumeTriangle);
  const Vector4 start = P(0, 0, 0), move = P(1, 0.1f, 0), position = P(0.5f, 0.1f, 0);
  FUN_00285cb8(set, 0, &move, &start, &position);
  QT_EXPECT_NEAR(hull->shared_push.x, -10.0f, 1e-5f);  // 20 × (0.5 - 0 - 1)
  QT_EXPECT_EQ(hull->kind & kVolumeSharedPush, kVolumeSharedPush);
  QT_EXPECT_EQ(hull->kind & kVolumeCrossed, kVolumeCrossed);  // raised 0.05: still outside
  const Vector4 at_low = P(0, 0, 1.5f);
  FUN_00285cb8(set, 1, &move, &start, &at_low);
  QT_EXPECT_EQ(low->kind & (kVolumeStepInside | kVolumeCrossed), kVolumeCrossed);  // top 0.02: over it
  const Vector4 under = P(0, -0.1f, 1.5f);
  low->kind = kVolumeTriangle;
  FUN_00285cb8(set, 1, &move, &start, &under);
  QT_EXPECT_EQ(low->kind & (kVolumeStepInside | kVolumeSharedPush), kVolumeStepInside);
  const Vector4 down = P(1, -0.1f, 0);
  low->kind = kVolumeTriangle;
  FUN_00285cb8(set, 1, &down, &start, &under);
  QT_EXPECT_EQ(low->kind & kVolumeCrossed, kVolumeCrossed);  // moving down: crossed
  const Vector4 flat = P(1, 0, 0);
  low->kind = kVolumeTriangle;
  FUN_00285cb8(set, 1, &flat, &start, &under);
  QT_EXPECT_EQ(low->kind & (kVolumeCrossed | kVolumeStepInside), kVolumeCrossed);  // a flat move: no step test
}

QT_TEST(ContactMove, SubstepsAndGround) {
  ContactSet* set = ct::FreshSet();
  Floor(set, 0);
  const Vector4 start = P(0, 0.02f, 0), still = P(0, 0, 0);
  Vector4 out{}, normal{};
  // Standing still a little above the floor: the probe finds it and the point stays within 0.05.
  QT_EXPECT_EQ(FUN_002871c8_n32(set, &start, &still, &out, &normal, 1, 1.0f), 0);
  QT_EXPECT_EQ(normal.y, 1.0f);
  QT_EXPECT_NEAR(out.y, 0.02f, 1e-6f);
  const Vector4 higher = P(0, 0.08f, 0);
  QT_EXPECT_EQ(FUN_002871c8_n32(set, &higher, &still, &out, &normal, 1, 1.0f), 0);
  QT_EXPECT_NEAR(out.y, 0.05f, 0.001f);  // snapped down to 0.05 above the floor
  const Vector4 high = P(0, 0.5f, 0);  // beyond the probes' reach of 0.1
  // Without ground, a body below pushed down is stood on; a box pushed down before it is not.
  ContactSet* air = ct::FreshSet();
  ContactVolume* box = ct::AddBox(air, P(5, -1, 5), P(6, 0, 6), kVolumeTriangle);
  box->half_push.y = -0.2f;
  ContactVolume* body = ct::AddSphere(air, P(0, -1, 0), 0.5f);
  QT_EXPECT_EQ(FUN_002871c8_n32(air, &high, &still, &out, &normal, 1, 1.0f), -1);
  body->half_push.y = -0.2f;
  normal = P(9, 9, 9);
  QT_EXPECT_EQ(FUN_002871c8_n32(air, &high, &still, &out, &normal, 1, 1.0f), 1);
  QT_EXPECT_EQ(body->kind & kVolumeGround, kVolumeGround);
  QT_EXPECT_TRUE(Near(normal, P(0, 1, 0), 0.0f));
  QT_EXPECT_EQ(normal.w, 1.0f);
  // The same body first in the list.
  ContactSet* first = ct::FreshSet();
  ContactVolume* only = ct::AddSphere(first, P(0, -1, 0), 0.5f);
  only->half_push.y = -0.2f;
  QT_EXPECT_EQ(FUN_002871c8_n32(first, &high, &still, &out, &normal, 1, 1.0f), 0);
  QT_EXPECT_EQ(only->kind & kVolumeGround, kVolumeGround);
}

// A valley of two half-spaces rising 53 degrees either way from the origin: no ground (ny 0.6), and a
// point moved straight down into it finds no slide and no crease.
void Notch(ContactSet* set, u32 left_kind = kVolumeTriangle, u32 right_kind = kVolumeTriangle) {
  AddPlanes(set, {Vector4{0.8f, 0.6f, 0, 0}}, left_kind);
  AddPlanes(set, {Vector4{-0.8f, 0.6f, 0, 0}}, right_kind);
}

// The same valley 0.03 thick: nothing under it.
void ThinNotch(ContactSet* set) {
  AddPlanes(set, {Vector4{0.8f, 0.6f, 0, 0}, Vector4{0, -1, 0, -0.03f}});
  AddPlanes(set, {Vector4{-0.8f, 0.6f, 0, 0}, Vector4{0, -1, 0, -0.03f}});
}

QT_TEST(ContactMove, SubstepsByCase) {
  enum class Scene { kNone, kWall, kCorner, kNotch, kCeiling, kFloor };
  struct Case {
    const char* label;
    Scene scene;
    f32 wall;  // the wall's face x
    Vector4 start;
    Vector4 move;
    s32 result;
    Vector4 out;
  };
  const Case cases[] = {
      // |move| 0.424 makes 9 substeps, cut to 6 of (0.05, 0, 0.05): two free, four along the wall,
      // each nudged 0.00002 off it.
      {"six substeps along a wall", Scene::kWall, 0.125f, P(0, 0.02f, 0), P(0.3f, 0, 0.3f), -1, P(0.09992f, 0.02f, 0.3f)},
      {"five substeps of 0.03: four free", Scene::kWall, 0.125f, P(0, 0.02f, 0), P(0.15f, 0, 0.15f), -1,
       P(0.11998f, 0.02f, 0.15f)},
      {"a move shorter than 0.05: one step", Scene::kWall, 0.0225f, P(0, 0.02f, 0), P(0.03f, 0, 0.03f), -1,
       P(-0.00002f, 0.02f, 0.03f)},
      // |move|² is 0.000025 exactly in the game's rounding toward zero: x² one unit short, z² 1.125 units.
      {"a move of exactly 0.000025 squared stays", Scene::kNone, 0, P(0, 0.02f, 0), P(0.005f, 0, 0x1.8p-20f), -1,
       P(0, 0.02f, 0)},
      {"stuck at the notch's bottom moving down", Scene::kNotch, 0, P(0, 0.1f, 0), P(0, -0.3f, 0), -2, P(0, 0, 0)},
      {"stuck in a corner moving flat", Scene::kCorner, 0, P(0.4f, 0, 0.4f), P(1, 0, 1), -1, P(0.9f, 0, 0.9f)},
      {"stuck at a ceiling's notch moving up", Scene::kCeiling, 0, P(0, -0.1f, 0), P(0, 0.3f, 0), -1, P(0, 0, 0)},
      {"a point inside the floor: its ground", Scene::kFloor, 0, P(0, -0.01f, 0), P(0, 0, 0), 0, P(0, -0.01f, 0)},
      {"a still move of 0.001 up is not snapped", Scene::kFloor, 0, P(0, 0.08f, 0), P(0, 0.001f, 0), 0, P(0, 0.08f, 0)},
      // One substep along the wall that moves the point by exactly 0.001 in the game's rounding
      // toward zero ((-0.00002, 0, 0x1.061774p-10) rooted): not stuck, so the point moves.
      {"a substep moving exactly 0.001 is not stuck", Scene::kWall, 0.0225f, P(0, 0.02f, 0),
       P(0.03f, 0, 0x1.061776p-10f), -1, P(-0.00002f, 0.02f, 0x1.061774p-10f)},
  };
  for (const Case& c : cases) {
    ContactSet* set = ct::FreshSet();
    if (c.scene == Scene::kWall) WallX(set, c.wall);
    if (c.scene == Scene::kCorner) {
      WallX(set, 1);
      WallZ(set, 1);
    }
    if (c.scene == Scene::kNotch) Notch(set);
    if (c.scene == Scene::kCeiling) {
      AddPlanes(set, {Vector4{0.8f, -0.6f, 0, 0}});
      AddPlanes(set, {Vector4{-0.8f, -0.6f, 0, 0}});
    }
    if (c.scene == Scene::kFloor) Floor(set, 0);
    Vector4 out{}, normal{9, 9, 9, 9};
    const s32 got = FUN_002871c8_n32(set, &c.start, &c.move, &out, &normal, 0, 1.0f);
    const bool grounded = got < 0 || (normal.x == 0 && normal.y == 1 && normal.z == 0 && normal.w == 1);
    if (got != c.result || !Near(out, c.out, 2e-6f) || !grounded) QT_FAIL(c.label);
  }
}

QT_TEST(ContactMove, ProbesByDirection) {
  // From 0.04 above a ground box reachable along one probe only (R = 0.1): the straight probe, then
  // (t[i mod 3], -R, t[i div 3]) with t = (R, 0, -R).
  struct Case {
    const char* label;
    Vector4 lo, hi;
  };
  const Case cases[] = {
      {"straight down", P(-1, -1, -1), P(1, 0, 1)},
      {"the first slanted probe (R, -R, R)", P(0.03f, -1, 0.03f), P(0.1f, 0, 0.1f)},
      {"only the probe (0, -R, R)", P(-0.02f, -1, 0.03f), P(0.02f, 0, 1)},
      {"only the last probe (-R, -R, -R)", P(-0.1f, -1, -0.1f), P(-0.03f, 0, -0.03f)},
  };
  for (const Case& c : cases) {
    ContactSet* set = ct::FreshSet();
    ct::AddBox(set, P(20, 20, 20), P(21, 21, 21), kVolumeTriangle);
    ct::AddBox(set, c.lo, c.hi, kVolumeTriangle);
    const Vector4 start = P(0, 0.04f, 0), still = P(0, 0, 0);
    Vector4 out{}, normal{};
    if (FUN_002871c8_n32(set, &start, &still, &out, &normal, 0, 1.0f) != 1 || normal.y != 1.0f) QT_FAIL(c.label);
  }
}

QT_TEST(ContactMove, FallbackPassesOnOtherAnswers) {
  const Vector4 start = P(0, 0, 0), still = P(0, 0, 0);
  Vector4 out{}, normal{};
  ContactSet* set = ct::FreshSet();
  QT_EXPECT_EQ(FUN_00286f48_n32(set, &start, &still, &out, &normal, 1, 1.0f), -1);
  ContactVolume* pit = ct::AddBox(set, P(-1, -5, -1), P(1, 0.1f, 1), kVolumeHull);
  QT_EXPECT_GE(FUN_00286f48_n32(set, &start, &still, &out, &normal, 1, 1.0f), 0);
  QT_EXPECT_EQ(pit->kind & 0x240u, 0x240u);
}

QT_TEST(ContactMove, FallbackByCase) {
  enum class Scene { kNotch, kThinNotch, kSlopeOverAFloor };
  struct Case {
    const char* label;
    Scene scene;
    Vector4 move;
    s32 result;
    bool ground;  // the normal set to (0, 1, 0, 1)
  };
  const Case cases[] = {
      // Stuck twice: the last volume holding the point 0.125 below wins (the sphere and the box 0.5
      // aside do not hold it); the hull on the left is marked stood on, the triangle is not.
      {"stuck in the notch: the last volume under the point", Scene::kNotch, P(0, -0.3f, 0), 1, true},
      {"stuck twice with nothing under the point", Scene::kThinNotch, P(0, -0.1f, 0), 0, false},
      // Pressed into a slope (ny 0.6) that starts at x = 0; straight down is free and finds the
      // floor 0.25 below, beyond the first call's probes.
      {"the retry straight down finds the floor", Scene::kSlopeOverAFloor, P(0.008f, -0.006f, 0), 1, true},
  };
  for (const Case& c : cases) {
    ContactSet* set = ct::FreshSet();
    Vector4 start = P(0, 0.1f, 0);
    if (c.scene == Scene::kNotch) {
      Notch(set, kVolumeHull, kVolumeTriangle);
      ct::AddSphere(set, P(0, -0.025f, 0), 0.5f);
      ct::AddBox(set, P(0.5f, -1, -1), P(1, 0, 1), kVolumeTriangle);
    } else if (c.scene == Scene::kThinNotch) {
      ThinNotch(set);  // 0.02 above it, stuck in the first substep both times
      start = P(0, 0.02f, 0);
    } else {
      AddPlanes(set, {Vector4{-0.8f, 0.6f, 0, 0}, Vector4{-1, 0, 0, 0}});
      Floor(set, -0.25f);
      start = P(0, 0.001f, 0);
    }
    Vector4 out{}, normal{9, 9, 9, 9};
    const s32 got = FUN_00286f48_n32(set, &start, &c.move, &out, &normal, 0, 1.0f);
    bool same = got == c.result && (c.ground ? Near(normal, P(0, 1, 0), 0.0f) && normal.w == 1.0f : normal.y == 9.0f);
    if (c.scene == Scene::kNotch) {
      same = same && (set->a.volumes[0].kind & 0x240u) == 0x240u && (set->a.volumes[1].kind & 0x240u) == 0;
    }
    if (!same) QT_FAIL(c.label);
  }
}

QT_TEST(ContactMove, NoMoveAsksTheSlotPastTheList) {
  // Each list holds volumes up to its count; the slot after them is left over from an earlier list
  // and lies where the move would find it.
  const Vector4 origin = P(0, 0, 0), into = P(2, 2, 2), still = P(0, 0, 0);
  // The plane collection: a box around the move's end past the count of one.
  ContactSet* set = ct::FreshSet();
  ct::AddBox(set, P(20, 20, 20), P(21, 21, 21), kVolumeTriangle);
  ct::AddBox(set, P(1, 1, 1), P(3, 3, 3), kVolumeTriangle);
  set->a.count = 1;
  u32 planes[4] = {};
  s32 volumes[4] = {}, last = -1;
  QT_EXPECT_EQ(FUN_00285958(set, &origin, &into, planes, volumes, 4, &last), 0);
  QT_EXPECT_EQ(last, -1);
  // No ground: a body's sphere pushed down past the count is not stood on.
  ContactSet* air = ct::FreshSet();
  ct::AddBox(air, P(20, 20, 20), P(21, 21, 21), kVolumeTriangle);
  ContactVolume* sphere = ct::AddSphere(air, P(0, -1, 0), 0.5f);
  sphere->half_push.y = -0.2f;
  air->a.count = 1;
  const Vector4 high = P(0, 0.5f, 0);
  Vector4 out{}, normal{9, 9, 9, 9};
  QT_EXPECT_EQ(FUN_002871c8_n32(air, &high, &still, &out, &normal, 1, 1.0f), -1);
  QT_EXPECT_EQ(sphere->kind, kVolumeSphere | kVolumeHull);
  // Stuck twice in the notch: of the volumes under the point the last within the count wins, not
  // a box left past it.
  ContactSet* notch = ct::FreshSet();
  Notch(notch, kVolumeHull, kVolumeTriangle);
  ContactVolume* left = ct::AddBox(notch, P(-1, -1, -1), P(1, 0, 1), kVolumeTriangle);
  notch->a.count = 2;
  const Vector4 start = P(0, 0.1f, 0), down = P(0, -0.3f, 0);
  QT_EXPECT_EQ(FUN_00286f48_n32(notch, &start, &down, &out, &normal, 0, 1.0f), 1);
  QT_EXPECT_EQ(left->kind, kVolumeTriangle);
}

QT_TEST(ContactStep, StepUpByCase) {
  // From (0.95, 0, 0) against a step at x = 1 with its top at `top` (none at 0); the step move is
  // (a dI.x, h, a dI.z) with h = min(3 × the wanted flat length, 0.2), lowered by the wanted length
  // in fifths of it until free.
  struct Case {
    const char* label;
    Vector4 wanted;
    Vector4 actual;
    f32 top;
    f32 top_ny;
    bool roof;
    s32 stepped;
    Vector4 out;
  };
  const Case cases[] = {
      {"blocked and turned away: steps up", P(0.1f, 0, 0), P(0, 0, 0.05f), 0.05f, 1.0f, false, 1, P(0.1118034f, 0.1f, 0)},
      {"turned by less than 30 degrees", P(0.1f, 0, 0), P(0.05f, 0, 0.02f), 0.05f, 1.0f, false, 0, {}},
      {"a top tilted 30 degrees", P(0.1f, 0, 0), P(0, 0, 0.05f), 0.05f, 0.866f, false, 0, {}},
      // dA · dI of exactly 0.866 in the game's rounding (dI (1, 0, 0)): not turned away enough.
      {"turned by exactly the 0.866 cosine", P(1, 0, 0), P(0x1.62aeb4p-4f, 0, 0.05f), 0, 1.0f, false, 0, {}},
      // An actual move exactly 0.0001 flat (rooted toward zero) keeps its length as its direction,
      // so it counts as turned away from the wanted one.
      {"a blocked move exactly 0.0001 flat has no direction", P(0.1f, 0, 0), P(0x1.a36e3p-14f, 0, 0), 0, 1.0f, false,
       1, P(0.0999f, 0.1f, 0)},
      // The raised point lies exactly on a steep top (ny 0.6): the vertical cast starts at the point
      // itself, which is not in front of that plane, so the top is not seen and the step is taken.
      {"the raised point on a steep top", P(0.1f, 0, 0), P(0, 0, 0.05f), 0.2f, 0.6f, false, 1, P(0.1118034f, 0.2f, 0)},
      {"a short wanted move rises three times its length", P(0.05f, 0, 0), P(0, 0, 0.025f), 0.05f, 1.0f, false, 1,
       P(0.0559017f, 0.1f, 0)},
      {"a wanted move rising 0.001 is not lowered", P(0.1f, 0.001f, 0), P(0, 0, 0.05f), 0.05f, 1.0f, false, 1,
       P(0.1118034f, 0.2f, 0)},
      {"lowered in fifths of the wanted length", P(0.1f, 0, 0), P(0, 0, 0.05f), 0.15f, 1.0f, false, 1,
       P(0.1118034f, 0.16f, 0)},
      {"a roof over the raised point", P(0.1f, 0, 0), P(0, 0, 0.05f), 0.05f, 1.0f, true, 0, {}},
      {"nothing under the raised point", P(0.1f, 0, 0), P(0, 0, 0.05f), 0, 1.0f, false, 1, P(0.1118034f, 0.1f, 0)},
      // Lengths of exactly 0.01 and 0.2 in the game's rounding toward zero (one unit above the literal).
      {"a wanted move exactly 0.01 flat", P(0x1.47ae16p-7f, 0, 0), P(0, 0, 0.005f), 0.05f, 1.0f, false, 0, {}},
      {"an actual move exactly 0.2 long", P(0.3f, 0, 0), P(0, 0, 0x1.99999cp-3f), 0.05f, 1.0f, false, 0, {}},
      {"an actual move as long as the wanted", P(0.1f, 0, 0), P(0, 0, 0.1f), 0.05f, 1.0f, false, 0, {}},
  };
  for (const Case& c : cases) {
    ContactSet* set = ct::FreshSet();
    if (c.top != 0) {
      ContactVolume* step = ct::AddBox(set, P(1, -1, -1), P(2, c.top, 1), kVolumeTriangle);
      VolumePlanes(step)[3] = Vector4{0, c.top_ny, 0, -c.top * c.top_ny};
    }
    if (c.roof) ct::AddBox(set, P(0.5f, 0.18f, -1), P(2, 1, 1), kVolumeTriangle);
    const Vector4 position = P(0.95f, 0, 0);
    Vector4 actual = c.actual;
    const s32 got = FUN_00287798(set, &position, &c.wanted, &actual, 1);
    if (got != c.stepped) QT_FAIL(c.label);
    if (got != 0 && (!Near(actual, c.out) || actual.w != 1.0f)) QT_FAIL(c.label);
  }
  ContactSet* set = ct::FreshSet();
  Vector4 actual = P(0, 0, 0.05f);
  const Vector4 position = P(0.95f, 0, 0), wanted = P(0.1f, 0, 0);
  QT_EXPECT_EQ(FUN_00287798(set, &position, &wanted, &actual, 0), 0);  // not enabled
}
