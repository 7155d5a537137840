// The engine commands that act on what stands in or around the agent's box: 168 pushes the
// physics bodies near the agent through the physics world, 202 removes the first trigger in the
// agent's own box, 166 hands its box size to the agents' notification and 198 resizes the
// agent's collision box. On a test chunk with the world's placement grid and real bodies.
#include "game/core/object_place.h"
#include "game/instances/instance_context.h"
#include "game/instances/object_node.h"
#include "game/physics/body_table.h"
#include "game/script/commands/body_commands.h"
#include "game/script/tagged_value.h"
#include "game/testkit/script/token_kit.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/instances/notified_agent_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/command_kit.h"
#include "game/testkit/world/world_kit.h"
#include "game/world/collision_information.h"

namespace {

using qt::FloatToken;
using qt::Keyword;

constexpr u32 kSizedBody = 1;
constexpr u32 kTriggerKind = 1u << 8;

// A context at (x, y, z) with a box of half size `half`, in the chunk's grid with its node kinds
// and `kinds` besides.
InstanceContext* Stand(ChunkData* chunk, InstanceContext* c, const Vector4& at, f32 half, u32 kinds = 0) {
  c->place->position = at;
  c->place->flags = kPlacePositionNewer;
  *LocalBox(&c->collision) = BoundingBox{Vector4{-half, -half, -half, 1.0f}, Vector4{half, half, half, 1.0f}};
  qt::PlaceWorldInstance(chunk, c, c->nodes.classes | kinds);
  return c;
}

struct Scene {
  ChunkData* chunk;
  Agent* agent;
  PhysicsWorld* world;
};
Scene NewScene(const Vector4& at = Vector4{0.0f, 0.0f, 0.0f, 1.0f}) {
  qt::InitInstanceFramework();
  qt::InstallBodyClassSlots();
  Scene s{qt::NewTestChunk(), qt::NewTestAgent(), qt::NewPhysicsWorld()};
  Stand(s.chunk, qt::NewAgentContext(s.chunk, s.agent), at, 0.5f);
  return s;
}
// A sized body's owner standing at `at`.
DynamicBody* Body(Scene& s, const Vector4& at) {
  InstanceContext* c = qt::NewContext(s.chunk);
  c->place->position = at;
  c->place->flags = kPlacePositionNewer;
  DynamicBody* body = CreateObjectBody(s.world, c, kSizedBody);
  Stand(s.chunk, c, at, 0.5f);
  return body;
}
// Engine classes keep no ParseTokens in their class tables: their parsers are called directly.
using Parser = void (*)(ScriptCommand*, TokenListRef*);
ScriptCommand* Parsed(u32 id, Parser parse, const ScriptToken* tokens, u32 count) {
  ScriptCommand* command = qt::NewCommand(id);
  parse(command, qt::NewTokenList(tokens, count));
  return command;
}
void Run(Scene& s, ScriptCommand* command) { qt::RunCommand(command, &s.agent->prototype.base); }
bool Near(const Vector4& a, const Vector4& b) {
  return gm::Abs(a.x - b.x) < 1e-5f && gm::Abs(a.y - b.y) < 1e-5f && gm::Abs(a.z - b.z) < 1e-5f;
}

}  // namespace

