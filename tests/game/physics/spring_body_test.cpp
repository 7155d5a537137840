// The spring body: its substeps for the clock's frame, springs and their 0.001 no-force distance,
// pinned points, damping that stops a point, chains, layout, growth of the arrays, and the
// destructor.
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/physics/spring_rig.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"

namespace {

// A body of `iterations` substeps a 1/50 s, its arrays as a rig makes them.
SpringBody* NewSpringBody(u32 iterations) {
  auto* rig = static_cast<SpringRig*>(MemoryAllocate(sizeof(SpringRig)));
  FUN_00190a18(rig, iterations, nullptr);
  return SpringPointList(rig);
}

const Vector4 kDown{0.0f, -10.0f, 0.0f, 1.0f};

}  // namespace

QT_TEST(SpringBody, SubstepsFollowTheFrameTime) {
  // One free point falling: after n substeps of h = dt / n it has fallen g dt^2 (n + 1) / 2n.
  struct Case {
    const char* label;
    s32 ticks;
    f32 n;
  };
  const Case cases[] = {{"1/60 s: 10 substeps", 150, 10.0f}, {"0.05 s: 20 substeps", 450, 20.0f}};
  for (const Case& c : cases) {
    qt::SetGameClock(c.ticks);
    SpringBody* body = NewSpringBody(10);
    const Vector4 at{0.0f, 0.0f, 0.0f, 1.0f};
    SpringPoint* p = AddPoint(body, &at);
    StepSpringBody(body, qt::GameClock(), nullptr, &kDown);
    const f32 dt = static_cast<f32>(c.ticks) / 9000.0f;
    QT_EXPECT_NEAR(p->velocity.y, -10.0f * dt, 1e-5f);
    QT_EXPECT_NEAR(p->position.y, -10.0f * dt * dt * (c.n + 1.0f) / (2.0f * c.n), 1e-6f);
  }
}

QT_TEST(SpringBody, StoppedClockLeavesTheBody) {
  qt::SetGameClock(150, false);
  SpringBody* body = NewSpringBody(10);
  const Vector4 at{0.0f, 0.0f, 0.0f, 1.0f};
  SpringPoint* p = AddPoint(body, &at);
  StepSpringBody(body, qt::GameClock(), nullptr, &kDown);
  QT_EXPECT_EQ(p->position.y, 0.0f);
  QT_EXPECT_EQ(p->velocity.y, 0.0f);
}

