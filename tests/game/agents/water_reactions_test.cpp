// The agents' water reactions: splashes at most every half second, the skipping stone (spin,
// steepness, the sized body's lower threshold), and the wake's sound only when moving faster than 2
// and not suppressed by the handler.
#include "game/agents/surface_reactions.h"
#include "game/core/clock.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/object_rigid_body.h"
#include "game/physics/rigid_body.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "game/world/collision_surface.h"

namespace {

constexpr s32 kTicksPerSecond = 9000;
constexpr s32 kStart = 10 * kTicksPerSecond;

bool Near(f32 a, f32 b) { return a - b < 1e-4f && b - a < 1e-4f; }

s32 NotSized(void*) { return 0; }
s32 Sized(void*) { return 1; }

// An agent in a chunk touching water at (1, 0.5, 2), its clock at ten seconds, its last splash long
// ago.
struct Pond {
  Agent* agent;
  InstanceContext* c;
  CollisionSurface* water;
  TimeClock* clock;
  Pond() {
    qt::InitInstanceFramework();
    qt::SeedLibraryRandom(4);
    qr::guest::TimeToTicks() = 1.0f / kTicksPerSecond;
    agent = qt::NewTestAgent();
    c = qt::NewAgentContext(qt::NewTestChunk(), agent);
    c->distance_clock = 0;
    clock = GetContextClock(c);
    clock->flags = kClockRunning;
    clock->time = kStart;
    water = CollisionSurfaceAt(12);
    InitCollisionSurface(water);
    water->kind = 12;
    agent->water_point = Vector4{1.0f, 0.5f, 2.0f, 1.0f};
    agent->motion_word = 0;
  }
  // A body under physics at (0, -1, 0) moving at v and spinning at `spin` about y.
  RigidBody* Body(const Vector4& v, f32 spin, bool sized) {
    auto* body = qt::NewRecord<RigidBody>();
    body->node.table = qt::ClassTable::New(16).Entry(120, sized ? &Sized : &NotSized).address();
    body->mass = 1.0f;
    body->inverse_mass = 1.0f;
    InitIdentityMatrix(&body->body_to_world);
    body->body_to_world.m[13] = -1.0f;
    body->velocity = v;
    body->angular_velocity = Vector4{0.0f, spin, 0.0f, 0.0f};
    agent->rigid_body = qt::NewRecord<ObjectRigidBody>();
    agent->rigid_body->dynamic_body = GuestAddress(body);
    return body;
  }
  void At(s32 time) { clock->time = time; }
};

}  // namespace

// Two entries 0.4 s apart splash once (the splash time stays the first's); 0.6 s after, again.
// The skip runs on every entry.
QT_TEST(WaterReactions, SplashesHalfASecondApart) {
  Pond p;
  RigidBody* body = p.Body(Vector4{10.0f, -2.0f, 0.0f, 0.0f}, 10.0f, false);
  FUN_0022f6a8(p.agent, p.water);
  QT_EXPECT_EQ(p.agent->motion_word, static_cast<u32>(kStart));
  QT_EXPECT_NEAR(body->velocity.y, 1.74f, 1e-4f);
  const s32 soon = kStart + 4 * kTicksPerSecond / 10;
  p.At(soon);
  body->velocity = Vector4{10.0f, -2.0f, 0.0f, 0.0f};
  FUN_0022f6a8(p.agent, p.water);
  QT_EXPECT_EQ(p.agent->motion_word, static_cast<u32>(kStart));
  QT_EXPECT_NEAR(body->velocity.y, 1.74f, 1e-4f);
  const s32 later = kStart + 6 * kTicksPerSecond / 10;
  p.At(later);
  FUN_0022f6a8(p.agent, p.water);
  QT_EXPECT_EQ(p.agent->motion_word, static_cast<u32>(later));
}

// The stone: only a body under physics that sinks and spins faster than 9 about y skips; it is
// held at the water's height, and its sinking is turned back by min(0.01 U + 0.05 + 3 r, 0.87) of
// itself once r (along / down) reaches the threshold (2.5 for a sized body, else 3.5), else stopped.
QT_TEST(WaterReactions, SkippingStone) {
  struct Case {
    const char* label;
    Vector4 v;
    f32 spin;
    bool sized;
    bool skips;
    f32 vy;  // after
  } cases[] = {
      {"flat and fast-spinning: r 5", {10.0f, -2.0f, 0.0f, 0.0f}, 10.0f, false, true, 1.74f},
      {"spinning the other way", {0.0f, -2.0f, 10.0f, 0.0f}, -12.0f, false, true, 1.74f},
      {"spin of 9", {10.0f, -2.0f, 0.0f, 0.0f}, 9.0f, false, false, -2.0f},
      {"too steep: stops sinking", {1.0f, -2.0f, 0.0f, 0.0f}, 10.0f, false, true, 0.0f},
      {"r 3, not sized", {6.0f, -2.0f, 0.0f, 0.0f}, 10.0f, false, true, 0.0f},
      {"r 3, sized", {6.0f, -2.0f, 0.0f, 0.0f}, 10.0f, true, true, 1.74f},
      {"r 2.6, sized, spin 9.5", {5.2f, -2.0f, 0.0f, 0.0f}, 9.5f, true, true, 1.74f},
      {"rising", {10.0f, 2.0f, 0.0f, 0.0f}, 10.0f, false, false, 2.0f},
  };
  for (const Case& k : cases) {
    Pond p;
    RigidBody* body = p.Body(k.v, k.spin, k.sized);
    FUN_0022f6a8(p.agent, p.water);
    if (!Near(body->velocity.y, k.vy) || !Near(body->velocity.x, k.v.x)) QT_FAIL(k.label);
    const f32 height = body->body_to_world.m[13];
    if (!Near(height, k.skips ? 0.5f : -1.0f)) QT_FAIL(k.label);
  }
  // No body under physics: nothing skips (the Mover's velocity only places the splash).
  Pond p;
  p.agent->mover->velocity = Vector4{10.0f, -2.0f, 0.0f, 0.0f};
  FUN_0022f6a8(p.agent, p.water);
  QT_EXPECT_EQ(p.agent->mover->velocity.y, -2.0f);
  QT_EXPECT_EQ(p.agent->motion_word, static_cast<u32>(kStart));
}

// Moving in water: the wake sounds (and stamps its time) only faster than 2, at most every half
// second, and not while the handler's water-effects test answers non-zero.
QT_TEST(WaterReactions, WakeOnlyWhenFast) {
  struct Case {
    const char* label;
    f32 speed;
    s32 last;  // the last splash's time
    bool watched;  // the kit's handler, which suppresses the wake
    bool sounds;
  } cases[] = {
      {"slow", 2.0f, 0, false, false},
      {"fast", 2.5f, 0, false, true},
      {"fast, 0.4 s after a splash", 2.5f, kStart - 4 * kTicksPerSecond / 10, false, false},
      {"fast, suppressed", 2.5f, 0, true, false},
  };
  const Vector4 up{0.0f, 1.0f, 0.0f, 1.0f};
  for (const Case& k : cases) {
    Pond p;
    if (k.watched) qt::WatchWaterReactions(p.agent);
    p.agent->mover->velocity = Vector4{k.speed, 0.0f, 0.0f, 0.0f};
    p.agent->motion_word = static_cast<u32>(k.last);
    QT_EXPECT_EQ(FUN_0022f9b0(p.agent, p.water, &up), 0);
    const bool stamped = p.agent->motion_word == static_cast<u32>(kStart);
    if (stamped != k.sounds) QT_FAIL(k.label);
  }
}
