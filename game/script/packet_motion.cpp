// The per-frame step of a moving control packet, its two early ends (the wait-until time and the
// wait state), stopping a packet in force, and the pose step before a new packet.
#include "game/agents/motion_frame.h"
#include "game/agents/trajectory.h"
#include "game/core/clock.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/cutscenes/cutscene_player.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/instances/object_node.h"
#include "game/instances/reference.h"
#include "game/objects/attachment_node.h"
#include "game/physics/body_table.h"
#include "game/script/behaviour_runner.h"
#include "game/script/behaviour_stack.h"
#include "game/script/control_packet.h"
#include "game/script/script_records.h"
#include "game/platform/ports.h"

namespace {

// The two done bits together, 1 | 2 = 3. StopControlPacket sets them as a pair and
// StepControlPacketMotion clears them as a pair.
constexpr u32 kMoverDone = kMoverMoveDone | kMoverTurnDone;

// Motion kind 0 counts as no motion: such a packet takes no catch-up, and stopping it leaves the
// Mover's done bits alone.
bool HasMotion(const ControlPacket* p) { return (p->mode & kPacketMotionKindMask) != 0; }

// The packet ends as a finished motion: the levels see it in this update.
void FinishPacket(BehaviourRunner* r) {
  // Copied before the packet is cleared, so the levels can still tell which packet ended. The
  // Mover's done bits stay as they are here.
  r->previous = r->packet;
  r->packet = nullptr;
  r->flags = (r->flags & ~kRunnerMotionRunning) | kRunnerMotionFinished;
}

s32 MotionStep(BehaviourRunner* r, TimeClock* clock, Agent* agent) {
  const u32 mode = r->packet->mode;
  // The catch-up applies only to an agent without a rigid body. A nonzero answer from it is the
  // step's result and the ordinary frame is left out; zero falls through to MotionFrame.
  if (HasMotion(r->packet) && PacketReplaysSkippedFrames(mode) && agent->rigid_body == nullptr &&
      CutsceneSkips(&agent->prototype.base)) {
    if (const s32 done = CatchUpSkippedMove(r, clock)) return done;
  }
  return MotionFrame(r, clock);
}

void ApplyRotationPose(const TrajectoryPose* c, InstanceContext* x) {
  // An attached object turns through its link's relative matrix in the parent's attachment node,
  // and its own place is not touched. Without that node or link the rotation is dropped.
  if (InstanceContext* owner = x->attachment_parent) {
    GameNode* node = GetGameNode_(&owner->nodes, kAttachmentNodeClass);
    AttachmentNode* attachments = reinterpret_cast<AttachmentNode*>(node);
    if (attachments != nullptr && attachments->links != nullptr) {
      if (AttachmentLink* link = FindLinkByObject(attachments->links, x))
        Rotate_(&link->relative_matrix, &c->rotation);
    }
    return;
  }
  ObjectPlace* p = x->place;
  // The stored rotation is stale while the matrix is newer, so it is rebuilt first; otherwise the
  // comparison below would be made against old values.
  if ((p->flags & kPlaceMatrixNewer) != 0) {
    GetRotationVec_(&p->rotation, &p->matrix);
    p->flags &= ~(kPlaceRotationNewer | kPlaceMatrixNewer);
  }
  const Vector4& q = c->rotation;
  if (q.x == p->rotation.x && q.y == p->rotation.y && q.z == p->rotation.z && q.w == p->rotation.w)
    return;
  p->rotation = q;
  // The matrix-newer bit must go: left set, it would make the next call rebuild the rotation from
  // the old matrix and lose this one.
  p->flags = (p->flags & ~kPlaceMatrixNewer) | kPlaceRotationNewer;
  CreateContextRef(x);
}

void ApplyPositionPose(const TrajectoryPose* c, InstanceContext* x) {
  ObjectPlace* p = FUN_0019ab68(x->place);
  const Vector4& v = c->position;
  // Only x, y and z are compared, so a change of w alone writes nothing, though a write copies all
  // four components.
  if (v.x == p->position.x && v.y == p->position.y && v.z == p->position.z) return;
  p->flags = (p->flags & ~(kPlacePositionNewer | kPlaceTranslationNewer)) | kPlacePositionNewer;
  p->position = v;
  CreateContextRef(x);
}

}  // namespace

