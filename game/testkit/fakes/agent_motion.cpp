// Recording fakes of the agents' motion setters and motion steps (built with the agents), apart from the node
// services' fakes so that areas without character placement can link them: each records its call and
// changes the block as the setter's contract says.
#include "game/agents/contact_response.h"
#include "game/agents/motion_frame.h"
#include "game/agents/trajectory.h"
#include "game/testkit/qtest.h"

void SetContactResponseKind(u32* block, u32 kind, const u32* words) {
  qt::NeighbourCall("SetContactResponseKind", 0, block, kind, words);
  if (kind < 1 || kind > 7) return;
  if (kind == 2 || kind == 3) {
    for (u32 i = 0; i < 4; ++i) block[19 + i] = words[i];
  }
  if (kind >= 4 && kind <= 6) {
    block[23] |= 1u << (kind - 4);
  } else {
    block[23] = (block[23] & ~(0xFu << 6)) | (kind << 6);
  }
}

void SetContactResponseSelector(u32* block, u32 value) {
  qt::NeighbourCall("SetContactResponseSelector", 0, block, value);
  block[26] = (block[26] & ~(7u << 28)) | ((value & 7) << 28);
}


void StepAgentOrientation(Trajectory* trajectory, InstanceNodeType0* agent) {
  qt::NeighbourCall("StepAgentOrientation", 0, trajectory, agent);
}

#include "game/agents/node_effects.h"
void RunNodeMotion(InstanceNodeType0* node, void* motion, TimeClock* clock) {
  qt::NeighbourCall("RunNodeMotion", 0, node, motion, clock);
}
void FUN_0023a290(Trajectory* trajectory) { qt::NeighbourCall("FUN_0023a290", 0, trajectory); }

#include "game/agents/motion_block.h"
#include "game/core/heap.h"
#include "game/libc/string.h"
// The motion block's operations, recorded: a made block is zeroed with its two flags; the stop
// clears the sticky parameters and bit as the agents' code does (the release of attached objects
// is only recorded, with `keep`).
MotionBlock* ConstructMotionBlock(void* memory, u32 a, u32 b) {
  qt::NeighbourCall("ConstructMotionBlock", 0, memory, a, b);
  memset(memory, 0, sizeof(MotionBlock));
  return static_cast<MotionBlock*>(memory);
}
void MakeMotionBlockNormal(MotionBlock* block) { qt::NeighbourCall("MakeMotionBlockNormal", 0, block); }
void StopMotionBlockSticking(MotionBlock* block, u32 keep) {
  qt::NeighbourCall("StopMotionBlockSticking", 0, block, keep);
  block->word_128 = 0;
  block->word_124 = 0;
  block->class_mask = 0;
  block->word_116 = 0;
  block->flags &= ~kMotionBlockSticky;
}

// Following a block, recorded: the trajectory (272 zeroed bytes) made on first use, and
// "StartFollowing" (node, block) recorded when the block is not the trajectory's current one
// (+224), which it then becomes.
void FollowMotionBlock(InstanceNodeType0* node, MotionBlock* block, TimeClock* clock) {
  qt::NeighbourCall("FollowMotionBlock", 0, node, block, clock);
  if (node->trajectory == nullptr) {
    void* t = MemoryAllocate(272);
    memset(t, 0, 272);
    node->trajectory = static_cast<Trajectory*>(t);
  }
  auto* pose = reinterpret_cast<TrajectoryPose*>(node->trajectory);
  if (pose->active_motion == reinterpret_cast<TrajectoryMotion*>(block)) return;
  pose->active_motion = reinterpret_cast<TrajectoryMotion*>(block);
  qt::NeighbourCall("StartFollowing", 0, node, block);
}
// The rider test answers what the test queues (0: no rider); the attach is recorded.
bool FUN_00236a48(MotionBlock* block, InstanceContext* instance) {
  return qt::NeighbourCall("RiderQualifies", 0, block, instance) != 0;
}
void FUN_002368b0(MotionBlock* block, InstanceContext* rider) { qt::NeighbourCall("AttachRider", 0, block, rider); }
#include "game/agents/packet_node.h"
// The node a test answers (a guest address, 0: none); the motion start recorded with the node.
GameNode* PacketNodeOf(InstanceContext* instance) {
  return GuestPointer<GameNode>(static_cast<u32>(qt::NeighbourCall("PacketNodeOf", 0, instance)));
}
void FollowOwnMotionBlock(GameNode* node) { qt::NeighbourCall("FollowOwnMotionBlock", 0, node); }

#include "game/agents/agent_frame_steps.h"
// The agents' frame controllers, recorded.
void StepTrajectory(Trajectory* trajectory, TimeClock* clock, InstanceNodeType0* node) {
  qt::NeighbourCall("StepTrajectory", 0, trajectory, clock, node);
}
void StepLookController(HeadTrackingController* look, TimeClock* clock, InstanceNodeType0* node) {
  qt::NeighbourCall("StepLookController", 0, look, clock, node);
}
void StepNodeMovement(InstanceNodeType0* node, TimeClock* clock) { qt::NeighbourCall("StepNodeMovement", 0, node, clock); }
