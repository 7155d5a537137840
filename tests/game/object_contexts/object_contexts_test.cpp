// Object instance contexts: the base's resources, model and default starter; the common start,
// damage and object events; the main object node.
#include "game/animation/joint_nodes.h"
#include "game/animation/ogi_node.h"
#include "game/instances/instance_node.h"
#include "game/testkit/animation/animation_kit.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/instances/creation_helper.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/props_holder.h"
#include "game/objects/object_contexts.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/instances/props_kit.h"
#include "game/testkit/objects/object_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/physics/rigid_body.h"
#include "game/testkit/qtest.h"

namespace {

// Slot numbers are added to this base, so an expected id names its slot directly: kFirstStarter +
// 2 is the starter in slot 2.
constexpr u16 kFirstStarter = qt::kFirstTestStarter;  // slot n holds kFirstStarter + n

// The slots filled run from 0 to starters - 1. default_behaviour sets bit 8 of header2, the lowest
// bit of its second byte on a little-endian layout, which DefaultStarterRules shows is needed for
// slot 0 to start without an override.
GameObject* ObjectWithStarters(GameResourcesPrototype* set, u16 id, u32 type, u32 starters,
                               bool default_behaviour = false) {
  GameObject* o = qt::NewObjectWithStarters(set, id, type, starters);
  if (default_behaviour) o->header2 |= 1u << 8;  // byte 13
  return o;
}

struct Queue {
  qt::QueuedStarter items[8];
  u32 count;
};
// Takes a copy of the queue, so later calls on the context do not change it. The items start
// zeroed, so a check that reads items[0] on an empty queue compares against zero, not stray
// memory.
Queue QueuedOn(InstanceContext* c) {
  Queue q{};
  q.count = qt::QueuedStarters(c, q.items, 8);
  return q;
}

ObjectEventCaller* NewObjectEvent(u32 kind) {
  ObjectEventCaller* e = qt::NewRecord<ObjectEventCaller>();
  e->kind = kind;
  return e;
}

DamageRecord Hit(u8 valid, f32 strength = 0.0f) { return qt::TestHit(valid, strength); }

}  // namespace

// An override is queued whatever byte 13 and the suppression flag say. Without one, slot 0 is
// queued only when byte 13 is set, starters are not suppressed and the slot does not hold 0xFFFF.
QT_TEST(ObjectContexts, DefaultStarterRules) {
  struct Case {
    const char* label;
    bool byte13;
    u16 override_id;
    bool suppressed;
    u16 slot0;
    // Signed and wider than an id, so -1 cannot collide with a u16 value.
    s32 queued;  // -1 none
  } cases[] = {
      {"byte 13 zero, no override", false, 0xFFFF, false, 0x21, -1},
      {"byte 13 set", true, 0xFFFF, false, 0x21, 0x21},
      {"an override, byte 13 zero", false, 0x55, false, 0x21, 0x55},
      {"an override while suppressed", true, 0x55, true, 0x21, 0x55},
      {"suppressed, no override", true, 0xFFFF, true, 0x21, -1},
      {"slot 0 empty", true, 0xFFFF, false, 0xFFFF, -1},
  };
  GameResourcesPrototype* set = qt::NewResourceSet();
  u16 id = 1;
  for (const Case& c : cases) {
    // A new id for each case gives it its own object in the shared set, so the slot 0 and byte 13
    // of one case do not leak into the next.
    qt::GameObjectSpec made(id++);
    made.Type(5).Script(c.slot0);
    if (c.byte13) made.DefaultBehaviour();
    qt::ObjectInstance o = qt::NewObjectInstance(5, made.Register(set));
    o.agent->starter_override = c.override_id;
    if (c.suppressed) o.agent->flags |= kStartersSuppressed;
    // A nonzero value makes the reset to 0 visible after the reinit.
    o.agent->start_word = 9;
    ReinitObjectContext(o.agent, set);
    const Queue q = QueuedOn(o.context);
    QT_EXPECT_EQ(q.count, c.queued < 0 ? 0u : 1u);
    if (q.count == 1) {
      QT_EXPECT_EQ(q.items[0].id, static_cast<u16>(c.queued));
      QT_EXPECT_EQ(q.items[0].flag, 1u);
      QT_EXPECT_EQ(q.items[0].other, static_cast<InstanceContext*>(nullptr));
    }
    QT_EXPECT_EQ(o.agent->start_word, 0u);
    // Holds for the suppressed cases too. In the row with no override the starter is still held
    // back, so this form of the call drops the flag only after the starter has been decided.
    QT_EXPECT_EQ(o.agent->flags & kStartersSuppressed, 0u);
  }
}

