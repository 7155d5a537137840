// The focus-position commands on a kit agent: Cmd60's sources (designator, away from the player,
// the route without noise), its projection onto the frame's axes, the straight-ahead step undone by
// the host's route-steps answer, the store selectors; the offset, noise, beside-the-player, offset
// at a distance and at an angle commands, each with the point it needs missing.
#include "game/agents/focus.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_node.h"
#include "game/instances/reference.h"
#include "game/script/behaviour_runner.h"
#include "game/script/key_path.h"
#include "game/script/script_factories.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/packet_kit.h"
#include "game/testkit/script/route_kit.h"

namespace {

constexpr u32 kStoreFocusPosition = 3u << 23;
constexpr u32 kStoreNothing = 1u << 23;
constexpr u32 kDesignatorSource = 0xFF;  // byte +76: not the key-point source

struct Scene {
  InstanceNodeType0* agent;
  BehaviourRunner* runner;
};

Scene Make(f32 x, f32 y, f32 z) {
  Scene s{};
  s.agent = qt::NewBehaviourAgent();
  s.runner = qt::AgentRunner(s.agent, 0);
  qt::SetPlacePosition(s.agent->prototype.base.owner, x, y, z);
  return s;
}

using Words = qt::CommandWord;
u32 Fw(f32 v) { return __builtin_bit_cast(u32, v); }

// Runs command `id` with the (offset, word) pairs; Cmd60's key point (+76) is first made 255.
template <u32 N>
void Run(Scene& s, u32 id, const Words (&words)[N]) {
  Words all[N + 1];
  u32 n = 0;
  if (id == 60) all[n++] = Words{76, kDesignatorSource};
  for (u32 i = 0; i < N; ++i) all[n++] = words[i];
  qt::RunFactoryCommand(s.runner, id, all, n);
}

void MakePlayer(f32 x, f32 y, f32 z) {
  InstanceNodeType0* player = qt::NewBehaviourAgent();
  qt::SetPlacePosition(player->prototype.base.owner, x, y, z);
  auto* ref = qt::NewRecord<ReferenceRecord>();
  ref->target = player->prototype.base.owner;
  qr::guest::PlayerContextRef() = GuestAddress(ref);
}

// A route of two entries whose current entry (1) is the point (10, 0, 0) of radius 2.
void GiveRoute(InstanceNodeType0* agent) {
  RouteGraph* graph = qt::NewRouteGraph();
  const qt::RoutePointSpec points[] = {{0, 0, 20, 2.0f}, {10, 0, 0, 2.0f}};
  const qt::RouteLinkSpec links[] = {{0, 1}};
  qt::AddRouteNetwork(graph, 3, points, links);
  agent->key_path = static_cast<KeyPath*>(MemoryAllocate(sizeof(KeyPath)));
  InitKeyPath(agent->key_path);
  SetRoute(agent->key_path, qt::NewRoutePath({{3, 0}, {3, 1}}));
}

// Within the rounding of a normalised direction (the module rounds toward zero).
void ExpectPoint(const Vector4& p, f32 x, f32 y, f32 z, f32 w) {
  QT_EXPECT_NEAR(p.x, x, 1e-5f);
  QT_EXPECT_NEAR(p.y, y, 1e-5f);
  QT_EXPECT_NEAR(p.z, z, 1e-5f);
  QT_EXPECT_EQ(p.w, w);
}

}  // namespace

