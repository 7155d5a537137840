// Ending a motion whose body got stuck (the instance put back where the motion meant it to be: its
// second place, or the trajectory's goal; the node told; the body frozen), and the link that holds
// one instance on another.
#include "game/agents/interpolation.h"
#include "game/agents/place_sync.h"
#include "game/agents/trajectory.h"
#include "game/core/virtual_call.h"
#include "game/instances/instance_context.h"
#include "game/instances/object_node.h"
#include "game/objects/attachment_node.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/rigid_body.h"

namespace {

constexpr u32 kPutBackStuckBody = 1u << 14;  // modes word of the motion record
constexpr u32 kTrajectoryCounter = 264;      // u16, the low half of the trajectory's word +264
constexpr u32 kAttachmentNodeKind = 6;

// `to`'s position and quaternion copied into the instance's place where they differ; each change
// puts the instance on the moved list.
void PutBackAt(InstanceContext* instance, const Vector4& position, const Vector4& rotation) {
  ObjectPlace* place = instance->place;
  SyncPlacePosition(place);
  Vector4 p = position;
  StoreInstancePosition(instance, &p);
  SyncPlaceRotation(place);
  StoreInstanceRotation(instance, &rotation);
}

}  // namespace

void PutBackStuckBody(Trajectory* trajectory, InstanceNodeType0* node, InstanceContext* instance,
                      DynamicBody* body) {
  auto* pose = reinterpret_cast<TrajectoryPose*>(trajectory);
  const TrajectoryMotion* motion = pose->active_motion;
  if (motion != nullptr && (motion->flags & kPutBackStuckBody) != 0) {
    if ((node->prototype.flags & kNodeMovesSecondPlace) != 0) {
      if (ObjectPlace* second = node->saved_place) {
        SyncPlacePosition(second);
        SyncPlaceRotation(second);
        PutBackAt(AgentContext(node), second->position, second->rotation);
      }
    } else {
      PutBackAt(instance, pose->position, pose->rotation);
    }
  }
  *GuestPointer<u16>(GuestAddress(trajectory) + kTrajectoryCounter) = 0;
  CallClassTableAt(node, GameNode::kTableWord, object_node_slot::kMotionStopped);
  node->prototype.flags &= ~kNodeMovesSecondPlace;
  FUN_00291ad8(reinterpret_cast<RigidBody*>(body));
}

AttachmentLink* AttachmentOf(InstanceContext* holder, InstanceContext* attached) {
  auto* node = reinterpret_cast<AttachmentNode*>(GetGameNode_(&holder->nodes, kAttachmentNodeKind));
  if (node == nullptr || node->links == nullptr) return nullptr;
  return FindLinkByObject(node->links, attached);
}
