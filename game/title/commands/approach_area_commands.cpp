// The approach counter, the counted value, the play and story areas and the script global flag.
#include "game/title/commands/approach_area_commands.h"

#include "game/core/math/matrix.h"
#include "game/flow/game_controller.h"
#include "game/guest_map.h"
#include "game/instances/instance_placement.h"
#include "game/objects/chunk_table.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/script/commands/command_agents.h"
#include "game/script/conditions/spatial_steps.h"
#include "game/script/packet_targets.h"
#include "game/script/tagged_value.h"
#include "game/script/token_list.h"
#include "game/title/conditions/title_condition_reads.h"

namespace {

// Script commands that keep numbers for later tests. The ParseTokens functions pack script tokens
// into the command's payload, and the Execute functions read it back at the same offsets, so the
// two sides must change together. The results outlive the command: they go into a byte counter of
// the agent or a game counter, the agent's counted value with the global count beside it, or
// five-bit fields of the controller's mode word. Commands 534 and 647 share one parser and
// PayloadArea but write different fields.
constexpr u32 kMostScriptCounters = 1000;
constexpr u32 kOwnCounter = 1u << 16;
// The mode word holds three five-bit fields side by side: bits 16-20, 21-25 and 26-30. For example
// 0x30E50000 carries area 5, story area 7 and highest area 12.
constexpr u32 kAreaShift = 16;
constexpr u32 kStoryShift = 21;
constexpr u32 kHighestShift = 26;
// Exclusive upper bound for command 534: areas 0 to 24 pass, and all of them fit in five bits.
constexpr s32 kAreas = 25;
constexpr u32 kAreaToken = 195;
// Areas of keywords 623 to 646 (11 and 14 do not occur).
constexpr s8 kAreaOfKeyword[24] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  -1, 9,  10,
                                   12, 13, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};

ChunkTable* Counters() { return GuestPointer<ChunkTable>(qr::guest::ChunkManager()); }

// How much the player's squared distance to the agent shrinks in one velocity step; 0 without a
// player.
f32 Approach(Agent* agent) {
  InstanceContext* player = title_conditions::PlayerBySlot();
  if (player == nullptr || AgentContext(agent) == nullptr) return 0.0f;
  // Positive when the player closes in, negative when moving off. The squares make the same speed
  // count for more at a distance: one unit straight towards the agent gives 100 - 81 = 19 from 10
  // units away, but 2500 - 2401 = 99 from 50.
  const Vector4 p = InstancePosition(player);
  const Vector4 a = InstancePosition(AgentContext(agent));
  const Vector4 v = title_conditions::CharacterVelocity(title_conditions::CharacterAgentOf(player));
  const Vector4 next{p.x + v.x, p.y + v.y, p.z + v.z, p.w};
  return gm::DistanceSquared3(p, a) - gm::DistanceSquared3(next, a);
}

// New counter value from the old one (c) and the approach (e). Above 80 the counter rises, and
// faster the higher it already is: c = 100, e = 160 gives 102, while c = 200 gives 206.4. From 0
// to 80 it falls by the shortfall from 80: c = 200, e = 40 gives 199.2. Below 0 it falls in
// proportion to e: c = 100, e = -80 gives 99.
f32 Approached(f32 c, f32 e) {
  if (e > 80.0f) return c + (c <= 128.0f ? 0.0125f : c <= 192.0f ? 0.02f : 0.04f) * e;
  if (e >= 0.0f) return c - (c <= 192.0f ? 0.0125f : 0.02f) * (80.0f - e);
  return c + 0.0125f * e;
}

u32* ModeWord() {
  u8* controller = GameControllerRecord();
  return controller != nullptr
             ? GuestPointer<u32>(GuestAddress(controller) + game_controller::kModeWord)
             : nullptr;
}
u32 Field(u32 word, u32 shift) { return (word >> shift) & 31u; }
void SetField(u32* word, u32 shift, s32 v) { SetBitField(*word, shift, 31u, static_cast<u32>(v)); }

// The area of the payload (+12), or with -1 the tagged value (+16) on `holder`.
s32 PayloadArea(ScriptCommand* command, const InstancePropsHolderBase* holder) {
  // -1 doubles as "no fixed area", which is also what TokenArea gives for a keyword without one,
  // so such a keyword leaves the choice to the tagged value.
  const s32 v = Payload<s32>(command, 12);
  return v != -1 ? v : GetTaggedInt(&Payload<TaggedValue>(command, 16), holder);
}

}  // namespace

s32 TokenArea(u32 keyword) {
  return keyword >= 623 && keyword <= 646 ? kAreaOfKeyword[keyword - 623] : -1;
}

