// The agent and player state switch commands and the module start-up values. Switch sets and
// option words come from script data; only the named switches act, in increasing order.
#include "game/title/commands/character_state_commands.h"

#include "game/character/character_agent.h"
#include "game/character/ground_touches.h"
#include "game/character/resets_falls.h"
#include "game/core/math/angles.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/object_node.h"
#include "game/objects/object_contexts.h"
#include "game/platform/ports.h"
#include "game/script/behaviour_runner.h"
#include "game/script/token_list.h"
#include "game/sound/character_input.h"
#include "game/title/commands/character_slots.h"
#include "game/title/conditions/title_condition_reads.h"
#include "game/world/collision_hull.h"

namespace {

namespace cs = character_slots;

constexpr u16 kKeyword = 0xFFFF;
constexpr u8 kKeywordKind = 4;
constexpr u32 kBodyAgentNode = 15;
constexpr u32 kControlsWord = 48;        // the controls node's word: bit 0 token 180/181's switch
constexpr u32 kScriptFlagWord = 28;      // flag record: bit 25 the player's script flag
constexpr u32 kAllInputs = 0xFFFFFFFFu;

// The position of a tag is its switch number k, from which Execute picks the bit to change, so
// reordering an array would move its switches to other bits.
constexpr u16 kAgentTags[] = {519, 520, 523, 522, 521, 527, 534, 567, 568, 580};
// Numbers belong to one array only: tag 567 is switch 7 above and switch 8 here.
constexpr u16 kInputTags[] = {553, 554, 555, 556, 557, 558, 525, 560, 567};

// The low half of a switch set tells which switches were named, the high half which of those are
// off. A switch that was not named also reads as on, so Named has to be asked before On.
bool Named(u32 set, u32 k) { return ((set >> k) & 1u) != 0; }
bool On(u32 set, u32 k) { return ((set >> (16 + k)) & 1u) == 0; }

// A token of switch k's tag: 1 names it on, 0 names it off, any other value leaves the set.
void ParseSwitch(u32* set, const ScriptToken* t, u32 k) {
  // For k = 3, off gives 0x00080008 and on gives 0x00000008. Both forms settle the off bit, so the
  // last token for a switch decides.
  if (t->value == 1) *set = (*set | (1u << k)) & ~(1u << (16 + k));
  if (t->value == 0) *set |= (1u << k) | (1u << (16 + k));
}

// Switch k uses bits k and 16 + k of one word, so a tag array can hold at most 16 entries.
template <u32 N>
void ParseSwitchSet(ScriptCommand* command, const ScriptToken* t, const u16 (&tags)[N]) {
  for (u32 k = 0; k < N; ++k) {
    if (t->key == tags[k]) ParseSwitch(&Payload<u32>(command, 12), t, k);
  }
}

// The flag record (Agent word +16) of the Agent of `node`, null without either.
u32* FlagRecordWord(GameNode* node, u32 offset) {
  const u32 agent =
      node != nullptr ? title_conditions::Word(GuestAddress(node), cs::kMainAgent) : 0;
  // A missing record arrives as 0, which Field turns into null and SetIfPresent then ignores.
  return cs::Field(title_conditions::Word(agent, cs::kAgentFlagRecord), offset);
}

void SetIfPresent(u32* word, u32 bit, bool on) {
  if (word != nullptr) cs::SetBit(word, bit, on);
}

void SwitchPresence(GameNode* node, InstanceContext* instance, bool on, TimeClock* clock) {
  if (on) {
    CallClassTableAt(node, GameNode::kTableWord, object_node_slot::kRemoved);
    CallDeactivate(instance);
  } else {
    CallActivate(instance);
  }
}

// The agent's own CharacterAgent, else the active character's (the player reference's); 0 for none.
u32 ChosenCharacter(BehaviourRunner* runner, InstanceContext** instance) {
  *instance = cs::AgentInstance(runner);
  // The instance is replaced together with the agent, so a caller that goes on to the instance's
  // nodes reaches the same character whose agent it was given.
  if (cs::CharacterAgent(*instance) == 0) *instance = title_conditions::PlayerByReference();
  return cs::CharacterAgent(*instance);
}

}  // namespace