QT_TEST(SpringBody, SpringsBetweenPoints) {
  // f = stiffness (length - rest) + damping (u . (vB - vA)) along u, the unit vector from A to B:
  // added to A's force, taken from B's; nothing under 0.001 apart (0.001 itself springs).
  // 0.001 squared and rooted comes out an ulp under 0.001 (the console's float rounding toward
  // zero); the next float up comes back at least 0.001.
  const f32 at_limit = __builtin_bit_cast(f32, 0x3A831270u);
  const f32 below_limit = __builtin_bit_cast(f32, 0x3A83126Fu);  // 0.001
  struct Case {
    const char* label;
    Vector4 gap;       // B - A
    Vector4 relative;  // vB - vA
    f32 damping;
    Vector4 force;  // on A
  };
  const Vector4 still{0.0f, 0.0f, 0.0f, 1.0f};
  const Case cases[] = {
      {"stretched", {2.0f, 0.0f, 0.0f, 1.0f}, still, 0.0f, {100.0f, 0.0f, 0.0f, 1.0f}},
      {"stretched along y", {0.0f, 2.0f, 0.0f, 1.0f}, still, 0.0f, {0.0f, 100.0f, 0.0f, 1.0f}},
      {"stretched along -z", {0.0f, 0.0f, -3.0f, 1.0f}, still, 0.0f, {0.0f, 0.0f, -200.0f, 1.0f}},
      {"compressed", {0.5f, 0.0f, 0.0f, 1.0f}, still, 0.0f, {-50.0f, 0.0f, 0.0f, 1.0f}},
      {"at rest", {0.0f, 1.0f, 0.0f, 1.0f}, still, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f}},
      {"parting, damped", {2.0f, 0.0f, 0.0f, 1.0f}, {3.0f, 0.0f, 0.0f, 1.0f}, 4.0f, {112.0f, 0.0f, 0.0f, 1.0f}},
      {"closing, damped", {2.0f, 0.0f, 0.0f, 1.0f}, {-3.0f, 0.0f, 0.0f, 1.0f}, 4.0f, {88.0f, 0.0f, 0.0f, 1.0f}},
      {"parting along z, damped", {0.0f, 0.0f, 2.0f, 1.0f}, {0.0f, 0.0f, 3.0f, 1.0f}, 4.0f, {0.0f, 0.0f, 112.0f, 1.0f}},
      {"closing along y, damped", {0.0f, 2.0f, 0.0f, 1.0f}, {0.0f, -3.0f, 0.0f, 1.0f}, 4.0f, {0.0f, 88.0f, 0.0f, 1.0f}},
      {"moving across, damped", {2.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 3.0f, 5.0f, 1.0f}, 4.0f, {100.0f, 0.0f, 0.0f, 1.0f}},
      {"an ulp over 0.001 apart", {at_limit, 0.0f, 0.0f, 1.0f}, still, 0.0f, {100.0f * (at_limit - 1.0f), 0.0f, 0.0f, 1.0f}},
      {"0.001 apart, under it once rooted", {below_limit, 0.0f, 0.0f, 1.0f}, still, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f}},
      {"0.0009 apart", {0.0009f, 0.0f, 0.0f, 1.0f}, still, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    SpringPoint a{}, b{};
    a.position = Vector4{0.0f, 2.0f, 3.0f, 1.0f};
    b.position = Vector4{c.gap.x, 2.0f + c.gap.y, 3.0f + c.gap.z, 1.0f};
    a.velocity = Vector4{1.0f, 1.0f, 1.0f, 1.0f};
    b.velocity = Vector4{1.0f + c.relative.x, 1.0f + c.relative.y, 1.0f + c.relative.z, 1.0f};
    a.force = Vector4{1.0f, 1.0f, 1.0f, 1.0f};  // the substep's forces so far
    b.force = Vector4{-1.0f, -1.0f, -1.0f, 1.0f};
    SpringLink link{&a, &b, 1.0f, 100.0f, c.damping};
    FUN_0018f960(&link);
    const f32 fa[3] = {a.force.x - 1.0f, a.force.y - 1.0f, a.force.z - 1.0f};
    const f32 fb[3] = {b.force.x + 1.0f, b.force.y + 1.0f, b.force.z + 1.0f};
    const f32 want[3] = {c.force.x, c.force.y, c.force.z};
    for (u32 i = 0; i < 3; ++i) {
      if (!(__builtin_fabsf(fa[i] - want[i]) < 1e-3f)) QT_FAIL(c.label);
      if (!(__builtin_fabsf(fb[i] + want[i]) < 1e-3f)) QT_FAIL(c.label);
    }
  }
}

QT_TEST(SpringBody, PinnedPointsStayAndDampingStops) {
  qt::SetGameClock(150);
  SpringBody* body = NewSpringBody(1);
  auto* chain = static_cast<SpringChain*>(MemoryAllocate(sizeof(SpringChain)));
  InitSpringPointList(chain, 1, body);
  AppendSpringPoint(body, chain);
  QT_ASSERT_EQ(body->point_count, 2u);
  QT_EXPECT_EQ(chain->count, 1u);
  QT_EXPECT_EQ(chain->links[0]->rest, 1.0f);
  QT_EXPECT_EQ(chain->last->position.y, -1.0f);
  const Vector4 pin{3.0f, 4.0f, 5.0f, 1.0f};
  PinSpringAnchor(chain, &pin);
  for (u32 i = 0; i < 5; ++i) StepSpringBody(body, qt::GameClock(), nullptr, &kDown);
  QT_EXPECT_EQ(chain->first->position.x, 3.0f);
  QT_EXPECT_EQ(chain->first->position.y, 4.0f);
  QT_EXPECT_EQ(chain->first->velocity.y, 0.0f);  // (its link's spring still loads its force)
  // A damping of 60 a second over a 1/60 s substep stops the free point dead.
  SetSpringLinkValue(body, 60.0f);
  StepSpringBody(body, qt::GameClock(), nullptr, &kDown);
  QT_EXPECT_NEAR(chain->last->velocity.x, 0.0f, 1e-5f);
  QT_EXPECT_NEAR(chain->last->velocity.y, 0.0f, 1e-5f);
  // Released, the first point moves too.
  PinSpringAnchor(chain, nullptr);
  SetSpringLinkValue(body, 0.0f);
  StepSpringBody(body, qt::GameClock(), nullptr, &kDown);
  QT_EXPECT_EQ(chain->first->pinned, 0u);
  QT_EXPECT_NE(chain->first->position.y, 4.0f);
}

