// Releasing an object node's motion parts: one part at a time, all of them for reuse (reset), or
// the moving ones (motion shutdown).
#include "game/agents/object_node_parts.h"

#include "game/agents/agent_body.h"
#include "game/agents/head_tracking.h"
#include "game/agents/interpolation.h"
#include "game/agents/node_effects.h"
#include "game/agents/steering.h"
#include "game/agents/perception_set.h"
#include "game/agents/trajectory.h"
#include "game/agents/place_sync.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/instances/object_node.h"
#include "game/instances/placement_store.h"
#include "game/objects/attachment_ops.h"
#include "game/platform/ports.h"
#include "game/script/behaviour_runner.h"
#include "game/script/key_path.h"
#include "game/title/controllers/node_controller.h"

namespace {

constexpr u32 kNodeFocusPositionValid = 1u << 13;
constexpr u32 kNodeQueuedMotion = 1u << 18;
constexpr u32 kNodeFocusBits = kAgentFocusInstance | kAgentFocusPosition;

constexpr u32 kInstanceAttached = 0x40u | 0x80u;
constexpr u32 kInstanceUserMessage = 0x100u;
constexpr u32 kInstanceContactResponse = 0x8000u;
constexpr u32 kAttachmentNodeKind = 6;

void CallSlot24(InstanceNodeType0* node) {
  CallClassTableAt(node, GameNode::kTableWord, agent_slot::kRemoveEffectTriggers);
}
s32 CallSlot42(InstanceNodeType0* node) {
  return CallClassTableAt(node, GameNode::kTableWord, agent_slot::kStateWithoutPacket,
                          static_cast<BehaviourRunner*>(nullptr));
}
void CallSlot44(InstanceNodeType0* node) {
  CallClassTableAt(node, GameNode::kTableWord, object_node_slot::kMotionStopped);
}

void DeleteRunnerSlots(InstanceNodeType0* node) {
  // Iterating by reference clears the node's own slots, so no deleted runner stays reachable
  // through them.
  for (BehaviourRunner*& runner : node->runners) {
    if (runner != nullptr) DeleteBehaviourRunner(runner, 3);
    runner = nullptr;
  }
}

}  // namespace

void ClearNodeTrajectory(InstanceNodeType0* node) {
  if (Trajectory* t = node->trajectory) {
    // The stop takes both the trajectory and the node, so it has to come before the record is
    // destroyed.
    StopTrajectory(t, node);
    DestroyTrajectoryRecord(t, 3);
  }
  node->trajectory = nullptr;
}

void ClearQueuedMotion(InstanceNodeType0* node) {
  if (node->queued_motion != 0) {
    ClearNodeTrajectory(node);
    node->queued_motion = 0;
    node->prototype.flags &= ~kNodeQueuedMotion;
  }
  // This and the motion-stopped call run even when no motion was queued, so callers get the same
  // end state either way.
  AgentContext(node)->flags &= ~kInstanceContactResponse;
  CallSlot44(node);
}

void ReleaseNodeAttachment(InstanceNodeType0* node) {
  InstanceContext* c = AgentContext(node);
  if (GameNode* attachment = GetGameNode_(&c->nodes, kAttachmentNodeKind)) {
    ReleaseAttachmentsNode(reinterpret_cast<AttachmentNode*>(attachment));
  }
  // The attached bits and the parent are cleared even when the instance has no attachment node.
  c->flags &= ~kInstanceAttached;
  c->attachment_parent = nullptr;
}

void FreeSavedSpace(InstanceNodeType0* node) {
  if (node->saved_place != nullptr) MemoryDeallocate_(node->saved_place);
  node->saved_place = nullptr;
}

void ReleaseNodeControllerList(InstanceNodeType0* node) {
  if (node->controller_list == 0) return;
  void* list = GuestPointer<void>(node->controller_list);
  // Stop comes before Destroy, and the node's word is cleared last, so the controller is still
  // listed on the node during both calls.
  CallClassTableAt(list, NodeController::kTableWord, kNodeControllerStopSlot);
  CallClassTableAt(list, NodeController::kTableWord, kNodeControllerDestroySlot, 3u);
  node->controller_list = 0;
}

