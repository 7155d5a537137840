/*
 * Decides what a script state does in a pass: conditions are scored, the commands of the chosen
 * body run, and that body's jump names the next state. ExecuteScripts_ only returns that state,
 * with null meaning that the level is left, whereas ExecuteScripts2_ changes the level itself for
 * states that can interrupt. The body and condition being weighed live in two guest globals, so
 * that condition code can reach them during the loop.
 */
#include "game/script/state_choice.h"

#include "game/core/clock.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_node.h"
#include "game/objects/game_object.h"
#include "game/script/behaviour_runner.h"
#include "game/script/behaviour_stack.h"
#include "game/script/control_packet.h"
#include "game/script/script_objects.h"

namespace {

constexpr u32 kConditionSense = 1u << 16;  // set: passes below the threshold
constexpr u32 kLeastScore = 0xF149F2CAu;  // -1e30

StateBody* Body(u32 address) { return GuestPointer<StateBody>(address); }
ScriptState* Target(const StateBody* body) { return GuestPointer<ScriptState>(body->jump); }
u32 BodyCount(const ScriptState* s) { return s->word & kStateBodyCount; }
u32& BodyUnderWeighing() { return qr::guest::ScriptStateBodyPtr(); }
u32& ConditionUnderWeighing() { return qr::guest::ScriptConditionPtr(); }

// The score of a passing condition, false when it does not pass (NaN never passes).
bool Score(const ScriptCondition* c, f32 measure, f32* score) {
  // The score is the distance past the threshold times the weight: threshold 10, measure 14 and
  // weight 0.5 give 2. With the sense bit set, measure 7 gives 1.5 instead. A measure equal to the
  // threshold fails both ways.
  if ((c->header & kConditionSense) == 0) {
    if (!(c->threshold < measure)) return false;
    *score = (measure - c->threshold) * c->weight;
  } else {
    if (!(measure < c->threshold)) return false;
    *score = (c->threshold - measure) * c->weight;
  }
  return true;
}

// The best-scoring body of the state (the earliest among equals), or null. Conditions may read
// and replace the body and condition under weighing through the two globals.
StateBody* Weigh(ScriptState* s, BehaviourRunner* r, ExecutionState* l, TimeClock* clock) {
  StateBody* first = Body(s->bodies);
  // The state's own body comes first in the chain and is not weighed; it runs when the packet ends
  // or the state is entered without one.
  if ((s->word & kStateOwnBody) != 0 && first != nullptr) first = Body(first->next);
  BodyUnderWeighing() = GuestAddress(first);
  // The start lies far below zero, so a passing condition with a negative weight can still win.
  f32 best = __builtin_bit_cast(f32, kLeastScore);
  StateBody* winner = nullptr;
  while (BodyUnderWeighing() != 0) {
    // Read from the global on each turn, not from a local, because the check may have changed it.
    const StateBody* body = Body(BodyUnderWeighing());
    // A body without a condition cannot win.
    if (body->condition != 0) {
      ConditionUnderWeighing() = body->condition;
      const f32 m = CallClassTableAt(GuestPointer<void>(body->condition), kConditionTableWord,
                                     kConditionCheckSlot, r->agent, l, &clock->time);
      f32 score = 0.0f;
      if (Score(GuestPointer<ScriptCondition>(ConditionUnderWeighing()), m, &score) &&
          score > best) {
        best = score;
        winner = Body(BodyUnderWeighing());
      }
    }
    BodyUnderWeighing() = Body(BodyUnderWeighing())->next;
  }
  return winner;
}

void StartPacket(ScriptState* s, BehaviourRunner* r) {
  // Stored before the call, since the agent is handed only the runner.
  r->packet = GuestPointer<ControlPacket>(s->packet);
  CallClassTableAt(r->agent, GameNode::kTableWord, agent_slot::kNewPacket, r);
  r->flags |= kRunnerNewPacket;
}

// A body ran and named `target`: its packet starts now, the level moves at the end of the pass.
ScriptState* MoveTo(ScriptState* target, BehaviourRunner* r) {
  // A target without a packet leaves the runner's packet field alone here.
  if (target != nullptr && target->packet != 0) StartPacket(target, r);
  return target;
}

void RunCommands(StateBody* body, TimeClock* clock, BehaviourRunner* r, ExecutionState* l) {
  // Cleared before the commands and not after, so a body that becomes pending while they run is
  // kept for a later pass.
  l->pending_body = nullptr;
  // The link is read after the command has run, so a command must not free itself.
  for (u32 c = body->commands; c != 0; c = GuestPointer<ScriptCommand>(c)->next) {
    CallClassTableAt(GuestPointer<void>(c), ScriptCommand::kTableWord, kCommandExecuteSlot, clock,
                     r, l);
  }
  if ((body->word & kBodyReenter) != 0) l->flags |= kLevelReenter;
  l->start_time = clock->time;
}

// A winning body of a state that calls a behaviour unwinds the deeper levels; of a plain state it
// stops the packet in force.
void MakeRoomForWinner(ScriptState* s, BehaviourRunner* r, ExecutionState* l) {
  if (StateCallsChildAt(s, LevelIndex(l))) {
    UnwindBehaviourStack(r, l);
  } else {
    StopControlPacket(r);
  }
}

// No body ran: stay in the state, or enter it.
ScriptState* StayOrEnter(ScriptState* s, BehaviourRunner* r, ExecutionState* l, TimeClock* clock) {
  // The state was already entered and nothing new was chosen.
  if (l->previous != nullptr && l->previous == l->current) return s;
  StateBody* own = StateOwnBody(s);
  // An own body that jumps back to its own state marks the level for re-entry.
  if (own != nullptr && Target(own) == s) {
    l->flags |= kLevelReenter;
  } else {
    l->flags &= ~kLevelReenter;
  }
  if (LevelLeft(l)) return nullptr;
  if (s->packet != 0) {
    StartPacket(s, r);
    return s;
  }
  r->packet = nullptr;
  CallClassTableAt(r->agent, GameNode::kTableWord, agent_slot::kStateWithoutPacket, r);
  // Such a state can stay without a packet: its child behaviour or its interrupting conditions
  // still have work to do.
  if (StateCallsChildAt(s, LevelIndex(l)) || (s->word & kStateInterrupting) != 0) return s;
  if (own == nullptr) return nullptr;
  ScriptState* t = RunBodyCommandsAndJump(own, clock, r, l);
  if (t != nullptr && t->packet != 0) StartPacket(t, r);
  // If the level still stands on this state next time, the first test above keeps it there and the
  // own body does not run again.
  l->previous = l->current;
  return t;
}

}  // namespace

