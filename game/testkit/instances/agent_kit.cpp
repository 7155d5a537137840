/*
 * Builds agents for tests out of zeroed records and one class table whose agent operations only
 * report themselves, by name and with their arguments, through NeighbourCall. NewTestAgent fills
 * the record and points it at that table, NewAgentContext hangs the agent in a context, and the
 * other functions give an agent a trajectory or a noise trigger or set the played instance. The
 * table is shared by the kit's agents, so whatever should differ between two agents has to live in
 * their records or in the answers a test sets.
 */
#include "game/testkit/instances/agent_kit.h"

#include "game/agents/trajectory.h"
#include "game/guest_map.h"
#include "game/core/heap.h"
#include "game/instances/instance_context.h"
#include "game/instances/object_node.h"
#include "game/instances/reference.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"

namespace qt {
namespace {

u32 g_agent_table;  // made on first use in a test

u32 AgentClass(GameNode*) { return 1; }
// The number after the name is the answer while a test has set no other: 1 here, so a plain agent
// may act.
s32 AgentMayAct(Agent* a) { return static_cast<s32>(NeighbourCall("AgentMayAct", 1, a)); }
s32 AgentQueueBehaviour(Agent* a, u32 header, u32 argument, u32 force, u32 slot) {
  return static_cast<s32>(
      NeighbourCall("AgentQueueBehaviour", 1, a, header, argument, force, slot));
}
void AgentBehaviourEnded(Agent* a) { NeighbourCall("AgentBehaviourEnded", 0, a); }
void AgentRemoved(Agent* a) { NeighbourCall("AgentRemoved", 0, a); }
s32 AgentNotifyDamage(Agent* a, u32 value, f32 strength) {
  // The float goes in as its bits, not as a rounded number: a strength of 1.0 is recorded as
  // 0x3F800000.
  return static_cast<s32>(
      NeighbourCall("AgentNotifyDamage", 0, a, value, __builtin_bit_cast(u32, strength)));
}
// The velocity's x, y and z are recorded as float bits after the gravity.
void AgentLaunch(Agent* a, const Vector4* v, f32 gravity) {
  NeighbourCall("AgentLaunch", 0, a, __builtin_bit_cast(u32, gravity),
                __builtin_bit_cast(u32, v->x), __builtin_bit_cast(u32, v->y),
                __builtin_bit_cast(u32, v->z));
}
void AgentAddEffectTrigger(Agent* a, u32 trigger) {
  NeighbourCall("AgentAddEffectTrigger", 0, a, trigger);
}
void AgentRemoveEffectTriggers(Agent* a) { NeighbourCall("AgentRemoveEffectTriggers", 0, a); }
s32 AgentMayAttachSound(Agent* a) {
  return static_cast<s32>(NeighbourCall("AgentMayAttachSound", 1, a));
}
void AgentRequestFocus(Agent* a, u32 destination) {
  NeighbourCall("AgentRequestFocus", 0, a, destination);
}
u32 AgentDesignatedInstance(Agent* a, u32 code) {
  return static_cast<u32>(NeighbourCall("AgentDesignatedInstance", 0, a, code));
}
u32 AgentDesignatedPoint(Agent* a, u32 code, Vector4* out) {
  // This function never writes `out` itself. With the default answer 0 the caller's vector keeps
  // what it held, so an answer that claims a point has to fill `out` as well.
  return static_cast<u32>(NeighbourCall("AgentDesignatedPoint", 0, a, code, out));
}
void AgentStorePoint(Agent* a, u32 code, const Vector4* point) {
  NeighbourCall("AgentStorePoint", 0, a, code, point);
}
u32 AgentStoreInstance(Agent* a, u32 code, InstanceContext* instance) {
  return static_cast<u32>(NeighbourCall("AgentStoreInstance", 0, a, code, instance));
}
s32 AgentStateWithoutPacket(Agent* a, BehaviourRunner* r) {
  return static_cast<s32>(NeighbourCall("AgentStateWithoutPacket", 0, a, r));
}
void AgentNewPacket(Agent* a, BehaviourRunner* r) { NeighbourCall("AgentNewPacket", 0, a, r); }
void AgentMotionStopped(Agent* a) { NeighbourCall("AgentMotionStopped", 0, a); }
s32 AgentUserMessage(Agent* a, s32 id) {
  return static_cast<s32>(NeighbourCall("AgentUserMessage", 0, a, id));
}

u32 AgentTable() {
  // Zero means not made yet. The kit's entries are set after DefaultNodeClass has put in the
  // neutral ones, so they take the place of any default in the same slot. The size of 48 has to
  // stay above the highest slot set, which is 44 (kMotionStopped).
  if (g_agent_table == 0) {
    g_agent_table = DefaultNodeClass(48, &AgentClass)
                        .Entry(agent_slot::kMayAct, &AgentMayAct)
                        .Entry(agent_slot::kQueueBehaviour, &AgentQueueBehaviour)
                        .Entry(agent_slot::kBehaviourEnded, &AgentBehaviourEnded)
                        .Entry(object_node_slot::kRemoved, &AgentRemoved)
                        .Entry(agent_slot::kNotifyDamage, &AgentNotifyDamage)
                        .Entry(agent_slot::kLaunch, &AgentLaunch)
                        .Entry(agent_slot::kAddEffectTrigger, &AgentAddEffectTrigger)
                        .Entry(agent_slot::kRemoveEffectTriggers, &AgentRemoveEffectTriggers)
                        .Entry(agent_slot::kRequestFocus, &AgentRequestFocus)
                        .Entry(agent_slot::kDesignatedInstance, &AgentDesignatedInstance)
                        .Entry(agent_slot::kDesignatedPoint, &AgentDesignatedPoint)
                        .Entry(agent_slot::kStorePoint, &AgentStorePoint)
                        .Entry(agent_slot::kStoreInstance, &AgentStoreInstance)
                        .Entry(agent_slot::kMayAttachSound, &AgentMayAttachSound)
                        .Entry(agent_slot::kStateWithoutPacket, &AgentStateWithoutPacket)
                        .Entry(agent_slot::kNewPacket, &AgentNewPacket)
                        .Entry(object_node_slot::kMotionStopped, &AgentMotionStopped)
                        .Entry(agent_slot::kUserMessage, &AgentUserMessage)
                        .address();
  }
  return g_agent_table;
}

// For parts whose size the caller states in bytes, so the size of T plays no role. The block is
// cleared here because a test expects each unset field of a part to read 0.
template <typename T>
T* NewPart(u32 bytes) {
  void* part = MemoryAllocate(bytes);
  memset(part, 0, bytes);
  return static_cast<T*>(part);
}

}  // namespace

Agent* NewTestAgent(const AgentParts& parts) {
  Agent* a = NewRecord<Agent>();
  InstanceNodePrototype& p = a->prototype;
  InitGameNode_(&p.base);
  // The table goes in after InitGameNode_, so the kit's class stands whatever the base set-up
  // leaves in that field.
  p.base.table = AgentTable();
  CharacterPlacement::Construct(&p.placement, nullptr);
  // This points into the agent's own record, so an agent copied byte for byte would still use the
  // placement of the first one.
  p.current_placement = &p.placement;
  p.resource_index = 0xFFFF;
  p.byte_8c = 255;
  p.user_message = -1;
  a->radius = 2.0f;
  a->surface_id = -1;
  a->water_state = -1;
  // The message sits in bits 10 to 25, and 0xFFFF << 10 is 0x03FFFC00. SetNoiseTrigger writes the
  // same field.
  a->sense_word = 0x03FFFC00u;  // no noise trigger, message 0xFFFF
  a->contact_voice = 255;
  a->sound_voice = 255;
  a->reserved_164 = -1;
  a->sound_range = -1;
  a->float_16c = -1.0f;
  // A part that is not asked for stays null from the zeroed record.
  if (parts.mover) a->mover = NewPart<Mover>(96);
  if (parts.runners) {
    a->runners[0] = NewPart<BehaviourRunner>(96);
    a->runners[1] = NewPart<BehaviourRunner>(96);
  }
  if (parts.key_path) a->key_path = NewPart<KeyPath>(80);
  if (parts.hearing) {
    a->hearing = NewRecord<HeadTrackingController>();
    a->hearing->settings = NewRecord<HeadTrackingSettings>();
  }
  return a;
}

InstanceContext* NewAgentContext(ChunkData* chunk, Agent* agent) {
  // The context starts without a chunk and is placed only once the agent is in it, so
  // JoinChunkLists runs on a context that already has its node.
  InstanceContext* c = NewContext(nullptr);
  AddNodeToContext(c, &agent->prototype.base);
  if (chunk != nullptr) PlaceInChunk(c, chunk);
  return c;
}

void SetNoiseTrigger(Agent* agent, u16 message) {
  // The field has to be cleared before the new message is put in: a new agent holds 0xFFFF there,
  // and or-ing alone would leave it at 0xFFFF. Message 0x0012 becomes 0x4800 in the word, and the
  // bits outside the field are kept.
  agent->sense_word = (agent->sense_word & ~(0xFFFFu << 10)) | (static_cast<u32>(message) << 10) |
                      kAgentNoiseTrigger;
}

Trajectory* GiveTrajectory(Agent* agent) {
  Trajectory* t = ConstructTrajectory(NewRecord<Trajectory>());
  // The links run both ways: the pose names the agent, and the agent names the trajectory.
  t->pose.node = agent;
  agent->trajectory = t;
  return t;
}

void SetPlayedInstance(InstanceContext* played) {
  if (played == nullptr) {
    qr::guest::PlayerContextRef() = 0;
    return;
  }
  // PlayerContextRef does not hold the context's address but that of a one-word record which holds
  // it, so a reader takes two steps. For no played instance the reference itself is 0 and no
  // record is made.
  auto* holder = NewRecord<u32>();
  *holder = GuestAddress(played);
  qr::guest::PlayerContextRef() = GuestAddress(holder);
}

}  // namespace qt
