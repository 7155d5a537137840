// The object node's set-up and teardown (motion parts, the word at +336, the put-back operation
// skipped while an instance changes chunk, the node controller's release), its own resource and the
// listener's area reverb.
#include "game/agents/agent_sounds.h"
#include "game/agents/instance_node_type0.h"
#include "game/agents/interpolation.h"
#include "game/agents/object_node_parts.h"
#include "game/agents/agent_body.h"
#include "game/agents/head_tracking.h"
#include "game/agents/node_effects.h"
#include "game/agents/perception_set.h"
#include "game/agents/motion_block.h"
#include "game/agents/trajectory.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/behaviour_runner.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/motion_records.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/loading/resource_set.h"
#include "game/objects/model_instances.h"
#include "game/script/key_path.h"
#include "game/sound/sound_core.h"
#include "game/objects/attachment_node.h"
#include "game/objects/attachment_ops.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/command_kit.h"
#include "game/testkit/script/packet_kit.h"

namespace {

void PutBack(InstanceNodeType0* node, InstanceNodeType0* arg) { qt::NeighbourCall("PutBack", 0, node, arg); }
void ControllerDestroy(void* c, u32 flags) { qt::NeighbourCall("ControllerDestroy", 0, c, flags); }
void ControllerStop(void* c) { qt::NeighbourCall("ControllerStop", 0, c); }

u32 g_order[8];
u32 g_steps;
void Step(u32 slot) {
  if (g_steps < 8) g_order[g_steps++] = slot;
}
void Slot13(InstanceNodeType0*, InstanceContext*) { Step(13); }
void Slot20(InstanceNodeType0*) { Step(20); }
void Slot21(InstanceNodeType0*, u32 one) { Step(one == 1 ? 21 : 0); }
void Slot35(InstanceNodeType0*, u32) { Step(35); }

InstanceNodeType0* NewObjectNode(u32 with_route) {
  auto* node = static_cast<InstanceNodeType0*>(MemoryAllocate(kInstanceNodeType0Bytes));
  return InitInstanceNodeType0(node, nullptr, with_route);
}

}  // namespace

QT_TEST(ObjectNode, MotionPartsAtSetUp) {
  for (u32 with_route = 0; with_route < 2; ++with_route) {
    InstanceNodeType0* node = NewObjectNode(with_route);
    QT_ASSERT_NE(node->mover, nullptr);
    QT_EXPECT_EQ(node->mover->velocity.w, 1.0f);
    QT_EXPECT_EQ(node->key_path != nullptr, with_route != 0);
    QT_EXPECT_EQ(node->radius, 2.0f);
    QT_EXPECT_EQ(node->surface_id, -1);
    QT_EXPECT_EQ(node->water_state, -1);
    QT_EXPECT_EQ(node->contact_voice, 255u);
    QT_EXPECT_EQ(node->sound_voice, 255u);
    QT_EXPECT_EQ(node->sound_range, -1);
    QT_EXPECT_EQ(node->float_16c, -1.0f);
    QT_EXPECT_EQ(node->prototype.resource_index, 0xFFFFu);
    const char* name = TextOf(&node->prototype.placement.chunk);
    QT_EXPECT_TRUE(name == nullptr || name[0] == 0);  // no chunk record: an empty name
  }
  // The word at +336 keeps its top six bits, sets bits 42-57 and clears the rest.
  InstanceNodeType0* node = NewObjectNode(0);
  node->motion_word = 0xFFFFFFFFu;
  node->sense_word = 0xFC000001u;
  node->vector_c0.w = 7.0f;
  CreateMotionParts(node, 0);
  QT_EXPECT_EQ(node->motion_word, 0u);
  QT_EXPECT_EQ(node->sense_word, 0xFFFFFC00u);
  QT_EXPECT_EQ(node->vector_c0.w, 7.0f);  // only x, y and z are zeroed
}

