// The attachment, release and force-volume commands on kit agents: the drop's modes and its
// holder bit, the throw's arc with a negative gravity word and with no horizontal distance, the
// springs taken off without a node made, agent reference 2 released, the detach request, and the
// force volume switched or left.
#include "game/agents/focus.h"
#include "game/core/heap.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/libc/string.h"
#include "game/objects/attachment_node.h"
#include "game/objects/attachment_ops.h"
#include "game/objects/object_instance_context.h"
#include "game/physics/body_table.h"
#include "game/physics/object_rigid_body.h"
#include "game/script/commands/linked_commands.h"
#include "game/script/tagged_value.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/packet_kit.h"
#include "game/testkit/script/spatial_kit.h"
#include "game/testkit/script/token_kit.h"
#include "game/testkit/world/world_kit.h"
#include "game/world/placement_query.h"

namespace {

struct Held {
  InstanceNodeType0* agent;
  BehaviourRunner* runner;
  InstanceNodeType0* objects[2];
};
InstanceContext* ContextOf(InstanceNodeType0* a) { return a->prototype.base.owner; }
// The agent holding `count` objects as riders.
Held Hold(u32 count) {
  Held h{};
  h.agent = qt::NewBehaviourAgent();
  h.runner = qt::AgentRunner(h.agent, 0);
  InstanceContext* self = ContextOf(h.agent);
  for (u32 i = 0; i < count; ++i) {
    h.objects[i] = qt::NewBehaviourAgent();
    InstanceContext* o = ContextOf(h.objects[i]);
    QT_EXPECT_TRUE(AttachRider(AttachmentsOf(self), self, o, 0, nullptr) != 0);
    o->attachment_parent = self;
    o->flags |= kContextAttached | 0x100u;
  }
  self->flags |= kContextHasAttachments;
  return h;
}
TaggedValue Float(f32 v) {
  TaggedValue t = 0;
  InitTaggedFloat(&t, v);
  return t;
}
u32 VolumeClass(GameNode*) { return 7; }
f32 LaunchArg(u32 call, u32 arg) {
  return __builtin_bit_cast(f32, static_cast<u32>(qt::CallArg("AgentLaunch", call, arg)));
}

}  // namespace

QT_TEST(AttachmentCommands, DropModes) {
  struct Row {
    const char* label;
    u32 mode;
    bool dropped;
    u32 launches, let_go;
  };
  const Row kRows[] = {{"mode 0: no mode call", 0, true, 0, 0},
                       {"mode 1: launched", 1, true, 1, 0},
                       {"mode 4: nothing", 4, false, 0, 0},
                       {"mode 7: nothing", 7, false, 0, 0}};
  for (const Row& r : kRows) {
    qt::ClearCalls();
    Held h = Hold(2);
    InstanceContext* o = ContextOf(h.objects[0]);
    o->flags |= 0x8000u;
    const qt::CommandWord w[] = {{12, (r.mode << 24) | (255u << 16) | (1u << 29) | 12u}};
    qt::RunFactoryCommand(h.runner, 48, w, 1);
    const bool dropped = o->attachment_parent == nullptr;
    if (dropped != r.dropped || qt::Calls("AgentLaunch") != r.launches) QT_FAIL(r.label);
    if (!r.dropped) continue;
    if ((o->flags & (kContextAttached | 0x100u)) != 0) QT_FAIL(r.label);
    if (qt::Calls("AgentNotifyDamage") != 1) QT_FAIL(r.label);  // the release notice
    if (o->pending_messages == nullptr) QT_FAIL(r.label);        // the event
    // One attachment is left: the holder keeps its bit.
    if ((ContextOf(h.agent)->flags & kContextHasAttachments) == 0) QT_FAIL(r.label);
  }
  // Mode 1 hands on the object's mover velocity as the drop leaves it (the holder's) with
  // gravity -1.
  Held h = Hold(1);
  *GuestPointer<Vector4>(GuestAddress(h.agent->mover) + 32) = Vector4{1.0f, 2.0f, 3.0f, 0};
  const qt::CommandWord w[] = {{12, (1u << 24) | (255u << 16) | 0xFFFFu}};
  qt::RunFactoryCommand(h.runner, 48, w, 1);
  QT_ASSERT_EQ(qt::Calls("AgentLaunch"), 1u);
  QT_EXPECT_EQ(LaunchArg(0, 1), -1.0f);
  QT_EXPECT_EQ(LaunchArg(0, 3), 2.0f);
  QT_EXPECT_EQ(ContextOf(h.agent)->flags & kContextHasAttachments, 0u);  // the last one
}

