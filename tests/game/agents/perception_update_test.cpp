// The perception update on the kit's agents: which entries update (period, enabled byte, kinds
// without an update), the drift, the agent's own speed from its linked object, body or Mover, and
// the instances a kind-0 perception senses (strength, facing, distance, the direction, the fall
// that drifts, an instance at the agent's own position).
#include "game/agents/perception_set.h"
#include "game/agents/perception_update.h"
#include "game/core/clock.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/objects/object_instance_context.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/object_rigid_body.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"
#include "game/testkit/script/packet_kit.h"

namespace {

bool Near(f32 a, f32 b) { return a - b < 1e-4f && b - a < 1e-4f; }

constexpr u16 kSensedType = 7;  // the type id the kind-0 perceptions list
ChunkData* g_chunk;             // the chunk of the current Senses

// An agent at the origin of a chunk of its own with an empty perception set; the clock at 40 (ten
// seconds).
struct Senses {
  Agent* agent;
  PerceptionSet* set;
  TimeClock clock{kClockRunning, 40, 4};
  Senses() {
    qr::guest::TimeToTicks() = 0.25f;
    agent = qt::NewTestAgent();
    g_chunk = qt::NewTestChunk();
    qt::NewAgentContext(g_chunk, agent);
    qt::SetPlacePosition(AgentContext(agent), 0.0f, 0.0f, 0.0f);
    set = qt::NewRecord<PerceptionSet>();
    set->direction.w = 1.0f;
    agent->perception_set = GuestAddress(set);
  }
  // A perception of `kind` within [0, 1], updating every `period` seconds; a kind-0 one gathers
  // object nodes of type kSensedType.
  Perception* Add(u32 kind, f32 period, f32 value) {
    auto* p = qt::NewRecord<Perception>();
    p->kind = kind;
    p->gathering = 1u << 1;
    memcpy(p->words_c, &kSensedType, sizeof kSensedType);
    reinterpret_cast<u8*>(p)[28] = 1;  // one type id
    p->period = period;
    p->high = 1.0f;
    p->divisor = 1.0f;
    p->distance_scale = 100.0f;
    const u32 j = PerceptionCount(set);
    set->entries[j] = GuestAddress(p);
    set->enabled[j] = 1;
    set->values[j] = value;
    set->last_update[j] = 36;  // one second ago
    set->count = j + 1;
    return p;
  }
  void Update() { StepPerception(set, &clock, agent); }
};

// A sensed agent at (x, y, z) of type kSensedType with strength `strength` (the float at +8 of its
// linked record's word +16), in the chunk's placement grid with a box of half size 6, which reaches
// the unit cube about the agent that the gathering searches.
InstanceContext* Sensed(f32 x, f32 y, f32 z, f32 strength) {
  Agent* other = qt::NewTestAgent();
  InstanceContext* c = qt::NewAgentContext(g_chunk, other);
  qt::SetPlacePosition(c, x, y, z);
  c->flags |= qt::kQueriedInstance;
  qt::GiveBoxHull(c, Vector4{-6.0f, -6.0f, -6.0f, 1.0f}, Vector4{6.0f, 6.0f, 6.0f, 1.0f});
  qt::SortIntoChunk(g_chunk, c);
  auto* linked = qt::NewRecord<ObjectInstanceContextBase>();
  linked->object_id = kSensedType;
  u8* helper = qt::NewBlock(20);
  qt::FieldAt<f32>(helper, 8) = strength;
  linked->helper = reinterpret_cast<InstanceCreationHelperBase*>(helper);
  other->prototype.linked_record = GuestAddress(linked);
  return c;
}

Vector4 g_linked_velocity;
s32 LinkedVelocity(void*, Vector4* out) {
  *out = g_linked_velocity;
  return 1;
}

}  // namespace

