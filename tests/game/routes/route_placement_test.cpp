// Positions near route points: the corner pull, the random spread, the pulls toward and around the
// agent, the lift and the clamp into the point's free circle.
#include "game/core/math/random.h"
#include "game/core/math/vector.h"
#include "game/script/key_path.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/route_kit.h"

namespace {

// Route points (slot 2): the goal 0 at (10, 0, 0) and point 1 at the origin, both of radius 3; the
// route is 0, 1 and the agent (radius 1) stands at (0, 0, 10) unless a case moves it.
struct Scene {
  Agent* agent;
  KeyPath* path;
};
// `shift` moves both points (not the agent).
Scene NewScene(u8 position, Vector4 agent_at = Vector4{0, 0, 10, 1},
               Vector4 shift = Vector4{0, 0, 0, 0}) {
  RouteGraph* g = qt::NewRouteGraph();
  const qt::RoutePointSpec points[] = {{10 + shift.x, shift.y, shift.z, 3},
                                       {shift.x, shift.y, shift.z, 3}};
  const qt::RouteLinkSpec links[] = {{0, 1}};
  qt::AddRouteNetwork(g, 2, points, links);
  Scene s{qt::NewRouteAgent(agent_at, 1.0f), nullptr};
  s.path = qt::AgentKeyPath(s.agent);
  const qt::RouteEntrySpec entries[] = {{2, 0}, {2, 1}};
  SetRoute(s.path, qt::NewRoutePath(entries));
  s.path->route_position = position;
  return s;
}

bool Near(const Vector4& v, f32 x, f32 y, f32 z) {
  const f32 dx = v.x - x, dy = v.y - y, dz = v.z - z;
  return dx * dx + dy * dy + dz * dz < 1e-9f && v.w == 1.0f;
}

}  // namespace

QT_TEST(RoutePlacement, FactorsMoveThePointInsideItsFreeCircle) {
  struct Case {
    const char* label;
    u8 position;
    s32 current;
    f32 c, d, f, h;
    Vector4 agent;
    f32 x, y, z;
  };
  const f32 k = 1.41421354f;  // two along the corner's half-way direction: 2 / sqrt(2)
  const Case cases[] = {
      {"all factors 0", 1, 1, 0, 0, 0, 0, {0, 0, 10, 1}, 0, 0, 0},
      {"next point toward the goal", 1, 0, 0, 0, 0, 0, {0, 0, 10, 1}, 10, 0, 0},
      {"at the goal, current 0", 0, 0, 0, 0, 0, 0, {0, 0, 10, 1}, 10, 0, 0},
      {"corner pull at the goal", 0, 1, 1, 0, 0, 0, {0, 0, 10, 1}, 10, 0, 0},
      {"corner pull", 1, 1, 1, 0, 0, 0, {0, 0, 10, 1}, k, 0, k},
      {"pull toward the agent", 1, 1, 0, 0.5f, 0, 0, {0, 0, 10, 1}, 0, 0, 1},
      {"side step", 1, 1, 0, 0, 0.5f, 0, {0, 0, 10, 1}, -1, 0, 0},
      {"pull clamped", 1, 1, 0, 4, 0, 0, {0, 0, 10, 1}, 0, 0, 2},
      {"lift", 1, 1, 0, 0, 0, 1, {0, 0, 10, 1}, 0, 4.5f, 0},
      {"lift with the agent on the point", 1, 1, 0, 0, 0, 1, {0, 0, 0, 1}, 0, 4.5f, 0},
  };
  for (const Case& t : cases) {
    Scene s = NewScene(t.position, t.agent);
    Vector4 out{7, 7, 7, 7};
    PlaceNearRoutePoint(s.path, &out, s.agent, t.current, t.c, t.d, 0, t.f, t.h);
    if (!Near(out, t.x, t.y, t.z)) QT_FAIL(t.label);
  }
}

QT_TEST(RoutePlacement, TheSpreadLandsOnTheCircleInARandomDirection) {
  qt::SeedLibraryRandom(12345);
  Scene s = NewScene(1);
  Vector4 seen[2];
  for (Vector4& out : seen) {
    PlaceNearRoutePoint(s.path, &out, s.agent, 1, 0, 0, 1, 0, 0);
    const f32 r2 = out.x * out.x + out.z * out.z;
    QT_EXPECT_NEAR(r2, 4.0f, 1e-5f);  // the point's radius 3 less the agent's 1
    QT_EXPECT_EQ(out.y, 0.0f);
  }
  QT_EXPECT_TRUE(seen[0].x != seen[1].x || seen[0].z != seen[1].z);
  // Two draws of the generator each time.
  qt::SeedLibraryRandom(12345);
  Vector4 again;
  PlaceNearRoutePoint(s.path, &again, s.agent, 1, 0, 0, 1, 0, 0);
  QT_EXPECT_BITS(again.x, gm::BitsOf(seen[0].x));
  QT_EXPECT_BITS(again.z, gm::BitsOf(seen[0].z));
}

QT_TEST(RoutePlacement, WithoutARoutePointTheOutputStays) {
  struct Case {
    const char* label;
    u16 slot;
    bool drop;
  };
  const Case cases[] = {{"no route", 2, true}, {"empty slot", 5, false}, {"slot 200", 200, false}};
  for (const Case& k : cases) {
    Scene s = NewScene(1);
    if (k.drop) {
      Waypoints_ReleaseRoute(s.path);
    } else {
      s.path->route->slots[1] = k.slot;
    }
    Vector4 out{7, 7, 7, 7};
    PlaceNearRoutePoint(s.path, &out, s.agent, 1, 1, 1, 1, 1, 1);
    if (out.x != 7 || out.y != 7 || out.z != 7 || out.w != 7) QT_FAIL(k.label);
  }
}