QT_TEST(ObjectNode, TeardownSkipsThePutBackDuringAChunkChange) {
  qt::ClassTable(qr::guest::kInstanceNodeType0Methods).Entry(280, &PutBack);
  const u32 controller_table = qt::ClassTable::New(8).Entry(8, &ControllerDestroy).Entry(40, &ControllerStop).address();
  for (u8 transferring = 0; transferring < 2; ++transferring) {
    qt::ClearCalls();
    qr::guest::ChunkTransferFlag() = transferring;
    InstanceNodeType0* node = NewObjectNode(1);
    u32* controller = static_cast<u32*>(qt::ZeroedRecord(16));
    controller[2] = controller_table;
    node->controller_list = GuestAddress(controller);
    node->saved_place = static_cast<ObjectPlace*>(MemoryAllocate(sizeof(ObjectPlace)));
    DestroyObjectNode(node, 0);
    QT_EXPECT_EQ(qt::Calls("PutBack"), transferring != 0 ? 0u : 1u);
    if (transferring == 0) QT_EXPECT_EQ(qt::CallArg("PutBack", 0, 1), GuestAddress(node));
    QT_EXPECT_EQ(qt::Calls("ControllerStop"), 1u);
    QT_EXPECT_EQ(qt::CallArg("ControllerDestroy", 0, 1), 3u);
    QT_EXPECT_EQ(node->controller_list, 0u);
    QT_EXPECT_EQ(node->prototype.base.table, qr::guest::kGameNodeMethods);
  }
  qr::guest::ChunkTransferFlag() = 0;
}

QT_TEST(ObjectNode, OwnResource) {
  struct Case {
    const char* label;
    bool set;
    u16 index;
    bool found;
    ResourceKind dropped = kResourceKinds;  // a table the set lacks, none when kResourceKinds
  } cases[] = {
      {"index 0xFFFF", true, 0xFFFF, false},
      {"no object table", true, 11, false, kObjectResources},
      {"no script table: the object table's", true, 11, true, kScriptResources},
      {"index 11", true, 11, true},
      {"bit 15 is not part of the index", true, 0x800B, true},
      {"past the table", true, 0x7FFF, false},
      {"no resource set", false, 11, false},
  };
  for (const Case& k : cases) {
    qr::guest::GameResourcesObjectPointer() = 0;
    Agent* agent = qt::NewTestAgent();
    const u32 record = GuestAddress(qt::NewRecord<GameObject>());
    qt::SetNodeResource(&agent->prototype, record);
    if (!k.set) qr::guest::GameResourcesObjectPointer() = 0;
    agent->prototype.resource_index = k.index;
    if (k.dropped != kResourceKinds)
      GuestPointer<GameResourcesPrototype>(qr::guest::GameResourcesObjectPointer())->tables[k.dropped] = nullptr;
    if (GetAgentExtraResource(agent) != (k.found ? record : 0u)) QT_FAIL(k.label);
  }
}