QT_TEST(AttachmentCommands, ThrowArcs) {
  struct Row {
    const char* label;
    f32 gravity, x, y, speed;
    f32 vx, vy;
  };
  // From the origin to (4, y): d = 4, t = 4 / s.
  const Row kRows[] = {{"gravity 10, speed 2: t 2", 10.0f, 4.0f, 0.0f, 2.0f, 2.0f, 10.0f},
                       {"a negative word arcs with 30", -1.0f, 4.0f, 0.0f, 2.0f, 2.0f, 30.0f},
                       {"straight above: no division", 10.0f, 0.0f, 5.0f, 2.0f, 0.0f, 0.0f},
                       {"speed 0: no division", 10.0f, 4.0f, 0.0f, 0.0f, 0.0f, 0.0f}};
  for (const Row& r : kRows) {
    qt::ClearCalls();
    Held h = Hold(2);
    qt::SetPlacePosition(ContextOf(h.objects[0]), 0.0f, 0.0f, 0.0f);
    // The target is the holder's focus position (point selector 246 of the agent itself, space 0).
    StoreFocusPosition(h.agent, Vector4{r.x, r.y, 0.0f, 1.0f});
    const qt::CommandWord w[] = {
        {12, 255u | 255u << 12 | 246u << 20}, {32, Float(r.gravity)}, {36, Float(r.speed)}};
    qt::RunFactoryCommand(h.runner, 49, w, 3);
    if (qt::Calls("AgentLaunch") != 1) QT_FAIL(r.label);
    if (LaunchArg(0, 1) != r.gravity) QT_FAIL(r.label);  // handed on as read
    if (LaunchArg(0, 2) != r.vx || LaunchArg(0, 3) != r.vy) QT_FAIL(r.label);
    // The throw clears the holder's bit with another attachment left.
    if ((ContextOf(h.agent)->flags & kContextHasAttachments) != 0) QT_FAIL(r.label);
  }
}

QT_TEST(AttachmentCommands, SpringsReleaseAndDetach) {
  InstanceNodeType0* lone = qt::NewBehaviourAgent();
  qt::RunFactoryCommand(qt::AgentRunner(lone, 0), 81, nullptr, 0);
  QT_EXPECT_TRUE(AttachmentsOfContext(ContextOf(lone)) == nullptr);

  Held h = Hold(1);
  InstanceContext* o = ContextOf(h.objects[0]);
  h.agent->agent_ref2 = o;
  const qt::CommandWord w[] = {{12, 21u}};
  qt::RunFactoryCommand(h.runner, 95, w, 1);
  QT_EXPECT_EQ(LinkedCount(AttachmentsOfContext(ContextOf(h.agent))), 0u);
  QT_EXPECT_TRUE(h.agent->agent_ref2 == o);        // kept
  QT_EXPECT_TRUE(o->pending_messages != nullptr);

  o->flags |= kContextAttached;
  qt::RunFactoryCommand(qt::AgentRunner(h.objects[0], 0), 77, nullptr, 0);
  QT_EXPECT_EQ(o->flags & kContextAttached, 0u);
}