// Differs from the suppressed row of DefaultStarterRules: with the extra arguments 0 and 1 the
// flag is cleared before the default starter is considered, so the same setup queues one starter
// instead of none.
QT_TEST(ObjectContexts, RestartResetsTheLastDamageAndClearsSuppressionFirst) {
  GameResourcesPrototype* set = qt::NewResourceSet();
  qt::ObjectInstance o = qt::NewObjectInstance(5, ObjectWithStarters(set, 3, 5, 1, true));
  o.agent->flags |= kStartersSuppressed;
  o.agent->damage = Hit(1);
  ReinitObjectContext(o.agent, set, 0, 1);
  QT_EXPECT_EQ(QueuedOn(o.context).count, 1u);  // the suppression went before the starter
  QT_EXPECT_EQ(o.agent->damage.valid, 0u);
  QT_EXPECT_EQ(o.agent->damage.kind, 0u);
  // The reset is not a plain zero fill: valid and kind go to 0, but the point gets w = 1.
  QT_EXPECT_EQ(o.agent->damage.point.w, 1.0f);  // the default origin
}

QT_TEST(ObjectContexts, TheModelOfOgiSlot0GoesToTheModelNode) {
  GameResourcesPrototype* set = qt::NewResourceSet();
  const u32 model = qt::PutResourceRecord(set->tables[kOgiResources], 6, sizeof(Ogi));
  const u8 parents[2] = {255, 0};
  qt::MakeSkeleton(GuestPointer<Ogi>(model), 2, parents);
  GameObject* object = qt::GameObjectSpec(4).Type(5).Model(6).Register(set);
  // The low 12 bits of flags hold two six-bit counts: bits 0 to 5 the key points, bits 6 to 11 the
  // animator slots. Here 9 * 64 + 17 = 593, read back below as 9 and 17. The mask keeps the higher
  // bits as registered.
  object->flags = (object->flags & ~0xFFFu) | (9u << 6) | 17u;
  qt::ObjectInstance o = qt::NewObjectInstance(5, object);
  ReinitObjectContext(o.agent, set);  // no model node: nothing to give the model to
  auto* node = reinterpret_cast<ModelNode*>(InitOgiNode(qt::NewRecord<ModelNode>()));
  node->base.owner = o.context;
  // A node is attached by hand in two steps, the pointer in its class slot and the matching bit in
  // the classes mask; the two must agree. Class 3 is the model node.
  o.context->nodes.nodes[3] = &node->base;
  o.context->nodes.classes |= 1u << 3;
  ApplyObjectModel(o.agent, set);
  QT_EXPECT_EQ(node->model, model);
  // Asserted because the lines below follow this guest address into the animator and its tables.
  QT_ASSERT_NE(node->animator, 0u);
  const auto* an = GuestPointer<const OgiAnimator>(node->animator);
  QT_EXPECT_EQ(GuestPointer<const AnimatorTable>(an->slots)->count, 9u);
  QT_EXPECT_EQ(GuestPointer<const AnimatorTable>(an->key_points)->count, 17u);
}

// Each instance holds one use of the object, and the animation the object refers to is counted
// along with it, so two instances give 2 on animation 3 and destroying both gives them back.
QT_TEST(ObjectContexts, TwoContextsCountTheObjectsResourcesToTwoAndBack) {
  GameResourcesPrototype* set = qt::NewResourceSet();
  GameObject* object = qt::GameObjectSpec(7)
                           .Type(5)
                           .Reference(kReferencedAnimations, 3)
                           .Register(set);
  // Registering may already leave a count on the object, so the checks are relative to this value.
  const s32 before = qt::ResourceUsers(set->tables[kObjectResources], 7);
  qt::ObjectInstance a = qt::NewObjectInstance(5, object);
  qt::ObjectInstance b = qt::NewObjectInstance(5, object);
  QT_EXPECT_EQ(qt::ResourceUsers(set->tables[kObjectResources], 7), before + 2);
  QT_EXPECT_EQ(qt::ResourceUsers(set->tables[kAnimationResources], 3), 2);
  CallAgentOp(a.agent, agent_op::kDestroy, 3u);
  CallAgentOp(b.agent, agent_op::kDestroy, 3u);
  QT_EXPECT_LE(qt::ResourceUsers(set->tables[kObjectResources], 7), before);  // no users: gone or 0
  QT_EXPECT_LE(qt::ResourceUsers(set->tables[kAnimationResources], 3), 0);
  // Without a game object nothing is acquired or released.
  qt::ObjectInstance none = qt::NewObjectInstance(5, nullptr);
  QT_EXPECT_EQ(none.agent->object_id, 0xFFFFu);
  // There is no count to compare here; the destroy only has to run through with no object behind
  // it.
  CallAgentOp(none.agent, agent_op::kDestroy, 3u);
}

