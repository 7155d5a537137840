// What the engine commands read of the agent they run for: the runner's agent node, the instance
// a designator code names (the node's class-table slot 36), an instance's object node and the
// agent's linked objects. Game fiber only.
#pragma once

#include "game/core/clock.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/object_node.h"
#include "game/objects/attachment_node.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/behaviour_runner.h"
#include "game/world/collision_surface.h"

inline constexpr u32 kNoDesignator = 255;
// The byte counters of an Agent record (object node +132): bytes +24 to +63; +64 is the record's
// class table.
inline constexpr u32 kByteCounters = 40;
inline constexpr u32 kByteCountersAt = 24;

inline Agent* AgentOf(BehaviourRunner* runner) { return reinterpret_cast<Agent*>(runner->agent); }

// The agent check (slot 15): non-zero when the node carries agent state.
inline bool AgentMayAct(Agent* agent) {
  return CallClassTableAt(agent, GameNode::kTableWord, agent_slot::kMayAct) != 0;
}

// The agent's contact surface: the current one (+308), else the last (+304); -1 for none. An index
// outside the 128 surfaces (script and contact data are outside input) counts as none.
// `*current` tells whether the answer is a current contact.
inline s32 AgentContactSurface(const Agent* agent, bool* current) {
  const auto valid = [](s32 i) {
    return i >= 0 && i < static_cast<s32>(kMostCollisionSurfaces) ? i : -1;
  };
  const s32 now = valid(agent->water_state);
  *current = now != -1;
  return now != -1 ? now : valid(agent->surface_id);
}

// The instance that the agent node's slot 36 names for a designator code (0 none).
inline InstanceContext* Designated(Agent* agent, u32 code) {
  return CallClassTableAt(agent, GameNode::kTableWord, agent_slot::kDesignatedInstance, code);
}

// The instance's object node (node class 1), 0 for none or no instance.
inline Agent* ObjectNodeOf(InstanceContext* instance) {
  if (instance == nullptr) return nullptr;
  return reinterpret_cast<Agent*>(GetGameNode_(&instance->nodes, kObjectNodeClass));
}

// The linked objects of the agent's context (entries may be 0): how many, none without an
// attachment node; never more than the node holds.
inline u32 LinkedObjects(Agent* agent, InstanceContext* const** entries) {
  InstanceContext* context = AgentContext(agent);
  GameNode* node =
      context != nullptr ? GetGameNode_(&context->nodes, kAttachmentNodeClass) : nullptr;
  if (node == nullptr) return 0;
  auto* attachments = reinterpret_cast<AttachmentNode*>(node);
  *entries = attachments->linked;
  const u32 count = LinkedCount(attachments);
  return count < kMaxLinked ? count : kMaxLinked;
}

// Byte counter n of an object node's Agent record; null past the counters, without a record or
// without a node.
inline u8* AgentByteCounter(Agent* node, u32 n) {
  if (node == nullptr || n >= kByteCounters || node->prototype.linked_record == 0) return nullptr;
  return GuestPointer<u8>(node->prototype.linked_record + kByteCountersAt + n);
}

// A node's activity allowance (u16 +6) from a byte: b x b, 255 gives 0xFFFF.
inline u16 SquaredByte(u32 b) { return b == 255 ? 0xFFFFu : static_cast<u16>(b * b); }

// The agent's step time in seconds: the clock's ticks since the node's last update stamp (+8), 0
// for a node without a stamp.
inline f32 AgentStepSeconds(const Agent* agent, const TimeClock* clock) {
  const u32 stamp = agent->prototype.base.stamp;
  const s32 ticks = stamp != 0 ? clock->time - static_cast<s32>(stamp) : 0;
  return static_cast<f32>(ticks) * qr::guest::TimeToTicks();
}
