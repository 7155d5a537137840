// The key and route commands: set the current key (explicitly, at random within a range, the
// nearest to the agent or the last), step it forward or back through the key window, set the path
// index, step the planned route toward its goal or back, jump to the goal and drop the route. They
// work on the agent's KeyPath (game/script/key_path.h); an agent without one is left alone. Key
// numbers come raw from script data: a current key is reduced modulo the key count, so it never
// lies past the table.
#include "game/agents/focus.h"
#include "game/core/math/matrix.h"
#include "game/core/math/random.h"
#include "game/platform/ports.h"
#include "game/script/commands/command_agents.h"
#include "game/script/commands/command_frame.h"
#include "game/script/commands/focus_commands.h"
#include "game/script/key_path.h"
#include "game/script/packet_targets.h"

namespace {

constexpr u32 kNone = 255;
constexpr u32 kAvoidCurrent = 1u << 25;
constexpr u32 kNearest = 1u << 26;
constexpr u32 kRandom = 1u << 27;
constexpr u32 kLast = 1u << 28;
constexpr f32 kFarthest = 1e8f;

KeyPath* OwnKeys(BehaviourRunner* runner) { return AgentOf(runner)->key_path; }
KeyPath* OwnerKeys(BehaviourRunner* runner) { return OwnerOrSelf(AgentOf(runner))->key_path; }

// The current key becomes v modulo the key count (v itself with no keys); the wrapped flag is set
// when v equals the count.
void SetCurrentKey(KeyPath* path, u32 v) {
  const u32 count = path->key_count;
  if (v == count) path->flags |= kKeyPathWrapped;
  path->key = static_cast<u8>(count != 0 ? v % count : v);
}

// A key from `first` to min(count - 1, last) drawn at random, again while it is the current key and
// avoiding it is asked (a range of one key keeps its draw); 0 with fewer than two keys.
u32 RandomInRange(const KeyPath* path, u32 word) {
  const s32 first = static_cast<s32>((word >> 8) & 0xFFu);
  const s32 last = static_cast<s32>((word >> 16) & 0xFFu);
  const s32 count = path->key_count;
  if (count < 2) return 0;
  const s32 n = (count - 1 < last ? count - 1 : last) - first + 1;
  u32 k = static_cast<u32>(first) + GetRandom(n);
  while ((word & kAvoidCurrent) != 0 && n >= 2 && k == path->key) {
    k = static_cast<u32>(first) + GetRandom(n);
  }
  return k;
}

// The key nearest the agent from the range start up to, not including, min(count, range end); 0
// when the range holds none. A range start of 255 is first made 0 in the command's own word.
u32 NearestKey(ScriptCommand* command, Agent* agent, const KeyPath* path) {
  u32& word = Payload<u32>(command, 12);
  if (((word >> 8) & 0xFFu) == kNone) word &= ~0xFF00u;
  const u32 first = (word >> 8) & 0xFFu;
  const u32 last = (word >> 16) & 0xFFu;
  const u32 end = path->key_count < last ? path->key_count : last;
  const Vector4 here = InstancePosition(AgentContext(agent));
  f32 best = kFarthest;
  u32 nearest = 0;
  for (u32 k = first; k < end; ++k) {
    const Vector4* key = KeyAt(path, k);
    if (key == nullptr) continue;
    const Vector4 d{key->x - here.x, key->y - here.y, key->z - here.z, 0.0f};
    const f32 squared = gm::LengthSquared3(&d);
    if (squared < best) {
      best = squared;
      nearest = k;
    }
  }
  return nearest;
}

}  // namespace

