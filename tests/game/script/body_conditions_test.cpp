// The body, motion, attachment, message and perception conditions on a kit agent: the body rows
// (with and without a record, a dynamic body and the agent check), the checks that consume what
// they see, the user-message window at its edge ticks, the link index and the cycle angle in turns.
#include "game/agents/head_tracking.h"
#include "game/agents/perception_set.h"
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/libc/string.h"
#include "game/objects/attachment_node.h"
#include "game/physics/object_rigid_body.h"
#include "game/script/behaviour_runner.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/spatial_kit.h"

namespace {

// Each test builds a fresh kit agent, writes raw fields of the records that hang off it, and asks
// a condition by its number through Check, which returns the condition's answer as a float. A test
// usually asks once before the record exists, expecting 0.0, and again after filling it. The
// scripted return of AgentMayAct is state shared by the checks, so a test that sets it to 0 must
// put it back to 1 before a later check that should pass. Records are zeroed on allocation, so a
// field that a test does not write reads as zero or null.
ObjectRigidBody* GiveBody(InstanceNodeType0* agent) {
  auto* body = static_cast<ObjectRigidBody*>(MemoryAllocate(sizeof(ObjectRigidBody)));
  memset(body, 0, sizeof(ObjectRigidBody));
  agent->rigid_body = body;
  return body;
}
// Hangs a zeroed 928-byte block off the body and returns it as bytes, so that a caller can write a
// single byte by its offset. The body keeps a guest address, not a host pointer.
u8* GiveDynamicBody(ObjectRigidBody* body) {
  auto* dynamic = static_cast<u8*>(MemoryAllocate(928));
  memset(dynamic, 0, 928);
  body->dynamic_body = GuestAddress(dynamic);
  return dynamic;
}
// The default parameter of 0 suits conditions that take none. Checks that need a time, a window or
// an execution state call CheckFactoryCondition directly.
f32 Check(InstanceNodeType0* agent, u32 id, u32 parameter = 0) {
  return qt::CheckFactoryCondition(agent, id, parameter);
}

}  // namespace