QT_TEST(ObjectContexts, CommonStartAppliesTheInstanceFlags) {
  // Flags bits 0 (dormant), 1, 2, 3 (owner 4, 10, 12), 8 (owner 3), 9, 15, 16, 17 (helper 8, 9, 10, 12).
  const u32 flags = 1u | 2u | 8u | (1u << 8) | (1u << 9) | (1u << 16);
  qt::ObjectInstance o =
      qt::NewObjectInstance(4, nullptr, qt::NewPropsList({nullptr, 0}, {nullptr, 0}, {nullptr, 0}, flags));
  // Starting from zero proves that the bits checked at the end were written by the start
  // operation.
  o.helper->events = 0;
  CallAgentOp(o.agent, agent_op::kStart, 0u);
  QT_EXPECT_EQ(o.context->flags & kContextDormant, kContextDormant);
  // The mask includes bit 10, which is not expected, so a wrongly set bit fails as well as a
  // missing one.
  QT_EXPECT_EQ(o.context->flags & ((1u << 4) | (1u << 10) | (1u << 12) | (1u << 3)), (1u << 4) | (1u << 12) | (1u << 3));
  // The helper was reset (0xFE003) before bits 8, 9, 10 and 12 were written.
  QT_EXPECT_EQ(o.helper->events, kEventsInitial | (1u << 8) | (1u << 10));
}

// The damage starter in slot 2 is queued in every row, even for an empty record; only storing the
// record depends on valid. The notice needs both the notify argument and owner bit 15.
QT_TEST(ObjectContexts, CommonDamage) {
  struct Case {
    const char* label;
    u8 valid;
    u32 notify;
    bool owner_bit15;
    bool stored;
    u32 notices;
  } cases[] = {
      {"an empty record", 0, 0, false, false, 0},
      {"a hit", 1, 0, false, true, 0},
      {"notified", 1, 1, true, true, 1},
      {"notify flag without the owner bit", 1, 1, false, true, 0},
  };
  GameResourcesPrototype* set = qt::NewResourceSet();
  GameObject* object = ObjectWithStarters(set, 2, 5, 3);
  for (const Case& c : cases) {
    // The call log is shared between cases, so without clearing it the notice of one row would be
    // counted in the next.
    qt::ClearCalls();
    qt::ObjectInstance o = qt::NewObjectInstance(5, object);
    Agent* node = qt::NewTestAgent();
    qt::AddNodeToContext(o.context, &node->prototype.base);
    if (c.owner_bit15) o.context->flags |= 1u << 15;
    InstanceContext* source = qt::NewContext(nullptr);
    const DamageRecord d = Hit(c.valid, 0.75f);
    CallAgentOp(o.agent, agent_op::kDamage, &d, source, c.notify);
    // 7 is the kind carried by the test hit; a fresh agent's record has kind 0, so 0 means nothing
    // was copied.
    QT_EXPECT_EQ(o.agent->damage.kind, c.stored ? 7u : 0u);
    const Queue q = QueuedOn(o.context);
    QT_ASSERT_EQ(q.count, 1u);
    QT_EXPECT_EQ(q.items[0].id, kFirstStarter + 2);
    QT_EXPECT_EQ(q.items[0].flag, 0u);
    QT_EXPECT_EQ(q.items[0].other, source);
    QT_ASSERT_EQ(qt::Calls("AgentNotifyDamage"), c.notices);
    if (c.notices != 0) {
      QT_EXPECT_EQ(qt::CallArg("AgentNotifyDamage", 0, 1), GuestAddress(source));
      // The log keeps raw argument values, so the float is compared by its bits, not converted to
      // an integer, which would turn 0.75 into 0.
      QT_EXPECT_EQ(static_cast<u32>(qt::CallArg("AgentNotifyDamage", 0, 2)), __builtin_bit_cast(u32, 0.75f));
    }
  }
}