StateBody* StateOwnBody(const ScriptState* s) {
  return (s->word & kStateOwnBody) != 0 ? Body(s->bodies) : nullptr;
}

ScriptState* RunBodyCommandsAndJump(StateBody* body, TimeClock* clock, BehaviourRunner* r,
                                    ExecutionState* l) {
  RunCommands(body, clock, r, l);
  return Target(body);
}

ScriptState* ExecuteScripts_(ScriptState* s, BehaviourRunner* r, ExecutionState* l,
                             TimeClock* clock, ControlPacket* finished) {
  // Drops whatever an earlier pass left in the globals, as the paths below may not weigh anything.
  BodyUnderWeighing() = 0;
  ConditionUnderWeighing() = 0;
  StateBody* own = StateOwnBody(s);
  if (s->packet != 0 && GuestPointer<ControlPacket>(s->packet) == finished) {
    // A state's packet ended: its own body names the next state, else the level is left.
    if (own == nullptr) return nullptr;
    l->previous = s;
    return MoveTo(RunBodyCommandsAndJump(own, clock, r, l), r);
  }
  // The own body is not counted, as Weigh skips it: with one, a count of 1 leaves nothing to weigh
  // and a count of 3 leaves two.
  if (BodyCount(s) > (own != nullptr ? 1u : 0u)) {
    if (StateBody* winner = Weigh(s, r, l, clock)) {
      MakeRoomForWinner(s, r, l);
      return MoveTo(RunBodyCommandsAndJump(winner, clock, r, l), r);
    }
    // A pending body gets its turn only when no condition passes, and it is taken out first so
    // that it runs once.
    if (StateBody* pending = l->pending_body) {
      l->pending_body = nullptr;
      return MoveTo(RunBodyCommandsAndJump(pending, clock, r, l), r);
    }
  }
  return StayOrEnter(s, r, l, clock);
}

s32 ExecuteScripts2_(ScriptState* s, BehaviourRunner* r, ExecutionState* l, TimeClock* clock) {
  ConditionUnderWeighing() = 0;
  StateBody* winner = Weigh(s, r, l, clock);
  if (winner == nullptr) return 0;
  if (StateCallsChildAt(s, LevelIndex(l))) UnwindBehaviourStack(r, l);
  // The packet is stopped even after an unwind, whereas MakeRoomForWinner does one or the other.
  StopControlPacket(r);
  RunCommands(winner, clock, r, l);
  ScriptState* t = MoveTo(Target(winner), r);
  l->current = t;
  l->flags |= kLevelReenter;
  // With null after a jump to the same state, StayOrEnter does not take the state as already
  // entered and enters it anew.
  l->previous = t == s ? nullptr : s;
  return 1;
}

s32 CheckInterruptingStates(BehaviourRunner* r, TimeClock* clock) {
  // The search goes from the saved level, or 0, up to and including depth: saved level 1 and depth
  // 3 check levels 1, 2 and 3. The first level that moves ends it, so lower levels take
  // precedence.
  u32 level = (r->flags & kRunnerSavedLevel) != 0 ? r->saved_level : 0;
  for (;;) {
    ExecutionState* l = level < kBehaviourLevels ? r->levels[level] : nullptr;
    if (l != nullptr && l->current != nullptr && (l->current->word & kStateInterrupting) != 0 &&
        ExecuteScripts2_(l->current, r, l, clock) != 0) {
      return 1;
    }
    if (++level > r->depth || level >= kBehaviourLevels) return 0;
  }
}

s32 ApplyStateControlPacket(ScriptState* s, BehaviourRunner* r) {
  // Without a packet the runner and its agent are left untouched.
  if (s->packet == 0) return 0;
  StartPacket(s, r);
  return 1;
}

// These commands run through the slot that takes just a node, so they need no runner, level or
// clock.
void ExecuteGameObjectAppendCommands(const ScriptPack* list, GameNode* node) {
  for (u32 c = list->commands; c != 0; c = GuestPointer<ScriptCommand>(c)->next) {
    CallClassTableAt(GuestPointer<void>(c), ScriptCommand::kTableWord, kCommandExecuteOnSlot, node);
  }
}
