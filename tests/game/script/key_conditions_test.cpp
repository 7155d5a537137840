// The key-path and route conditions on a kit agent: the current key counted from 1, its parity and
// the last-key test (with no keys, and on the owner's keys), the route step raw and checked, the
// on-node tests with the strict radius and the inclusive height window, the agent check, and 0.0
// without a KeyPath.
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/script/behaviour_runner.h"
#include "game/script/conditions/condition_frame.h"
#include "game/script/key_path.h"
#include "game/script/script_factories.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/route_kit.h"

namespace {

struct Scene {
  InstanceNodeType0* agent;
  KeyPath* path;
};

Scene Make(u8 keys, u8 key) {
  Scene s{};
  s.agent = qt::NewBehaviourAgent();
  s.agent->key_path = static_cast<KeyPath*>(MemoryAllocate(sizeof(KeyPath)));
  InitKeyPath(s.agent->key_path);
  s.path = s.agent->key_path;
  s.path->key_count = keys;
  s.path->key = key;
  return s;
}

f32 Check(Scene& s, u32 id, u32 parameter = 0) {
  return qt::CheckFactoryCondition(s.agent, id, parameter);
}

// The agent's world box: centre (x, middle, z), 1 unit each way.
void PlaceBox(InstanceNodeType0* agent, f32 x, f32 middle, f32 z) {
  auto* box = reinterpret_cast<Vector4*>(agent->prototype.base.owner->collision.world_box);
  box[0] = Vector4{x - 1.0f, middle - 1.0f, z - 1.0f, 1.0f};
  box[1] = Vector4{x + 1.0f, middle + 1.0f, z + 1.0f, 1.0f};
}

}  // namespace

QT_TEST(KeyConditions, CurrentKey) {
  struct Case {
    const char* label;
    u8 keys, key;
    f32 current, even, last;
  };
  const Case cases[] = {
      {"key 0", 5, 0, 1.0f, 0.0f, 0.0f},     {"key 3 of 5", 5, 3, 4.0f, 1.0f, 0.0f},
      {"key 4 of 5", 5, 4, 5.0f, 0.0f, 1.0f}, {"no key", 5, 255, 0.0f, 0.0f, 0.0f},
      {"no keys, key 2", 0, 2, 3.0f, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    Scene s = Make(c.keys, c.key);
    if (Check(s, 11) != c.current || Check(s, 154) != c.even || Check(s, 132) != c.last) {
      QT_FAIL(c.label);
    }
  }
  Scene s = Make(5, 0);
  QT_EXPECT_EQ(Check(s, 52, 1), 1.0f);
  QT_EXPECT_EQ(Check(s, 52, 0), 0.0f);
  s.path->key = 255;
  QT_EXPECT_EQ(Check(s, 52, 0), 1.0f);  // parameter 0 matches no current key
  QT_EXPECT_EQ(Check(s, 137), 5.0f);
  QT_EXPECT_EQ(Check(s, 14), 1.0f);
  InstanceNodeType0* owner = Make(5, 4).agent;  // the owner's keys decide the last-key test
  s.agent->prototype.parent = &owner->prototype;
  QT_EXPECT_EQ(Check(s, 132), 1.0f);
}

QT_TEST(KeyConditions, RouteAndAgentCheck) {
  Scene s = Make(0, 0);
  QT_EXPECT_EQ(Check(s, 13), 0.0f);
  QT_EXPECT_EQ(Check(s, 102), 255.0f);
  QT_EXPECT_EQ(Check(s, 103), 0.0f);
  RouteGraph* graph = qt::NewRouteGraph();
  const qt::RoutePointSpec points[] = {{0, 0, 0, 2.0f}, {10, 0, 0, 2.0f}};
  const qt::RouteLinkSpec links[] = {{0, 1}};
  qt::AddRouteNetwork(graph, 1, points, links);
  SetRoute(s.path, qt::NewRoutePath({{1, 0}, {1, 1}}));
  QT_EXPECT_EQ(Check(s, 13), 1.0f);
  QT_EXPECT_EQ(Check(s, 103), 1.0f);
  QT_EXPECT_EQ(Check(s, 8), 0.0f);  // not wrapped yet
  QT_EXPECT_EQ(Check(s, 14), 0.0f);  // no keys
  s.path->key_count = 1;
  QT_EXPECT_EQ(Check(s, 14), 1.0f);  // one key
  s.path->flags |= kKeyPathWrapped;
  QT_EXPECT_EQ(Check(s, 8), 1.0f);
  qt::SetReturn("AgentMayAct", 0);
  const u32 checked[] = {8, 13, 14, 102, 103};
  for (u32 id : checked) QT_EXPECT_EQ(Check(s, id), 0.0f);
}

QT_TEST(KeyConditions, OnRouteNode) {
  Scene s = Make(0, 0);
  QT_EXPECT_EQ(Check(s, 20), 0.0f);  // no route
  RouteGraph* graph = qt::NewRouteGraph();
  const qt::RoutePointSpec points[] = {{0, 0, 0, 2.0f}, {10, 0, 0, 2.0f}};
  const qt::RouteLinkSpec links[] = {{0, 1}};
  qt::AddRouteNetwork(graph, 1, points, links);
  SetRoute(s.path, qt::NewRoutePath({{1, 0}, {1, 1}}));
  s.path->route_position = 0;
  PlaceBox(s.agent, 0.5f, 0.0f, 0.0f);
  QT_EXPECT_EQ(Check(s, 20), 1.0f);
  QT_EXPECT_EQ(Check(s, 21), 1.0f);  // node 0 is its own predecessor
  struct Case {
    const char* label;
    f32 x, middle;
    f32 on;
  };
  const Case cases[] = {
      {"at the radius", 2.0f, 0.0f, 0.0f},     {"inside", 1.9f, 0.0f, 1.0f},
      {"3.7 above", 0.0f, 3.7f, 1.0f},         {"above the window", 0.0f, 3.75f, 0.0f},
      {"0.8 below", 0.0f, -0.8f, 1.0f},        {"below the window", 0.0f, -0.85f, 0.0f},
  };
  for (const Case& c : cases) {
    PlaceBox(s.agent, c.x, c.middle, 0.0f);
    if (Check(s, 20) != c.on) QT_FAIL(c.label);
  }
  s.path->route_position = 1;  // id 21 now tests node 0, id 20 node 1 (at x 10)
  PlaceBox(s.agent, 0.0f, 0.0f, 0.0f);
  QT_EXPECT_EQ(Check(s, 21), 1.0f);
  QT_EXPECT_EQ(Check(s, 20), 0.0f);
  // At the route's end (position 2 of 2) id 20 tests no node, though the entry past the count
  // names the point the agent stands on; an entry that names no point reads 0.
  s.path->route->slots[2] = 1;
  s.path->route->indices[2] = 0;
  s.path->route_position = 2;
  QT_EXPECT_EQ(Check(s, 20), 0.0f);
  PlaceBox(s.agent, 10.0f, 0.0f, 0.0f);
  QT_EXPECT_EQ(Check(s, 21), 1.0f);  // the node before the end: node 1
  PlaceBox(s.agent, 0.0f, 0.0f, 0.0f);
  s.path->route->indices[1] = 9;  // point 9 of a network of two
  s.path->route_position = 1;
  QT_EXPECT_EQ(Check(s, 20), 0.0f);
  s.agent->key_path = nullptr;
  const u32 all[] = {8, 11, 13, 14, 20, 21, 52, 102, 103, 132, 134, 135, 137, 154};
  for (u32 id : all) QT_EXPECT_EQ(Check(s, id, 0), 0.0f);
}