// The listener's chunk reverb, or its zone reverb while it stands in one of at most seven zones
// (where its place's newer matrix says it stands).
QT_TEST(ObjectNode, ListenerReverb) {
  // A zone about (x, y, z); the zones the listener is outside stand about (500, 40, 80).
  auto zone = [](f32 x, f32 y, f32 z_) {
    auto* z = qt::NewRecord<TriggerVolume>();
    z->minimum = Vector4{-10.0f, -10.0f, -10.0f, 1.0f};
    z->maximum = Vector4{10.0f, 10.0f, 10.0f, 1.0f};
    z->position = Vector4{x, y, z_, 1.0f};
    InitIdentityMatrix(&z->transform);
    InitIdentityMatrix(&z->inverse);
    z->inverse.m[12] = -x;
    z->inverse.m[13] = -y;
    z->inverse.m[14] = -z_;
    z->radius_squared = 300.0f;
    return GuestAddress(z);
  };
  struct Case {
    const char* label;
    bool listener;
    u8 chunk_type, zone_type;
    u32 zones;        // zone words
    u32 inside_at;    // the zone holding the listener (its index), or 99
    u8 expected_type;  // whose reverb applies; 255 none
    bool matrix_at_zone = false;  // the listener's newer matrix stands at (500, 40, 80), its
                                  // position stale
    bool stale_matrix = false;    // its matrix there is older than its position
    bool chunk = true;            // the listener stands in the chunk
  } cases[] = {
      {"no listener", false, 1, 2, 0, 99, 255},
      {"an unset chunk reverb", true, 255, 2, 0, 99, 255},
      {"the chunk's", true, 1, 2, 0, 99, 1},
      {"in a zone: the zone's", true, 1, 2, 2, 1, 2},
      {"outside the zones: the chunk's", true, 1, 2, 2, 99, 1},
      {"an eighth zone is not read", true, 1, 2, 8, 7, 1},
      {"its newer matrix in a zone: the zone's", true, 1, 2, 1, 99, 2, true},
      {"its older matrix in a zone: the chunk's", true, 1, 2, 1, 99, 1, false, true},
      {"a listener outside any chunk", true, 1, 2, 0, 99, 255, false, false, false},
  };
  for (const Case& k : cases) {
    qr::guest::SoundListener() = 0;
    qt::PacketScene s;  // the listener stands at (1, 2, 3)
    ChunkData* chunk = qt::NewRecord<ChunkData>();
    s.context->chunk = k.chunk ? chunk : nullptr;
    reinterpret_cast<ReverbSettings*>(&chunk->settings_a)->type = k.chunk_type;
    reinterpret_cast<ReverbSettings*>(&chunk->settings_b)->type = k.zone_type;
    u32* words = reinterpret_cast<u32*>(chunk->sound_zones);
    for (u32 i = 0; i < k.zones && i < 8; ++i)
      words[i] = i == k.inside_at ? zone(0.0f, 0.0f, 0.0f) : zone(500.0f, 40.0f, 80.0f);
    chunk->sound_zone_count = k.zones;
    if (k.listener) qr::guest::SoundListener() = GuestAddress(AddReference(s.context));
    ObjectPlace* place = s.context->place;
    if (k.matrix_at_zone || k.stale_matrix) {
      InitIdentityMatrix(&place->matrix);
      place->matrix.m[12] = 500.0f;
      place->matrix.m[13] = 40.0f;
      place->matrix.m[14] = 80.0f;
      place->flags = k.matrix_at_zone ? kPlaceTranslationNewer : kPlacePositionNewer;
      if (k.matrix_at_zone) place->position.x = 7.0f;  // stale, the word after the matrix
    }
    const u32 expected = k.expected_type == 255 ? 0u : static_cast<u32>(ReverbModeOfType(k.expected_type));
    if (GetListenerAcousticSetting() != expected) QT_FAIL(k.label);
    // The listener's place is synced: its position is the matrix's, newer than neither.
    if (k.matrix_at_zone && (place->position.x != 500.0f || place->position.w != 1.0f ||
                             (place->flags & kPlaceTranslationNewer) != 0))
      QT_FAIL(k.label);
  }
  qr::guest::SoundListener() = 0;
}

// A reset keeps the Mover and designator 247's instance only with flag 0x100000, and unhooks a
// queued motion record without freeing it.
QT_TEST(ObjectNode, ResetForReuse) {
  struct Case {
    const char* label;
    bool keep_247, queued;
  } cases[] = {{"plain", false, false}, {"keeping 247", true, false}, {"with a queued record", false, true}};
  for (const Case& k : cases) {
    qt::PacketScene s;
    Agent* a = s.agent;
    Mover* mover = a->mover;
    mover->flags = kMoverMoveDone;
    a->agent_ref1 = s.context;
    a->agent_ref2 = s.context;
    a->prototype.user_message = 5;
    a->prototype.flags = kAgentFocusInstance | kAgentPlayerPositionValid | (k.keep_247 ? kAgentKeepRemovedRef2 : 0u);
    u32* queued = static_cast<u32*>(qt::ZeroedRecord(16));
    queued[0] = 0x1234u;
    if (k.queued) {
      a->queued_motion = GuestAddress(queued);
      a->prototype.flags |= kNodeMovesSecondPlace;
    }
    a->saved_place = static_cast<ObjectPlace*>(MemoryAllocate(sizeof(ObjectPlace)));
    ResetObjectNode(a);
    if (a->runners[0] != nullptr || a->trajectory != nullptr || a->saved_place != nullptr) QT_FAIL(k.label);
    if (a->mover != mover || mover->flags != 0) QT_FAIL(k.label);  // re-initialised in place
    if (a->agent_ref1 != nullptr) QT_FAIL(k.label);
    if ((a->agent_ref2 != nullptr) != k.keep_247) QT_FAIL(k.label);
    if (a->queued_motion != 0 || (a->prototype.flags & kNodeMovesSecondPlace) != 0) QT_FAIL(k.label);
    if (queued[0] != 0x1234u) QT_FAIL(k.label);  // the record stays with its command
    if ((a->prototype.flags & (kAgentFocusInstance | kAgentPlayerPositionValid)) != 0) QT_FAIL(k.label);
    if (a->prototype.user_message != -1) QT_FAIL(k.label);
    if (qt::Calls("AgentStateWithoutPacket") != 1 || qt::Calls("AgentRemoveEffectTriggers") != 1 ||
        qt::Calls("AgentMotionStopped") != 1) {
      QT_FAIL(k.label);
    }
  }
}