void Cmd4_SetKey_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                         ExecutionState*) {
  KeyPath* path = OwnerKeys(runner);
  if (path == nullptr) return;
  const u32 word = Payload<u32>(command, 12);
  const u32 first = (word >> 8) & 0xFFu;
  const u32 last = (word >> 16) & 0xFFu;
  if ((word & 0xFFu) != kNone) {
    SetCurrentKey(path, word & 0xFFu);
  } else if ((word & kRandom) != 0 && first != kNone) {
    SetCurrentKey(path, RandomInRange(path, word));
  } else if ((word & kRandom) != 0 && last != kNone) {
    SetCurrentKey(path, GetRandom(static_cast<s32>(last)));
  } else if ((word & kNearest) != 0) {
    SetCurrentKey(path, NearestKey(command, OwnerOrSelf(AgentOf(runner)), path));
  } else if ((word & kLast) != 0) {
    path->key = static_cast<u8>(path->key_count - 1);
    path->flags = static_cast<u8>(path->flags & ~kKeyPathWrapped);
  }
}
QR_COMMAND_CLASS_TABLE(Cmd4_SetKey, Cmd4_SetKey_Execute);

void Cmd5_NextKey_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner, ExecutionState*) {
  if (KeyPath* path = OwnerKeys(runner)) AdvanceKey(path);
}
QR_COMMAND_CLASS_TABLE(Cmd5_NextKey, Cmd5_NextKey_Execute);

// Always the agent's own keys, also when it has an owner.
void Cmd147_PreviousKey_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                ExecutionState*) {
  if (KeyPath* path = OwnKeys(runner)) StepKeyBack(path);
}
QR_COMMAND_CLASS_TABLE(Cmd147_PreviousKey, Cmd147_PreviousKey_Execute);

void Cmd173_SetKeyPathByte43_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                     ExecutionState*) {
  if (KeyPath* path = OwnKeys(runner)) path->sub_path = Payload<u8>(command, 12);
}
QR_COMMAND_CLASS_TABLE(Cmd173_SetKeyPathByte43, Cmd173_SetKeyPathByte43_Execute);

void Cmd36_NextRouteNode_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                 ExecutionState*) {
  if (KeyPath* path = OwnKeys(runner)) AdvanceRoute(path);
}
QR_COMMAND_CLASS_TABLE(Cmd36_NextRouteNode, Cmd36_NextRouteNode_Execute);

void Cmd151_NextKeyOfPath34_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                    ExecutionState*) {
  if (KeyPath* path = OwnKeys(runner)) StepRouteBack(path);
}
QR_COMMAND_CLASS_TABLE(Cmd151_NextKeyOfPath34, Cmd151_NextKeyOfPath34_Execute);

void Cmd213_KeyOfPath34Op213_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                     ExecutionState*) {
  if (KeyPath* path = OwnKeys(runner)) JumpToRouteGoal(path);
}
QR_COMMAND_CLASS_TABLE(Cmd213_KeyOfPath34Op213, Cmd213_KeyOfPath34Op213_Execute);

void Cmd39_DiscardRoute_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                ExecutionState*) {
  if (KeyPath* path = OwnKeys(runner)) Waypoints_ReleaseRoute(path);
}
QR_COMMAND_CLASS_TABLE(Cmd39_DiscardRoute, Cmd39_DiscardRoute_Execute);

// Nothing is reset before the walk.
void Cmd4_SetKey_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  u32& word = Payload<u32>(command, 12);
  const auto set_byte = [&](u32 shift, u32 value) {
    word = (word & ~(0xFFu << shift)) | ((value & 0xFFu) << shift);
  };
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 7) set_byte(0, t->value - 1u);
    if (t->key == 90) set_byte(8, t->value - 1u);
    if (t->key == 91) set_byte(16, t->value - 1u);
    if (t->key == 88) word |= 1u << 24;
    if (IsKeyword(t, 194)) word |= kAvoidCurrent;
    if (IsKeyword(t, 210)) word |= kNearest;
    if (IsKeyword(t, 196)) word |= kLast;
    if (IsKeyword(t, 252)) word &= ~kRandom;
  });
}

void Cmd173_SetKeyPathByte43_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == kTokenDesignatorKey && t->kind == 1) {
      Payload<u8>(command, 12) = static_cast<u8>(t->value);
    }
  });
}
