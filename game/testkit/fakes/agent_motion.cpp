// Recording fakes of the agents' motion setters and motion steps (built with the agents), apart from the node
// services' fakes so that areas without character placement can link them: each records its call and
// changes the block as the setter's contract says.
#include "game/agents/motion_frame.h"
#include "game/agents/trajectory.h"
#include "game/testkit/qtest.h"



#include "game/agents/node_effects.h"
void RunNodeMotion(InstanceNodeType0* node, void* motion, TimeClock* clock) {
  qt::NeighbourCall("RunNodeMotion", 0, node, motion, clock);
}
void FUN_0023a290(Trajectory* trajectory) { qt::NeighbourCall("FUN_0023a290", 0, trajectory); }

#include "game/agents/motion_block.h"
#include "game/core/heap.h"
#include "game/libc/string.h"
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
#include "game/agents/packet_node.h"
// The node a test answers (a guest address, 0: none); the motion start recorded with the node.
GameNode* PacketNodeOf(InstanceContext* instance) {
  return GuestPointer<GameNode>(static_cast<u32>(qt::NeighbourCall("PacketNodeOf", 0, instance)));
}
void FollowOwnMotionBlock(GameNode* node) { qt::NeighbourCall("FollowOwnMotionBlock", 0, node); }