void StepControlPacketMotion(BehaviourRunner* r, TimeClock* clock) {
  Agent* agent = RunnerAgent(r);
  Mover* mover = agent->mover;
  // Without a Mover the packet ends at once and MotionStep is not called. With one, the runner
  // must hold a packet, since MotionStep reads its mode unchecked.
  if (mover == nullptr || MotionStep(r, clock, agent) != 0) {
    r->previous = r->packet;
    r->packet = nullptr;
    r->flags = (r->flags & ~(kRunnerMotionRunning | kRunnerMotionFinished)) | kRunnerMotionFinished;
    if (mover != nullptr) mover->flags &= ~kMoverDone;
  }
  // Tested again because the block above may have ended the packet, and CheckPacketWait reads it
  // without a null check.
  if (r->packet != nullptr) CheckPacketWait(r, clock, 0, AgentContext(agent));
}
QR_RETAIL_PORT(0x0020E258, StepControlPacketMotion);

void CheckPacketWait(BehaviourRunner* r, TimeClock* clock, u32, InstanceContext* context) {
  if ((r->packet->mode & kPacketNoWaits) != 0) return;
  // Zero means no timed wait. With wait_until 1500, a clock of 1499 lets the packet go on and 1500
  // or later ends it.
  if (r->wait_until > 0 && clock->time >= r->wait_until) {
    FinishPacket(r);
    return;
  }
  if (r->wait_state == nullptr) return;
  Agent* agent = RunnerAgent(r);
  InstanceContext* watched = context;
  // The focus is watched only when both the flag and the pointer are set; otherwise the caller's
  // context is, which for the motion step is the agent's own.
  if ((agent->prototype.flags & kAgentFocusInstance) != 0 &&
      agent->prototype.focus.instance != nullptr) {
    watched = AwakeFocus(&agent->prototype);
    if (watched == nullptr) return;  // dropped: nothing is watched this frame
  }
  if (watched == nullptr) return;
  GameNode* node = GetGameNode_(&watched->nodes, kObjectNodeClass);
  if (node != nullptr && AgentLeftState(reinterpret_cast<Agent*>(node), r->wait_state) == 1)
    FinishPacket(r);
}
QR_RETAIL_PORT(0x0020EAB8, CheckPacketWait);

// Slot 1 is asked first, and a 1 from it settles the answer; otherwise slot 0's answer is passed
// on. An agent with no runners answers 0, so the waiting packet goes on.
s32 AgentLeftState(Agent* agent, const ScriptState* state) {
  if (BehaviourRunner* second = agent->runners[1]) {
    if (LevelLeftState(second, state) == 1) return 1;
  }
  BehaviourRunner* first = agent->runners[0];
  return first != nullptr ? LevelLeftState(first, state) : 0;
}

// Ends the packet without setting the motion-finished flag, unlike FinishPacket, and returns the
// class table's answer. The runner is already cleared when that call is made.
s32 StopControlPacket(BehaviourRunner* r) {
  ControlPacket* p = r->packet;
  r->previous = p;
  r->packet = nullptr;
  r->flags &= ~kRunnerMotionRunning;
  Agent* agent = RunnerAgent(r);
  const s32 answer = CallClassTableAt(agent, GameNode::kTableWord, agent_slot::kMayAct);
  if (answer != 0 && p != nullptr && agent->mover != nullptr && HasMotion(p)) {
    // Both runners drive the agent's one Mover. If slot 0 stops while slot 1 still holds a packet
    // of kind 5, the done bits stay untouched so that slot 1's motion can continue.
    const BehaviourRunner* other = agent->runners[RunnerSlot(r) == 0 ? 1 : 0];
    if (other == nullptr || other->packet == nullptr || !HasMotion(other->packet))
      agent->mover->flags |= kMoverDone;
  }
  return answer;
}

// Writes either the rotation or the position in one call, as the active motion's flag chooses. The
// trajectory must not be null; no active motion, or a pose_owner other than 255, leaves the object
// where it is.
void ApplyTrajectoryPose(Trajectory* trajectory, Agent* agent) {
  const TrajectoryPose* c = reinterpret_cast<const TrajectoryPose*>(trajectory);
  const TrajectoryMotion* m = c->active_motion;
  if (m == nullptr || (m->flags & kMotionNoPose) != 0 || m->pose_owner != 255) return;
  InstanceContext* x = AgentContext(agent);
  if (x == nullptr || x->place == nullptr) return;
  if ((m->flags & kMotionRotationPose) != 0) {
    ApplyRotationPose(c, x);
  } else {
    ApplyPositionPose(c, x);
  }
}
QR_RETAIL_PORT(0x0023B8D0, ApplyTrajectoryPose);