QT_TEST(PerceptionUpdate, WhichEntriesUpdate) {
  struct Case {
    const char* label;
    f32 period;
    u8 enabled;
    u32 kind;
    f32 value_after;
    s32 last_after;
  };
  // Drift 1: an update adds 0.3.
  const Case cases[] = {
      {"period 0 updates", 0.0f, 1, 1, 0.5f, 40},
      {"a passed period updates", 1.0f, 1, 1, 0.5f, 40},
      {"a period not passed waits", 1.5f, 1, 1, 0.2f, 36},
      {"disabled keeps value and time", 0.0f, 0, 1, 0.2f, 36},
      {"a kind without an update takes the time only", 0.0f, 1, 5, 0.2f, 40},
      {"kind 3 has none either", 0.0f, 1, 3, 0.2f, 40},
      {"bits 0 to 2 are the kind", 0.0f, 1, 9, 0.5f, 40},
  };
  for (const Case& c : cases) {
    Senses s;
    Perception* p = s.Add(c.kind, c.period, 0.2f);
    p->drift = 1.0f;
    s.set->enabled[0] = c.enabled;
    s.Update();
    if (!Near(s.set->values[0], c.value_after) || s.set->last_update[0] != c.last_after) QT_FAIL(c.label);
  }
  // The drift's factor is 0.3 itself: a drift of 1 from 0 gives 0.3 to the bit.
  {
    Senses s;
    s.Add(1, 0.0f, 0.0f)->drift = 1.0f;
    s.Update();
    QT_EXPECT_EQ(s.set->values[0], 0.3f);
  }
  // Only the entries below the count update, however many the set holds.
  {
    Senses s;
    s.Add(1, 0.0f, 0.2f)->drift = 1.0f;
    s.Add(1, 0.0f, 0.2f)->drift = 1.0f;
    s.set->count = 1;
    s.Update();
    QT_EXPECT_TRUE(Near(s.set->values[0], 0.5f));
    QT_EXPECT_EQ(s.set->values[1], 0.2f);
    QT_EXPECT_EQ(s.set->last_update[1], 36);
  }
  // Period 0 updates on every call; the drift stops at the highest value.
  Senses s;
  s.Add(1, 0.0f, 0.2f)->drift = 1.0f;
  s.Update();
  s.Update();
  s.Update();
  QT_EXPECT_EQ(s.set->values[0], 1.0f);
}

QT_TEST(PerceptionUpdate, OwnSpeed) {
  struct Case {
    const char* label;
    bool linked, body;
    f32 expected;
  };
  // Mover velocity (3, 4, 0): 5; the body's (0, 0, 2): 2; the linked object's (1, 0, 0): 1; the
  // speed scale 0.1.
  const Case cases[] = {
      {"the mover", false, false, 0.5f},
      {"the physics-world body", false, true, 0.2f},
      {"the linked object first", true, true, 0.1f},
  };
  for (const Case& c : cases) {
    Senses s;
    Perception* p = s.Add(2, 0.0f, 0.0f);
    p->speed_scale = 0.1f;
    s.agent->mover->velocity = Vector4{3.0f, 4.0f, 0.0f, 1.0f};
    if (c.body) {
      s.agent->rigid_body = qt::NewRecord<ObjectRigidBody>();
      auto* b = qt::NewRecord<DynamicBody>();
      b->rigid.velocity = Vector4{0.0f, 0.0f, 2.0f, 1.0f};
      s.agent->rigid_body->dynamic_body = GuestAddress(b);
    }
    if (c.linked) {
      auto* linked = qt::NewRecord<ObjectInstanceContextBase>();
      linked->table = qt::ClassTable::New(16).Entry(agent_op::kGetPoint, &LinkedVelocity).address();
      g_linked_velocity = Vector4{1.0f, 0.0f, 0.0f, 1.0f};
      s.agent->prototype.linked_record = GuestAddress(linked);
    }
    s.Update();
    if (!Near(s.set->values[0], c.expected)) QT_FAIL(c.label);
  }
}