QT_TEST(ObjectContexts, SuppressedStartersAndShortStarterTables) {
  GameResourcesPrototype* set = qt::NewResourceSet();
  // Suppressed: no starter from the start, the damage or an event.
  qt::ObjectInstance o = qt::NewObjectInstance(5, ObjectWithStarters(set, 2, 5, 8, true));
  o.agent->flags |= kStartersSuppressed;
  // Object events need owner bit 3 to run a starter. Without it the event below would queue
  // nothing for that reason, and the suppression would go untested.
  o.context->flags |= 1u << 3;
  const DamageRecord d = Hit(1);
  CallAgentOp(o.agent, agent_op::kDamage, &d, nullptr, 0u);
  CallAgentOp(o.agent, agent_op::kOnObjectEvent, NewObjectEvent(4), nullptr);
  QueueDefaultStarter(o.agent);
  QT_EXPECT_EQ(QueuedOn(o.context).count, 0u);
  // A starter count of exactly n does not run slot n: kind 2 uses slot 3 of a three-starter object.
  qt::ObjectInstance s = qt::NewObjectInstance(5, ObjectWithStarters(set, 3, 5, 3));
  s.context->flags |= 1u << 3;
  CallAgentOp(s.agent, agent_op::kOnObjectEvent, NewObjectEvent(2), nullptr);
  QT_EXPECT_EQ(QueuedOn(s.context).count, 0u);
  QueueStarterSlot(s.agent, 2, nullptr);
  QT_EXPECT_EQ(QueuedOn(s.context).count, 1u);
}

// Several kinds share a slot: 2, 3 and 15 use slot 3, while 7 and 9 use slot 7 and also share
// enable bit 18. Clearing bit 16 stops kind 6, yet kind 10 still reaches slot 6 with that bit
// clear.
QT_TEST(ObjectContexts, ObjectEventKindsRunTheirStarterSlots) {
  struct Case {
    const char* label;
    u32 kind;
    u32 clear_bit;  // helper enable bit cleared, 0 none
    s32 slot;       // -1 no starter
  } cases[] = {
      {"kind 2", 2, 0, 3},           {"kind 15", 15, 0, 3},       {"kind 3", 3, 0, 3},
      {"kind 4", 4, 0, 5},           {"kind 5", 5, 0, 4},         {"kind 6", 6, 0, 6},
      {"kind 7", 7, 0, 7},           {"kind 8", 8, 0, 8},         {"kind 9", 9, 0, 7},
      {"kind 13", 13, 0, 10},        {"kind 3 disabled", 3, 13, -1}, {"kind 4 disabled", 4, 19, -1},
      {"kind 5 disabled", 5, 15, -1}, {"kind 6 disabled", 6, 16, -1}, {"kind 7 disabled", 7, 18, -1},
      {"kind 8 disabled", 8, 17, -1}, {"kind 9 disabled", 9, 18, -1}, {"kind 10, bit 16 clear", 10, 16, 6},
  };
  GameResourcesPrototype* set = qt::NewResourceSet();
  // Eleven starters make slot 10, used by kind 13, the last valid slot, so no row fails for lack
  // of a starter.
  GameObject* object = ObjectWithStarters(set, 2, 5, 11);
  for (const Case& c : cases) {
    qt::ObjectInstance o = qt::NewObjectInstance(5, object);
    o.context->flags |= 1u << 3;
    if (c.clear_bit != 0) o.helper->events &= ~(1u << c.clear_bit);
    // A recognisable time shows that the recorded tick is taken from the context's own clock.
    GetContextClock(o.context)->time = 1234;
    InstanceContext* source = qt::NewContext(nullptr);
    CallAgentOp(o.agent, agent_op::kOnObjectEvent, NewObjectEvent(c.kind), source);
    const Queue q = QueuedOn(o.context);
    QT_ASSERT_EQ(q.count, c.slot < 0 ? 0u : 1u);
    if (c.slot < 0) {
      // A disabled kind is not recorded either: touch keeps the kind 0 of a fresh helper.
      QT_EXPECT_EQ(o.helper->touch.kind, 0u);
      continue;
    }
    QT_EXPECT_EQ(q.items[0].id, kFirstStarter + c.slot);
    QT_EXPECT_EQ(q.items[0].other, source);
    QT_EXPECT_EQ(o.helper->touch.kind, c.kind);
    QT_EXPECT_EQ(o.helper->touch.tick, 1234u);
  }
  // Owner bit 3 clear, or helper bit 10 set: no starter.
  qt::ObjectInstance quiet = qt::NewObjectInstance(5, object);
  CallAgentOp(quiet.agent, agent_op::kOnObjectEvent, NewObjectEvent(4), nullptr);
  qt::ObjectInstance off = qt::NewObjectInstance(5, object);
  off.context->flags |= 1u << 3;
  off.helper->events |= 1u << 10;
  CallAgentOp(off.agent, agent_op::kOnObjectEvent, NewObjectEvent(4), nullptr);
  QT_EXPECT_EQ(QueuedOn(quiet.context).count + QueuedOn(off.context).count, 0u);
}

