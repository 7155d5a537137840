// Turning instances toward points (about the vertical with banking, and with pitch), rolling along
// travel, snapping one Euler angle and turning about the three axes.
#include "game/agents/steering.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/instances/instance_context.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/packet_kit.h"

namespace {

// A context standing at (1, 2, 3), unturned (forward +z, up +y), off the moved list.
InstanceContext* Standing() {
  Agent* agent = qt::NewTestAgent();
  InstanceContext* c = qt::NewAgentContext(nullptr, agent);
  qt::SetPlacePosition(c, 1.0f, 2.0f, 3.0f);
  c->flags &= ~kContextOnMovedList;
  return c;
}

Vector4 Row(InstanceContext* c, u32 row) {
  RotateAndTranslate(c->place);
  const f32* m = &c->place->matrix.m[4 * row];
  return Vector4{m[0], m[1], m[2], m[3]};
}

bool Moved(const InstanceContext* c) { return (c->flags & kContextOnMovedList) != 0; }
bool Near(f32 a, f32 b) { return a - b < 1e-4f && b - a < 1e-4f; }

}  // namespace

QT_TEST(Turning, AboutTheVertical) {
  struct Case {
    const char* label;
    Vector4 point;
    f32 fraction, bank_rate, bank_limit;
    f32 turn;          // the answer
    bool moved;
    Vector4 forward;   // afterwards
    f32 up_y;
  } cases[] = {
      {"straight above: no direction", {1.0f, 9.0f, 3.0f, 1.0f}, 1.0f, 0.0f, 90.0f, 0.0f, false, {0, 0, 1, 0}, 1.0f},
      {"already facing it", {1.0f, 2.0f, 9.0f, 1.0f}, 1.0f, 5.0f, 90.0f, 0.0f, false, {0, 0, 1, 0}, 1.0f},
      {"a quarter turn in one call", {9.0f, 2.0f, 3.0f, 1.0f}, 1.0f, 0.0f, 90.0f, 1.0f, true, {1, 0, 0, 0}, 1.0f},
      {"a fraction above 1 acts as 1", {9.0f, 7.0f, 3.0f, 1.0f}, 3.0f, 0.0f, 90.0f, 1.0f, true, {1, 0, 0, 0}, 1.0f},
      // Banked by the turn measure times the rate, within the limit: 20 degrees.
      {"banking within the limit", {9.0f, 2.0f, 3.0f, 1.0f}, 1.0f, 30.0f, 20.0f, 1.0f, true, {1, 0, 0, 0}, 0.9396926f},
  };
  for (const Case& k : cases) {
    InstanceContext* c = Standing();
    const f32 h = FUN_0022d4f8_n32(c, &k.point, k.fraction, k.bank_rate, k.bank_limit);
    if (!Near(h, k.turn)) QT_FAIL(k.label);
    if (Moved(c) != k.moved) QT_FAIL(k.label);
    const Vector4 f = Row(c, 2);
    if (!Near(f.x, k.forward.x) || !Near(f.y, k.forward.y) || !Near(f.z, k.forward.z)) QT_FAIL(k.label);
    if (!Near(Row(c, 1).y, k.up_y)) QT_FAIL(k.label);
  }
  // Half way round: the direction interpolation by 0.5 between +z and +x.
  InstanceContext* c = Standing();
  const Vector4 side{9.0f, 2.0f, 3.0f, 1.0f};
  FUN_0022d4f8_n32(c, &side, 0.5f, 0.0f, 90.0f);
  QT_EXPECT_NEAR(Row(c, 2).x, 0.70710677f, 1e-4f);
  QT_EXPECT_NEAR(Row(c, 2).z, 0.70710677f, 1e-4f);
}

QT_TEST(Turning, TowardAPointWithPitch) {
  struct Case {
    const char* label;
    u32 world_up;
    f32 fraction, lean;
    Vector4 forward;
  } cases[] = {
      {"fraction 1 with world up", 1, 1.0f, 0.0f, {0.0f, 0.6f, 0.8f, 0.0f}},
      {"above 1 acts as 1", 1, 4.0f, 0.0f, {0.0f, 0.6f, 0.8f, 0.0f}},
  };
  for (const Case& k : cases) {
    InstanceContext* c = Standing();
    const Vector4 point{1.0f, 5.0f, 7.0f, 1.0f};  // (0, 3, 4) away
    const f32 h = FUN_0022cac0_n32(c, &point, k.world_up, k.fraction, k.lean);
    if (!Near(h, 0.2f)) QT_FAIL(k.label);  // 1 - cos of the turn
    const Vector4 f = Row(c, 2);
    if (!Near(f.x, k.forward.x) || !Near(f.y, k.forward.y) || !Near(f.z, k.forward.z)) QT_FAIL(k.label);
    if (!Moved(c)) QT_FAIL(k.label);
  }
}

