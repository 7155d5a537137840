#include "game/script/behaviour_stack.h"

#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/instance_node.h"
#include "game/objects/game_object.h"
#include "game/script/agent_routines.h"
#include "game/script/behaviour_runner.h"
#include "game/script/script_records.h"
#include "game/script/state_choice.h"

namespace {

ExecutionState* Level(BehaviourRunner* r, u32 index) {
  return index < kBehaviourLevels ? r->levels[index] : nullptr;
}

// A state that ends its level's behaviour when entered: plain, without bodies and packet.
bool EndState(const ScriptState* m, u32 index) {
  return !StateCallsChildAt(m, index) && (m->word & kStateBodyCount) == 0 && m->packet == 0;
}

void LeaveLevel(BehaviourRunner* r, ExecutionState* l, u32 index) {
  l->flags |= kLevelLeft;
  r->depth = static_cast<u8>(index - 1);
}

// With a saved level, the levels above it are walked through without evaluation; null when the walk
// stops at a level whose state calls nothing.
ExecutionState* WalkToSavedLevel(BehaviourRunner* r, ExecutionState* l, u32* index) {
  while (l != nullptr && r->saved_level != kNoLevel && *index < r->saved_level) {
    if (l->current == nullptr || !StateCallsChildAt(l->current, *index)) return nullptr;
    l = Level(r, ++*index);
  }
  return l;
}

// The child level of the state `m` chose, and its end; the state the level is in then.
ScriptState* RunChild(ExecutionState* l, BehaviourRunner* r, TimeClock* clock, u32 i,
                      ControlPacket* finished, ScriptState* m) {
  // A child level without a record was never entered: enter it, whatever the previous state says.
  if (m != l->previous || Level(r, i + 1) == nullptr) {
    EnterChildBehaviour(r, i + 1, m);
    l->current = m;
  }
  ExecutionState* child = Level(r, i + 1);
  ExecuteBehaviourLevel(child, r, clock, i + 1, finished);
  if (!LevelLeft(child)) return m;
  // The called behaviour ended: the calling state's return body names the next state.
  StateBody* back = GuestPointer<StateBody>(m->bodies);
  ScriptState* t = back != nullptr ? RunBodyCommandsAndJump(back, clock, r, l) : nullptr;
  if (t == nullptr) {
    LeaveLevel(r, l, i);
    return nullptr;
  }
  ApplyStateControlPacket(t, r);
  return t;
}

}  // namespace

void ExecuteBehaviourLevel(ExecutionState* l, BehaviourRunner* r, TimeClock* clock, u32 i,
                           ControlPacket* finished) {
  l = WalkToSavedLevel(r, l, &i);
  if (l == nullptr || LevelLeft(l)) return;
  ScriptState* m =
      l->current != nullptr ? ExecuteScripts_(l->current, r, l, clock, finished) : nullptr;
  if (m == nullptr || EndState(m, i)) {
    LeaveLevel(r, l, i);
    m = nullptr;
  }
  if (!LevelLeft(l) && m != nullptr && StateCallsChildAt(m, i))
    m = RunChild(l, r, clock, i, finished, m);
  l->previous = (l->flags & kLevelReenter) != 0 ? nullptr : l->current;
  l->current = m;
}

void EnterChildBehaviour(BehaviourRunner* r, u32 a, ScriptState* s) {
  if (a == 0 || a >= kBehaviourLevels) return;
  ExecutionState*& record = r->levels[a];
  if (record == nullptr) {
    auto* memory = QR_NEW(ExecutionState, "EnterChildBehaviour");
    if (memory == nullptr) return;  // the child is not entered
    record = ConstructExecutionState(memory);
  }
  ExecutionState* parent = r->levels[a - 1];
  ScriptData* data =
      GetChildScriptDataToCall(s, GetGameObjectAddress_FromInstance_(RunnerAgent(r)));
  record->script = data;
  record->current = data != nullptr ? GuestPointer<ScriptState>(data->start) : nullptr;
  record->previous = nullptr;
  record->flags = (record->flags & ~kLevelLowBits) | a;
  record->child = nullptr;
  record->pending_body = nullptr;
  record->start_time = parent != nullptr ? parent->start_time : 0;
  if (parent != nullptr) parent->child = data;
  r->depth = static_cast<u8>(a);
}

ScriptData* GetChildScriptDataToCall(const ScriptState* s, const GameObject* object) {
  const u32 id = s->word >> 16;
  const u32 table = qr::guest::ScriptTable();
  if ((s->word & kStateCallsSlot) != 0) {
    u16 script = 0xFFFF;
    GetScriptId_FromScriptSlot(&script, object, id);
    if (script == 0xFFFF) return nullptr;
    return GuestPointer<ScriptData>(StarterScriptData(ScriptTableRecord(table, script), 0));
  }
  if (id == 0xFFFF) return nullptr;
  return GuestPointer<ScriptData>(MainScriptData(ScriptTableRecord(table, id)));
}

u16* GetScriptId_FromScriptSlot(u16* result, const GameObject* object, u32 slot) {
  // Slots come from scripts: one past the object's array names no script.
  const bool held = object != nullptr && object->scripts.items != 0 && slot < object->scripts.count;
  *result = held ? GuestPointer<const u16>(object->scripts.items)[slot] : 0xFFFF;
  return result;
}

void UnwindBehaviourStack(BehaviourRunner* r, ExecutionState* l) {
  const u32 j = LevelIndex(l);
  for (u32 k = j + 1; k < r->depth && k < kBehaviourLevels; ++k) {
    if (ExecutionState* deeper = r->levels[k]) {
      deeper->flags |= kLevelLeft;
      deeper->current = nullptr;
    }
  }
  r->depth = static_cast<u8>(j);
}

s32 LevelLeftState(BehaviourRunner* r, const ScriptState* s) {
  for (ExecutionState* l : r->levels) {
    if (l == nullptr) return 0;
    if (l->previous == s && l->current != s) return 1;
  }
  return 0;
}