QT_TEST(AttachmentCommands, ForceVolume) {
  struct Row {
    const char* label;
    u32 switches;
    u16 before, after;
  };
  const Row kRows[] = {{"no keyword keeps it on", 0, 1, 1},
                       {"no keyword keeps it off", 0, 0, 0},
                       {"on", 1, 0, 1},
                       {"off", 2, 1, 0}};
  for (const Row& r : kRows) {
    InstanceNodeType0* agent = qt::NewBehaviourAgent();
    ChunkData* chunk = qt::NewTestChunk();
    ContextOf(agent)->chunk = chunk;
    qt::PlaceInstance(ContextOf(agent), Vector4{0.0f, 0.0f, 0.0f, 1.0f}, 0.0f, 1.0f, 0.5f);
    InstanceNodeType0* volume = qt::NewBehaviourAgent();
    u8* node = static_cast<u8*>(MemoryAllocate(400));
    GameNode* v = qt::NewKitNode(node, 400, qt::DefaultNodeClass(16, &VolumeClass).address());
    qt::AddNodeToContext(ContextOf(volume), v);
    *GuestPointer<u16>(GuestAddress(v) + 384) = r.before;
    // The volume's box overlaps the agent's; a volume-kind instance apart from it is not found.
    qt::PlaceInstance(ContextOf(volume), Vector4{0.75f, 0.0f, 0.0f, 1.0f}, 0.0f, 1.0f, 0.5f);
    qt::PlaceWorldInstance(chunk, ContextOf(volume), ContextOf(volume)->nodes.classes | 0x80u);
    InstanceNodeType0* apart = qt::NewBehaviourAgent();
    qt::PlaceInstance(ContextOf(apart), Vector4{5.0f, 0.0f, 0.0f, 1.0f}, 0.0f, 1.0f, 0.5f);
    qt::PlaceWorldInstance(chunk, ContextOf(apart), ContextOf(apart)->nodes.classes | 0x80u);
    const qt::CommandWord w[] = {{12, Float(1.5f)}, {16, Float(0.0f)}, {20, Float(-2.0f)},
                                 {48, r.switches}};
    ScriptCommand* c = qt::NewFactoryCommand(165, w, 4);
    qt::ExecuteCommand(c, qt::AgentRunner(agent, 0));
    if (*GuestPointer<u16>(GuestAddress(v) + 384) != r.after) QT_FAIL(r.label);
    const Vector4 f = *GuestPointer<Vector4>(GuestAddress(v) + 368);
    if (f.x != 1.5f || f.z != -2.0f || f.w != 1.0f) QT_FAIL(r.label);
    if (*GuestPointer<f32>(GuestAddress(c) + 32) != 1.5f) QT_FAIL(r.label);
    qt::DestroyFactoryCommand(c);
  }
}

namespace {

// The agent's Agent record made with its owner, as the attach reaches the holder through it.
void OwnRecord(InstanceNodeType0* a) {
  auto* record = reinterpret_cast<ObjectInstanceContextBase*>(qt::KitAgentRecord(a, 0));
  record->owner = ContextOf(a);
}

}  // namespace