// With helper bit 8 set, kind 3 is answered with damage when the source is a character, whether or
// not its own starter is enabled. Kind 4 is not answered, nor is a source without a character
// node. Helper bit 10 bypasses these conditions and the object's own starter.
QT_TEST(ObjectContexts, ObjectEventsHandADamageBack) {
  struct Case {
    const char* label;
    u32 source_type;
    u32 kind;
    bool bit10;          // helper bit 10: straight to the source's main object
    bool own_starter;    // kind's enable bit kept
    bool replied;
  } cases[] = {
      {"kind 3 disabled, to a character", 0, 3, false, false, true},
      {"kind 3 to a character", 0, 3, false, true, true},
      {"kind 4 to a character", 0, 4, false, true, false},
      {"kind 3 to an object without a character node", 5, 3, false, true, false},
      {"bit 10, to an object", 5, 4, true, true, true},
  };
  GameResourcesPrototype* set = qt::NewResourceSet();
  GameObject* object = ObjectWithStarters(set, 2, 5, 11);
  GameObject* target = ObjectWithStarters(set, 3, 5, 3);
  for (const Case& c : cases) {
    qt::ObjectInstance o = qt::NewObjectInstance(5, object);
    o.context->flags |= 1u << 3;
    o.helper->events |= 1u << 8;
    if (c.bit10) o.helper->events |= 1u << 10;
    // Bit 13 enables kind 3, the only kind used in a row that turns the starter off.
    if (!c.own_starter) o.helper->events &= ~(1u << 13);
    o.context->place->position = Vector4{4.0f, 5.0f, 6.0f, 1.0f};
    qt::ObjectInstance s = qt::NewObjectInstance(c.source_type, target);
    // A character takes the reply as a hit of 1 (its take-damage operation): from 10 health to 9,
    // no starter; another object queues its damage starter.
    const bool character = c.source_type == 0;
    // The reference is bound for both source types but used only for a character, since the other
    // helper does not have this layout.
    u32& health = reinterpret_cast<InstanceCreationHelperPlayableCharacter*>(s.helper)->state;
    // Health sits in bits 6 to 13 of state: 10 is stored as 640, and after a hit of 1 the shifted
    // and masked value reads 9.
    if (character) health |= 10u << 6;
    CallAgentOp(o.agent, agent_op::kOnObjectEvent, NewObjectEvent(c.kind), s.context);
    QT_EXPECT_EQ(QueuedOn(o.context).count, c.own_starter && !c.bit10 ? 1u : 0u);
    const DamageRecord& d = s.agent->damage;
    QT_EXPECT_EQ(d.valid, c.replied ? 1u : 0u);
    QT_EXPECT_EQ(QueuedOn(s.context).count, c.replied && !character ? 1u : 0u);
    if (character) QT_EXPECT_EQ((health >> 6) & 0xFFu, c.replied ? 9u : 10u);
    if (!c.replied) continue;
    QT_EXPECT_EQ(d.kind, kObjectEventDamage);
    QT_EXPECT_EQ(d.point.x, 4.0f);
    QT_EXPECT_EQ(d.point.z, 6.0f);
    // The reply takes x, y and z from the object's position but not its w, which was set to 1
    // above.
    QT_EXPECT_EQ(d.point.w, 0.0f);
    if (!character) QT_EXPECT_EQ(QueuedOn(s.context).items[0].other, o.context);
    // In the first row bit 13 is off, yet touch still holds kind 3, unlike the disabled kinds in
    // ObjectEventKindsRunTheirStarterSlots, which are left unrecorded.
    QT_EXPECT_EQ(o.helper->touch.kind, c.bit10 ? 0u : c.kind);  // bit 10: the event is not recorded
  }
}