QT_TEST(BodyConditions, BodyRows) {
  struct Row {
    const char* label;
    u32 id;
    u32 flags, control;
    // 0xFF is taken as the mark for no dynamic body, so a row cannot ask for a byte with all its
    // bits set. The row with 0xEB comes as near as it needs to: 0xEB is 0xFF without 4 and 16, the
    // two contact bits that the other rows expect to pass.
    u8 contacts;  // the dynamic body's byte +24; 0xFF: no dynamic body
    u32 parameter;
    f32 expected;
  };
  // Condition 105 reads the low four bits of flags_f and 106 the next four: 0x90 fails the first
  // and passes the second, 0x0F the reverse. For 147 and 53 a dynamic body changes the source of
  // the answer, from the flag bits to its byte 24, hence the rows that set a flag bit and still
  // expect 0.0.
  static const Row kRows[] = {
      {"body mode", 105, 0x9, 0, 0xFF, 0, 1.0f},
      {"body mode 1", 105, 0x1, 0, 0xFF, 0, 1.0f},
      {"no body mode", 105, 0x90, 0, 0xFF, 0, 0.0f},
      {"collider mode", 106, 0x90, 0, 0xFF, 0, 1.0f},
      {"collider mode 1", 106, 0x10, 0, 0xFF, 0, 1.0f},
      {"no collider mode", 106, 0x0F, 0, 0xFF, 0, 0.0f},
      {"on the ground", 87, 0, 1u << 1, 0xFF, 0, 1.0f},
      {"against a wall", 116, 0, 1u << 5, 0xFF, 0, 1.0f},
      {"against a wall, not on the ground", 87, 0, 1u << 5, 0xFF, 0, 0.0f},
      {"on the ground, not against a wall", 116, 0, 1u << 1, 0xFF, 0, 0.0f},
      {"touching an agent", 54, 1u << 19, 0, 0xFF, 0, 1.0f},
      {"touching the world only", 54, 1u << 20, 0, 0xFF, 0, 0.0f},
      {"world, no dynamic body", 147, 1u << 20, 0, 0xFF, 0, 1.0f},
      {"an agent only, no dynamic body", 147, 1u << 19, 0, 0xFF, 0, 0.0f},
      {"world bit ignored with a dynamic body", 147, 1u << 20, 0, 0, 0, 0.0f},
      {"dynamic world contact", 147, 0, 0, 4, 0, 1.0f},
      {"terrain: agent bit, param 0", 53, 1u << 19, 0, 0xFF, 0, 1.0f},
      {"terrain: world bit, param 0", 53, 1u << 20, 0, 0xFF, 0, 1.0f},
      {"terrain: neither bit", 53, (1u << 18) | (1u << 21), 0, 0xFF, 0, 0.0f},
      {"terrain: param 1 without a dynamic body", 53, 1u << 20, 0, 0xFF, 1, 0.0f},
      {"terrain: dynamic contact 4, param not read", 53, 0, 0, 16, 1, 1.0f},
      {"terrain: a dynamic body's other bits, flags not read", 53, 1u << 19, 0, 0xEB, 0, 0.0f},
      {"has a dynamic body", 162, 0, 0, 0, 0, 1.0f},
      {"no dynamic body", 162, 0, 0, 0xFF, 0, 0.0f},
  };
  for (const Row& r : kRows) {
    InstanceNodeType0* agent = qt::NewBehaviourAgent();
    // With no body at all the answer must be 0.0 for each row, whatever the row expects later.
    if (Check(agent, r.id, r.parameter) != 0.0f) QT_FAIL(r.label);
    ObjectRigidBody* body = GiveBody(agent);
    body->flags_f = r.flags;
    body->flags_g = r.control;
    if (r.contacts != 0xFF) GiveDynamicBody(body)[24] = r.contacts;
    if (Check(agent, r.id, r.parameter) != r.expected) QT_FAIL(r.label);
  }
  // The agent check guards the rows that ask for it, not the plain mode reads.
  struct Guarded {
    u32 id;
    bool checked;
  };
  // The ids marked false must still answer 1.0 while the agent may not act.
  static const Guarded kGuarded[] = {{87, true},   {116, true},  {54, true},   {147, true},
                                     {53, true},   {105, false}, {106, false}, {162, false},
                                     {125, false}, {108, false}};
  for (const Guarded& g : kGuarded) {
    InstanceNodeType0* agent = qt::NewBehaviourAgent();
    ObjectRigidBody* body = GiveBody(agent);
    // Between them these fields satisfy each listed condition but 162, so that a 0.0 can come from
    // the agent check alone. 0xFF fills both mode fields, bits 19 and 20 are the agent and world
    // contacts, and in flags_g bit 1 is the ground, bit 5 the wall and bit 20 the one that 125
    // consumes.
    body->flags_f = 0xFF | (1u << 19) | (1u << 20);
    body->flags_g = (1u << 1) | (1u << 5) | (1u << 20);
    body->carrier = qt::Instance(agent);
    // Given to 162 alone: with a zeroed dynamic body, 147 and 53 would read its empty contact byte
    // and answer 0.0 without the agent check having any part in it.
    if (g.id == 162) GiveDynamicBody(body);
    qt::SetReturn("AgentMayAct", 0);
    QT_EXPECT_EQ(Check(agent, g.id), g.checked ? 0.0f : 1.0f);
    qt::SetReturn("AgentMayAct", 1);
  }
  // The ground read: the instance the body rests on; without a record 0.0.
  InstanceNodeType0* bare = qt::NewBehaviourAgent();
  QT_EXPECT_EQ(Check(bare, 108), 0.0f);
  ObjectRigidBody* body = GiveBody(bare);
  // A body whose carrier is null answers like no body.
  QT_EXPECT_EQ(Check(bare, 108), 0.0f);
  body->carrier = qt::Instance(qt::NewBehaviourAgent());
  QT_EXPECT_EQ(Check(bare, 108), 1.0f);
}