// Frees the move, turn and flight records unless the runner chosen by `script` is still busy with
// a packet. A null `script` skips that test and frees them unconditionally.
void ReleaseMotionTargets(InstanceNodeType0* node, const u32* script) {
  if (script != nullptr) {
    // Bits 6-8 of the script's first word: 1 the runner of slot 0, 0 that of slot 1.
    const BehaviourRunner* runner = node->runners[((script[0] >> 6) & 7u) == 1 ? 0 : 1];
    if (runner != nullptr && runner->assignment != nullptr && runner->packet != nullptr) return;
  }
  if (node->move_record != nullptr) MemoryDeallocate_(node->move_record);
  if (node->turn_record != nullptr) MemoryDeallocate_(node->turn_record);
  if (node->flight_record != nullptr) MemoryDeallocate_(node->flight_record);
  node->move_record = nullptr;
  node->turn_record = nullptr;
  node->flight_record = nullptr;
}

// Besides deleting the runners, this drops the tracked target and focus bits, which
// DeleteNodeRunners leaves as they are.
void ReleaseNodeRunners(InstanceNodeType0* node) {
  DeleteRunnerSlots(node);
  node->tracked_target = nullptr;
  node->prototype.flags &= ~kNodeFocusBits;
}

void DeleteNodeRunners(InstanceNodeType0* node) { DeleteRunnerSlots(node); }

void ResetNodeRunners(InstanceNodeType0* node, u32 value) {
  for (BehaviourRunner*& runner : node->runners) {
    if (runner == nullptr) continue;
    // The reset needs a live runner, so it precedes the delete; `value` is passed to each runner
    // in turn.
    ResetBehaviourRunner(runner, value);
    DeleteBehaviourRunner(runner, 3);
    runner = nullptr;
  }
}

// Returns the node to an empty state for reuse. The mover and key path are reinitialised in place
// rather than freed, while runners, controller, trajectory, perceptions, saved place and head
// tracker are released.
void ResetObjectNode(InstanceNodeType0* node) {
  ReleaseNodeRunners(node);
  if (node->mover != nullptr) InitMover(node->mover);
  if (node->key_path != nullptr) ResetKeyPath(node->key_path);
  CallSlot42(node);
  // The w component keeps its value.
  node->vector_c0.x = node->vector_c0.y = node->vector_c0.z = 0.0f;
  node->prototype.parent = nullptr;
  ReleaseNodeControllerList(node);
  ClearNodeTrajectory(node);
  CallSlot24(node);
  ClearCollisionBody(node);
  ReleaseNodeAttachment(node);
  node->agent_ref1 = nullptr;
  FreePerceptions(node);
  // kAgentKeepRemovedRef2 lets the second reference outlive the reset; the first is dropped
  // regardless.
  if ((node->prototype.flags & kAgentKeepRemovedRef2) == 0) node->agent_ref2 = nullptr;
  node->prototype.flags &= ~kNodeFocusPositionValid;
  FreeSavedSpace(node);
  FreeHeadTracker(node);
  // The same steps as ClearQueuedMotion, written out here. The trajectory was already released
  // above, so this clear finds one only if a call in between made it.
  if (node->queued_motion != 0) {
    ClearNodeTrajectory(node);
    node->queued_motion = 0;
    node->prototype.flags &= ~kNodeQueuedMotion;
  }
  InstanceContext* c = AgentContext(node);
  c->flags &= ~kInstanceContactResponse;
  CallSlot44(node);
  // The message id is set to -1, not 0, and the context's user-message bit is cleared with it so
  // that node and instance agree.
  node->prototype.user_message = -1;
  node->prototype.user_message_data = 0;
  node->prototype.user_message_tick = 0;
  c->flags &= ~kInstanceUserMessage;
  node->counted_value = 0.0f;
  node->reserved_164 = -1;
  // With 255 in both fields StopContactSound and StopNodeVoice return at once, so a voice that
  // must fall silent has to be stopped before this point.
  node->contact_voice = 255;
  node->sound_voice = 255;
}

