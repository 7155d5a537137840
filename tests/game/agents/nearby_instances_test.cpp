// The notification of the instances around a node on the product's placement grid: the box (grown
// by 0.5, or a cube of the given half size), the instances it leaves out, the 64 it can hold and
// its answer.
#include "game/agents/nearby_instances.h"
#include "game/agents/perception_update.h"
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_node.h"
#include "game/instances/object_node.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/objects/object_instance_context.h"
#include "game/instances/instance_context.h"
#include "game/loading/chunk_data.h"
#include "game/script/behaviour_runner.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/instances/notified_agent_kit.h"
#include "game/testkit/qtest.h"

namespace {

// The notifying agent (at the origin unless told) in a chunk of its own, its box of half size 0.1.
struct Scene {
  ChunkData* chunk;
  InstanceContext* self;
  Agent* agent;
  explicit Scene(const Vector4& at = Vector4{0.0f, 0.0f, 0.0f, 1.0f}) {
    qt::InitInstanceFramework();
    chunk = qt::NewTestChunk();
    self = qt::NewNotifiedAgent(chunk, at);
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
// of a cube about its centre. The node itself is never notified; the others are told of its
// instance with no strength.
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
      // Below 1 a size still makes the cube: the grown box would reach 0.6.
      {"size 0.5, beyond", 0.5f, 0.65f, false},
  };
  for (const Case& c : cases) {
    Scene s;
    InstanceContext* other = qt::NewNotifiedAgent(s.chunk, Vector4{c.x, 0.0f, 0.0f, 1.0f});
    s.Notify(c.size);
    if ((Notified(other) == 1) != c.notified) QT_FAIL(c.label);
    if (Notified(s.self) != 0) QT_FAIL(c.label);
    if (c.notified && qt::CallArg("AgentNotifyDamage", 0, 1) != GuestAddress(s.self)) QT_FAIL(c.label);
    if (c.notified && qt::CallArg("AgentNotifyDamage", 0, 2) != 0u) QT_FAIL(c.label);  // no strength
  }
}

// The cube of a positive size is about the centre of the instance's box, on every side of each
// axis: the notifying agent stands at (1, 2, 3), the other instance (its box 0.1 about it) 2.05 or
// 2.15 from it along one axis, with size 2.
QT_TEST(NearbyInstances, TheCubeOnEachSide) {
  struct Case {
    const char* label;
    f32 dx, dy, dz;  // the other instance's offset
    bool notified;
  } cases[] = {
      {"+x inside", 2.05f, 0.0f, 0.0f, true},  {"+x beyond", 2.15f, 0.0f, 0.0f, false},
      {"-x inside", -2.05f, 0.0f, 0.0f, true}, {"-x beyond", -2.15f, 0.0f, 0.0f, false},
      {"+y inside", 0.0f, 2.05f, 0.0f, true},  {"+y beyond", 0.0f, 2.15f, 0.0f, false},
      {"-y inside", 0.0f, -2.05f, 0.0f, true}, {"-y beyond", 0.0f, -2.15f, 0.0f, false},
      {"+z inside", 0.0f, 0.0f, 2.05f, true},  {"+z beyond", 0.0f, 0.0f, 2.15f, false},
      {"-z inside", 0.0f, 0.0f, -2.05f, true}, {"-z beyond", 0.0f, 0.0f, -2.15f, false},
  };
  for (const Case& c : cases) {
    Scene s(Vector4{1.0f, 2.0f, 3.0f, 1.0f});
    InstanceContext* other =
        qt::NewNotifiedAgent(s.chunk, Vector4{1.0f + c.dx, 2.0f + c.dy, 3.0f + c.dz, 1.0f});
    s.Notify(2.0f);
    if ((Notified(other) == 1) != c.notified) QT_FAIL(c.label);
  }
}

// Left out: an instance marked removed, one lacking either required flag; with none notified the
// answer is the number found, 0, as it is for an instance outside any chunk.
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
  // Outside any chunk nothing is found: the answer is 0.
  s.self->chunk = nullptr;
  qt::ClearCalls();
  QT_EXPECT_EQ(s.Notify(0.0f), 0);
  QT_EXPECT_EQ(qt::Calls("AgentNotifyDamage"), 0u);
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
// the record holds reads the eight, and no further.
QT_TEST(NearbyInstances, ControllerIds) {
  const u16 ids[8] = {3, 9, 4, 4, 4, 4, 4, 12};
  struct Case {
    const char* label;
    u8 count;
    u32 id;
    bool listed;
  } cases[] = {{"first", 2, 3, true},      {"second", 2, 9, true},   {"not listed", 2, 12, false},
               {"count 0", 0, 3, false},   {"eighth", 8, 12, true},  {"count 200 reads eight", 200, 12, true},
               {"past the eighth", 200, 0, false},
               // The ninth u16 would be the count byte itself (and the zero byte after it).
               {"the count is no ninth id", 200, 200, false}};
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

// Where the gathering looks: the agent's own position, taken from its place's matrix when that is
// newer, or resolved for its behaviour runner in its own space. The agent stands at (5, 0, 0); the
// listed instance beside it is gathered, the one by the origin is not.
QT_TEST(NearbyInstances, TheGatheringLooksAroundTheAgent) {
  struct Case {
    const char* label;
    bool runner;       // a behaviour runner in the agent's first slot
    bool matrix_only;  // the place's matrix says (5, 0, 0), its position still the origin
  } cases[] = {
      {"its position", false, false},
      {"its newer matrix", false, true},
      {"resolved for its runner", true, false},
  };
  const u16 ids[] = {5};
  for (const Case& c : cases) {
    Scene s;
    ObjectPlace* place = s.self->place;
    if (c.matrix_only) {
      place->matrix.m[12] = 5.0f;
      place->matrix.m[15] = 1.0f;
      place->flags = (place->flags & ~kPlacePositionNewer) | kPlaceTranslationNewer;
    } else {
      const Vector4 at{5.0f, 0.0f, 0.0f, 1.0f};
      place->MoveTo(&at);
    }
    if (c.runner) {
      s.agent->runners[0] = ConstructScriptCall(
          static_cast<BehaviourRunner*>(MemoryAllocate(sizeof(BehaviourRunner))), &s.agent->prototype.base, 0);
    }
    InstanceContext* beside = Typed(s.chunk, 5.5f, 5);
    Typed(s.chunk, 0.5f, 5);
    InstanceContext* out[8];
    if (FUN_002349c0(Listing(ids, 1, 1), s.agent, out, 8) != 1u || out[0] != beside) QT_FAIL(c.label);
  }
}

// Whom the gathering leaves out: an instance lacking flag 0x10, one whose object node links no
// record (it has no type); an agent outside any chunk gathers nothing.
QT_TEST(NearbyInstances, WhomTheGatheringLeavesOut) {
  struct Case {
    const char* label;
    u32 cleared;  // instance flags taken from the second listed instance
    bool linked;  // the second instance's node links its record
    bool chunk;   // the agent is in the chunk
    u32 gathered;
  } cases[] = {
      {"both listed", 0, true, true, 2},
      {"without flag 0x10", 0x10u, true, true, 1},
      {"without a linked record", 0, false, true, 1},
      {"outside the chunk", 0, true, false, 0},
  };
  const u16 ids[] = {5};
  for (const Case& c : cases) {
    Scene s;
    Typed(s.chunk, 0.5f, 5);
    InstanceContext* second = Typed(s.chunk, 0.6f, 5);
    second->flags &= ~c.cleared;
    if (!c.linked) reinterpret_cast<Agent*>(GetGameNode_(&second->nodes, kObjectNodeClass))->prototype.linked_record = 0;
    if (!c.chunk) s.self->chunk = nullptr;
    Perception* p = Listing(ids, 1, 1);
    InstanceContext* out[8];
    if (FUN_002349c0(p, s.agent, out, 8) != c.gathered) QT_FAIL(c.label);
    u32 list[kNearbyQueryRoom];
    if (!c.chunk && FUN_002348b8(p, s.agent, list, 1u << kObjectNodeClass) != 0u) QT_FAIL(c.label);
  }
}