// The head tracker's limit bits count only beside the bound bit (30), each its own bit.
QT_TEST(BodyConditions, HeadLimits) {
  static const u32 kIds[] = {93, 94, 95, 96, 97};  // bits 24 to 28
  // The ids and bits run in step: k = 2 pairs id 95 with bit 26, 0x04000000.
  for (u32 k = 0; k < 5; ++k) {
    const u32 id = kIds[k];
    const u32 bit = 1u << (24 + k);
    InstanceNodeType0* agent = qt::NewBehaviourAgent();
    QT_EXPECT_EQ(Check(agent, id), 0.0f);  // no head tracker
    agent->hearing = static_cast<HeadTrackingController*>(
        MemoryAllocate(sizeof(HeadTrackingController)));
    memset(agent->hearing, 0, sizeof(HeadTrackingController));
    struct Row {
      u32 joints;
      f32 expected;
    };
    // 0x1F000000 is bits 24 to 28 together. The last row sets the four other limits beside the
    // bound bit, so a condition that tested the whole group instead of its own bit would fail
    // here.
    const Row rows[] = {
        {kHeadBound | bit, 1.0f},
        {kHeadBound | 0x1F000000u, 1.0f},
        {bit, 0.0f},
        {kHeadBound, 0.0f},
        {kHeadBound | (0x1F000000u & ~bit), 0.0f},
    };
    for (const Row& r : rows) {
      agent->hearing->joints = r.joints;
      QT_EXPECT_EQ(Check(agent, id), r.expected);
    }
    // The last row left the condition failing; it must pass again before the agent check is turned
    // off, or the 0.0 below would prove nothing.
    agent->hearing->joints = kHeadBound | bit;
    qt::SetReturn("AgentMayAct", 0);
    QT_EXPECT_EQ(Check(agent, id), 0.0f);
    qt::SetReturn("AgentMayAct", 1);
  }
}

// The place's position on each axis, the height above the placement in force, the matrix's up
// component and the squared mover speed.
QT_TEST(BodyConditions, PositionsAndSpeed) {
  InstanceNodeType0* agent = qt::NewSpatialAgent(nullptr, Vector4{3.0f, 4.0f, -5.0f, 1.0f});
  QT_EXPECT_EQ(Check(agent, 119), 3.0f);
  QT_EXPECT_EQ(Check(agent, 120), 4.0f);
  QT_EXPECT_EQ(Check(agent, 121), -5.0f);
  // The height is signed: 4.0 - 1.5 gives 2.5, and 4.0 - 6.0 gives -2.0. With no placement the
  // plain height 4.0 comes back.
  agent->prototype.current_placement->position.y = 1.5f;
  QT_EXPECT_EQ(Check(agent, 110), 2.5f);
  agent->prototype.current_placement->position.y = 6.0f;
  QT_EXPECT_EQ(Check(agent, 110), -2.0f);
  agent->prototype.current_placement = nullptr;
  QT_EXPECT_EQ(Check(agent, 110), 4.0f);

  QT_EXPECT_EQ(Check(agent, 157), 1.0f);  // upright
  ObjectPlace* place = qt::Instance(agent)->place;
  // A tilt about x: 0.8 and 0.6 are its cosine and sine. The up component is element 5, so a read
  // of either neighbour off the diagonal would show as 0.6 or -0.6.
  const f32 rows[12] = {1, 0, 0, 0, 0, 0.8f, -0.6f, 0, 0, 0.6f, 0.8f, 0};
  for (u32 k = 0; k < 12; ++k) place->matrix.m[k] = rows[k];
  QT_EXPECT_EQ(Check(agent, 157), 0.8f);
  place->rotation = Vector4{1.0f, 0.0f, 0.0f, 0.0f};  // half a turn about x: upside down
  // The matrix still holds the tilt from above. The flag marks the rotation as the newer of the
  // two, so the answer must follow it to -1.0 and not stay at 0.8.
  place->flags |= kPlaceRotationNewer;
  QT_EXPECT_EQ(Check(agent, 157), -1.0f);

  // 1 + 4 + 9 = 14. The w of 1.0 is there to be left out; counting it would give 15.
  agent->mover->velocity = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  QT_EXPECT_EQ(Check(agent, 62), 14.0f);
  agent->mover = nullptr;
  QT_EXPECT_EQ(Check(agent, 62), 0.0f);
}

