// The notification of the instances around a node on the product's placement grid: the box (grown
// by 0.5, or a cube of the given half size), the instances it leaves out, the 64 it can hold and
// its answer.
#include "game/agents/nearby_instances.h"
#include "game/agents/perception_update.h"
#include "game/guest_map.h"
#include "game/instances/instance_node.h"
#include "game/instances/object_node.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/objects/object_instance_context.h"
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
  s32 Notify(f32 size) { return NotifyInstancesAround(&agent->prototype.base, size); }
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

namespace {

// A controller record listing `n` type ids (the count byte at +28 as given).
Perception* Listing(const u16* ids, u32 n, u8 count) {
  auto* p = qt::NewRecord<Perception>();
  memcpy(p->words_c, ids, 2 * n);
  reinterpret_cast<u8*>(p)[28] = count;
  p->gathering = 1u << kObjectNodeClass;
  return p;
}

// An instance of type `type` in the chunk's grid, its box reaching the unit cube about the origin.
InstanceContext* Typed(ChunkData* chunk, f32 x, u16 type) {
  InstanceContext* c = qt::NewNotifiedAgent(chunk, Vector4{x, 0.0f, 0.0f, 1.0f});
  auto* linked = qt::NewRecord<ObjectInstanceContextBase>();
  linked->object_id = static_cast<u16>(0x8000u | type);  // the top bit is not part of the type
  reinterpret_cast<Agent*>(GetGameNode_(&c->nodes, kObjectNodeClass))->prototype.linked_record = GuestAddress(linked);
  return c;
}

}  // namespace

// A controller's ids: the first at +12, then on; a count of 0 holds none; a count past the eight
// the record holds reads the eight.
QT_TEST(NearbyInstances, ControllerIds) {
  const u16 ids[8] = {3, 9, 4, 4, 4, 4, 4, 12};
  struct Case {
    const char* label;
    u8 count;
    u32 id;
    bool listed;
  } cases[] = {{"first", 2, 3, true},      {"second", 2, 9, true},   {"not listed", 2, 12, false},
               {"count 0", 0, 3, false},   {"eighth", 8, 12, true},  {"count 200 reads eight", 200, 12, true},
               {"past the eighth", 200, 0, false}};
  for (const Case& c : cases) {
    if (FUN_0023eff0(Listing(ids, 8, c.count), c.id) != c.listed) QT_FAIL(c.label);
  }
}

// The gathering keeps the instances of the listed types; bit 3 appends the played instance (a
// null entry when there is none); nothing gathered and bit 3 clear gives 0.
QT_TEST(NearbyInstances, PerceptionGathering) {
  Scene s;
  const u16 ids[] = {5};
  Perception* p = Listing(ids, 1, 1);
  InstanceContext* out[8];
  QT_EXPECT_EQ(FUN_002349c0(p, s.agent, out, 8), 0u);
  qr::guest::PlayerContextRef() = 0;
  p->kind = kPerceptionSensesPlayer;
  QT_ASSERT_EQ(FUN_002349c0(p, s.agent, out, 8), 1u);
  QT_EXPECT_TRUE(out[0] == nullptr);
  InstanceContext* player = qt::NewContext(nullptr);
  ReferenceRecord* holder = AddReference(player);
  qr::guest::PlayerContextRef() = GuestAddress(holder);
  InstanceContext* listed = Typed(s.chunk, 0.5f, 5);
  Typed(s.chunk, 0.5f, 6);
  QT_ASSERT_EQ(FUN_002349c0(p, s.agent, out, 8), 2u);
  QT_EXPECT_TRUE(out[0] == listed);
  QT_EXPECT_TRUE(out[1] == player);
  QT_EXPECT_EQ(FUN_002349c0(p, s.agent, out, 1), 1u);  // no room for the played instance
  u32 list[kNearbyQueryRoom];
  QT_EXPECT_EQ(FUN_002348b8(p, s.agent, list, 1u << kObjectNodeClass), 2u);  // both types
  qr::guest::PlayerContextRef() = 0;
}