QT_TEST(AttachmentCommands, AttachChoosesHolderAndObject) {
  const u16 ids[2] = {1, 2};
  struct Row {
    const char* label;
    u32 bits;
    s32 attached;  // which linked object ends attached to the agent (-1 none)
  };
  const Row kRows[] = {{"entry 0: the first", (0u << 17) | (255u << 3), 0},
                       {"entry = count: nothing", (2u << 17) | (255u << 3), -1},
                       {"agent reference 2", (15u << 17) | (255u << 3) | 2u, 1},
                       {"source 3: nothing", (15u << 17) | (255u << 3) | 3u, -1}};
  for (const Row& r : kRows) {
    InstanceNodeType0* agent = qt::NewBehaviourAgent();
    InstanceNodeType0* linked[2];
    qt::LinkKitAgents(agent, ids, 2, linked);
    OwnRecord(agent);
    agent->agent_ref2 = ContextOf(linked[1]);
    const qt::CommandWord w[] = {{12, r.bits}};
    qt::RunFactoryCommand(qt::AgentRunner(agent, 0), 47, w, 1);
    for (s32 j = 0; j < 2; ++j) {
      const bool held = ContextOf(linked[j])->attachment_parent == ContextOf(agent);
      if (held != (j == r.attached)) QT_FAIL(r.label);
    }
    if (r.attached >= 0 && (ContextOf(agent)->flags & kContextHasAttachments) == 0) {
      QT_FAIL(r.label);
    }
  }
  // Keyword 160: the focus object holds the agent.
  InstanceNodeType0* agent = qt::NewBehaviourAgent();
  InstanceNodeType0* focus = qt::NewBehaviourAgent();
  OwnRecord(focus);
  agent->prototype.focus.instance = ContextOf(focus);
  agent->prototype.flags |= kAgentFocusInstance;
  const qt::CommandWord reverse[] = {{12, (15u << 17) | (255u << 3) | (1u << 23)}};
  qt::RunFactoryCommand(qt::AgentRunner(agent, 0), 47, reverse, 1);
  QT_EXPECT_TRUE(ContextOf(agent)->attachment_parent == ContextOf(focus));
  QT_EXPECT_TRUE((ContextOf(agent)->flags & kContextAttached) != 0);
  // A removed agent reference 2 attaches only under the keep bit.
  InstanceNodeType0* keeper = qt::NewBehaviourAgent();
  InstanceNodeType0* gone = qt::NewBehaviourAgent();
  OwnRecord(keeper);
  ContextOf(gone)->flags |= 1u;
  keeper->agent_ref2 = ContextOf(gone);
  const qt::CommandWord ref2[] = {{12, (15u << 17) | (255u << 3) | 2u}};
  qt::RunFactoryCommand(qt::AgentRunner(keeper, 0), 47, ref2, 1);
  QT_EXPECT_TRUE(keeper->agent_ref2 == nullptr);
  QT_EXPECT_TRUE(ContextOf(gone)->attachment_parent == nullptr);
  keeper->agent_ref2 = ContextOf(gone);
  keeper->prototype.flags |= kAgentKeepRemovedRef2;
  qt::RunFactoryCommand(qt::AgentRunner(keeper, 0), 47, ref2, 1);
  QT_EXPECT_TRUE(ContextOf(gone)->attachment_parent == ContextOf(keeper));
}

// An object with agent state leaves its own motion as it is attached: its dynamic body leaves the
// physics world's table, its record keeps none, and body and collider modes of 9 and above become
// 1 (the record's other bits kept).
QT_TEST(AttachmentCommands, AttachReleasesTheObjectsBody) {
  struct Row {
    u32 modes, after;
  };
  const Row kRows[] = {{0xA9u, 0x11u}, {0x93u, 0x13u}, {0x28u, 0x28u}};
  for (const Row& r : kRows) {
    PhysicsWorld* world = qt::NewPhysicsWorld();
    InstanceNodeType0* agent = qt::NewBehaviourAgent();
    InstanceNodeType0* object = qt::NewBehaviourAgent();
    OwnRecord(agent);
    agent->agent_ref2 = ContextOf(object);
    DynamicBody* body = CreateObjectBody(world, ContextOf(object), 1);
    QT_ASSERT_TRUE(body != nullptr);
    auto* record = static_cast<ObjectRigidBody*>(MemoryAllocate(sizeof(ObjectRigidBody)));
    memset(record, 0, sizeof(ObjectRigidBody));
    record->dynamic_body = GuestAddress(body);
    record->flags_f = r.modes | 0x100u;
    object->rigid_body = record;
    const s32 live = world->live, slot = body->slot;
    const qt::CommandWord w[] = {{12, (15u << 17) | (255u << 3) | 2u}};
    qt::RunFactoryCommand(qt::AgentRunner(agent, 0), 47, w, 1);
    QT_EXPECT_TRUE(ContextOf(object)->attachment_parent == ContextOf(agent));
    QT_EXPECT_EQ(record->dynamic_body, 0u);
    QT_EXPECT_TRUE(world->table[slot] == nullptr);
    QT_EXPECT_EQ(world->live, live - 1);
    QT_EXPECT_EQ(record->flags_f, r.after | 0x100u);
  }
}