// The played instance, sensed under bit 3 whatever its type, has strength 0 when a record of its
// strength is missing: no object node, no linked record, or a linked record naming no strength
// record. Its facing term weighed 0, the value rises from -1 to exactly 0.
QT_TEST(PerceptionUpdate, APlayerWithoutAStrengthRecordIsSensedAtZero) {
  struct Case {
    const char* label;
    bool node, linked;
  } cases[] = {{"no object node", false, false},
               {"no linked record", true, false},
               {"no strength record", true, true}};
  const u32 saved = qr::guest::PlayerContextRef();
  for (const Case& c : cases) {
    Senses s;
    Perception* p = s.Add(kPerceptionSensesPlayer, 0.0f, -1.0f);
    p->low = -1.0f;
    InstanceContext* player = qt::NewContext(nullptr);
    if (c.node) {
      Agent* theirs = qt::NewTestAgent();
      player = qt::NewAgentContext(qt::NewTestChunk(), theirs);
      auto* linked = qt::NewRecord<ObjectInstanceContextBase>();
      theirs->prototype.linked_record = c.linked ? GuestAddress(linked) : 0;
    }
    qt::SetPlacePosition(player, 5.0f, 0.0f, 0.0f);
    auto* reference = qt::NewRecord<ReferenceRecord>();
    reference->target = player;
    qr::guest::PlayerContextRef() = GuestAddress(reference);
    s.Update();
    if (s.set->values[0] != 0.0f) QT_FAIL(c.label);
  }
  qr::guest::PlayerContextRef() = saved;
}

QT_TEST(PerceptionUpdate, SensingInstances) {
  // Nothing sensed: the value drifts from where it is (drift -1: down by 0.3), the direction is
  // (0, 0, 0, 1).
  {
    Senses s;
    s.Add(0, 0.0f, 0.5f)->drift = -1.0f;
    s.set->direction = Vector4{1.0f, 0.0f, 0.0f, 1.0f};
    s.Update();
    QT_EXPECT_TRUE(Near(s.set->values[0], 0.2f));
    QT_EXPECT_EQ(s.set->direction.x, 0.0f);
    QT_EXPECT_EQ(s.set->direction.w, 1.0f);
  }
  // One instance 5 along x with strength 0.8: q = 25 / 100, the value 0.8 x 0.75 = 0.6 jumps up at
  // once; the direction points from it to the agent.
  {
    Senses s;
    s.Add(0, 0.0f, 0.1f)->drift = -1.0f;
    InstanceContext* seen = Sensed(5.0f, 0.0f, 0.0f, 0.8f);
    s.Update();
    QT_EXPECT_TRUE(Near(s.set->values[0], 0.6f));
    QT_EXPECT_TRUE(Near(s.set->direction.x, -1.0f));
    // The same reading again is not below the value: it stays, without the drift.
    s.Update();
    QT_EXPECT_TRUE(Near(s.set->values[0], 0.6f));
    // A weaker reading next time (the first instance gone) drifts down instead of falling to it.
    seen->flags |= 0x1u;
    Sensed(5.0f, 0.0f, 0.0f, 0.2f);
    s.Update();
    QT_EXPECT_TRUE(Near(s.set->values[0], 0.3f));
  }
  // The direction points from the sensed instance to the agent on every axis: one at (0, 3, 4)
  // gives (0, -0.6, -0.8).
  {
    Senses s;
    s.Add(0, 0.0f, 0.0f);
    Sensed(0.0f, 3.0f, 4.0f, 0.8f);
    s.Update();
    QT_EXPECT_TRUE(Near(s.set->values[0], 0.6f));
    QT_EXPECT_TRUE(Near(s.set->direction.x, 0.0f));
    QT_EXPECT_TRUE(Near(s.set->direction.y, -0.6f));
    QT_EXPECT_TRUE(Near(s.set->direction.z, -0.8f));
    QT_EXPECT_EQ(s.set->direction.w, 1.0f);
  }
  // Positions are the places' newest: a place whose matrix moved since its position was written
  // is read at the matrix's translation (5 along x, as above), not at its old position.
  {
    Senses s;
    s.Add(0, 0.0f, 0.1f)->drift = -1.0f;
    InstanceContext* seen = Sensed(5.0f, 0.0f, 0.0f, 0.8f);
    seen->place->matrix.m[12] = 5.0f;
    seen->place->matrix.m[13] = 0.0f;
    seen->place->matrix.m[14] = 0.0f;
    seen->place->position = Vector4{50.0f, 0.0f, 0.0f, 1.0f};
    seen->place->flags |= kPlaceTranslationNewer;
    s.Update();
    QT_EXPECT_TRUE(Near(s.set->values[0], 0.6f));
    QT_EXPECT_EQ(seen->place->position.x, 5.0f);
  }
  // A sensed node without a linked record, or whose linked record names no strength record, has
  // strength 0: the value stays where it is (no drift).
  for (u32 missing = 0; missing < 2; ++missing) {
    Senses s;
    s.Add(0, 0.0f, 0.0f);
    InstanceContext* seen = Sensed(5.0f, 0.0f, 0.0f, 0.8f);
    Agent* theirs = reinterpret_cast<Agent*>(GetGameNode_(&seen->nodes, 1));
    if (missing == 0) {
      theirs->prototype.linked_record = 0;
    } else {
      GuestPointer<ObjectInstanceContextBase>(theirs->prototype.linked_record)->helper = nullptr;
    }
    s.Update();
    QT_EXPECT_EQ(s.set->values[0], 0.0f);
  }
  // An instance at the agent's own position adds its strength to the sum (over the divisor 2) but
  // nothing to the direction.
  {
    Senses s;
    s.Add(0, 0.0f, 0.0f)->divisor = 2.0f;
    Sensed(0.0f, 0.0f, 0.0f, 0.8f);
    Sensed(0.0f, 0.0f, 0.0f, 0.4f);
    s.Update();
    QT_EXPECT_TRUE(Near(s.set->values[0], 0.6f));
    QT_EXPECT_EQ(s.set->direction.x, 0.0f);
    QT_EXPECT_EQ(s.set->direction.y, 0.0f);
    QT_EXPECT_EQ(s.set->direction.z, 0.0f);
  }
  // A zero divisor or distance scale in the record puts nothing non-finite into the value.
  {
    Senses s;
    Perception* p = s.Add(0, 0.0f, 0.0f);
    p->divisor = 0.0f;
    p->distance_scale = 0.0f;
    Sensed(0.0f, 0.0f, 0.0f, 0.8f);
    s.Update();
    QT_EXPECT_EQ(s.set->values[0], 0.0f);
  }
}

