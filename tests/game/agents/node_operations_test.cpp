// The object node's effects stop (by its keep flags), its contact-sound stop, the behaviour offer
// to a runner slot and the motion code's callback-word entry, on kit agents.
#include "game/agents/node_operations.h"
#include "game/agents/packet_node.h"
#include "game/agents/particle_set.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_node.h"
#include "game/libc/string.h"
#include "game/physics/object_rigid_body.h"
#include "game/script/behaviour_runner.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/command_kit.h"
#include "game/testkit/script/script_kit.h"

namespace {

void Slot24(InstanceNodeType0* node) { qt::NeighbourCall("Slot24", 0, node); }

// A definition of effect kind `kind` (bits 50-52 of its flags word), no effect.
u32 NewDefinition(u32 kind) {
  u8* d = static_cast<u8*>(qt::ZeroedRecord(112));
  const u32 high = kind << 18;
  memcpy(d + 4, &high, 4);
  const s16 none = -1;
  memcpy(d + 12, &none, 2);
  return GuestAddress(d);
}

InstanceNodeType0* NewEffectsNode(u32 flags) {
  Agent* node = qt::NewTestAgent();
  qt::NewAgentContext(nullptr, node);
  node->prototype.base.table =
      qt::ClassTable::New(48).Entry(agent_slot::kRemoveEffectTriggers, &Slot24).address();
  node->prototype.flags = flags;
  auto* set = InitParticleSet(qt::ZeroedRecord(kParticleSetBytes));
  AddParticleEmitter(set, NewDefinition(1));
  AddParticleEmitter(set, NewDefinition(2));
  node->particle_set = GuestAddress(set);
  node->trajectory = static_cast<Trajectory*>(qt::ZeroedRecord(272));
  node->perception_set = GuestAddress(qt::ZeroedRecord(144));
  return node;
}

}  // namespace

// Flag 0x100 stops the particle set's kind-1 effects (of a kind-1 and a kind-2 entry the second
// stays) instead of operation 24 (nothing without a set); 0x200 keeps the trajectory, 0x400000 the
// perceptions.
QT_TEST(NodeOperations, EffectsStopByFlags) {
  struct Case {
    const char* label;
    u32 flags;
    bool with_set;
    u32 entries_left;
    u32 slot24;
    bool keeps_trajectory;
    bool keeps_perceptions;
  };
  const Case cases[] = {
      {"none", 0, true, 2, 1, false, false},
      {"particles", kNodeParticleEffects, true, 1, 0, false, false},
      {"particles without a set", kNodeParticleEffects, false, 0, 0, false, false},
      {"keeps trajectory", kNodeKeepsTrajectory, true, 2, 1, true, false},
      {"keeps perceptions", kNodeKeepsPerceptions, true, 2, 1, false, true},
  };
  for (const Case& c : cases) {
    qt::ClearCalls();
    InstanceNodeType0* node = NewEffectsNode(c.flags);
    if (!c.with_set) node->particle_set = 0;
    StopNodeEffects(node);
    const u32 left = node->particle_set != 0 ? ParticleSetCount(GuestPointer<ParticleSet>(node->particle_set)) : 0;
    if (left != c.entries_left) QT_FAIL(c.label);
    if (left == 1) {
      // The kind-2 entry is the one that stays.
      const auto* set = GuestPointer<ParticleSet>(node->particle_set);
      u32 high = 0;
      memcpy(&high, GuestPointer<u8>(set->definitions[0]) + 4, 4);
      if ((high >> 18) != 2) QT_FAIL(c.label);
    }
    if (qt::Calls("Slot24") != c.slot24) QT_FAIL(c.label);
    if ((node->trajectory != nullptr) != c.keeps_trajectory) QT_FAIL(c.label);
    if ((node->perception_set != 0) != c.keeps_perceptions) QT_FAIL(c.label);
  }
}

// The contact sound is forgotten once stopped; with none (255) nothing changes.
QT_TEST(NodeOperations, ContactSoundStop) {
  InstanceNodeType0* node = NewEffectsNode(0);
  node->contact_voice = 3;
  StopContactSound(node);
  QT_EXPECT_EQ(node->contact_voice, 255u);
  StopContactSound(node);
  QT_EXPECT_EQ(node->contact_voice, 255u);
}

