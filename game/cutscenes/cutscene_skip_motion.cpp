// The cutscene skip's two motion operations: the dry run of an agent's move that tells when it
// ends (for the skip's wait estimate) and the interpolation step that catches up with the time a
// run-ahead moved.
#include "game/agents/interpolation.h"
#include "game/agents/motion_frame.h"
#include "game/core/clock.h"
#include "game/core/object_place.h"
#include "game/cutscenes/cutscene_player.h"
#include "game/cutscenes/cutscene_skip.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/instance_placement.h"
#include "game/instances/motion_records.h"
#include "game/libc/string.h"
#include "game/script/behaviour_runner.h"
#include "game/script/script_records.h"

namespace {

constexpr s32 kMoveFramesMax = 3600;
constexpr u32 kTrajectoryBytes = 272;

// Motion kinds whose end the dry run can find: the flights, steering and surface moves.
bool DryRunnableKind(u32 kind) {
  return kind == 3 || kind == 4 || (kind >= 9 && kind <= 13);
}

// What a dry run of the agent's motion writes, kept so that it can be put back.
struct MotionCopies {
  ObjectPlace place;
  Mover mover;
  ObjectPlace saved_place;
  PacketMoveRecord move;
  PacketTurnRecord turn;
  u8 trajectory[kTrajectoryBytes];
  u32 flags;
};

void Keep(const InstanceNodeType0* node, ObjectPlace* place, MotionCopies* copies) {
  copies->place = *place;
  copies->mover = *node->mover;
  if (node->saved_place != nullptr) copies->saved_place = *node->saved_place;
  if (node->move_record != nullptr) copies->move = *node->move_record;
  if (node->turn_record != nullptr) copies->turn = *node->turn_record;
  if (node->trajectory != nullptr) memcpy(copies->trajectory, node->trajectory, kTrajectoryBytes);
  copies->flags = node->prototype.flags;
}

void PutBack(InstanceNodeType0* node, ObjectPlace* place, const MotionCopies& copies) {
  *place = copies.place;
  *node->mover = copies.mover;
  if (node->saved_place != nullptr) *node->saved_place = copies.saved_place;
  if (node->move_record != nullptr) *node->move_record = copies.move;
  if (node->turn_record != nullptr) *node->turn_record = copies.turn;
  if (node->trajectory != nullptr) memcpy(node->trajectory, copies.trajectory, kTrajectoryBytes);
  node->prototype.flags = copies.flags;
}

}  // namespace

s32 SkippedMoveEndFrame(InstanceNodeType0* node, BehaviourRunner* runner, s32 step) {
  if (step <= 0 || (runner->flags & kRunnerMotionRunning) == 0 || runner->packet == nullptr)
    return -1;
  if (node->mover == nullptr || node->rigid_body != nullptr) return -1;
  const u32 kind = (runner->packet->mode & kPacketMotionKindMask) >> kPacketMotionKindShift;
  if (!DryRunnableKind(kind)) return -1;
  InstanceContext* context = AgentContext(node);
  TimeClock* clock = GetContextClock(context);
  InstanceNodeType0* agent = RunnerAgent(runner);
  TimeClock* agent_clock = agent != nullptr ? GetContextClock(AgentContext(agent)) : nullptr;
  ObjectPlace* place = context->place;
  if (clock == nullptr || place == nullptr) return -1;

  MotionCopies copies;
  Keep(node, place, &copies);
  const s32 start = runner->packet_start;
  const s32 base = step * ((clock->time - start) / step);
  s32 answer = -1;
  for (s32 k = 1; k <= kMoveFramesMax; ++k) {
    const s32 t = base + k * step;
    const s32 now = clock->time;
    const s32 agent_now = agent_clock != nullptr ? agent_clock->time : 0;
    const u32 stamp = agent != nullptr ? agent->prototype.base.stamp : 0;
    clock->time = start + t;
    if (agent_clock != nullptr) agent_clock->time = start + t;
    if (agent != nullptr) agent->prototype.base.stamp = static_cast<u32>(start + t - step);
    const s32 finished = MotionFrame(runner, clock);
    if (agent_clock != nullptr) agent_clock->time = agent_now;
    clock->time = now;
    if (agent != nullptr) agent->prototype.base.stamp = stamp;
    if (finished != 0) {
      answer = t;
      break;
    }
  }
  PutBack(node, place, copies);
  return answer;
}

s32 StepSkippedInterpolation(InstanceNodeType0* node, BehaviourRunner* runner) {
  const TimeClock* clock = GetContextClock(AgentContext(node));
  const s32 step = clock != nullptr ? clock->delta : 0;
  if (step <= 0) return FUN_00232e30(node, runner);
  node->prototype.flags |= kAgentInterpolated;
  const s32 elapsed = clock->time - runner->packet_start;
  s32 at = elapsed >= step ? step * (elapsed / step) : step;
  const s32 end = InterpolationEndFrame(&node->prototype.base, runner, step);
  if (at >= end) {
    // Past the end: the frame before the end first, so that what the last step reads is in place.
    if (step < end) InterpolationFrame(node, runner, end - step);
    at = end;
  }
  return InterpolationFrame(node, runner, at);
}