QT_TEST(PerceptionUpdate, TheFacingTerm) {
  // The sensed agent 5 away on one axis faces along its place's row 2; its own kind-2 perception
  // holds 0.5, so facing the agent gives 2 x 0.5 x 1 and facing away -1.
  struct Case {
    const char* label;
    Vector4 at;      // the sensed agent's position
    Vector4 facing;  // its place's row 2
    bool takes_part;
    bool has_speed_perception;
    f32 expected;
  };
  const Vector4 kOnZ{0.0f, 0.0f, 5.0f, 1.0f}, kToAgent{0.0f, 0.0f, -1.0f, 0.0f};
  const Case cases[] = {
      {"facing the agent", kOnZ, kToAgent, true, true, 1.0f},
      {"facing away", kOnZ, Vector4{0.0f, 0.0f, 1.0f, 0.0f}, true, true, -1.0f},
      {"facing the agent along x", Vector4{5.0f, 0.0f, 0.0f, 1.0f}, Vector4{-1.0f, 0.0f, 0.0f, 0.0f}, true, true, 1.0f},
      {"facing the agent along y", Vector4{0.0f, -5.0f, 0.0f, 1.0f}, Vector4{0.0f, 1.0f, 0.0f, 0.0f}, true, true, 1.0f},
      {"facing across", kOnZ, Vector4{1.0f, 0.0f, 0.0f, 0.0f}, true, true, 0.0f},
      {"no part in contacts", kOnZ, kToAgent, false, true, 0.0f},
      {"no kind-2 perception", kOnZ, kToAgent, true, false, 0.0f},
  };
  for (const Case& c : cases) {
    Senses s;
    qt::ClearCalls();
    InstanceContext* other = Sensed(c.at.x, c.at.y, c.at.z, 0.0f);
    Agent* theirs = reinterpret_cast<Agent*>(GetGameNode_(&other->nodes, 1));
    auto* set = qt::NewRecord<PerceptionSet>();
    auto* speed = qt::NewRecord<Perception>();
    speed->kind = c.has_speed_perception ? 2 : 1;
    set->entries[0] = GuestAddress(speed);
    set->values[0] = 0.5f;
    set->count = 1;
    theirs->perception_set = GuestAddress(set);
    other->place->matrix.m[8] = c.facing.x;
    other->place->matrix.m[9] = c.facing.y;
    other->place->matrix.m[10] = c.facing.z;
    qt::SetReturn("AgentMayAct", c.takes_part ? 1 : 0);  // a return set stays: each row sets its own
    if (!Near(FUN_00234e70(0, s.agent, other), c.expected)) QT_FAIL(c.label);
  }
}