// Binding takes the placement and position from the context; putting back runs operations 35, 20,
// 21 (1) and 13 in that order, applies the placement and takes the box centre and the clock.
QT_TEST(ObjectNode, BindAndPutBack) {
  qt::PacketScene s;  // standing at (1, 2, 3)
  Agent* a = s.agent;
  BindObjectNode(a, s.context);
  QT_EXPECT_EQ(a->position_copy.z, 3.0f);
  QT_EXPECT_EQ(a->prototype.box_centre.y, 2.0f);
  QT_EXPECT_EQ(a->prototype.placement.position.x, 1.0f);
  QT_EXPECT_EQ(a->prototype.base.owner, s.context);
  qt::ClassTable(a->prototype.base.table)
      .Entry(object_node_slot::kPlacementFirst, &Slot35)
      .Entry(object_node_slot::kPlacementSecond, &Slot20)
      .Entry(object_node_slot::kPlacementThird, &Slot21)
      .Entry(object_node_slot::kRestartContext, &Slot13);
  g_steps = 0;
  qt::SetWorldBox(s.context, Vector4{0.0f, 0.0f, 0.0f, 1.0f}, Vector4{4.0f, 6.0f, 8.0f, 3.0f});
  s.clock->time = 777;
  PutObjectNodeBack(a, s.clock, 0);
  QT_ASSERT_EQ(g_steps, 4u);
  QT_EXPECT_EQ(g_order[0], 35u);
  QT_EXPECT_EQ(g_order[1], 20u);
  QT_EXPECT_EQ(g_order[2], 21u);
  QT_EXPECT_EQ(g_order[3], 13u);
  QT_EXPECT_EQ(a->prototype.box_centre.x, 2.0f);
  QT_EXPECT_EQ(a->prototype.box_centre.y, 3.0f);
  QT_EXPECT_EQ(a->prototype.box_centre.z, 4.0f);
  QT_EXPECT_EQ(a->prototype.box_centre.w, 3.0f);
  QT_EXPECT_EQ(a->position_copy.x, 1.0f);
  QT_EXPECT_EQ(a->prototype.base.stamp, 777u);
}

// The object node classes' constant virtuals, reached at their retail addresses as the retail
// class tables name them (here through the node-class slot of a table of the test's own).
QT_TEST(ObjectNode, TheConstantVirtualsAnswerTheirValues) {
  const struct {
    const char* name;
    u32 address;
    u32 answer;
  } cases[] = {
      {"the object node's kind mark", 0x0023C7A0u, 6157},
      {"the object node base's kind", 0x0023C7A8u, 1},
      {"a zero answer", 0x0023C7B8u, 0},
      {"a 255 answer", 0x0023C7F0u, 255},
      {"a one answer", 0x0023C818u, 1},
  };
  for (const auto& c : cases) {
    const u32 port = qt::RetailPortIndex(c.address);
    if (port == 0) {
      QT_FAIL(c.name);  // not registered at that address
      continue;
    }
    const u32 table = qt::ClassTable::New(16).address();
    FillClassSlot(ClassSlotFill{table, u32{node_slot::kGetNodeIndex}, 0,
                                reinterpret_cast<void (*)()>(static_cast<uintptr_t>(port))});
    GameNode* node = qt::NewRecord<GameNode>();
    node->table = table;
    if (NodeClass(node) != c.answer) QT_FAIL(c.name);
  }
}

namespace {

const u32 kPerception[4] = {2, 0, 0, 0};

// The agent of a packet scene with every part a release reaches: a trajectory, a rigid body, head
// tracking, perceptions, a node controller list (stop and destroy recorded), the saved space, both
// runners, the attachment's instance flags and parent, the designators and the user message.
struct Parted {
  qt::PacketScene s{qt::AgentParts{.mover = true, .runners = false, .hearing = true}};
  Agent* a = s.agent;
  Parted() {
    qt::ClearCalls();
    qt::GiveTrajectory(a);
    QT_EXPECT_NE(GetOrCreateBody(a), nullptr);
    AddPerception(a, kPerception);
    const u32 table =
        qt::ClassTable::New(8).Entry(8, &ControllerDestroy).Entry(40, &ControllerStop).address();
    u32* controller = static_cast<u32*>(qt::ZeroedRecord(16));
    controller[2] = table;
    a->controller_list = GuestAddress(controller);
    a->saved_place = static_cast<ObjectPlace*>(MemoryAllocate(sizeof(ObjectPlace)));
    if (a->runners[1] == nullptr) a->runners[1] = s.r != a->runners[0] ? s.r : nullptr;
    a->tracked_target = s.context;
    a->agent_ref1 = s.context;
    a->agent_ref2 = s.context;
    a->vector_c0 = Vector4{1.0f, 2.0f, 3.0f, 4.0f};
    a->prototype.parent = &a->prototype;
    a->prototype.flags = 0x3u | (1u << 13) | (1u << 18) | (1u << 7);
    a->prototype.user_message = 5;
    a->prototype.user_message_data = 6;
    a->prototype.user_message_tick = 7;
    a->counted_value = 0.5f;
    a->reserved_164 = 9;
    a->contact_voice = 3;
    a->sound_voice = 4;
    s.context->flags |= 0x40u | 0x80u | 0x100u | 0x8000u | 0x10u;
    s.context->attachment_parent = s.context;
  }
};

}  // namespace