QT_TEST(FocusPositionCommands, ProjectionKeepsTheAgentsOwnY) {
  Scene s = Make(1.0f, 2.0f, 3.0f);
  // Key 16 of the agent's keys (the agent itself named) is (5, 7, 9).
  KeyPath* keys = qt::NewRecord<KeyPath>();
  InitKeyPath(keys);
  for (u32 i = 0; i < 16; ++i) AddKey(keys, 0);
  auto* key = qt::NewRecord<Vector4>();
  *key = Vector4{5.0f, 7.0f, 9.0f, 1.0f};
  AddKey(keys, GuestAddress(key));
  s.agent->key_path = keys;
  const u32 bits = 0x10u << 8 | 0xFFu | 1u << 26 | 1u << 28 | kStoreFocusPosition;
  Run(s, 60, {{32, bits}});
  QT_EXPECT_TRUE(HasFocusPosition(s.agent));
  ExpectPoint(s.agent->player_position, 5.0f, 2.0f, 9.0f, 1.0f);
  QT_EXPECT_EQ(s.agent->prototype.flags & kAgentFocusBits, 0u);
}

QT_TEST(FocusPositionCommands, AwayFromThePlayer) {
  Scene s = Make(1.0f, 2.0f, 3.0f);
  Run(s, 60, {{60, Fw(5.0f)}});  // no player: nothing stored
  QT_EXPECT_EQ(s.agent->prototype.flags & kAgentFocusBits, 0u);
  MakePlayer(4.0f, 2.0f, 3.0f);  // 3 east
  Run(s, 60, {{60, Fw(5.0f)}});
  QT_EXPECT_EQ(s.agent->prototype.flags & kAgentFocusBits, kAgentFocusPosition);
  ExpectPoint(s.agent->prototype.focus.position, -4.0f, 2.0f, 3.0f, 1.0f);
  Run(s, 60, {{60, Fw(-5.0f)}, {32, kStoreNothing}});  // store selector 1: nothing changes
  ExpectPoint(s.agent->prototype.focus.position, -4.0f, 2.0f, 3.0f, 1.0f);
}

QT_TEST(FocusPositionCommands, RouteSourceAddsNoNoise) {
  Scene s = Make(1.0f, 2.0f, 3.0f);
  const u32 bits = 250u << 8 | 1u << 22 | 1u << 21 | kStoreFocusPosition;
  Run(s, 60, {{32, bits}, {40, Fw(10.0f)}, {44, Fw(1.0f)}, {16, Fw(1.0f)}, {24, Fw(-2.0f)}});
  ExpectPoint(s.agent->player_position, 1.0f, 0.0f, -2.0f, 1.0f);  // no route: the offset only
}

// Facing +z from the origin, the straight-ahead point of the route point (10, 0, 0) is (0, 0, 10):
// 10 away from the point, beyond half its radius.
QT_TEST(FocusPositionCommands, StraightAheadKeptOnRetailRouteSteps) {
  Scene s = Make(0.0f, 0.0f, 0.0f);
  GiveRoute(s.agent);
  Run(s, 60, {{32, 250u << 8 | kStoreFocusPosition}, {36, 2}});
  QT_EXPECT_NEAR(s.agent->player_position.x, 0.0f, 1e-4f);
  QT_EXPECT_NEAR(s.agent->player_position.z, 10.0f, 2.0f);
}

QT_TEST(FocusPositionCommands, StraightAheadUndoneWhenRouteStepsReached) {
  Scene s = Make(0.0f, 0.0f, 0.0f);
  GiveRoute(s.agent);
  Run(s, 60, {{32, 250u << 8 | kStoreFocusPosition}, {36, 2}});
  QT_EXPECT_NEAR(s.agent->player_position.x, 10.0f, 2.0f);
  QT_EXPECT_NEAR(s.agent->player_position.z, 0.0f, 2.0f);
  // Without the designator's route the step stands whatever the setting: the designator names
  // the focus position just stored.
  Run(s, 60, {{32, 246u << 8 | 0xFFu | kStoreFocusPosition}, {36, 2}});
  QT_EXPECT_NEAR(s.agent->player_position.x, 0.0f, 1e-4f);
}

