// The agent node's per-frame update and the throttle's static set-up.
#include "game/agents/node_update.h"

#include "game/agents/head_tracking.h"
#include "game/agents/motion_block.h"
#include "game/agents/object_movement.h"
#include "game/agents/particle_set.h"
#include "game/agents/perception_set.h"
#include "game/agents/perception_update.h"
#include "game/agents/place_sync.h"
#include "game/agents/trajectory.h"
#include "game/core/clock.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/physics/object_rigid_body.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/script/behaviour_runner.h"
#include "game/title/controllers/node_controller.h"

namespace {

constexpr u32 kCullMeasureMask = 0x00FFFFFFu;  // the context's +336 below its clock number
constexpr u32 kBlockRunsThrottled = 1u
                                    << 15;  // motion block +108: the trajectory runs off-frame too

// The node's lag behind the throttle's near bound, 0 inside it or for a node never throttled.
u32 ThrottleLag(const InstanceNodeType0* node) {
  const u32 bias = node->prototype.base.activity_allowance;
  const u32 measure = AgentContext(node)->distance_clock & kCullMeasureMask;
  if (bias == kAgentNeverThrottled || measure <= bias) return 0;
  const u32 d = measure - bias;
  const u32 near = qr::guest::ActivityBias();
  return d < near ? 0 : d - near;
}

enum class Admission { kFull, kOutOfRange, kOffFrame };

// Whether the node runs in full this frame: exempt nodes always; beyond the band never; inside the
// near bound always; in the band every 2^(k+1)-th frame, k the band scale times the lag, staggered
// by the node's address.
Admission Admit(const InstanceNodeType0* node) {
  const bool exempt = (node->prototype.flags & (kAgentRunOnce | kAgentAlwaysRun)) != 0;
  const u32 lag = ThrottleLag(node);
  if (exempt) return Admission::kFull;
  // The band's width is tested first: a width of 0 leaves even a node inside the near bound out.
  if (lag >= qr::guest::ActivityLimit()) return Admission::kOutOfRange;
  if (lag == 0) return Admission::kFull;
  const s32 k = FloatToInt(qr::guest::ActivityScale() * static_cast<f32>(lag));
  const u32 shift = static_cast<u32>(k + 1) & 31u;
  const u32 mask = ~(0xFFFFFFFFu << shift);
  const u32 phase = qr::guest::FrameCounter() + (GuestAddress(node) >> 8);
  return (phase & mask) == 0 ? Admission::kFull : Admission::kOffFrame;
}

bool HasDynamicBody(const InstanceNodeType0* node) {
  return node->rigid_body != nullptr && node->rigid_body->dynamic_body != 0;
}

// What still runs of a node the throttle skips: a trajectory whose block asks for it and the
// movement of a body under physics.
void RunSkipped(InstanceNodeType0* node, TimeClock* clock) {
  node->prototype.flags &= ~kAgentRanInFull;
  Trajectory* t = node->trajectory;
  if (t != nullptr) {
    const MotionBlock* block = CurrentBlock(t);
    if (block != nullptr && (block->flags & kBlockRunsThrottled) != 0)
      StepTrajectory(t, clock, node);
  }
  if (HasDynamicBody(node)) FUN_00230e58(node, clock);
}

// Runs one behaviour runner slot as the runner under update; true while its behaviour still runs.
// A behaviour that ended tells the node (operation 22).
bool RunSlot(InstanceNodeType0* node, BehaviourRunner* runner, TimeClock* clock) {
  qr::guest::CurrentScriptCall() = GuestAddress(runner);
  if (runner == nullptr) return false;
  if (UpdateAgentLab(runner, clock) == 1) {
    CallClassTableAt(node, GameNode::kTableWord, agent_slot::kBehaviourEnded);
    return false;
  }
  const auto* current = GuestPointer<BehaviourRunner>(qr::guest::CurrentScriptCall());
  return current != nullptr && current->assignment != nullptr;
}

void RunFull(InstanceNodeType0* node, TimeClock* clock) {
  InstanceContext* context = AgentContext(node);
  ObjectPlace* place = context->place;
  SyncPlacePosition(place);
  node->position_copy = place->position;
  u32& flags = node->prototype.flags;
  flags = ((flags & ~(kAgentFrameMark | kAgentInterpolated)) | kAgentRanInFull);
  if (node->controller_list != 0) {
    CallClassTableAt(GuestPointer<void>(node->controller_list), NodeController::kTableWord,
                     kNodeControllerFrameSlot, clock);
  }
  if (auto* set = GuestPointer<ParticleSet>(node->particle_set)) FUN_002403d8(set, clock, node);
  if (node->trajectory != nullptr) StepTrajectory(node->trajectory, clock, node);
  if (node->hearing != nullptr) FUN_00237448(node->hearing, clock, node);
  if (auto* set = GuestPointer<PerceptionSet>(node->perception_set)) {
    StepPerception(set, clock, node);
  }
  // Runner slot 1 (+164) first, then slot 0 (+160).
  const bool second_runs = RunSlot(node, node->runners[1], clock);
  const bool first_runs = RunSlot(node, node->runners[0], clock);
  // A running behaviour has turned the node inside its runner's update already.
  if (!second_runs && !first_runs && node->trajectory != nullptr)
    StepAgentOrientation(node->trajectory, node);
  FUN_00230e58(node, clock);
  if ((flags & kAgentMeasureMove) != 0) {
    SyncPlacePosition(place);
    const Vector4& p = place->position;
    const Vector4& start = node->position_copy;
    node->vector_c0 = Vector4{p.x - start.x, p.y - start.y, p.z - start.z, p.w};
    if ((flags & kAgentInterpolated) == 0) StoreInstancePosition(context, &start);
  }
}

void SetThrottleDefaults() {
  qr::guest::AgentStatic30A940() = 0;
  qr::guest::AgentStatic30A944() = 0;
  qr::guest::ActivityBias() = 0;
  qr::guest::ActivityLimit() = 0xFFFF;
  qr::guest::ActivityScale() = 1.0f;
}

}  // namespace

s32 UpdateNode_0022FEE8(InstanceNodeType0* node, TimeClock* clock) {
  if (AgentContext(node)->chunk == nullptr) return 0;
  if ((clock->flags & kClockRunning) != 0) {
    switch (Admit(node)) {
      case Admission::kFull:
        RunFull(node, clock);
        break;
      case Admission::kOffFrame:
        node->prototype.base.flags = static_cast<u16>(node->prototype.base.flags | kNodeKeepStamp);
        RunSkipped(node, clock);
        break;
      case Admission::kOutOfRange:
        RunSkipped(node, clock);
        break;
    }
  }
  node->prototype.flags &= ~kAgentRunOnce;
  UpdateNode(&node->prototype.base, clock);
  return 1;
}

void FUN_0023bee0(s32 initialise, s32 priority) {
  if (initialise != 0 && priority == 0xFFFF) SetThrottleDefaults();
}

void FUN_00240bc8() { SetThrottleDefaults(); }

QR_RETAIL_PORT(0x0022FEE8, UpdateNode_0022FEE8);
QR_RETAIL_PORT(0x0023BEE0, FUN_0023bee0);
QR_RETAIL_PORT(0x00240BC8, FUN_00240bc8);