QT_TEST(SpringBody, LayoutSpreadsTheChainEvenly) {
  SpringBody* body = NewSpringBody(10);
  auto* chain = static_cast<SpringChain*>(MemoryAllocate(sizeof(SpringChain)));
  InitSpringPointList(chain, 4, body);
  QT_ASSERT_EQ(chain->count, 4u);
  QT_EXPECT_EQ(body->point_count, 5u);
  const Vector4 p0{0.0f, 0.0f, 0.0f, 1.0f}, p1{8.0f, 0.0f, 0.0f, 1.0f};
  LayOutSpringPoints(chain, &p0, &p1);
  for (u32 i = 0; i < 4; ++i) {
    QT_EXPECT_EQ(chain->links[i]->a->position.x, 2.0f * static_cast<f32>(i));
    QT_EXPECT_EQ(chain->links[i]->rest, 2.0f);
  }
  QT_EXPECT_EQ(chain->last->position.x, 8.0f);
  Vector4 first, last;
  SpringChainEnds(chain, &first, &last);
  QT_EXPECT_EQ(first.x, 0.0f);
  QT_EXPECT_EQ(last.x, 8.0f);
}

QT_TEST(SpringBody, ArraysGrowAndTheDestructorFreesAll) {
  const u32 items = qt::HeapItemsInUse();
  auto* rig = static_cast<SpringRig*>(MemoryAllocate(sizeof(SpringRig)));
  FUN_00190a18(rig, 10, nullptr);
  SpringBody* body = SpringPointList(rig);
  QT_EXPECT_EQ(body->point_capacity, 10u);
  const Vector4 at{0.0f, 0.0f, 0.0f, 1.0f};
  for (u32 i = 0; i < 10; ++i) AddPoint(body, &at);
  QT_EXPECT_EQ(body->point_capacity, 10u);
  AddPoint(body, &at);
  QT_EXPECT_EQ(body->point_count, 11u);
  QT_EXPECT_EQ(body->point_capacity, 20u);
  auto* chain = static_cast<SpringChain*>(MemoryAllocate(sizeof(SpringChain)));
  AppendSpringPoint(body, InitSpringPointList(chain, 2, body));
  FUN_001919d0(rig, 1);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
}

QT_TEST(SpringBody, ForcesOfASubstep) {
  // Each substep starts every point's force afresh: gravity times the point's mass plus the
  // outside force for a free point, none at all for a pinned one.
  const Vector4 gravity{0.0f, -10.0f, 0.0f, 1.0f};
  const Vector4 push{1.0f, 2.0f, 3.0f, 1.0f};
  struct Case {
    const char* label;
    const Vector4* force;
    const Vector4* gravity;
    Vector4 free;  // the free point's (mass 2)
  };
  const Case cases[] = {{"gravity", nullptr, &gravity, {0.0f, -20.0f, 0.0f, 1.0f}},
                        {"a push", &push, nullptr, {1.0f, 2.0f, 3.0f, 1.0f}},
                        {"both", &push, &gravity, {1.0f, -18.0f, 3.0f, 1.0f}},
                        {"neither", nullptr, nullptr, {0.0f, 0.0f, 0.0f, 1.0f}}};
  for (const Case& c : cases) {
    SpringBody* body = NewSpringBody(1);
    const Vector4 at{0.0f, 0.0f, 0.0f, 1.0f};
    SpringPoint* free = AddPoint(body, &at);
    SpringPoint* pinned = AddPoint(body, &at);
    free->mass = 2.0f;
    pinned->pinned = 1;
    free->force = pinned->force = Vector4{5.0f, 5.0f, 5.0f, 1.0f};  // the last substep's
    FUN_0018fc88(body, c.force, c.gravity);
    const f32 want[3] = {c.free.x, c.free.y, c.free.z};
    const f32 got[3] = {free->force.x, free->force.y, free->force.z};
    const f32 held[3] = {pinned->force.x, pinned->force.y, pinned->force.z};
    for (u32 i = 0; i < 3; ++i) {
      if (got[i] != want[i] || held[i] != 0.0f) QT_FAIL(c.label);
    }
  }
}