QT_TEST(FocusPositionCommands, PointsNeededAreMissing) {
  Scene s = Make(0.0f, 0.0f, 0.0f);
  SetFocusObject(s.agent, s.agent->prototype.base.owner);
  Run(s, 125, {{16, Fw(1.0f)}});  // only a focus object: nothing
  QT_EXPECT_EQ(s.agent->prototype.flags & kAgentFocusBits, kAgentFocusInstance);
  Run(s, 62, {{12, 3}, {16, Fw(1.0f)}});  // no focus position
  QT_EXPECT_TRUE(!HasFocusPosition(s.agent));
  StoreFocusPosition(s.agent, Vector4{1.0f, 1.0f, 1.0f, 1.0f});
  Run(s, 110, {{12, 0}});  // no payload: the word is not written
  QT_EXPECT_TRUE(!HasFocusPosition(s.agent));
  ExpectPoint(s.agent->player_position, 1.0f, 1.0f, 1.0f, 1.0f);
  Run(s, 121, {{12, Fw(2.0f)}});  // no player
  QT_EXPECT_EQ(s.agent->prototype.flags & kAgentFocusBits, kAgentFocusInstance);
}

QT_TEST(FocusPositionCommands, GeometricPoints) {
  Scene s = Make(0.0f, 0.0f, 0.0f);
  SetFocusPoint(s.agent, Vector4{10.0f, 1.0f, 0.0f, 1.0f});
  Run(s, 204, {{36, Fw(4.0f)}, {32, Fw(1.0f)}, {40, 1u << 5}});  // 4 out, 1 back: 3 away
  ExpectPoint(s.agent->prototype.focus.position, 3.0f, 1.0f, 0.0f, 1.0f);
  SetFocusPoint(s.agent, Vector4{3.0f, 0.0f, 4.0f, 1.0f});
  Run(s, 205, {{12, Fw(2.0f)}, {16, 0}});  // angle 0: 2 beyond the focus point
  QT_EXPECT_NEAR(s.agent->player_position.x, 4.2f, 1e-5f);
  QT_EXPECT_NEAR(s.agent->player_position.z, 5.6f, 1e-5f);
  QT_EXPECT_TRUE(HasFocusPosition(s.agent));
  Run(s, 125, {{16, Fw(1.0f)}, {20, Fw(2.0f)}, {24, Fw(3.0f)}});
  ExpectPoint(s.agent->prototype.focus.position, 4.0f, 2.0f, 7.0f, 1.0f);
  MakePlayer(0.0f, 0.0f, -5.0f);  // the player behind the agent: the point 2 to its side
  Run(s, 121, {{12, Fw(2.0f)}});
  ExpectPoint(s.agent->prototype.focus.position, 2.0f, 0.0f, 0.0f, 1.0f);
}

QT_TEST(FocusPositionCommands, StoresThroughTheNodesSlots) {
  Scene s = Make(0.0f, 0.0f, 0.0f);
  qt::SetReturn("AgentDesignatedPoint", 1);
  Run(s, 122, {{12, 240u << 16 | 246u << 8 | 252u}});  // source itself, target 252, store 246
  QT_EXPECT_EQ(qt::CallArg("AgentStoreInstance", 0, 1), 246u);
  QT_EXPECT_EQ(qt::Calls("AgentStorePoint"), 1u);
  qt::SetReturn("AgentDesignatedPoint", 0);
  Run(s, 122, {{12, 240u << 16 | 246u << 8 | 252u}});  // the target names nothing
  QT_EXPECT_EQ(qt::Calls("AgentStoreInstance"), 1u);
  Run(s, 169, {{12, 246u | 251u << 8 | 252u << 16}, {16, Fw(3.0f)}});  // from names nothing
  QT_EXPECT_EQ(qt::Calls("AgentStorePoint"), 1u);
  qt::SetReturn("AgentDesignatedPoint", 1);
  Run(s, 169, {{12, 246u | 251u << 8 | 252u << 16}, {16, Fw(3.0f)}});
  QT_EXPECT_EQ(qt::CallArg("AgentStorePoint", 1, 1), 246u);
}