// A missing runner is made in the slot (its low byte) with the behaviour pending and answers 1; an
// existing one answers its own offer; a slot above 1 and a full heap make nothing and answer 0.
QT_TEST(NodeOperations, BehaviourOffer) {
  InstanceNodeType0* node = NewEffectsNode(0);
  auto* behaviour = static_cast<HeaderScript*>(qt::ZeroedRecord(64));
  auto* argument = reinterpret_cast<InstanceContext*>(qt::ZeroedRecord(16));
  QT_EXPECT_EQ(OfferNodeBehaviour(node, behaviour, argument, 0, 0x101u), 1);
  BehaviourRunner* made = node->runners[1];
  QT_ASSERT_NE(made, nullptr);
  QT_EXPECT_EQ(node->runners[0], nullptr);
  QT_EXPECT_EQ(made->agent, &node->prototype.base);
  QT_EXPECT_EQ(made->pending, behaviour);
  QT_EXPECT_EQ(made->pending_argument, argument);

  auto* other = static_cast<HeaderScript*>(qt::ZeroedRecord(64));
  QT_EXPECT_EQ(OfferNodeBehaviour(node, other, nullptr, 1, 1), 1);
  QT_EXPECT_EQ(node->runners[1], made);
  QT_EXPECT_EQ(made->pending, other);

  const u32 items = qt::HeapItemsInUse();
  QT_EXPECT_EQ(OfferNodeBehaviour(node, behaviour, argument, 0, 2), 0);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  qt::FillHeap();
  QT_EXPECT_EQ(OfferNodeBehaviour(node, behaviour, argument, 0, 0), 0);
  QT_EXPECT_EQ(node->runners[0], nullptr);
}

// The callback word is cleared only for a set first value and id 0xFFFF.
QT_TEST(NodeOperations, MotionCallbackWord) {
  struct Case {
    u32 x;
    u32 id;
    u32 after;
  };
  const Case cases[] = {{1, 0xFFFF, 0}, {0, 0xFFFF, 77}, {1, 0xFFFE, 77}};
  for (const Case& c : cases) {
    qr::guest::MotionCallbackWord() = 77;
    FUN_00229060(c.x, c.id);
    QT_EXPECT_EQ(qr::guest::MotionCallbackWord(), c.after);
  }
}

// The sound proxy id takes the tagged value's low 16 bits; an instance's active object node is its
// node of class 1 while slot 15 admits it; the body's contact notice goes to slot 27 of the touched
// instance's object node with the body owner's instance.
QT_TEST(NodeOperations, ProxyActiveNodeAndNotice) {
  Agent* agent = qt::NewTestAgent();
  InstanceContext* c = qt::NewAgentContext(nullptr, agent);
  const u32 tagged[2] = {3, 0xABCD1234u};
  SetSoundObject(&agent->prototype.base, tagged);
  QT_EXPECT_EQ(agent->prototype.resource_index, 0x1234u);

  QT_EXPECT_EQ(PacketNodeOf(qt::NewContext(nullptr)), nullptr);
  QT_EXPECT_EQ(PacketNodeOf(c), &agent->prototype.base);
  qt::Answer("AgentMayAct", 0);
  QT_EXPECT_EQ(PacketNodeOf(c), nullptr);

  Agent* owner = qt::NewTestAgent();
  InstanceContext* owner_context = qt::NewAgentContext(nullptr, owner);
  auto* body = qt::NewRecord<ObjectRigidBody>();
  body->owner_node = GuestAddress(owner);
  qt::ClearCalls();
  QT_EXPECT_EQ(FUN_00254730(body, qt::NewContext(nullptr)), 0);
  QT_EXPECT_EQ(qt::Calls("AgentNotifyDamage"), 0u);
  FUN_00254730(body, c);
  QT_EXPECT_EQ(qt::CallArg("AgentNotifyDamage", 0, 0), u64(GuestAddress(agent)));
  QT_EXPECT_EQ(qt::CallArg("AgentNotifyDamage", 0, 1), u64(GuestAddress(owner_context)));
}
