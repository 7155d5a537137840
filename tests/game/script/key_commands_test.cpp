// The key and route commands on a kit agent's KeyPath: SetKey's explicit key reduced modulo the
// count with the wrapped flag, the random pick avoiding the current key, the nearest key rewriting
// its own range start, the last key; NextKey and PreviousKey through the window (the owner's keys
// or the agent's own); the route stepped toward the goal, back and to the goal, and dropped.
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/instances/instance_node.h"
#include "game/script/behaviour_runner.h"
#include "game/script/key_path.h"
#include "game/script/script_factories.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/packet_kit.h"
#include "game/testkit/script/route_kit.h"

namespace {

constexpr u32 kNoExplicit = 0xFFu;
constexpr u32 kNoRange = 0xFFFFu << 8;

struct Scene {
  InstanceNodeType0* agent;
  BehaviourRunner* runner;
  KeyPath* path;
};

// `count` keys at (10 k, 0, 0), window first to last, current key `key`.
KeyPath* GiveKeys(InstanceNodeType0* a, u32 count) {
  a->key_path = static_cast<KeyPath*>(MemoryAllocate(sizeof(KeyPath)));
  InitKeyPath(a->key_path);
  for (u32 k = 0; k < count; ++k) {
    auto* point = static_cast<Vector4*>(MemoryAllocate(sizeof(Vector4)));
    *point = Vector4{10.0f * static_cast<f32>(k), 0.0f, 0.0f, 1.0f};
    AddKey(a->key_path, GuestAddress(point));
  }
  return a->key_path;
}

Scene Make(u32 keys) {
  Scene s{};
  qt::SeedLibraryRandom(7);
  s.agent = qt::NewBehaviourAgent();
  s.runner = qt::AgentRunner(s.agent, 0);
  s.path = GiveKeys(s.agent, keys);
  return s;
}

// Runs command `id` with key word `word`; answers the word as the command left it.
u32 Run(Scene& s, u32 id, u32 word = 0) {
  const qt::CommandWord words[] = {{12, word}};
  return qt::RunFactoryCommand(s.runner, id, words, 1);
}

bool Wrapped(const KeyPath* p) { return (p->flags & kKeyPathWrapped) != 0; }

}  // namespace

QT_TEST(KeyCommands, SetKeyExplicitReducesModuloTheCount) {
  struct Case {
    const char* label;
    u32 keys, key;
    u8 expected;
    bool wrapped;
  };
  const Case cases[] = {
      {"5 on 5 keys", 5, 5, 0, true},  {"12 on 5 keys", 5, 12, 2, false},
      {"3 on 5 keys", 5, 3, 3, false}, {"0 on no keys", 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    Scene s = Make(c.keys);
    Run(s, 4, kNoRange | c.key);
    if (s.path->key != c.expected || Wrapped(s.path) != c.wrapped) QT_FAIL(c.label);
  }
}

QT_TEST(KeyCommands, SetKeyRandomNearestAndLast) {
  Scene s = Make(2);
  s.path->key = 1;
  for (u32 i = 0; i < 16; ++i) {  // a range of two keys avoiding the current one: always 0
    Run(s, 4, kNoExplicit | 0u << 8 | 1u << 16 | 1u << 27 | 1u << 25);
    QT_EXPECT_EQ(s.path->key, 0u);
    s.path->key = 1;
  }
  Scene n = Make(5);
  qt::SetPlacePosition(n.agent->prototype.base.owner, 31.0f, 0.0f, 0.0f);
  const u32 left = Run(n, 4, kNoExplicit | kNoRange | 1u << 26);
  QT_EXPECT_EQ(n.path->key, 3u);
  QT_EXPECT_EQ((left >> 8) & 0xFFu, 0u);  // the range start rewritten for good
  QT_EXPECT_EQ((left >> 16) & 0xFFu, 0xFFu);
  Run(n, 4, kNoExplicit | 4u << 8 | 0xFFu << 16 | 1u << 26);  // from key 4 on
  QT_EXPECT_EQ(n.path->key, 4u);
  n.path->flags |= kKeyPathWrapped;
  Run(n, 4, kNoExplicit | kNoRange | 1u << 28);
  QT_EXPECT_EQ(n.path->key, 4u);
  QT_EXPECT_TRUE(!Wrapped(n.path));
}

QT_TEST(KeyCommands, NextAndPreviousThroughTheWindow) {
  Scene s = Make(5);
  s.path->first_key = 2;
  s.path->last_key = 4;
  s.path->key = 4;
  Run(s, 5);
  QT_EXPECT_EQ(s.path->key, 2u);
  QT_EXPECT_TRUE(Wrapped(s.path));
  Run(s, 147);
  QT_EXPECT_EQ(s.path->key, 1u);  // the first key does not stop the walk down
  s.path->key = 0;
  Run(s, 147);
  QT_EXPECT_EQ(s.path->key, 4u);
  // With an owner NextKey walks the owner's keys, PreviousKey still the agent's own.
  InstanceNodeType0* owner = qt::NewBehaviourAgent();
  KeyPath* theirs = GiveKeys(owner, 3);
  theirs->key = 0;
  s.agent->prototype.parent = &owner->prototype;
  Run(s, 5);
  QT_EXPECT_EQ(theirs->key, 1u);
  Run(s, 147);
  QT_EXPECT_EQ(s.path->key, 3u);
  QT_EXPECT_EQ(theirs->key, 1u);
  Run(s, 173, 6);
  QT_EXPECT_EQ(s.path->sub_path, 6u);
}

QT_TEST(KeyCommands, RouteSteps) {
  Scene s = Make(0);
  Run(s, 36);  // no route: nothing
  Run(s, 151);
  QT_EXPECT_EQ(s.path->route_position, kNoRoutePosition);
  RouteGraph* graph = qt::NewRouteGraph();
  qt::AddRouteChain(graph, 2, 4);
  SetRoute(s.path, qt::NewRoutePath({{2, 0}, {2, 1}, {2, 2}}));
  s.path->route_position = 0;
  Run(s, 36);  // at the goal: stays, wrapped
  QT_EXPECT_EQ(s.path->route_position, 0u);
  QT_EXPECT_TRUE(Wrapped(s.path));
  Run(s, 151);  // back after the wrap: entry 1, the flag cleared
  QT_EXPECT_EQ(s.path->route_position, 1u);
  QT_EXPECT_TRUE(!Wrapped(s.path));
  Run(s, 151);
  Run(s, 151);  // the last entry is kept
  QT_EXPECT_EQ(s.path->route_position, 2u);
  Run(s, 213);
  QT_EXPECT_EQ(s.path->route_position, 0u);
  QT_EXPECT_TRUE(s.path->route_link == nullptr);
  Run(s, 39);
  QT_EXPECT_TRUE(s.path->route == nullptr);
  QT_EXPECT_EQ(s.path->route_position, kNoRoutePosition);
  s.agent->key_path = nullptr;  // no KeyPath: every command is left alone
  const u32 ids[] = {4, 5, 147, 173, 36, 151, 213, 39};
  for (u32 id : ids) Run(s, id, 0);
}
