#include "game/script/behaviour_runner.h"

#include "game/agents/motion_frame.h"
#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/platform/ports.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/behaviour_stack.h"
#include "game/script/control_packet.h"
#include "game/script/script_records.h"
#include "game/script/state_choice.h"

namespace {

ExecutionState* NewExecutionState() {
  auto* memory = QR_NEW(ExecutionState, "NewExecutionState");
  return memory != nullptr ? ConstructExecutionState(memory) : nullptr;
}

void Orient(BehaviourRunner* r) {
  InstanceNodeType0* agent = RunnerAgent(r);
  if (agent->trajectory != nullptr) StepAgentOrientation(agent->trajectory, agent);
}

// A packet made current during this update starts at once.
void ExecuteNewPacket(BehaviourRunner* r, TimeClock* clock) {
  if (r->packet != nullptr) ExecuteControlPacketNow(r, clock);
  Orient(r);
}

}  // namespace

InstanceContext* RunnerContext(const BehaviourRunner* r) {
  return r->agent != nullptr ? r->agent->owner : nullptr;
}

TimeClock* RunnerClock(const BehaviourRunner* r) {
  InstanceContext* c = RunnerContext(r);
  return c != nullptr ? GetContextClock(c) : &game_clock::GlobalClock();
}

BehaviourRunner* ConstructScriptCall(BehaviourRunner* r, GameNode* agent, u32 slot) {
  r->previous_behaviour = -1;
  r->agent = agent;
  r->packet = nullptr;
  r->reserved = 0;
  r->depth = 0;
  r->saved_level = kNoLevel;
  r->previous = nullptr;
  r->arrival_distance = 0.0f;
  r->assignment = nullptr;
  r->pending = nullptr;
  r->pending_argument = nullptr;
  r->argument = nullptr;
  for (ExecutionState*& l : r->levels) l = nullptr;
  r->catch_up = 0;
  r->wait_state = nullptr;
  r->wait_until = 0;
  r->packet_start = 0;
  r->marked_time = 0;
  r->flags = (r->flags & ~0x3FFu) | ((slot & 7u) << kRunnerSlotShift);
  r->levels[0] = NewExecutionState();
  return r;
}

ExecutionState* ConstructExecutionState(ExecutionState* l) {
  l->table = qr::guest::kExecutionStateMethods;
  l->script = nullptr;
  l->current = nullptr;
  l->previous = nullptr;
  l->pending_body = nullptr;
  l->start_time = 0;
  l->flags = (l->flags & ~kLevelLowBits & 0xFFFFu) | kLevelNoMessage;
  return l;
}

ExecutionState* InitExecutionState(ExecutionState* l, ScriptData* script, TimeClock* clock) {
  l->script = script;
  l->current = script != nullptr ? GuestPointer<ScriptState>(script->start) : nullptr;
  l->previous = nullptr;
  l->flags &= ~kLevelLowBits;
  l->child = nullptr;
  l->pending_body = nullptr;
  l->start_time = clock->time;
  return l;
}

void DestroyExecutionState(ExecutionState* l, u32 flags) {
  l->table = qr::guest::kExecutionStateMethods;
  if ((flags & 1u) != 0) MemoryDeallocate_(l);
}

void DestroyLevelFrames(BehaviourRunner* r) {
  for (ExecutionState*& l : r->levels) {
    if (l == nullptr) continue;
    CallClassTableAt(l, ExecutionState::kTableWord, kDestructorSlot, 3u);
    l = nullptr;
  }
}

void DeleteBehaviourRunner(BehaviourRunner* r, u32 flags) {
  DestroyLevelFrames(r);
  if (r->assignment != nullptr) CountAssignmentDown(r->assignment, 1);
  r->assignment = nullptr;
  if ((flags & 1u) != 0) MemoryDeallocate_(r);
}

void ResetBehaviourRunner(BehaviourRunner* r, u32 free_at_zero) {
  if (r->assignment != nullptr) CountAssignmentDown(r->assignment, free_at_zero);
  if (r->levels[0] != nullptr) r->levels[0]->script = nullptr;
  r->assignment = nullptr;
  r->marked_time = 0;
  r->wait_until = 0;
  r->packet_start = 0;
  r->depth = 0;
  r->saved_level = kNoLevel;
  r->previous = r->packet;
  r->packet = nullptr;
  r->flags &= ~kRunnerResetMask;
}

s32 UpdateBehaviourStack(BehaviourRunner* r, TimeClock* clock, ControlPacket* finished) {
  ExecutionState* root = r->levels[0];
  ExecuteBehaviourLevel(root, r, clock, 0, finished);
  if (!LevelLeft(root)) return 0;
  ResetBehaviourRunner(r, 1);
  return 1;
}

s32 UpdateAgentLab(BehaviourRunner* r, TimeClock* clock) {
  if (r->pending != nullptr) StartPendingBehaviour(r);
  if (r->assignment == nullptr) return 0;
  if (CheckInterruptingStates(r, clock) != 0) {
    ExecuteNewPacket(r, clock);
    return 0;
  }
  if (r->packet != nullptr && (r->flags & kRunnerMotionRunning) != 0) {
    StepControlPacketMotion(r, clock);
    Orient(r);
    if ((r->flags & kRunnerMotionFinished) == 0) return 0;
    // The levels see the finished packet at once; a packet they choose runs next frame.
    r->flags &= ~(kRunnerMotionFinished | kRunnerMotionRunning | kRunnerNewPacket);
    return UpdateBehaviourStack(r, clock, r->previous);
  }
  r->flags &= ~kRunnerNewPacket;
  if ((r->flags & kRunnerRunning) != 0) {
    if (UpdateBehaviourStack(r, clock, nullptr) != 0) return 1;
    if ((r->flags & kRunnerNewPacket) != 0) {
      ExecuteNewPacket(r, clock);
      return 0;
    }
  }
  Orient(r);
  return 0;
}

s32 ExecuteControlPacketNow(BehaviourRunner* r, TimeClock* clock) {
  InstanceNodeType0* agent = RunnerAgent(r);
  if (agent->trajectory != nullptr) ApplyTrajectoryPose(agent->trajectory, agent);
  ExecuteControlPacket(r, clock);
  return 1;
}

namespace {
const ClassTableSlot kExecutionStateSlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &DestroyExecutionState)};
}  // namespace
QR_CLASS_TABLE(ExecutionState, qr::guest::kExecutionStateMethods, kExecutionStateSlots);

QR_RETAIL_PORT(0x0020CC38, ResetBehaviourRunner);
QR_RETAIL_PORT(0x0020FAA0, DeleteBehaviourRunner);