QT_TEST(Turning, AlongTheTravel) {
  struct Case {
    const char* label;
    u32 mode;
    Vector4 travel;
    bool moved;
  } cases[] = {
      {"mode 1: below a unit of angle", 1, {5e-5f, 0.0f, 0.0f, 1.0f}, false},
      {"mode 1: rolls", 1, {0.01f, 0.0f, 0.0f, 1.0f}, true},
      {"mode 2: travel of 0.001 is ignored", 2, {0.001f, 0.0f, 0.0f, 1.0f}, false},
      {"mode 2: turns about the cross axis", 2, {0.002f, 0.0f, 0.0f, 1.0f}, true},
  };
  for (const Case& k : cases) {
    Agent* agent = qt::NewTestAgent();
    InstanceContext* c = qt::NewAgentContext(nullptr, agent);
    c->flags &= ~kContextOnMovedList;
    if (k.mode == 1) FUN_0022ea88_n32(agent, &k.travel, 1.0f);
    else FUN_0022e8c8_n32(agent, &k.travel, 1.0f);
    if (Moved(c) != k.moved) QT_FAIL(k.label);
  }
}

// A step of a quarter turn snaps 50 degrees about Y to 90 and 40 degrees to 0.
QT_TEST(Turning, SnapsAndAxisTurns) {
  struct Case {
    s32 degrees;
    f32 expected_x;  // forward x afterwards
  } cases[] = {{50, 1.0f}, {40, 0.0f}};
  for (const Case& k : cases) {
    InstanceContext* c = Standing();
    s32 angle = static_cast<s32>(static_cast<f32>(k.degrees) * (65536.0f / 360.0f));
    Vector4 q;
    FUN_0018ddb0(&q, &angle);
    c->place->TurnTo(&q);
    SnapInstanceRotation(1.5707964f, c, 1);
    QT_EXPECT_NEAR(Row(c, 2).x, k.expected_x, 1e-3f);
    QT_EXPECT_TRUE(Moved(c));
  }
  InstanceContext* c = Standing();
  const u64 flags = c->place->flags;
  const s32 none[3] = {0, 0, 0};
  QT_EXPECT_EQ(TurnAboutAxes(c->place, none), 0);
  QT_EXPECT_EQ(c->place->flags, flags);
  const s32 about_y[3] = {0, 16384, 0};
  QT_EXPECT_EQ(TurnAboutAxes(c->place, about_y), 1);
  QT_EXPECT_NEAR(gm::Abs(Row(c, 2).x), 1.0f, 1e-4f);
}

QT_TEST(Turning, TowardAPointByRates) {
  struct Case {
    const char* label;
    Vector4 point;
    f32 a, b;
    f32 turn;         // the answer
    Vector4 forward;  // afterwards
    bool moved;
  };
  const f32 h = 0.70710677f;
  const Case cases[] = {
      {"rates above 1 snap onto the target", {11, 2, 3, 1}, 2.0f, 3.0f, 1.0f, {1, 0, 0, 0}, true},
      {"half the way across", {11, 2, 3, 1}, 0.5f, 0.0f, 1.0f - h, {h, 0, h, 0}, true},
      {"the vertical by b alone", {1, 12, 13, 1}, 0.0f, 1.0f, 1.0f - 0.81649655f,
       {0, 0.57735026f, 0.81649655f, 0}, true},
      {"straight above: nothing", {1, 12, 3, 1}, 1.0f, 1.0f, 0.0f, {0, 0, 1, 0}, false},
      {"already facing: nothing stored", {1, 2, 10, 1}, 1.0f, 1.0f, 0.0f, {0, 0, 1, 0}, false},
  };
  for (const Case& c : cases) {
    InstanceContext* x = Standing();
    const f32 turn = FUN_0022d0e0_n32(x, &c.point, c.a, c.b);
    const Vector4 f = Row(x, 2);
    if (!Near(turn, c.turn) || Moved(x) != c.moved || !Near(f.x, c.forward.x) || !Near(f.y, c.forward.y) ||
        !Near(f.z, c.forward.z))
      QT_FAIL(c.label);
    if (FUN_0019ab68(x->place)->position.z != 3.0f) QT_FAIL(c.label);  // it never moves
  }
}