// Releases what moves or steers the node but keeps its runners, controller and mover, unlike
// ResetObjectNode. The answer is that of the state slot, which is called last.
s32 ShutDownObjectNodeMotion(InstanceNodeType0* node) {
  CallSlot24(node);
  ClearNodeTrajectory(node);
  ClearCollisionBody(node);
  ReleaseNodeAttachment(node);
  FreeHeadTracker(node);
  FreePerceptions(node);
  CallSlot44(node);
  return CallSlot42(node);
}

namespace {

// The centre of the instance's world box as the node's box centre, the maximum's w with it.
void TakeBoxCentre(InstanceNodeType0* node, const InstanceContext* c) {
  // The box is read as two consecutive vectors, minimum first. A minimum of 2 and a maximum of 6
  // give the centre 2 + 4 * 0.5 = 4.
  const auto* box = reinterpret_cast<const Vector4*>(c->collision.world_box);
  const Vector4& lo = box[0];
  const Vector4& hi = box[1];
  node->prototype.box_centre = Vector4{lo.x + (hi.x - lo.x) * 0.5f, lo.y + (hi.y - lo.y) * 0.5f,
                                       lo.z + (hi.z - lo.z) * 0.5f, hi.w};
}

// The context's position, brought up to date, as the node's position copy.
void TakePosition(InstanceNodeType0* node, InstanceContext* c) {
  SyncPlacePosition(c->place);
  node->position_copy = c->place->position;
}

}  // namespace

void PutObjectNodeBack(InstanceNodeType0* node, TimeClock* clock, u32 value) {
  if (node->controller_list != 0) {
    CallClassTableAt(GuestPointer<void>(node->controller_list), NodeController::kTableWord,
                     kNodeControllerRestartSlot);
  }
  CallClassTableAt(node, GameNode::kTableWord, object_node_slot::kPlacementFirst, 0u);
  CallClassTableAt(node, GameNode::kTableWord, object_node_slot::kPlacementSecond);
  CallClassTableAt(node, GameNode::kTableWord, object_node_slot::kPlacementThird, 1u);
  InstanceContext* c = AgentContext(node);
  CallClassTableAt(node, GameNode::kTableWord, object_node_slot::kRestartContext, c);
  // The placement goes on before the centre and position are taken, since both are read from the
  // context it has just been applied to.
  CharacterPlacement::Apply(node->prototype.current_placement, c);
  TakeBoxCentre(node, c);
  TakePosition(node, c);
  // Stamping the current time makes FUN_0024bca0 measure its next step from here, so time spent
  // before the put-back adds no fall or movement.
  node->prototype.base.stamp = static_cast<u32>(clock->time);
}

void BindObjectNode(InstanceNodeType0* node, InstanceContext* context) {
  CharacterPlacement::Take(&node->prototype.placement, context, 1);
  // The context comes from the argument because the node may have no owner until the next call
  // sets one.
  TakePosition(node, context);
  SetContextIfNone(&node->prototype.base, context);
  // The box centre begins as the plain position; FUN_00230e58 and PutObjectNodeBack later compute
  // it from the world box.
  node->prototype.box_centre = node->position_copy;
}

QR_RETAIL_PORT(0x0022FD38, PutObjectNodeBack);
QR_RETAIL_PORT(0x0023D750, BindObjectNode);
QR_RETAIL_PORT(0x0023E510, ClearNodeTrajectory);
QR_RETAIL_PORT(0x0023E560, ClearQueuedMotion);
QR_RETAIL_PORT(0x0023E7F0, ReleaseNodeAttachment);
QR_RETAIL_PORT(0x0023E7B8, FreeSavedSpace);
QR_RETAIL_PORT(0x0023E4A8, ReleaseNodeControllerList);
QR_RETAIL_PORT(0x0023E040, ReleaseMotionTargets);
QR_RETAIL_PORT(0x0023EB00, ReleaseNodeRunners);
QR_RETAIL_PORT(0x0023EAA8, DeleteNodeRunners);
QR_RETAIL_PORT(0x0023EC28, ResetNodeRunners);
QR_RETAIL_PORT(0x0022FBF0, ResetObjectNode);
QR_RETAIL_PORT(0x0023D6C8, ShutDownObjectNodeMotion);
