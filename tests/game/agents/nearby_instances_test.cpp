// The notification of the instances around a node on the product's placement grid: the box (grown
// by 0.5, or a cube of the given half size), the instances it leaves out, the 64 it can hold and
// its answer.
#include "game/agents/instance_node.h"
#include "game/agents/object_node.h"
#include "game/instances/instance_context.h"
#include "game/loading/chunk_data.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/instances/notified_agent_kit.h"
#include "game/testkit/qtest.h"

namespace {

// The notifying agent at the origin in a chunk of its own, its box of half size 0.1.
struct Scene {
  ChunkData* chunk;
  InstanceContext* self;
  Agent* agent;
  Scene() {
    qt::InitInstanceFramework();
    chunk = qt::NewTestChunk();
    self = qt::NewNotifiedAgent(chunk, Vector4{0.0f, 0.0f, 0.0f, 1.0f});
    agent = reinterpret_cast<Agent*>(GetGameNode_(&self->nodes, kObjectNodeClass));
    qt::ClearCalls();
  }
  s32 Notify(f32 size) { return FUN_0022f018_n32(&agent->prototype.base, size); }
};

u32 Notified(const InstanceContext* c) {
  u32 n = 0;
  for (u32 i = 0; i < qt::Calls("AgentNotifyDamage"); ++i) {
    const auto* node = GuestPointer<const GameNode>(static_cast<u32>(qt::CallArg("AgentNotifyDamage", i, 0)));
    if (node->owner == c) ++n;
  }
  return n;
}

}  // namespace

// Size 0 grows the instance's box by 0.5 (0.6 from its centre); a positive size is the half size
// of a cube about its centre. The node itself is never notified.
QT_TEST(NearbyInstances, TheBoxOfTheNotification) {
  struct Case {
    const char* label;
    f32 size;
    f32 x;  // where the other instance stands (its box 0.1 about it)
    bool notified;
  } cases[] = {
      {"size 0, 0.6 away", 0.0f, 0.65f, true},  {"size 0, beyond", 0.0f, 0.75f, false},
      {"size -1, beyond", -1.0f, 0.75f, false}, {"size 2, 2 away", 2.0f, 2.05f, true},
      {"size 2, beyond", 2.0f, 2.15f, false},
  };
  for (const Case& c : cases) {
    Scene s;
    InstanceContext* other = qt::NewNotifiedAgent(s.chunk, Vector4{c.x, 0.0f, 0.0f, 1.0f});
    s.Notify(c.size);
    if ((Notified(other) == 1) != c.notified) QT_FAIL(c.label);
    if (Notified(s.self) != 0) QT_FAIL(c.label);
    if (c.notified && qt::CallArg("AgentNotifyDamage", 0, 1) != GuestAddress(s.self)) QT_FAIL(c.label);
  }
}

// Left out: an instance marked removed, one lacking either required flag; with none notified the
// answer is the number found, 0.
QT_TEST(NearbyInstances, WhomItLeavesOutAndWhatItAnswers) {
  Scene s;
  QT_EXPECT_EQ(s.Notify(0.0f), 0);
  InstanceContext* removed = qt::NewNotifiedAgent(s.chunk, Vector4{0.3f, 0.0f, 0.0f, 1.0f});
  removed->flags |= 0x1u;
  InstanceContext* no_touch = qt::NewNotifiedAgent(s.chunk, Vector4{0.3f, 0.0f, 0.0f, 1.0f});
  no_touch->flags &= ~0x8000u;
  InstanceContext* no_collision = qt::NewNotifiedAgent(s.chunk, Vector4{0.3f, 0.0f, 0.0f, 1.0f});
  no_collision->flags &= ~0x10u;
  QT_EXPECT_EQ(s.Notify(0.0f), 0);
  QT_EXPECT_EQ(qt::Calls("AgentNotifyDamage"), 0u);
  InstanceContext* taken = qt::NewNotifiedAgent(s.chunk, Vector4{0.3f, 0.0f, 0.0f, 1.0f});
  s.Notify(0.0f);
  QT_EXPECT_EQ(qt::Calls("AgentNotifyDamage"), 1u);
  QT_EXPECT_EQ(Notified(taken), 1u);
}

// At most 64 instances are notified.
QT_TEST(NearbyInstances, TheSixtyFifthIsNotNotified) {
  Scene s;
  for (u32 i = 0; i < 65; ++i) qt::NewNotifiedAgent(s.chunk, Vector4{0.3f, 0.0f, 0.0f, 1.0f});
  s.Notify(0.0f);
  QT_EXPECT_EQ(qt::Calls("AgentNotifyDamage"), 64u);
}
