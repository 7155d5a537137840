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
  struct Case {
    const char* label;
    f32 gap;
    f32 force;  // on A along x
  };
  const Case cases[] = {{"stretched", 2.0f, 100.0f}, {"closer than 0.001", 0.0009f, 0.0f}};
  for (const Case& c : cases) {
    SpringPoint a{}, b{};
    a.position = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    b.position = Vector4{c.gap, 0.0f, 0.0f, 1.0f};
    SpringLink link{&a, &b, 1.0f, 100.0f, 0.0f};
    FUN_0018f960(&link);
    QT_EXPECT_NEAR(a.force.x, c.force, 1e-4f);
    QT_EXPECT_NEAR(b.force.x, -c.force, 1e-4f);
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