// A reset releases every part but the Mover, the route record, the targets and the particle set,
// and returns each word it names to its fresh value, keeping the flags it does not name.
QT_TEST(ObjectNode, ResetReleasesEveryPart) {
  Parted p;
  Agent* a = p.a;
  ResetObjectNode(a);
  QT_EXPECT_EQ(a->trajectory, nullptr);
  QT_EXPECT_EQ(a->rigid_body, nullptr);
  QT_EXPECT_EQ(a->hearing, nullptr);
  QT_EXPECT_EQ(a->perception_set, 0u);
  QT_EXPECT_EQ(a->controller_list, 0u);
  QT_EXPECT_EQ(qt::Calls("ControllerStop"), 1u);
  QT_EXPECT_EQ(qt::CallArg("ControllerDestroy", 0, 1), 3u);
  QT_EXPECT_EQ(a->saved_place, nullptr);
  QT_EXPECT_EQ(a->runners[0], nullptr);
  QT_EXPECT_EQ(a->runners[1], nullptr);
  QT_EXPECT_EQ(a->tracked_target, nullptr);
  QT_EXPECT_EQ(a->agent_ref1, nullptr);
  QT_EXPECT_EQ(a->agent_ref2, nullptr);
  QT_EXPECT_EQ(a->prototype.parent, nullptr);
  QT_EXPECT_BITS(a->vector_c0.x, 0.0f);
  QT_EXPECT_BITS(a->vector_c0.y, 0.0f);
  QT_EXPECT_BITS(a->vector_c0.z, 0.0f);
  QT_EXPECT_BITS(a->vector_c0.w, 4.0f);
  QT_EXPECT_EQ(a->prototype.flags, (1u << 7) | (1u << 18));  // 18 kept without a queued record
  QT_EXPECT_EQ(a->prototype.user_message, -1);
  QT_EXPECT_EQ(a->prototype.user_message_data, 0u);
  QT_EXPECT_EQ(a->prototype.user_message_tick, 0);
  QT_EXPECT_BITS(a->counted_value, 0.0f);
  QT_EXPECT_EQ(a->reserved_164, -1);
  QT_EXPECT_EQ(a->contact_voice, 255u);
  QT_EXPECT_EQ(a->sound_voice, 255u);
  QT_EXPECT_EQ(p.s.context->flags & (0x40u | 0x80u | 0x100u | 0x8000u | 0x10u), 0x10u);
  QT_EXPECT_EQ(p.s.context->attachment_parent, nullptr);
  QT_EXPECT_EQ(qt::CallArg("AgentStateWithoutPacket", 0, 2), 0u);
  // A node without a Mover, a route record or any part: the absent parts are skipped.
  Agent* bare = qt::NewTestAgent(qt::AgentParts{.mover = false});
  InstanceContext* bare_context = qt::NewAgentContext(nullptr, bare);
  bare_context->flags |= 0x8000u;  // without a body to release, the reset's own clearing
  bare->prototype.user_message = 5;
  ResetObjectNode(bare);
  QT_EXPECT_EQ(bare_context->flags & 0x8000u, 0u);
  QT_EXPECT_EQ(bare->mover, nullptr);
  QT_EXPECT_EQ(bare->prototype.user_message, -1);
}