// The context's attachment bits (6 attached to a holder, 7 holds one) and its holder.
QT_TEST(BodyConditions, AttachmentState) {
  struct Row {
    u32 flags;
    bool holder;
    f32 attached, holds, is_attached;
  };
  // The third row sets all the flag bits but 6 and 7, and the fourth sets none but has a holder.
  // Together they show that 48 and 49 read the flags while 124 reads the holder pointer.
  static const Row kRows[] = {
      {1u << 6, false, 1.0f, 0.0f, 0.0f},
      {1u << 7, false, 0.0f, 1.0f, 0.0f},
      {~((1u << 6) | (1u << 7)), false, 0.0f, 0.0f, 0.0f},
      {0, true, 0.0f, 0.0f, 1.0f},
  };
  for (const Row& r : kRows) {
    InstanceNodeType0* agent = qt::NewBehaviourAgent();
    InstanceContext* self = qt::Instance(agent);
    self->flags = r.flags;
    if (r.holder) self->attachment_parent = qt::Instance(qt::NewBehaviourAgent());
    QT_EXPECT_EQ(Check(agent, 48), r.attached);
    QT_EXPECT_EQ(Check(agent, 49), r.holds);
    QT_EXPECT_EQ(Check(agent, 124), r.is_attached);
  }
}

// A link of the asked slot in the second link list, the list's count bounded by its 16 entries.
QT_TEST(BodyConditions, AttachmentInSlot) {
  InstanceNodeType0* holder = qt::NewBehaviourAgent();
  QT_EXPECT_EQ(Check(holder, 55, 3), 0.0f);  // no attachment node
  const u16 ids[] = {1};
  InstanceNodeType0* linked[1];
  qt::LinkKitAgents(holder, ids, 1, linked);
  auto* attachments = reinterpret_cast<AttachmentNode*>(
      GetGameNode_(&holder->prototype.base.owner->nodes, kAttachmentNodeClass));
  QT_EXPECT_EQ(Check(holder, 55, 3), 0.0f);  // no list
  auto* list = static_cast<AttachmentLinkList*>(MemoryAllocate(sizeof(AttachmentLinkList)));
  memset(list, 0, sizeof(AttachmentLinkList));
  attachments->links = list;
  AttachmentLink* links[kMaxLinks];
  // All 16 entries are filled whatever count a row sets, so a slot past the count does have a
  // matching link in the list, which the check must not reach.
  for (u32 i = 0; i < kMaxLinks; ++i) {
    links[i] = static_cast<AttachmentLink*>(MemoryAllocate(sizeof(AttachmentLink)));
    memset(links[i], 0, sizeof(AttachmentLink));
    // The value is widened before the shift, which is then done in 64 bits.
    links[i]->flags = u64{i + 1} << kLinkSlotShift;  // slots 1 to 16
    list->entries[i] = links[i];
  }
  struct Row {
    const char* label;
    u32 count;
    u32 parameter;
    f32 expected;
  };
  // Entry i holds slot i + 1. The parameter 0x103 keeps its low byte, 3, and so finds entry 2.
  static const Row kRows[] = {
      {"the first link's slot", 1, 1, 1.0f},
      {"a slot past the count", 1, 2, 0.0f},
      {"the last counted link", 2, 2, 1.0f},
      {"the list's last entry", 16, 16, 1.0f},
      {"a count past the entries", 31, 16, 1.0f},
      {"no such slot", 16, 17, 0.0f},
      {"the slot's low 8 bits", 16, 0x103, 1.0f},
      {"an empty list", 0, 1, 0.0f},
  };
  for (const Row& r : kRows) {
    list->count = r.count;
    if (Check(holder, 55, r.parameter) != r.expected) QT_FAIL(r.label);
  }
}