// The nearest of the instances found above the point is told and marked; the others are not.
QT_TEST(AttachmentCommands, UnsupportAboveChoosesTheNearest) {
  InstanceNodeType0* agent = qt::NewBehaviourAgent();
  ChunkData* chunk = qt::NewTestChunk();
  ContextOf(agent)->chunk = chunk;
  // The agent itself lies on the segment (skipped); the far one and the near one above it, one
  // beside the segment and one past its 4 units are not met.
  const struct {
    InstanceNodeType0* agent;
    f32 x, y;
  } kPlaced[] = {{agent, 0.0f, 0.0f},
                 {qt::NewBehaviourAgent(), 0.0f, 3.0f},
                 {qt::NewBehaviourAgent(), 0.0f, 1.0f},
                 {qt::NewBehaviourAgent(), 2.0f, 0.5f},
                 {qt::NewBehaviourAgent(), 0.0f, 4.5f}};
  for (const auto& p : kPlaced) {
    qt::PlaceInstance(ContextOf(p.agent), Vector4{p.x, p.y, 0.0f, 1.0f}, 0.0f, 1.0f, 0.25f);
    qt::PlaceWorldInstance(chunk, ContextOf(p.agent), ContextOf(p.agent)->nodes.classes | 2u);
  }
  InstanceContext* far = ContextOf(kPlaced[1].agent);
  InstanceContext* near = ContextOf(kPlaced[2].agent);
  qt::RunFactoryCommand(qt::AgentRunner(agent, 0), 51, nullptr, 0);
  QT_EXPECT_TRUE((near->flags & 0x200u) != 0);
  QT_EXPECT_EQ(far->flags & 0x200u, 0u);
  QT_EXPECT_EQ(ContextOf(agent)->flags & 0x200u, 0u);
  // With the near one no longer queried (flag 16 is required) the far one is the nearest met; the
  // one beside the segment (nearer than the far one) and the one past its end stay unmet.
  near->flags &= ~(0x200u | qt::kQueriedInstance);
  qt::RunFactoryCommand(qt::AgentRunner(agent, 0), 51, nullptr, 0);
  QT_EXPECT_TRUE((far->flags & 0x200u) != 0);
  QT_EXPECT_EQ(ContextOf(kPlaced[3].agent)->flags & 0x200u, 0u);
  QT_EXPECT_EQ(ContextOf(kPlaced[4].agent)->flags & 0x200u, 0u);
}