// The motion shutdown releases the moving parts (the trajectory, the body, the attachment, head
// tracking, perceptions) and nothing else, after effect triggers' removal and before the motion's
// stop and the packetless state, whose answer it gives.
QT_TEST(ObjectNode, MotionShutdownReleasesTheMovingParts) {
  Parted p;
  Agent* a = p.a;
  qt::SetReturn("AgentStateWithoutPacket", 17);
  QT_EXPECT_EQ(ShutDownObjectNodeMotion(a), 17);
  QT_EXPECT_EQ(a->trajectory, nullptr);
  QT_EXPECT_EQ(a->rigid_body, nullptr);
  QT_EXPECT_EQ(a->hearing, nullptr);
  QT_EXPECT_EQ(a->perception_set, 0u);
  QT_EXPECT_EQ(p.s.context->flags & (0x40u | 0x80u | 0x100u), 0x100u);
  QT_EXPECT_EQ(p.s.context->attachment_parent, nullptr);
  QT_EXPECT_EQ(qt::Calls("AgentRemoveEffectTriggers"), 1u);
  QT_EXPECT_EQ(qt::Calls("AgentMotionStopped"), 1u);
  QT_EXPECT_EQ(qt::Calls("AgentStateWithoutPacket"), 1u);
  QT_EXPECT_EQ(qt::CallArg("AgentStateWithoutPacket", 0, 2), 0u);
  // Kept: the controllers, the saved space, the runners' slots, the message and the voices.
  QT_EXPECT_NE(a->controller_list, 0u);
  QT_EXPECT_NE(a->saved_place, nullptr);
  QT_EXPECT_EQ(a->prototype.user_message, 5);
  QT_EXPECT_EQ(a->contact_voice, 3u);
  QT_EXPECT_NE(a->agent_ref1, nullptr);
}

// The queued motion's release: with a record, the trajectory freed, the record unhooked and flag
// 0x40000 cleared; in every case the contact response's flag 0x8000 cleared and the motion's stop.
QT_TEST(ObjectNode, QueuedMotionRelease) {
  for (u32 queued = 0; queued < 2; ++queued) {
    Parted p;
    Agent* a = p.a;
    if (queued != 0) a->queued_motion = GuestAddress(qt::ZeroedRecord(16));
    ClearQueuedMotion(a);
    QT_EXPECT_EQ(a->trajectory == nullptr, queued != 0);
    QT_EXPECT_EQ(a->queued_motion, 0u);
    QT_EXPECT_EQ((a->prototype.flags & (1u << 18)) != 0, queued == 0);
    QT_EXPECT_EQ(a->prototype.flags & 0x3u, 0x3u);
    QT_EXPECT_EQ(p.s.context->flags & (0x8000u | 0x100u | 0x40u), 0x100u | 0x40u);
    QT_EXPECT_EQ(qt::Calls("AgentMotionStopped"), 1u);
  }
}

// The single-part releases: the trajectory, the saved space, the controllers (stop, then destroy
// with 3), the attachment (flags 0x40 and 0x80 and the parent word).
QT_TEST(ObjectNode, SinglePartReleases) {
  Parted p;
  Agent* a = p.a;
  ClearNodeTrajectory(a);
  QT_EXPECT_EQ(a->trajectory, nullptr);
  ClearNodeTrajectory(a);  // none: nothing to do
  FreeSavedSpace(a);
  QT_EXPECT_EQ(a->saved_place, nullptr);
  FreeSavedSpace(a);
  ReleaseNodeControllerList(a);
  QT_EXPECT_EQ(a->controller_list, 0u);
  QT_EXPECT_EQ(qt::Calls("ControllerStop"), 1u);
  QT_EXPECT_EQ(qt::Calls("ControllerDestroy"), 1u);
  QT_EXPECT_EQ(qt::CallArg("ControllerDestroy", 0, 1), 3u);
  ReleaseNodeControllerList(a);
  QT_EXPECT_EQ(qt::Calls("ControllerStop"), 1u);
  ReleaseNodeAttachment(a);
  QT_EXPECT_EQ(p.s.context->flags & (0x40u | 0x80u | 0x100u | 0x10u), 0x100u | 0x10u);
  QT_EXPECT_EQ(p.s.context->attachment_parent, nullptr);
  // Nothing else of the node changed.
  QT_EXPECT_NE(a->rigid_body, nullptr);
  QT_EXPECT_NE(a->hearing, nullptr);
}