QT_TEST(SpringBody, PointIntegration) {
  // v += h force / mass, less its part along the body's normal; the point moves by h v; then v is
  // kept by 1 - h damping, or stopped when that is 0 or less. Mass 2, force (4, 6, 8), h 0.5.
  struct Case {
    const char* label;
    f32 damping;
    Vector4 normal;  // 0: none
    Vector4 moved, velocity;
  };
  const Vector4 none{0.0f, 0.0f, 0.0f, 1.0f};
  // A normal is taken unless its x, y and z are all at most 5e-5 in magnitude (three of them still
  // have a square length that would remove a component).
  const f32 still = __builtin_bit_cast(f32, 0x3851B717u);       // 5e-5
  const f32 over_still = __builtin_bit_cast(f32, 0x3851B718u);  // the next float up
  const Case cases[] = {
      {"undamped", 0.0f, none, {1.0f, 1.75f, 2.5f, 1.0f}, {2.0f, 3.5f, 5.0f, 1.0f}},
      {"damping 1: half kept", 1.0f, none, {1.0f, 1.75f, 2.5f, 1.0f}, {1.0f, 1.75f, 2.5f, 1.0f}},
      {"damping 2: kept by exactly 0", 2.0f, none, {1.0f, 1.75f, 2.5f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
      {"damping 3: stopped", 3.0f, none, {1.0f, 1.75f, 2.5f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
      {"a normal along y", 0.0f, {0.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 2.5f, 1.0f}, {2.0f, 0.0f, 5.0f, 1.0f}},
      {"a normal of length 2", 0.0f, {0.0f, 0.0f, 2.0f, 1.0f}, {1.0f, 1.75f, 0.0f, 1.0f}, {2.0f, 3.5f, 0.0f, 1.0f}},
      {"a normal of 5e-5 each way: none", 0.0f, {still, -still, still, 1.0f}, {1.0f, 1.75f, 2.5f, 1.0f}, {2.0f, 3.5f, 5.0f, 1.0f}},
      {"a normal a float over 5e-5 along x", 0.0f, {over_still, 0.0f, 0.0f, 1.0f}, {0.0f, 1.75f, 2.5f, 1.0f}, {0.0f, 3.5f, 5.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    SpringBody* body = NewSpringBody(1);
    body->normal = c.normal;
    const Vector4 at{0.0f, 0.0f, 0.0f, 1.0f};
    SpringPoint* p = AddPoint(body, &at);
    p->mass = 2.0f;
    p->damping = c.damping;
    p->velocity = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
    p->force = Vector4{4.0f, 6.0f, 8.0f, 1.0f};
    // A free point in the array's slot just past the count is none of the body's: it stays.
    auto* stale = static_cast<SpringPoint*>(MemoryAllocate(sizeof(SpringPoint)));
    *stale = *p;
    body->points[body->point_count] = stale;
    FUN_0018fe08_n32(body, 0.5f);
    if (stale->position.x != 0.0f || stale->velocity.x != 1.0f) QT_FAIL(c.label);
    MemoryDeallocate_(stale);
    const f32 moved[3] = {p->position.x, p->position.y, p->position.z};
    const f32 v[3] = {p->velocity.x, p->velocity.y, p->velocity.z};
    const f32 want_moved[3] = {c.moved.x, c.moved.y, c.moved.z};
    const f32 want_v[3] = {c.velocity.x, c.velocity.y, c.velocity.z};
    for (u32 i = 0; i < 3; ++i) {
      if (!(__builtin_fabsf(moved[i] - want_moved[i]) < 1e-6f)) QT_FAIL(c.label);
      if (!(__builtin_fabsf(v[i] - want_v[i]) < 1e-6f)) QT_FAIL(c.label);
    }
  }
}

QT_TEST(SpringBody, FrameStepEdges) {
  // A frame of exactly 0.02 s is one set of substeps (above it, 50 sets a second, rounded down);
  // a body of no substeps is left as it is.
  struct Case {
    const char* label;
    u32 iterations;
    f32 fall_speed;  // after the frame
  };
  const Case cases[] = {{"0.02 s, 2 substeps", 2, 0.2f}, {"0.02 s, no substeps", 0, 0.0f}};
  for (const Case& c : cases) {
    qt::SetGameClock(1);
    qr::guest::TimeToTicks() = __builtin_bit_cast(f32, 0x3CA3D70Au);  // 0.02
    SpringBody* body = NewSpringBody(c.iterations);
    const Vector4 at{0.0f, 0.0f, 0.0f, 1.0f};
    SpringPoint* p = AddPoint(body, &at);
    StepSpringBody(body, qt::GameClock(), nullptr, &kDown);
    if (!(__builtin_fabsf(p->velocity.y + c.fall_speed) < 1e-6f)) QT_FAIL(c.label);
    if (c.fall_speed == 0.0f && p->position.y != 0.0f) QT_FAIL(c.label);
  }
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
}

QT_TEST(SpringBody, ASecondsFrameIsFiftySets) {
  // Above 0.02 s a frame is 50 sets a second: a point falling through one frame of 1 s ends where
  // fifty frames of 0.02 s leave it (49 or 51 sets of other lengths land elsewhere).
  Vector4 ends[2];
  for (u32 k = 0; k < 2; ++k) {
    qt::SetGameClock(1);
    qr::guest::TimeToTicks() = k == 0 ? 1.0f : __builtin_bit_cast(f32, 0x3CA3D70Au);
    SpringBody* body = NewSpringBody(1);
    const Vector4 at{0.0f, 0.0f, 0.0f, 1.0f};
    SpringPoint* p = AddPoint(body, &at);
    for (u32 f = 0; f < (k == 0 ? 1u : 50u); ++f) StepSpringBody(body, qt::GameClock(), nullptr, &kDown);
    ends[k] = p->position;
  }
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  QT_EXPECT_TRUE(ends[0].y < -1.0f);
  QT_EXPECT_EQ(ends[0].y, ends[1].y);
}

QT_TEST(SpringBody, ChainsPullInEveryChain) {
  // Each substep loads every link of every chain: two chains of one link each, laid twice their
  // rest apart, pull their free ends together.
  qt::SetGameClock(150);
  SpringBody* body = NewSpringBody(1);
  SpringChain* chains[2];
  for (u32 k = 0; k < 2; ++k) {
    chains[k] = static_cast<SpringChain*>(MemoryAllocate(sizeof(SpringChain)));
    AppendSpringPoint(body, InitSpringPointList(chains[k], 1, body));
    const Vector4 p0{0.0f, 10.0f * static_cast<f32>(k), 0.0f, 1.0f};
    const Vector4 p1{1.0f, 10.0f * static_cast<f32>(k), 0.0f, 1.0f};
    LayOutSpringPoints(chains[k], &p0, &p1);
    chains[k]->links[0]->rest = 0.5f;
    chains[k]->links[0]->stiffness = 60.0f;
  }
  StepSpringBody(body, qt::GameClock(), nullptr, nullptr);
  for (u32 k = 0; k < 2; ++k) {
    const char* label = k == 0 ? "the first chain" : "the second chain";
    if (!(chains[k]->first->velocity.x > 0.0f && chains[k]->last->velocity.x < 0.0f)) QT_FAIL(label);
  }
}

QT_TEST(SpringBody, TheBodyDestructorEmptiesOrFreesIt) {
  // Flag 0x1 frees the body itself; either way its points, chains and arrays are freed and it is
  // left empty. Each chain goes through its own class table, a chain already reset to the base
  // list's class as well.
  const struct {
    const char* label;
    u32 flags;
    bool base_list;  // the chain's table is the base list's
  } cases[] = {{"kept", 0u, false}, {"freed", 1u, false}, {"kept, a base list's chain", 0u, true}};
  for (const auto& c : cases) {
    const char* label = c.label;
    const u32 f = c.flags;
    const u32 refused = qr_heap_refused_frees;
    const u32 items = qt::HeapItemsInUse();
    auto* body = static_cast<SpringBody*>(MemoryAllocate(sizeof(SpringBody)));
    *body = SpringBody{};
    body->iterations = 1;
    body->point_growth = body->chain_growth = 10;
    const Vector4 at{0.0f, 0.0f, 0.0f, 1.0f};
    AddPoint(body, &at);
    auto* chain = static_cast<SpringChain*>(MemoryAllocate(sizeof(SpringChain)));
    AppendSpringPoint(body, InitSpringPointList(chain, 2, body));
    if (c.base_list) chain->table = qr::guest::kSpringListBaseMethods;
    // A live record in the point array's slot just past the count is none of the body's.
    void* stale = MemoryAllocate(sizeof(SpringPoint));
    body->points[body->point_count] = static_cast<SpringPoint*>(stale);
    FUN_0018ff28(body, f);
    if (qt::HeapItemsInUse() != items + 1u + (f == 0 ? 1u : 0u)) QT_FAIL(label);
    if (qr_heap_refused_frees != refused) QT_FAIL(label);
    MemoryDeallocate_(stale);
    if (f != 0) continue;
    if (body->point_count != 0u || body->chain_count != 0u) QT_FAIL(label);
    if (body->points != nullptr || body->chains != nullptr) QT_FAIL(label);
    MemoryDeallocate_(body);
  }
  // A chain without points ends at the origin.
  SpringChain empty{};
  Vector4 first{9.0f, 9.0f, 9.0f, 9.0f}, last{9.0f, 9.0f, 9.0f, 9.0f};
  SpringChainEnds(&empty, &first, &last);
  const f32 ends[8] = {first.x, first.y, first.z, first.w, last.x, last.y, last.z, last.w};
  for (u32 i = 0; i < 8; ++i) QT_EXPECT_EQ(ends[i], i % 4 == 3 ? 1.0f : 0.0f);
}

QT_TEST(SpringBody, ANewPointAndItsArray) {
  // A point is made at rest (mass 1, no damping, free) at the position's four words; a full array
  // grows by its own step with its entries kept in order, and when the heap refuses the bigger
  // array nothing is appended and the point goes back.
  SpringBody* body = NewSpringBody(1);
  body->point_growth = 3;
  const Vector4 at{1.0f, 2.0f, 3.0f, 4.0f};
  SpringPoint* made[13] = {};
  for (u32 i = 0; i < 11; ++i) made[i] = AddPoint(body, &at);
  QT_EXPECT_EQ(body->point_capacity, 13u);
  QT_EXPECT_EQ(qt::HeapItemBytes(body->points), 52u);
  for (u32 i = 0; i < 11; ++i) {
    if (body->points[i] != made[i]) QT_FAIL("an entry moved in the grown array");
  }
  const SpringPoint* p = made[10];
  QT_EXPECT_EQ(p->mass, 1.0f);
  QT_EXPECT_EQ(p->damping, 0.0f);
  QT_EXPECT_EQ(p->pinned, 0u);
  const f32 words[12] = {p->position.x, p->position.y, p->position.z, p->position.w,
                         p->velocity.x, p->velocity.y, p->velocity.z, p->velocity.w,
                         p->force.x,    p->force.y,    p->force.z,    p->force.w};
  const f32 want[12] = {1.0f, 2.0f, 3.0f, 4.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  for (u32 i = 0; i < 12; ++i) QT_EXPECT_EQ(words[i], want[i]);
  made[11] = AddPoint(body, &at);
  made[12] = AddPoint(body, &at);
  QT_ASSERT_EQ(body->point_count, 13u);
  // Room for one point record, none for the array of 16.
  void* room = MemoryAllocate(sizeof(SpringPoint));
  qt::FillHeap();
  MemoryDeallocate_(room);
  const u32 items = qt::HeapItemsInUse();
  QT_EXPECT_EQ(AddPoint(body, &at), nullptr);
  QT_EXPECT_EQ(body->point_count, 13u);
  QT_EXPECT_EQ(body->point_capacity, 13u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  QT_EXPECT_EQ(body->points[12], made[12]);
}

QT_TEST(SpringBody, ANewPointIsFreeAndUndampedInUsedMemory) {
  // The point's words are set, not left from the heap: a reused block of ones still gives a free,
  // undamped point.
  SpringBody* body = NewSpringBody(1);
  void* used = MemoryAllocate(sizeof(SpringPoint));
  memset(used, 0xFF, sizeof(SpringPoint));
  MemoryDeallocate_(used);
  const Vector4 at{0.0f, 0.0f, 0.0f, 1.0f};
  SpringPoint* p = AddPoint(body, &at);
  QT_ASSERT_EQ(static_cast<void*>(p), used);
  QT_EXPECT_EQ(p->pinned, 0u);
  QT_EXPECT_EQ(p->damping, 0.0f);
}

QT_TEST(SpringBody, ChainsOfTheBodyGrowInOrder) {
  SpringBody* body = NewSpringBody(1);
  SpringChain chains[11] = {};
  for (SpringChain& c : chains) AppendSpringPoint(body, &c);
  QT_EXPECT_EQ(body->chain_count, 11u);
  QT_EXPECT_EQ(body->chain_capacity, 20u);
  for (u32 i = 0; i < 11; ++i) {
    if (body->chains[i] != &chains[i]) QT_FAIL("a chain moved in the grown array");
  }
}

QT_TEST(SpringBody, AChainAlongASpan) {
  // n + 1 points from the start along the span, each a 1/n of it further (the start's w kept), n
  // links in order of rest |span| / n, stiffness 1000 and no damping; a chain's list is made
  // empty of ten entries with the chain's class table.
  SpringBody* body = NewSpringBody(1);
  auto* chain = static_cast<SpringChain*>(MemoryAllocate(sizeof(SpringChain)));
  InitSpringPointList(chain, 1, body);
  QT_EXPECT_EQ(chain->table, qr::guest::kSpringChainMethods);
  QT_EXPECT_EQ(chain->segments, 1u);
  QT_EXPECT_EQ(chain->capacity, 10u);
  QT_EXPECT_EQ(chain->growth, 10u);
  QT_EXPECT_EQ(chain->first, body->points[0]);
  QT_EXPECT_EQ(chain->last, body->points[1]);
  QT_EXPECT_EQ(chain->links[0]->a, chain->first);
  QT_EXPECT_EQ(chain->links[0]->b, chain->last);
  SpringChain along{};
  along.segments = 2;
  along.growth = 10;
  const Vector4 span{6.0f, 8.0f, -10.0f, 1.0f}, start{1.0f, 2.0f, 3.0f, 5.0f};
  FUN_00190b90(&along, &span, &start, body);
  QT_ASSERT_EQ(body->point_count, 5u);
  QT_ASSERT_EQ(along.count, 2u);
  const Vector4 want[3] = {{1.0f, 2.0f, 3.0f, 5.0f}, {4.0f, 6.0f, -2.0f, 5.0f}, {7.0f, 10.0f, -7.0f, 5.0f}};
  for (u32 i = 0; i < 3; ++i) {
    const Vector4& p = body->points[2 + i]->position;
    if (p.x != want[i].x || p.y != want[i].y || p.z != want[i].z || p.w != want[i].w) QT_FAIL("a point of the chain");
  }
  QT_EXPECT_EQ(along.first, body->points[2]);
  QT_EXPECT_EQ(along.last, body->points[4]);
  const f32 rest = 7.0710678f;  // |(6, 8, -10)| / 2
  for (u32 i = 0; i < 2; ++i) {
    const SpringLink* l = along.links[i];
    if (l->a != body->points[2 + i] || l->b != body->points[3 + i]) QT_FAIL("a link's ends");
    if (gm::Abs(l->rest - rest) > 1e-5f || l->stiffness != 1000.0f || l->damping != 0.0f) QT_FAIL("a link's values");
  }
  // Every link takes the chain's stiffness and damping.
  SetSpringPointVector(&along, 30.0f, 0.5f);
  for (u32 i = 0; i < 2; ++i) {
    if (along.links[i]->stiffness != 30.0f || along.links[i]->damping != 0.5f) QT_FAIL("a link's new values");
  }
}

QT_TEST(SpringBody, ALinkRefusedByItsArrayGoesBack) {
  // A chain whose full list cannot grow keeps no link, and the link record made for it is freed.
  SpringBody* body = NewSpringBody(1);
  SpringChain along{};
  along.segments = 1;
  along.growth = 1;
  void* rooms[3] = {MemoryAllocate(sizeof(SpringPoint)), MemoryAllocate(sizeof(SpringPoint)),
                    MemoryAllocate(sizeof(SpringLink))};
  qt::FillHeap();
  for (void* room : rooms) MemoryDeallocate_(room);
  const u32 items = qt::HeapItemsInUse();
  const Vector4 span{0.0f, -1.0f, 0.0f, 1.0f}, start{0.0f, 0.0f, 0.0f, 1.0f};
  FUN_00190b90(&along, &span, &start, body);
  QT_ASSERT_EQ(body->point_count, 2u);
  QT_EXPECT_EQ(along.count, 0u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items + 2);
}

QT_TEST(SpringBody, PinningAndLayoutRestThePoints) {
  // Pinned: the first point at the position's four words, still and unloaded; released: free,
  // where it is and as fast. Laid out: every point on the segment, the rest of every link the
  // step's length, each point at rest with p0's w.
  SpringBody* body = NewSpringBody(1);
  auto* chain = static_cast<SpringChain*>(MemoryAllocate(sizeof(SpringChain)));
  InitSpringPointList(chain, 2, body);
  SpringPoint* first = chain->first;
  first->velocity = first->force = Vector4{7.0f, 7.0f, 7.0f, 7.0f};
  const Vector4 pin{3.0f, 4.0f, 5.0f, 6.0f};
  PinSpringAnchor(chain, &pin);
  QT_EXPECT_EQ(first->pinned, 1u);
  const f32 pinned[12] = {first->position.x, first->position.y, first->position.z, first->position.w,
                          first->velocity.x, first->velocity.y, first->velocity.z, first->velocity.w,
                          first->force.x,    first->force.y,    first->force.z,    first->force.w};
  const f32 want_pinned[12] = {3.0f, 4.0f, 5.0f, 6.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  for (u32 i = 0; i < 12; ++i) QT_EXPECT_EQ(pinned[i], want_pinned[i]);
  first->velocity.x = 2.0f;
  PinSpringAnchor(chain, nullptr);
  QT_EXPECT_EQ(first->pinned, 0u);
  QT_EXPECT_EQ(first->position.x, 3.0f);
  QT_EXPECT_EQ(first->velocity.x, 2.0f);
  SpringChain none{};
  PinSpringAnchor(&none, &pin);  // no first point: nothing
  struct Layout {
    const char* label;
    Vector4 p0, p1;
    Vector4 want[3];
    f32 rest;
  };
  const Layout layouts[] = {
      {"across x and y", {1.0f, 2.0f, 3.0f, 9.0f}, {7.0f, 10.0f, 3.0f, 1.0f},
       {{1.0f, 2.0f, 3.0f, 9.0f}, {4.0f, 6.0f, 3.0f, 9.0f}, {7.0f, 10.0f, 3.0f, 9.0f}}, 5.0f},
      {"down z", {1.0f, 2.0f, 15.0f, 2.0f}, {5.0f, 8.0f, 3.0f, 1.0f},
       {{1.0f, 2.0f, 15.0f, 2.0f}, {3.0f, 5.0f, 9.0f, 2.0f}, {5.0f, 8.0f, 3.0f, 2.0f}}, 7.0f},
  };
  for (const Layout& l : layouts) {
    for (u32 i = 0; i < body->point_count; ++i) {
      body->points[i]->velocity = body->points[i]->force = Vector4{7.0f, 7.0f, 7.0f, 7.0f};
    }
    LayOutSpringPoints(chain, &l.p0, &l.p1);
    for (u32 i = 0; i < 3; ++i) {
      const SpringPoint* p = body->points[i];
      if (p->position.x != l.want[i].x || p->position.y != l.want[i].y ||
          p->position.z != l.want[i].z || p->position.w != l.want[i].w) {
        QT_FAIL(l.label);  // a laid-out point's position
      }
      const Vector4* rest[2] = {&p->velocity, &p->force};
      for (const Vector4* v : rest) {
        if (v->x != 0.0f || v->y != 0.0f || v->z != 0.0f || v->w != 1.0f) QT_FAIL(l.label);  // not at rest
      }
    }
    for (u32 i = 0; i < 2; ++i) {
      if (chain->links[i]->rest != l.rest) QT_FAIL(l.label);
    }
  }
}

QT_TEST(SpringBody, AHangingChainAndTheBodysDamping) {
  // A chain made without a span hangs from the origin one unit down, each of its n + 1 points 1/n
  // lower than the last, at w 1; the body's damping reaches every point, the first one included.
  SpringBody* body = NewSpringBody(1);
  auto* chain = static_cast<SpringChain*>(MemoryAllocate(sizeof(SpringChain)));
  InitSpringPointList(chain, 4, body);
  QT_ASSERT_EQ(body->point_count, 5u);
  for (u32 i = 0; i < 5; ++i) {
    const Vector4& p = body->points[i]->position;
    if (p.x != 0.0f || p.y != -0.25f * static_cast<f32>(i) || p.z != 0.0f || p.w != 1.0f) {
      QT_FAIL("a point of the hanging chain");
    }
  }
  SetSpringLinkValue(body, 0.25f);
  for (u32 i = 0; i < 5; ++i) {
    if (body->points[i]->damping != 0.25f) QT_FAIL("a point the body's damping missed");
  }
}

QT_TEST(SpringBody, AListsDestructorFreesItsLinks) {
  // Both list destructors put back the base list class table, free the links of the count (not a
  // stale word past it) and the array, and the list itself when flag bit 0 is set.
  using Destructor = void (*)(SpringChain*, u32);
  struct Case {
    const char* label;
    Destructor destroy;
    u32 flags;
    bool freed;
  };
  const Case cases[] = {
      {"chain, flags 0", &FUN_00191b90, 0u, false}, {"chain, flags 1", &FUN_00191b90, 1u, true},
      {"chain, flags 2", &FUN_00191b90, 2u, false}, {"chain, flags 3", &FUN_00191b90, 3u, true},
      {"base list, flags 0", &FUN_0018f7d8, 0u, false}, {"base list, flags 1", &FUN_0018f7d8, 1u, true},
      {"base list, flags 2", &FUN_0018f7d8, 2u, false}, {"base list, flags 3", &FUN_0018f7d8, 3u, true},
  };
  for (const Case& c : cases) {
    SpringBody* body = NewSpringBody(1);
    void* stale = MemoryAllocate(sizeof(SpringLink));  // live, but none of the chain's
    auto* chain = static_cast<SpringChain*>(MemoryAllocate(sizeof(SpringChain)));
    InitSpringPointList(chain, 2, body);
    chain->links[chain->count] = static_cast<SpringLink*>(stale);
    const u32 items = qt::HeapItemsInUse();
    c.destroy(chain, c.flags);
    if (qt::HeapItemsInUse() != items - 3u - (c.freed ? 1u : 0u)) QT_FAIL(c.label);
    if (!c.freed) {
      if (chain->table != qr::guest::kSpringListBaseMethods) QT_FAIL(c.label);
      MemoryDeallocate_(chain);
    }
    MemoryDeallocate_(stale);
  }
}