void Cmd515_SetAgent_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                             ExecutionState*) {
  InstanceContext* instance = cs::AgentInstance(runner);
  if (instance == nullptr) return;
  const u32 set = Payload<u32>(command, 12);
  // Flag bits for switches 1 to 4. The first entry only keeps the index equal to k, as switch 0 is
  // handled on its own.
  const u32 instance_bits[] = {0, 10, 4, 3, 12};
  GameNode* main = AgentNodeOf(instance);
  for (u32 k = 0; k < 10; ++k) {
    if (!Named(set, k)) continue;
    const bool on = On(set, k);
    if (k == 0) {
      SwitchPresence(runner->agent, instance, on, clock);
    } else if (k < 5) {
      // The instance flags hold the off state: tag 520 with value 0 is switch 1 off and sets bit
      // 10, and value 1 clears it.
      cs::SetBit(&instance->flags, instance_bits[k], !on);
    } else if (k == 5) {
      // Switch 5 goes to the Agent of the class 15 node, while switches 6 to 9 go to that of the
      // main node.
      SetIfPresent(FlagRecordWord(cs::NodeOf(instance, kBodyAgentNode), 20), 0, !on);
    } else {
      // Bits for switches 6 to 9, hence k - 6. Switch 7 is stored as it stands and the other three
      // inverted, which agrees with 521: there too tag 567 sets bit 10 for on.
      const u32 bits[] = {8, 10, 12, 9};
      SetIfPresent(FlagRecordWord(main, 16), bits[k - 6], k == 7 ? on : !on);
    }
  }
}
void Cmd515_SetAgent_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) { ParseSwitchSet(command, t, kAgentTags); });
}

void Cmd521_SetPlayerInput_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                   ExecutionState*) {
  InstanceContext* instance;
  const u32 agent = ChosenCharacter(runner, &instance);
  if (agent == 0) return;
  const u32 set = Payload<u32>(command, 12);
  const u32 options = Payload<u32>(command, 16);
  u32* inputs = &CharacterInputOf(agent)->mask;
  const u32 record = title_conditions::Word(agent, cs::kAgentFlagRecord);
  // Switches 0 to 5 map straight to mask bits 0 to 5, where a set bit means on.
  for (u32 k = 0; k < 6; ++k) {
    if (Named(set, k)) cs::SetBit(inputs, k, On(set, k));
  }
  // Comes after the single inputs and outranks them: off clears the whole mask, so an input named
  // on in the same command is lost. On fills the mask unless option bit 0 is set, and then the
  // single changes stand.
  if (Named(set, 6)) {
    if (!On(set, 6)) *inputs = 0;
    else if ((options & 1u) == 0) *inputs = kAllInputs;
  }
  // The two switches have opposite senses: switch 7 sets its bit for off, switch 8 for on.
  if (Named(set, 7)) SetIfPresent(cs::Field(record, 20), 1, !On(set, 7));
  if (Named(set, 8)) SetIfPresent(cs::Field(record, 16), 10, On(set, 8));
  // Unlike the switches, the controls bit and the state bit below are rewritten on every run,
  // named or not, so an options word of 0 clears both.
  if (GameNode* controls = cs::NodeOf(instance, cs::kControlsNode)) {
    cs::SetBit(GuestPointer<u32>(GuestAddress(controls) + kControlsWord), 0, (options & 1u) != 0);
  }
  cs::SetBit(cs::Field(agent, cs::kStateWord), 15, (options & 2u) != 0);
}
void Cmd521_SetPlayerInput_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    ParseSwitchSet(command, t, kInputTags);
    u32& options = Payload<u32>(command, 16);
    // Option bit 0 has two effects in Execute: it is copied to the controls node, and it keeps
    // switch 6 from filling the mask.
    if (t->key == kKeyword && t->value == 181) options |= 1u;
    if (t->key == kKeyword && t->value == 180) options &= ~1u;
    if (t->key == 129) cs::SetBit(&options, 1, t->value != 0);
  });
}

void Cmd615_SetPlayerFlag57_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner*,
                                    ExecutionState*) {
  // The target is the player reference's character, whichever agent runs the command.
  const u32 agent = cs::CharacterAgent(title_conditions::PlayerByReference());
  u32* flags = cs::Field(title_conditions::Word(agent, cs::kAgentFlagRecord), kScriptFlagWord);
  // Payload bit 0 means off, so a payload word of 0 turns the script flag on.
  SetIfPresent(flags, 25, (Payload<u32>(command, 12) & 1u) == 0);
}
void Cmd615_SetPlayerFlag57_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key != kKeyword || t->kind != kKeywordKind) return;
    if (t->value == 1) Payload<u32>(command, 12) &= ~1u;
    if (t->value == 0) Payload<u32>(command, 12) |= 1u;
  });
}