// The rows list classes in differing orders, so the choice must follow the class preference and
// not the order in which nodes were attached.
QT_TEST(ObjectContexts, MainObjectNodePreferences) {
  struct Case {
    const char* label;
    u32 classes[3];
    u32 expected;  // 0: none
  } cases[] = {
      {"13 over 12", {12, 13, 0}, 13},
      {"20 over 18 and 19", {18, 19, 20}, 20},
      {"12 over 16", {16, 12, 0}, 12},
      {"only other classes", {1, 10, 0}, 0},
  };
  for (const Case& c : cases) {
    InstanceContext* context = qt::NewContext(nullptr);
    GameNode* nodes[24] = {};
    for (u32 k : c.classes) {
      // Zero pads the shorter rows, so class 0 itself cannot be used in a case.
      if (k == 0) continue;
      // The four extra bytes hold the word right behind the base node, which MainObjectContext
      // returns as the context's address. The value stored, such as 0x100D for class 13, is only a
      // marker to compare and must not be dereferenced.
      nodes[k] = InitGameNode_(static_cast<GameNode*>(MemoryAllocate(sizeof(GameNode) + 4)));
      *GuestPointer<u32>(GuestAddress(nodes[k]) + sizeof(GameNode)) = 0x1000u + k;
      context->nodes.nodes[k] = nodes[k];
      context->nodes.classes |= 1u << k;
    }
    QT_EXPECT_EQ(AgentNodeOf(context), c.expected != 0 ? nodes[c.expected] : nullptr);
    QT_EXPECT_EQ(GuestAddress(MainObjectContext(context)), c.expected != 0 ? 0x1000u + c.expected : 0u);
  }
  QT_EXPECT_EQ(MainObjectContext(nullptr), static_cast<ObjectInstanceContextBase*>(nullptr));
}

QT_TEST(ObjectContexts, BoxCentreContactDamageAndBodyVelocity) {
  GameResourcesPrototype* set = qt::NewResourceSet();
  qt::ObjectInstance o = qt::NewObjectInstance(5, ObjectWithStarters(set, 2, 5, 3));
  Vector4* box = reinterpret_cast<Vector4*>(o.context->collision.world_box);
  box[0] = Vector4{-2.0f, 0.0f, 4.0f, 1.0f};
  box[1] = Vector4{2.0f, 3.0f, 8.0f, 7.0f};
  Vector4 centre{};
  GetContextBoxCentre(o.agent, &centre);
  QT_EXPECT_EQ(centre.x, 0.0f);
  QT_EXPECT_EQ(centre.y, 1.5f);
  QT_EXPECT_EQ(centre.z, 6.0f);
  // x, y and z are midpoints, for example (0 + 3) / 2 = 1.5 for y. An averaged w would be 4, so 7
  // shows that it is carried over from box[1].
  QT_EXPECT_EQ(centre.w, 7.0f);  // the maximum's
  // The contact damage goes to the other instance's main object, from this owner.
  qt::ObjectInstance other = qt::NewObjectInstance(4, ObjectWithStarters(set, 3, 4, 3));
  o.context->place->position = Vector4{1.0f, 1.0f, 1.0f, 1.0f};
  auto* common = reinterpret_cast<ObjectInstanceContext*>(o.agent);
  SendContactDamage(common, other.context);
  QT_EXPECT_EQ(other.agent->damage.kind, kObjectEventDamage);
  QT_EXPECT_EQ(QueuedOn(other.context).items[0].other, o.context);
  SendContactDamage(common, qt::NewContext(nullptr));  // no main object: nothing
  // The body velocity reaches a body node only.
  const Vector4 v{0.0f, 2.0f, 0.0f, 0.0f};
  // Must come before the body is attached below, or the path without a body node would not be
  // exercised.
  SetBodyVelocity(common, &v);  // no body node: nothing
  RigidBody* body = FUN_002898e8(qt::NewRecord<RigidBody>());
  o.context->nodes.nodes[5] = &body->node;
  o.context->nodes.classes |= 1u << 5;
  SetBodyVelocity(common, &v);
  QT_EXPECT_EQ(body->velocity.y, 2.0f);
  QT_EXPECT_EQ(body->momentum.y, 2.0f);  // mass 1
  // The velocity passed in has w = 0, so this 1 shows that momentum.w is not taken from it.
  QT_EXPECT_EQ(body->momentum.w, 1.0f);
}
