// The module test kit's agent: an object node (InstanceNodeType0, node class 1) set up as the
// agents' set-up leaves it, with the parts a test asks for, and a class of the kit's own whose
// agent operations are recorded as neighbour calls (qt::Calls, qt::SetReturn, qt::Answer by name):
//
//   "AgentMayAct" (agent)                     slot 15, answers 1 unless set
//   "AgentQueueBehaviour" (agent, header, argument, force, slot)   slot 18, answers 1
//   "AgentRemoved" (agent)                    slot 11 (taken out of the game; nothing freed)
//   "AgentBehaviourEnded" (agent)             slot 22
//   "AgentLaunch" (agent, gravity, vx, vy, vz) slot 26 (float bits)
//   "AgentAddEffectTrigger" (agent, trigger)  slot 23
//   "AgentRemoveEffectTriggers" (agent)       slot 24
//   "AgentRequestFocus" (agent, destination)  slot 34
//   "AgentDesignatedInstance" (agent, code)   slot 36, answers 0 (none) unless set
//   "AgentDesignatedPoint" (agent, code, out) slot 37, answers 0 (none; out untouched) unless set
//   "AgentStorePoint" (agent, code, point)    slot 38
//   "AgentStoreInstance" (agent, code, inst)  slot 39, answers 0 (not stored) unless set
//   "AgentMayAttachSound" (agent)             slot 40, answers 1
//   "AgentStateWithoutPacket" (agent, runner) slot 42
//   "AgentNewPacket" (agent, runner)          slot 43
//   "AgentMotionStopped" (agent)              slot 44
//   "AgentUserMessage" (agent, message id)    slot 19
//
// The node operations (message, destroy, attach, class 1, update) are the GameNode defaults; a
// message is released. Areas that use it name game/testkit/instances/*.cpp in GAME. Until the
// agents' issue builds the real set-up, the route, behaviour, packet and title-node tests use it.
#pragma once

#include "game/agents/head_tracking.h"
#include "game/instances/instance_node.h"

struct ChunkData;

namespace qt {

// Which owned parts the agent gets, each a zeroed record of its size on the game heap.
struct AgentParts {
  bool mover = true;      // +296, 96 bytes
  bool runners = false;   // +160 and +164, 96 bytes each
  bool hearing = false;   // +268, a head-tracking controller with zeroed settings (+188)
  bool key_path = false;  // +292, 80 bytes
};

// A new agent: GameNode part, placement in force its own (empty name), user message -1, resource
// index 0xFFFF, radius 2.0, surface and water -1, voices 255, no noise trigger (message 0xFFFF).
Agent* NewTestAgent(const AgentParts& parts = AgentParts{});
// A context (clock 0) holding the agent as its class-1 node, standing in `chunk` (none for null).
InstanceContext* NewAgentContext(ChunkData* chunk, Agent* agent);
// The agent hears: a noise trigger sending `message` to its own context.
void SetNoiseTrigger(Agent* agent, u16 message);
// A made trajectory (zero-filled, constructed) given to the agent (+264) and owned by it.
Trajectory* GiveTrajectory(Agent* agent);
// The played instance the trajectory's searches measure against (the record at PlayerContextRef
// holds it); null for none.
void SetPlayedInstance(InstanceContext* played);

}  // namespace qt