QT_TEST(BodyConditions, ConsumingChecksSeeOnce) {
  InstanceNodeType0* agent = qt::NewBehaviourAgent();
  // Bit 0 is set beside the consumed bit 20 to show that the check clears its own bit and leaves
  // the rest of the word.
  GiveBody(agent)->flags_g = (1u << 20) | 1u;
  QT_EXPECT_EQ(Check(agent, 125), 1.0f);
  QT_EXPECT_EQ(agent->rigid_body->flags_g, 1u);
  QT_EXPECT_EQ(Check(agent, 125), 0.0f);

  InstanceNodeType0* holder = qt::NewBehaviourAgent();
  const u16 ids[] = {1};
  InstanceNodeType0* linked[1];
  qt::LinkKitAgents(holder, ids, 1, linked);
  auto* attachments = reinterpret_cast<AttachmentNode*>(
      GetGameNode_(&holder->prototype.base.owner->nodes, kAttachmentNodeClass));
  attachments->state |= kStateListFreed;
  QT_EXPECT_EQ(Check(holder, 64), 1.0f);
  QT_EXPECT_EQ(Check(holder, 64), 0.0f);

  ExecutionState level{};
  // The value sits in the upper 16 bits and other flags in the lower. A match sets the upper half
  // to 0xFFFF and keeps 0x21, so asking for 7 a second time fails.
  level.flags = (7u << 16) | 0x21u;
  QT_EXPECT_EQ(qt::CheckFactoryCondition(agent, 117, 7, 0.0f, 0, 0.0f, &level), 1.0f);
  QT_EXPECT_EQ(level.flags, 0xFFFF0021u);
  QT_EXPECT_EQ(qt::CheckFactoryCondition(agent, 117, 7, 0.0f, 0, 0.0f, &level), 0.0f);
  // Every bit of the value becomes set, whichever it held.
  level.flags = (6u << 16) | 0x21u;
  // 6 has bit 0 clear, unlike 7. Setting just the bits outside 7 would turn a stored 7 into 0xFFFF
  // but a stored 6 into 0xFFFE, so this case tells the two apart.
  QT_EXPECT_EQ(qt::CheckFactoryCondition(agent, 117, 6, 0.0f, 0, 0.0f, &level), 1.0f);
  QT_EXPECT_EQ(level.flags, 0xFFFF0021u);
}

// 0.5 s is 4,500 ticks: the window's last tick passes, the next one fails; a message from the
// future never counts, one of this very tick does; an agent never messaged (tick 0) passes in the
// clock's first seconds.
QT_TEST(BodyConditions, UserMessageWindow) {
  // The scale is seconds per tick, and it must be set before the checks turn the 0.5 s window into
  // ticks.
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  struct Row {
    s32 arrival, now;
    s16 id;
    u32 id_asked;
    f32 any, equals;
  };
  // A message at tick 1000 is 4,500 ticks old at 5500 and passes, 4,501 at 5501 and fails. Arrival
  // 6000 at 5500 has a negative age, which a test of the upper limit alone would let through. The
  // id -1 still passes the check for any message, but does not equal 3.
  static const Row kRows[] = {
      {1000, 5500, 3, 3, 1.0f, 1.0f}, {1000, 5501, 3, 3, 0.0f, 0.0f},
      {1000, 1000, 3, 4, 1.0f, 0.0f}, {6000, 5500, 3, 3, 0.0f, 0.0f},
      {0, 4500, -1, 3, 1.0f, 0.0f},   {0, 4501, -1, 3, 0.0f, 0.0f},
      {1000, 1000, 3, 3, 1.0f, 1.0f},  // arrived at this very tick: not from the future
  };
  for (const Row& r : kRows) {
    InstanceNodeType0* agent = qt::NewBehaviourAgent();
    agent->prototype.user_message = r.id;
    agent->prototype.user_message_tick = r.arrival;
    QT_EXPECT_EQ(qt::CheckFactoryCondition(agent, 50, 0, 0.0f, r.now, 0.5f), r.any);
    QT_EXPECT_EQ(qt::CheckFactoryCondition(agent, 51, r.id_asked, 0.0f, r.now, 0.5f), r.equals);
  }
}