// The same route moved to (5, 2, -3): the point's own height enters the pull, and the clamp goes
// back along the three-dimensional direction from the point.
QT_TEST(RoutePlacement, ARaisedPointScalesItsHeightAndClampsInThreeDimensions) {
  struct Case {
    const char* label;
    s32 current;
    f32 c, d, f, h;
    Vector4 agent;  // relative to point 1
    f32 x, y, z;    // relative to point 1
  };
  const f32 k = 1.41421354f;
  // The pull of 4 lands at (0, 16, 8) from the point, outside the circle: back to 2 along it.
  const f32 ny = 2.0f * 16.0f / gm::Sqrt(320.0f), nz = 2.0f * 8.0f / gm::Sqrt(320.0f);
  const Case cases[] = {
      {"next point toward the goal", 0, 0, 0, 0, 0, {0, 0, 10, 1}, 10, 0, 0},
      {"corner pull", 1, 1, 0, 0, 0, {0, 0, 10, 1}, k, 0, k},
      {"corner pull clamped", 1, 2, 0, 0, 0, {0, 0, 10, 1}, k, 0, k},
      {"pull with the height scaled", 1, 0, 0.5f, 0, 0, {0, 0, 10, 1}, 0, 2, 1},
      {"side step keeps the height", 1, 0, 0, 0.5f, 0, {0, 0, 10, 1}, -1, 0, 0},
      {"pull clamped along the height", 1, 0, 4, 0, 0, {0, 0, 10, 1}, 0, ny, nz},
      {"on the circle's edge, not clamped", 1, 0, 1, 0, 1, {0, 0, 1, 1}, 0, 8.5f, 2},
      {"negative pull", 1, 0, -0.5f, 0, 0, {0, 0, 10, 1}, 0, 0, 0},
      {"negative side step", 1, 0, 0, -0.5f, 0, {0, 0, 10, 1}, 0, 0, 0},
      {"negative lift", 1, 0, 0, 0, -1, {0, 0, 10, 1}, 0, 0, 0},
  };
  const Vector4 o{5, 2, -3, 0};
  for (const Case& t : cases) {
    const Vector4 at{o.x + t.agent.x, o.y + t.agent.y, o.z + t.agent.z, 1};
    Scene s = NewScene(1, at, o);
    Vector4 out{7, 7, 7, 7};
    PlaceNearRoutePoint(s.path, &out, s.agent, t.current, t.c, t.d, 0, t.f, t.h);
    if (!Near(out, o.x + t.x, o.y + t.y, o.z + t.z)) QT_FAIL(t.label);
  }
}

// The spread draws x first and then z, each in [-1, 1), and goes r x e along them (the free
// radius 2 at most: a spread past the circle comes back to its edge).
QT_TEST(RoutePlacement, TheSpreadGoesAlongTheDrawsScaledByItsFactor) {
  struct Case {
    f32 e;
    f32 reach;
  };
  const Case cases[] = {{0.5f, 1.0f}, {0.25f, 0.5f}, {2.0f, 2.0f}};
  for (const Case& c : cases) {
    const f32 e = c.e;
    qt::SeedLibraryRandom(777);
    const f32 x = GetRandFloat_(1.0f);
    const f32 z = GetRandFloat_(1.0f);
    const f32 n = gm::Sqrt(x * x + z * z);
    qt::SeedLibraryRandom(777);
    Scene s = NewScene(1, Vector4{0, 0, 10, 1}, Vector4{5, 2, -3, 0});
    Vector4 out{7, 7, 7, 7};
    PlaceNearRoutePoint(s.path, &out, s.agent, 1, 0, 0, e, 0, 0);
    QT_EXPECT_NEAR(out.x, 5 + c.reach * x / n, 1e-5f);
    QT_EXPECT_NEAR(out.y, 2.0f, 1e-6f);
    QT_EXPECT_NEAR(out.z, -3 + c.reach * z / n, 1e-5f);
    QT_EXPECT_EQ(out.w, 1.0f);
  }
}

// A route of three points, the agent at its third: the goal 0 at (10, 0, 0), 1 at the origin and
// 2 at (0, 0, -10), all of radius 3 (free radius 2).
QT_TEST(RoutePlacement, FurtherAlongTheRouteTheEntryBelowIsTheNextPoint) {
  struct Case {
    const char* label;
    s32 current;
    f32 c;
    f32 x, y, z;
  };
  const f32 k = 1.41421354f;
  const Case cases[] = {
      {"next point toward the goal", 0, 0, 0, 0, 0},
      {"current point", 1, 0, 0, 0, -10},
      {"corner pull toward the next point", 1, 1, k, 0, -10 + k},
  };
  for (const Case& t : cases) {
    RouteGraph* g = qt::NewRouteGraph();
    const qt::RoutePointSpec points[] = {{10, 0, 0, 3}, {0, 0, 0, 3}, {0, 0, -10, 3}};
    const qt::RouteLinkSpec links[] = {{0, 1}, {1, 2}};
    qt::AddRouteNetwork(g, 2, points, links);
    Agent* agent = qt::NewRouteAgent(Vector4{10, 0, -10, 1}, 1.0f);
    KeyPath* path = qt::AgentKeyPath(agent);
    const qt::RouteEntrySpec entries[] = {{2, 0}, {2, 1}, {2, 2}};
    SetRoute(path, qt::NewRoutePath(entries));
    path->route_position = 2;
    Vector4 out{7, 7, 7, 7};
    PlaceNearRoutePoint(path, &out, agent, t.current, t.c, 0, 0, 0, 0);
    if (!Near(out, t.x, t.y, t.z)) QT_FAIL(t.label);
  }
}