void Cmd579_CounterPositionOp579_Execute(ScriptCommand* command, TimeClock*,
                                         BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  const u32 word = Payload<u32>(command, 12);
  const u32 n = word & 0xFFFFu;
  // From here on a non-null own stands for the flag: the check below returns when the flag is set
  // but the agent has no such counter, so a bad agent counter does not fall through to the game
  // counter of the same number.
  u8* own = (word & kOwnCounter) != 0 ? AgentByteCounter(agent, n) : nullptr;
  ChunkTable* table = Counters();
  if ((word & kOwnCounter) != 0 ? own == nullptr : (n >= kMostScriptCounters || table == nullptr))
    return;
  const f32 c = own != nullptr ? static_cast<f32>(*own)
                               : static_cast<f32>(GameCounter(table, static_cast<s32>(n)));
  f32 next = Approached(c, Approach(agent));
  // The clamp lets the result fit the agent's byte counter, and holds game counters to 0-255 as
  // well. Only a whole number is stored, so fractions do not add up from one run to the next.
  next = next < 0.0f ? 0.0f : next > 255.0f ? 255.0f : next;
  const s32 value = FloatToInt(next);
  if (own != nullptr) {
    *own = static_cast<u8>(value);
  } else {
    SetGameCounter(table, static_cast<s32>(n), value);
  }
}
void Cmd579_CounterPositionOp579_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    u32& word = Payload<u32>(command, 12);
    // Token order matters. Key 178 rewrites the whole word, so value 5 gives 0x10005, the agent's
    // own counter 5. Key 110 replaces just the low 16 bits and keeps the flag, so after key 178 it
    // still names a counter of the agent.
    if (t->key == 178) word = (t->value & 0xFFFFu) | kOwnCounter;
    if (t->key == 110) word = (word & 0xFFFF0000u) | (t->value & 0xFFFFu);
    if (t->key == 28) word &= ~(1u << 17);
  });
}

void Cmd648_SetNodeValue174_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                    ExecutionState*) {
  Agent* agent = AgentOf(runner);
  // Read before the write, because the previous value decides whether this agent is new to the
  // count. Setting 0.5 and then 0.8 on one agent counts it once.
  const f32 old = agent->counted_value;
  const f32 value = Payload<f32>(command, 12);
  agent->counted_value = value > 1.0f ? 1.0f : value;
  if (old < 1e-6f) qr::guest::CountedInstances() += 1;
}
void Cmd648_SetNodeValue174_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // The token carries the float's raw bits. They are stored unconverted and read back as f32 by
    // Execute.
    if (t->key == 310) Payload<u32>(command, 12) = t->value;
  });
}

void Cmd649_ClearNodeValue174_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                      ExecutionState*) {
  Agent* agent = AgentOf(runner);
  const f32 old = agent->counted_value;
  agent->counted_value = 0.0f;
  s32& count = qr::guest::CountedInstances();
  // An agent that held nothing leaves the count alone, so clearing twice takes off one at most. A
  // count of 0 or 1 ends at 0, which keeps it from going negative.
  if (old > 0.0f) count = count < 2 ? 0 : count - 1;
}

void Cmd534_SetGlobalProgression_Execute(ScriptCommand* command, TimeClock*,
                                         BehaviourRunner* runner, ExecutionState*) {
  // The tagged value is read on the root of the node's parent chain.
  InstanceNodePrototype* root = &AgentOf(runner)->prototype;
  while (root->parent != nullptr) root = root->parent;
  const s32 v = PayloadArea(command, GuestPointer<InstancePropsHolderBase>(root->property_block));
  u32* word = ModeWord();
  if (word == nullptr || v >= kAreas) return;
  SetField(word, kAreaShift, v);
  // The current area may go down, the highest may not: with highest 7, area 5 sets the current
  // field alone, while area 12 sets both.
  if (static_cast<s32>(Field(*word, kHighestShift)) < v) SetField(word, kHighestShift, v);
}

void Cmd647_SetGlobalProgression2_Execute(ScriptCommand* command, TimeClock*,
                                          BehaviourRunner* runner, ExecutionState*) {
  const s32 v = PayloadArea(command, PacketProperties(runner->agent));
  u32* word = ModeWord();
  // The story area only moves forward here; an equal or lower area leaves the word unchanged.
  if (word != nullptr && static_cast<s32>(Field(*word, kStoryShift)) < v)
    SetField(word, kStoryShift, v);
}

void AreaCommand_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // The last matching token wins. A designator outside the keyword table stores -1, which makes
    // Execute read the tagged value at +16.
    if (IsDesignatorToken(t)) Payload<s32>(command, 12) = TokenArea(t->value);
    if (t->key == kAreaToken) {
      Payload<u32>(command, 16) &= ~6u;
      ParseTaggedValueRecord(t, &Payload<TaggedValue>(command, 16));
    }
  });
}

void Cmd624_EnableVarPercept629_Execute(ScriptCommand*, TimeClock*, BehaviourRunner*,
                                        ExecutionState*) {
  // Takes no payload, so its class table below has no parser. No command here sets the switch
  // back.
  qr::guest::PerceptionSwitch() = 1;
}

QR_TITLE_COMMAND_CLASS_TABLE(Cmd579_CounterPositionOp579, &Cmd579_CounterPositionOp579_Execute,
                             &Cmd579_CounterPositionOp579_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd648_SetNodeValue174, &Cmd648_SetNodeValue174_Execute,
                             &Cmd648_SetNodeValue174_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd649_ClearNodeValue174, &Cmd649_ClearNodeValue174_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd534_SetGlobalProgression, &Cmd534_SetGlobalProgression_Execute,
                             &AreaCommand_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd647_SetGlobalProgression2, &Cmd647_SetGlobalProgression2_Execute,
                             &AreaCommand_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd624_EnableVarPercept629, &Cmd624_EnableVarPercept629_Execute);

QR_RETAIL_PORT(0x00167DF0, TokenArea);