QT_TEST(AttachmentCommands, Parsers) {
  constexpr u16 kKey = kTokenDesignatorKey;
  constexpr u8 kWord = 4;
  const u32 half = __builtin_bit_cast(u32, 0.5f);
  const qt::ParsedWordCase kCases[] = {
      {"47: entry, slot, busy", Cmd47_AttachFocusObject_ParseTokens,
       {{114, 0, 0, 3}, {18, 0, 0, 7}, {kKey, kWord, 0, 77}}, 3, 12,
       (2u << 17) | (7u << 3) | (1u << 22)},
      {"47: an angle in degrees, kind 2", Cmd47_AttachFocusObject_ParseTokens,
       {{4, 0, 0, __builtin_bit_cast(u32, 90.0f)}, {kKey, kWord, 0, 81}}, 2, 12,
       (1u << 16) | (2u << 11)},
      {"47: the angle's units", Cmd47_AttachFocusObject_ParseTokens,
       {{4, 0, 0, __builtin_bit_cast(u32, 2.0f)}}, 1, 36, 364u},
      {"48: event, slot, mode 3, busy", Cmd48_DropAttachedObject_ParseTokens,
       {{109, 0, 0, 0x12345}, {18, 0, 0, 2}, {kKey, kWord, 0, 55}}, 3, 12,
       0x2345u | (2u << 16) | (3u << 24)},
      {"49: tag 6 sets both bytes, 88 adds one", Cmd49_ThrowAttachedObject_ParseTokens,
       {{6, 0, 0, 9}, {88, 0, 0, 0}}, 2, 12, (9u << 12) | (10u << 20) | (1u << 28)},
      {"49: the offset and the noise", Cmd49_ThrowAttachedObject_ParseTokens,
       {{1, 0, 0, half}, {60, 0, 0, half}}, 2, 12, (1u << 29) | (1u << 30)},
      {"51: designator minus one, an offset", Cmd51_UnsupportAbove_ParseTokens,
       {{7, 0, 0, 5}, {0, 0, 0, half}, {kKey, kWord, 0, 3}}, 3, 12,
       (4u << 8) | (1u << 21) | (1u << 16)},
      {"80: object id 0, on the focus object", Cmd80_AttachSpring_ParseTokens,
       {{137, 0, 0, 0}, {kKey, 0, 0, 200}}, 2, 48, 1u << 21},
      {"80: nothing to spawn is 0xFFFF", Cmd80_AttachSpring_ParseTokens,
       {{137, 0, 0, 0xFFFF}, {237, 0, 0, half}}, 2, 48, (0xFFFFu << 4) | (1u << 22)},
      {"95: keywords do not write the id", Cmd95_ReleaseAgentRef2_ParseTokens,
       {{109, 0, 0, 44}, {kKey, kWord, 0, 78}, {kKey, kWord, 0, 5}}, 3, 12, 44u | (1u << 16)},
      {"149: the last axis keyword of each group", Cmd149_RotateWithLinked_ParseTokens,
       {{kKey, kWord, 0, 153}, {kKey, kWord, 0, 155}, {kKey, kWord, 0, 192}}, 3, 16, 4u | 16u},
      {"165: keyword 1 off", Cmd165_ForceVolumeController_ParseTokens, {{kKey, kWord, 0, 1}}, 1,
       48, 2u},
      {"165: another keyword last: neither", Cmd165_ForceVolumeController_ParseTokens,
       {{kKey, kWord, 0, 0}, {kKey, kWord, 0, 7}}, 2, 48, 0u},
      {"165: no keyword: the force still set", Cmd165_ForceVolumeController_ParseTokens,
       {{0, 0, 0, half}}, 1, 12, (half & ~7u) | 4u},
  };
  for (const auto& c : kCases) {
    if (qt::ParsedWord(c.parse, c.tokens, c.count, 192, c.offset) != c.expected) QT_FAIL(c.label);
  }
  const ScriptToken none[] = {{5, 0, 0, 0}};
  QT_EXPECT_EQ(qt::ParsedWord(Cmd96_LaunchAgentRef2_ParseTokens, none, 1, 192, 140) & (1u << 14),
               1u << 14);
  const ScriptToken target[] = {{6, 0, 0, 3}, {kKey, kWord, 0, 121}, {2, 0, 0, half}};
  QT_EXPECT_EQ(qt::ParsedWord(Cmd96_LaunchAgentRef2_ParseTokens, target, 3, 192, 172),
               (1u << 7) | (1u << 1));
}

// The transform goes with the link only with the offset or angle bits; angles alone keep the
// record's translation row.
QT_TEST(AttachmentCommands, AttachTransform) {
  struct Row {
    const char* label;
    u32 bits;
    f32 x;
  };
  const Row kRows[] = {{"neither: the captured place", 0, 0.0f},
                       {"the offset", 1u << 15, 5.0f},
                       {"angles alone: the translation row still", 1u << 16, 5.0f}};
  for (const Row& r : kRows) {
    InstanceNodeType0* agent = qt::NewBehaviourAgent();
    InstanceNodeType0* object = qt::NewBehaviourAgent();
    OwnRecord(agent);
    agent->agent_ref1 = ContextOf(object);
    const qt::CommandWord w[] = {{12, (15u << 17) | (255u << 3) | 1u | r.bits},
                                 {16, __builtin_bit_cast(u32, 5.0f)},
                                 {28, __builtin_bit_cast(u32, 1.0f)}};
    qt::RunFactoryCommand(qt::AgentRunner(agent, 0), 47, w, 3);
    AttachmentNode* n = AttachmentsOfContext(ContextOf(agent));
    QT_ASSERT_TRUE(n != nullptr && n->links != nullptr);
    if (n->links->entries[0]->relative_matrix.m[12] != r.x) QT_FAIL(r.label);
  }
}