// 168 pushes each body in the cube of its size away from the centre with the strength, growing to
// the edge strength at the size; a body outside the cube and an instance without a body are left.
// A size of 0 has no edge term: a body at the centre is not pushed, and nothing is not a number.
QT_TEST(BoxCommands, MoveInstancesInBoxPushesBodies) {
  struct Case {
    const char* label;
    f32 size;
    bool edge;
    Vector4 at, momentum;
  } cases[] = {
      {"along x", 4.0f, false, {3.0f, 0.0f, 0.0f, 1.0f}, {2.0f, 0.0f, 0.0f, 0.0f}},
      {"along -z", 4.0f, false, {0.0f, 0.0f, -1.0f, 1.0f}, {0.0f, 0.0f, -2.0f, 0.0f}},
      {"edge strength", 4.0f, true, {3.0f, 0.0f, 0.0f, 1.0f}, {5.0f, 0.0f, 0.0f, 0.0f}},
      {"outside", 4.0f, false, {9.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
      {"size 0, no edge term", 0.0f, true, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    Scene s = NewScene();
    DynamicBody* body = Body(s, c.at);
    Stand(s.chunk, qt::NewContext(s.chunk), c.at, 0.5f);  // no body: skipped
    ScriptToken tokens[3] = {FloatToken(205, c.size), FloatToken(148, 2.0f), FloatToken(259, 6.0f)};
    Run(s, Parsed(168, &Cmd168_MoveInstancesInBox_ParseTokens, tokens, c.edge ? 3 : 2));
    if (!Near(body->rigid.momentum, c.momentum)) QT_FAIL(c.label);
  }
}

// The offset moves the centre in the agent's axes.
QT_TEST(BoxCommands, MoveInstancesInBoxOffsetCentre) {
  Scene s = NewScene(Vector4{1.0f, 0.0f, 0.0f, 1.0f});
  DynamicBody* body = Body(s, Vector4{1.0f, 0.0f, 5.0f, 1.0f});
  const ScriptToken tokens[] = {FloatToken(132, 2.0f), FloatToken(205, 4.0f), FloatToken(148, 1.5f)};
  Run(s, Parsed(168, &Cmd168_MoveInstancesInBox_ParseTokens, tokens, 3));
  QT_EXPECT_TRUE(Near(body->rigid.momentum, Vector4{0.0f, 0.0f, 1.5f, 0.0f}));
}

// 202 removes one trigger standing in the agent's box (its chunk puts it to sleep), never one
// outside it or of another kind; with none there nothing happens.
QT_TEST(BoxCommands, TriggerInstanceAtOwnBoxRemovesFirst) {
  Scene s = NewScene();
  InstanceContext* far = Stand(s.chunk, qt::NewContext(s.chunk), Vector4{5.0f, 0.0f, 0.0f, 1.0f}, 0.5f, kTriggerKind);
  InstanceContext* other = Stand(s.chunk, qt::NewContext(s.chunk), Vector4{0.2f, 0.0f, 0.0f, 1.0f}, 0.5f);
  Run(s, qt::NewCommand(202));
  QT_EXPECT_EQ(far->flags & kContextDormant, 0u);
  QT_EXPECT_EQ(other->flags & kContextDormant, 0u);

  InstanceContext* a = Stand(s.chunk, qt::NewContext(s.chunk), Vector4{0.3f, 0.0f, 0.0f, 1.0f}, 0.5f, kTriggerKind);
  InstanceContext* b = Stand(s.chunk, qt::NewContext(s.chunk), Vector4{-0.3f, 0.0f, 0.0f, 1.0f}, 0.5f, kTriggerKind);
  Run(s, qt::NewCommand(202));
  const u32 removed = ((a->flags & kContextDormant) != 0 ? 1u : 0u) + ((b->flags & kContextDormant) != 0 ? 1u : 0u);
  QT_EXPECT_EQ(removed, 1u);
  QT_EXPECT_EQ(far->flags & kContextDormant, 0u);
  QT_EXPECT_EQ(other->flags & kContextDormant, 0u);
}

// 166 hands the agents' notification the tagged size: a float as stored (a cube of that half size
// about the agent's box), 0 for a word of another kind (the box grown by 0.5). An agent 1.3 away
// is within the first only.
QT_TEST(BoxCommands, NotifyInstancesWithinPassesSize) {
  struct Case {
    const char* label;
    u32 kind;
    f32 value;
    bool notified;
  } cases[] = {{"half size", kTaggedFloat, 1.5f, true}, {"none", kTaggedFloat, -2.0f, false},
               {"an int word", kTaggedInt, 3.0f, false}};
  for (const Case& c : cases) {
    Scene s = NewScene();
    InstanceContext* near = qt::NewNotifiedAgent(s.chunk, Vector4{1.3f, 0.0f, 0.0f, 1.0f});
    ScriptCommand* command = qt::NewCommand(166);
    TaggedValue& word = Payload<TaggedValue>(command, 12);
    if (c.kind == kTaggedFloat) {
      InitTaggedFloat(&word, c.value);
    } else {
      InitTaggedInt(&word, static_cast<s32>(c.value));
    }
    qt::ClearCalls();
    Run(s, command);
    const bool notified = qt::Calls("AgentNotifyDamage") == 1 &&
                          qt::CallArg("AgentNotifyDamage", 0, 1) == GuestAddress(AgentContext(s.agent)) &&
                          GuestPointer<GameNode>(static_cast<u32>(qt::CallArg("AgentNotifyDamage", 0, 0)))->owner == near;
    if (notified != c.notified || (!c.notified && qt::Calls("AgentNotifyDamage") != 0)) QT_FAIL(c.label);
  }
}

// 198 gives the agent a box hull of the given full sizes, which its world box takes about its
// place.
QT_TEST(BoxCommands, SetCollisionBoxSize) {
  Scene s = NewScene(Vector4{1.0f, 2.0f, 3.0f, 1.0f});
  const ScriptToken tokens[] = {FloatToken(230, 2.0f), FloatToken(231, 4.0f), FloatToken(232, 6.0f)};
  Run(s, Parsed(198, &Cmd198_SetCollisionBoxSize_ParseTokens, tokens, 3));
  const auto* world = GuestPointer<BoundingBox>(GuestAddress(AgentContext(s.agent)) + 64);
  QT_EXPECT_TRUE(Near(world->min, Vector4{0.0f, 0.0f, 0.0f, 1.0f}));
  QT_EXPECT_TRUE(Near(world->max, Vector4{2.0f, 4.0f, 6.0f, 1.0f}));
}