QT_TEST(BodyConditions, LinksCyclesAndSenses) {
  InstanceNodeType0* holder = qt::NewBehaviourAgent();
  QT_EXPECT_EQ(Check(holder, 73), 0.0f);
  QT_EXPECT_EQ(Check(holder, 109), 0.0f);
  QT_EXPECT_EQ(Check(holder, 118), 0.0f);
  // One entry: index 0 is the last.
  InstanceNodeType0* single = qt::NewBehaviourAgent();
  const u16 one[] = {4};
  InstanceNodeType0* only[1];
  qt::LinkKitAgents(single, one, 1, only);
  QT_EXPECT_EQ(Check(single, 109), 1.0f);
  const u16 ids[] = {1, 2, 3};
  InstanceNodeType0* linked[3];
  qt::LinkKitAgents(holder, ids, 3, linked);
  auto* attachments = reinterpret_cast<AttachmentNode*>(
      GetGameNode_(&holder->prototype.base.owner->nodes, kAttachmentNodeClass));
  QT_EXPECT_EQ(Check(holder, 73), 1.0f);
  QT_EXPECT_EQ(Check(holder, 118), 3.0f);
  // The count field holds up to 31; the list has 16 entries.
  struct CountRow {
    const char* label;
    u32 field;
    f32 reported;
  };
  static const CountRow kCounts[] = {{"full list", 16, 16.0f}, {"one past", 17, 16.0f}, {"field's top", 31, 16.0f}};
  // Saved because the index loop below relies on the real count of 3.
  const u32 state = attachments->state;
  for (const CountRow& r : kCounts) {
    attachments->state = (state & ~kStateCountMask) | r.field;
    if (Check(holder, 118) != r.reported) QT_FAIL(r.label);
  }
  attachments->state = state;
  for (u32 index = 0; index < 4; ++index) {
    // The index takes the five bits from 7 to 11, the mask 0xF80. With three links index 2 is the
    // last; index 3 lies past the end and must not count as last.
    attachments->state = (attachments->state & ~0xF80u) | (index << 7);
    QT_EXPECT_EQ(Check(holder, 109), index == 2 ? 1.0f : 0.0f);
  }

  struct Cycle {
    s32 angle;
    f32 turns;
  };
  // A full turn is 65536 units: 16384 / 65536 = 0.25. The value 32768 must read as half a turn
  // forward, not wrap to -0.5 as a signed 16-bit angle would.
  static const Cycle kCycles[] = {{0, 0.0f}, {16384, 0.25f}, {32768, 0.5f}};
  for (const Cycle& c : kCycles) {
    InstanceNodeType0* agent = qt::NewBehaviourAgent();
    auto* words = reinterpret_cast<s32*>(agent->trajectory);
    // Words 57, 58 and 59 of the trajectory answer 74, 75 and 76. Their different values show up a
    // check that reads its neighbour's word.
    words[57] = c.angle;
    words[58] = c.angle / 2;
    words[59] = c.angle / 4;
    QT_EXPECT_NEAR(Check(agent, 74), c.turns, 1e-6f);
    QT_EXPECT_NEAR(Check(agent, 75), c.turns / 2, 1e-6f);
    QT_EXPECT_NEAR(Check(agent, 76), c.turns / 4, 1e-6f);
  }
  // The cycles ask the agent check and a trajectory.
  InstanceNodeType0* turning = qt::NewBehaviourAgent();
  // This angle would read 0.25, so the 0.0 comes from the agent check, and after that from the
  // missing trajectory.
  reinterpret_cast<s32*>(turning->trajectory)[57] = 16384;
  qt::SetReturn("AgentMayAct", 0);
  QT_EXPECT_EQ(Check(turning, 74), 0.0f);
  qt::SetReturn("AgentMayAct", 1);
  turning->trajectory = nullptr;
  QT_EXPECT_EQ(Check(turning, 74), 0.0f);

  InstanceNodeType0* agent = qt::NewBehaviourAgent();
  QT_EXPECT_EQ(Check(agent, 112), 0.0f);
  auto* set = static_cast<PerceptionSet*>(MemoryAllocate(sizeof(PerceptionSet)));
  memset(set, 0, sizeof(PerceptionSet));
  auto* kinds = static_cast<u32*>(MemoryAllocate(8));
  kinds[0] = 2;
  kinds[1] = 1;
  // An entry is the guest address of a kind word, not the word itself, so the words must stay
  // allocated while the set is read. The value at the same index belongs to it: the word 2 goes
  // with 0.75, the word 1 with 0.25.
  set->entries[0] = GuestAddress(&kinds[0]);
  set->entries[1] = GuestAddress(&kinds[1]);
  set->values[0] = 0.75f;
  set->values[1] = 0.25f;
  set->count = 2;
  agent->perception_set = GuestAddress(set);
  QT_EXPECT_EQ(Check(agent, 112), 0.75f);
  QT_EXPECT_EQ(Check(agent, 113), 0.25f);
  // A set with two entries still answers 0.0 to a check that matches neither.
  QT_EXPECT_EQ(Check(agent, 111), 0.0f);
  qt::SetReturn("AgentMayAct", 0);
  QT_EXPECT_EQ(Check(agent, 112), 0.0f);
}