// The targets and the physics record are freed unless the runner the script names (bits 6-8 of its
// first word: 1 the first runner, else the second) runs a behaviour (an assignment and a packet);
// without a script always.
QT_TEST(ObjectNode, TargetsKeptWhileTheNamedRunnerRuns) {
  struct Case {
    const char* label;
    bool script;
    u32 slot_bits;  // bits 6-8 of the script's word
    u32 running;    // which runners run: bit 0 the first, bit 1 the second
    bool assignment_only;
    bool freed;
  };
  const Case cases[] = {
      {"no script", false, 0, 3, false, true},
      {"slot 1, the first runs", true, 1, 1, false, false},
      {"slot 1, the second runs", true, 1, 2, false, true},
      {"slot 0, the second runs", true, 0, 2, false, false},
      {"slot 0, the first runs", true, 0, 1, false, true},
      {"slot 2 reads as the second", true, 2, 2, false, false},
      {"slot 1 and bit 9 set", true, 1 | 8, 1, false, false},
      {"slot 1 with only an assignment", true, 1, 1, true, true},
      {"slot 1, none runs", true, 1, 0, false, true},
  };
  for (const Case& c : cases) {
    Agent* a = qt::NewTestAgent();
    a->move_record = static_cast<PacketMoveRecord*>(qt::ZeroedRecord(64));
    a->turn_record = static_cast<PacketTurnRecord*>(qt::ZeroedRecord(64));
    a->flight_record = static_cast<PacketFlightRecord*>(qt::ZeroedRecord(64));
    for (u32 i = 0; i < 2; ++i) {
      auto* r = static_cast<BehaviourRunner*>(qt::ZeroedRecord(sizeof(BehaviourRunner)));
      if ((c.running >> i & 1u) != 0) {
        r->assignment = static_cast<BehaviourAssignment*>(qt::ZeroedRecord(16));
        if (!c.assignment_only) r->packet = static_cast<ControlPacket*>(qt::ZeroedRecord(16));
      }
      a->runners[i] = r;
    }
    u32 script[2] = {c.slot_bits << 6, 0};
    const u32 items = qt::HeapItemsInUse();
    ReleaseMotionTargets(a, c.script ? script : nullptr);
    if (qt::HeapItemsInUse() != items - (c.freed ? 3u : 0u)) QT_FAIL(c.label);
    const bool freed = a->move_record == nullptr;
    if (freed != c.freed || (a->turn_record == nullptr) != c.freed ||
        (a->flight_record == nullptr) != c.freed)
      QT_FAIL(c.label);
  }
}

// The runners' releases: both deleted and their slots cleared; the release also forgets the tracked
// target and clears the focus bits 0 and 1; the reset gives each runner the value first.
QT_TEST(ObjectNode, RunnerReleases) {
  for (u32 kind = 0; kind < 3; ++kind) {
    Parted p;
    Agent* a = p.a;
    if (kind == 0) ReleaseNodeRunners(a);
    if (kind == 1) DeleteNodeRunners(a);
    if (kind == 2) ResetNodeRunners(a, 7);
    QT_EXPECT_EQ(a->runners[0], nullptr);
    QT_EXPECT_EQ(a->runners[1], nullptr);
    QT_EXPECT_EQ(a->tracked_target == nullptr, kind == 0);
    QT_EXPECT_EQ(a->prototype.flags & 0x3u, kind == 0 ? 0u : 0x3u);
    QT_EXPECT_EQ(a->prototype.flags & ~0x3u, (1u << 13) | (1u << 18) | (1u << 7));
  }
}