void Cmd660_ClearPlayerFlag14_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                      ExecutionState*) {
  InstanceContext* instance;
  // Without a character the agent is 0, Field gives null and nothing is written.
  SetIfPresent(cs::Field(ChosenCharacter(runner, &instance), cs::kStateWord), 14, false);
}

void Cmd604_ResetCharacterFall_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                       ExecutionState*) {
  // There is no fallback to the player's character here, unlike in 599: an agent that is no
  // character ends the run.
  const u32 agent = cs::CharacterAgent(cs::AgentInstance(runner));
  if (agent != 0) CharacterAgent_ResetFall(GuestPointer<PlayableCharacterContext>(agent));
}

void Cmd599_ReleasePlayerHold_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                      ExecutionState*) {
  InstanceContext* instance;
  if (const u32 agent = ChosenCharacter(runner, &instance)) {
    CharacterAgent_LetGoOfStanding(GuestPointer<PlayableCharacterContext>(agent));
  }
}

QR_TITLE_COMMAND_CLASS_TABLE(Cmd515_SetAgent, &Cmd515_SetAgent_Execute,
                             &Cmd515_SetAgent_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd521_SetPlayerInput, &Cmd521_SetPlayerInput_Execute,
                             &Cmd521_SetPlayerInput_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd615_SetPlayerFlag57, &Cmd615_SetPlayerFlag57_Execute,
                             &Cmd615_SetPlayerFlag57_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd660_ClearPlayerFlag14, &Cmd660_ClearPlayerFlag14_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd604_ResetCharacterFall, &Cmd604_ResetCharacterFall_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd599_ReleasePlayerHold, &Cmd599_ReleasePlayerHold_Execute);

namespace {
constexpr f32 kQuarterTurnHalf = 0.7853982f;  // pi / 4 radians
constexpr s32 kRadians = 0;
}  // namespace

// The writes in the game's order.
void ConstructCharacterCommandsModule() {
  f32* block = GuestPointer<f32>(qr::guest::kCharacterCommandValues);  // 0x0030AE90..0x0030AE9C
  // After all four writes the block reads 0, 1, 0, 1.
  block[3] = 1.0f;
  qr::guest::CharacterCommandSmallSteps()[1] = 0.01f;
  block[1] = 1.0f;
  block[2] = 0.0f;
  qr::guest::CharacterCommandSmallSteps()[0] = 0.01f;
  block[0] = 0.0f;
  qr::guest::CharacterCommandZero() = 0.0f;
  qr::guest::CharacterCommandTwo() = 2.0f;
  // The angle is kept in converted units and not in radians, so pi / 4, or 45 degrees, goes
  // through AngleFrom.
  AngleFrom(&qr::guest::CharacterCommandAngle(), kRadians, kQuarterTurnHalf);
  InitHull(GuestPointer<CollisionHull>(qr::guest::kPyramidHull));
}
QR_RETAIL_PORT(0x1230C8, ConstructCharacterCommandsModule);
// Only the pair 1 and 0xFFFF starts the construction; any other call returns with the values
// untouched.
void InitCharacterCommandsModule(s32 initialise, s32 priority) {
  if (initialise == 1 && priority == 0xFFFF) ConstructCharacterCommandsModule();
}
QR_RETAIL_PORT(0x11BDB8, InitCharacterCommandsModule);

// The three floats are accepted but not read. The guard and the constants match those of the
// character commands module, but no hull is set up here.
void InitConditionChecksModule(s32 initialise, s32 priority, f32, f32, f32) {
  if (initialise != 1 || priority != 0xFFFF) return;
  f32* block = GuestPointer<f32>(qr::guest::kConditionCheckValues);  // 0x0030BAC0..0x0030BACC
  block[3] = 1.0f;
  qr::guest::ConditionCheckSmallSteps()[1] = 0.01f;
  block[1] = 1.0f;
  block[2] = 0.0f;
  qr::guest::ConditionCheckSmallSteps()[0] = 0.01f;
  block[0] = 0.0f;
  qr::guest::ConditionCheckTwo() = 2.0f;
  qr::guest::ConditionCheckZero() = 0.0f;
  AngleFrom(&qr::guest::ConditionCheckAngle(), kRadians, kQuarterTurnHalf);
}
// Passes the one pair that the guard lets through, so each call writes all the values again.
void ConstructConditionChecksModule(f32 a, f32 b, f32 c) {
  InitConditionChecksModule(1, 0xFFFF, a, b, c);
}
QR_RETAIL_PORT(0x128D50, InitConditionChecksModule);
QR_RETAIL_PORT(0x12D500, ConstructConditionChecksModule);