// The trajectory's release stops it (a record of a body kind lets the rigid body go) and frees the
// record; the runners' releases free both runners.
QT_TEST(ObjectNode, ReleasesFreeTheirRecords) {
  for (u32 kind = 0; kind < 2; ++kind) {
    qt::PacketScene s;
    Agent* a = s.agent;
    Trajectory* t = qt::GiveTrajectory(a);
    auto* motion = qt::NewRecord<MotionBlock>();
    motion->mode = kind << 28;
    t->pose.active_motion = reinterpret_cast<TrajectoryMotion*>(motion);
    QT_ASSERT_TRUE(GetOrCreateBody(a) != nullptr);
    const u32 items = qt::HeapItemsInUse();
    ClearNodeTrajectory(a);
    QT_EXPECT_EQ(a->trajectory, nullptr);
    QT_EXPECT_EQ(a->rigid_body == nullptr, kind == 1);
    QT_EXPECT_EQ(qt::HeapItemsInUse(), items - (kind == 1 ? 2u : 1u));
  }
  for (u32 release = 0; release < 3; ++release) {
    qt::PacketScene s{qt::AgentParts{.mover = true, .runners = true}};
    Agent* a = s.agent;
    QT_ASSERT_TRUE(a->runners[0] != nullptr && a->runners[1] != nullptr);
    const u32 items = qt::HeapItemsInUse();
    if (release == 0) ReleaseNodeRunners(a);
    if (release == 1) DeleteNodeRunners(a);
    if (release == 2) ResetNodeRunners(a, 0);
    // The runners' records and what the scene's running one holds: three items.
    QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 3u);
  }
  // The reset ends the behaviour by its value first: an assignment of one user is counted down and
  // kept with 0, freed with 1 (the deletion alone would free it).
  for (u32 value = 0; value < 2; ++value) {
    qt::PacketScene s{qt::AgentParts{.mover = true, .runners = true}};
    Agent* a = s.agent;
    auto* assignment =
        static_cast<BehaviourAssignment*>(MemoryAllocate(sizeof(BehaviourAssignment)));
    memset(assignment, 0, sizeof(BehaviourAssignment));
    assignment->control = 1u << kAssignmentUsersShift;
    a->runners[1]->assignment = assignment;
    const u32 items = qt::HeapItemsInUse();
    ResetNodeRunners(a, value);
    QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 3u - value);
    if (value == 0) QT_EXPECT_EQ(assignment->control & kAssignmentUsers, 0u);
  }
  // The saved space is given back.
  Agent* a = qt::NewTestAgent();
  a->saved_place = static_cast<ObjectPlace*>(MemoryAllocate(sizeof(ObjectPlace)));
  const u32 items = qt::HeapItemsInUse();
  FreeSavedSpace(a);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 1u);
}

// The attachment's release lets go what the instance carries (its attachment node, kind 6).
QT_TEST(ObjectNode, AttachmentReleaseLetsTheCarriedGo) {
  qt::PacketScene s;
  InstanceContext* carried = qt::NewContext(nullptr);
  QT_ASSERT_EQ(AttachRider(AttachmentsOf(s.context), s.context, carried, kAttachCapture, nullptr),
               1);
  QT_ASSERT_TRUE(AttachmentOf(s.context, carried) != nullptr);
  ReleaseNodeAttachment(s.agent);
  QT_EXPECT_EQ(AttachmentOf(s.context, carried), nullptr);
}

// Binding brings the place's position up to date from a newer matrix, takes the placement with
// Keep, and names the context only for a node without one; putting back copies the position again.
QT_TEST(ObjectNode, BindTakesAndPutBackCopies) {
  qt::PacketScene s;  // standing at (1, 2, 3)
  Agent* a = s.agent;
  ObjectPlace* place = s.context->place;
  place->matrix.m[12] = 4.0f, place->matrix.m[13] = 5.0f, place->matrix.m[14] = 6.0f;
  place->flags = kPlaceTranslationNewer;
  a->prototype.base.owner = nullptr;
  a->prototype.placement.flags = 0;
  BindObjectNode(a, s.context);
  QT_EXPECT_EQ(a->position_copy.x, 4.0f);
  QT_EXPECT_EQ(a->prototype.placement.position.z, 6.0f);
  QT_EXPECT_EQ(a->prototype.placement.flags & kPlacementKeep, kPlacementKeep);
  QT_EXPECT_EQ(a->prototype.base.owner, s.context);
  InstanceContext* other = qt::NewContext(nullptr);
  a->prototype.base.owner = other;
  BindObjectNode(a, s.context);
  QT_EXPECT_EQ(a->prototype.base.owner, other);
  a->prototype.base.owner = s.context;
  qt::ClassTable(a->prototype.base.table)
      .Entry(object_node_slot::kPlacementFirst, &Slot35)
      .Entry(object_node_slot::kPlacementSecond, &Slot20)
      .Entry(object_node_slot::kPlacementThird, &Slot21)
      .Entry(object_node_slot::kRestartContext, &Slot13);
  a->position_copy = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
  PutObjectNodeBack(a, s.clock, 0);
  QT_EXPECT_EQ(a->position_copy.x, 4.0f);
  QT_EXPECT_EQ(a->position_copy.y, 5.0f);
  // A matrix newer than the position again: the put-back brings the position up to date first.
  place->matrix.m[12] = 7.0f;
  place->flags = kPlaceTranslationNewer;
  PutObjectNodeBack(a, s.clock, 0);
  QT_EXPECT_EQ(a->position_copy.x, 7.0f);
}
