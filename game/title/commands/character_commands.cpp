// The character slot and player mode commands. The player mode word keeps every bit these
// commands do not name.
#include "game/title/commands/character_commands.h"

#include "game/character/character_agent.h"
#include "game/character/coop_link.h"
#include "game/core/virtual_call.h"
#include "game/flow/game_controller.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/placement_store.h"
#include "game/objects/object_instance_context.h"
#include "game/physics/body_table.h"
#include "game/platform/ports.h"
#include "game/script/agent_routines.h"
#include "game/script/commands/command_agents.h"
#include "game/script/token_list.h"
#include "game/title/commands/character_slots.h"
#include "game/title/conditions/title_condition_reads.h"

namespace {

namespace cs = character_slots;
namespace tc = title_conditions;

// A token with this key and kind 4 carries a keyword number as its value; in other tokens the key
// itself is the tag.
constexpr u16 kKeyword = 0xFFFF;
constexpr u8 kKeywordKind = 4;
constexpr u32 kIdleEvent = 12;
constexpr u32 kLinkedPicked = 255;       // selector code: a linked instance by position
constexpr u32 kObjectContext = 132;      // object node: its ObjectInstanceContext
constexpr u32 kSoundProxy = 124;         // object node: u16 sound proxy id
constexpr u32 kObjectSoundId = 4;        // game object: low 16 bits the sound proxy id

bool IsKeyword(const ScriptToken* t) { return t->key == kKeyword && t->kind == kKeywordKind; }

// Selector layout: bits 0 to 3 a position, bit 4 set when a position was given, bits 5 to 12 a
// code. Code 255 picks from the linked objects, other codes go to Designated. 0x1FF2 holds code
// 255, bit 4 and position 2, so it picks the third linked instance, or null when there are fewer.
InstanceContext* SwitchCandidate(u32 selector, BehaviourRunner* runner) {
  Agent* agent = AgentOf(runner);
  const u32 code = (selector >> 5) & 0xFFu;
  if (code != kLinkedPicked) return Designated(agent, code);
  // Position 0 is a valid choice, so bit 4 is what tells it from no position at all.
  if ((selector & 0x10u) == 0) return nullptr;
  InstanceContext* const* linked;
  const u32 count = LinkedObjects(agent, &linked);
  const u32 position = selector & 15u;
  return position < count ? linked[position] : nullptr;
}

}  // namespace

// Bits 4 to 7 of the mode word take the mode, 8 to 11 the lead and 12 to 15 the partner. Keywords
// 658, 562 and 564 give 2, 0 and 3, so these bits read 0x3020. All three fields are written on
// every run, including one that no token set.
void Cmd633_SetPlayerMode_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner*,
                                  ExecutionState*) {
  u32* word = cs::ModeWord();
  if (word == nullptr) return;
  cs::SetNibble(word, 4, Payload<u32>(command, 12));
  cs::SetNibble(word, 8, Payload<u32>(command, 16));
  cs::SetNibble(word, 12, Payload<u32>(command, 20));
}
// A keyword outside the known range is stored too, as mode 0 or character 6, and so replaces an
// earlier value.
void Cmd633_SetPlayerMode_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 515) Payload<u32>(command, 12) = TokenPlayerMode(t->value);
    if (t->key == 585) Payload<u32>(command, 16) = TokenCharacter(t->value);
    if (t->key == 584) Payload<u32>(command, 20) = TokenCharacter(t->value);
  });
}

void Cmd625_SwitchCharacter_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                    ExecutionState*) {
  u8* controller = GameControllerRecord();
  if (controller == nullptr) return;
  const u32 index = Payload<u32>(command, 16);
  // A character index wins over the selector, which is looked at only while word 16 holds 6.
  if (index != cs::kNone) {
    GameController_SwitchCharacter(controller, index, 1, 1);
    return;
  }
  GameNode* object =
      cs::NodeOf(SwitchCandidate(Payload<u32>(command, 12), runner), cs::kObjectNode);
  const u32 context = object != nullptr ? tc::Word(GuestAddress(object), kObjectContext) : 0;
  if (context == 0) return;
  // CharacterType can read a type from any object context, so the context must first answer
  // non-zero for a character helper; otherwise an object that is no character could be switched
  // to.
  if (CallClassTableAt(GuestPointer<void>(context), ObjectInstanceContextBase::kTableWord,
                       agent_op::kGetCharacterHelper) == 0)
    return;
  GameController_SwitchCharacter(controller, cs::CharacterType(context), 1, 1);
}
void Cmd625_SwitchCharacter_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    u32& selector = Payload<u32>(command, 12);
    if (t->key == 114) {
      // Script positions count from 1 and stored ones from 0, so 3 becomes 2. SetNibble keeps four
      // bits: 0 wraps to 15, and 17 gives 0.
      cs::SetNibble(&selector, 0, t->value - 1u);
      selector |= 0x10u;
    } else if (IsKeyword(t)) {
      // Keywords 116 and 28 replace only the code bits, so a position parsed before or after them
      // stays. Any other keyword is taken as a character, and one that names none stores 6, which
      // leaves the choice to the selector.
      if (t->value == 116) selector = (selector & ~(0xFFu << 5)) | (248u << 5);
      else if (t->value == 28) selector = (selector & ~(0xFFu << 5)) | (251u << 5);
      else Payload<u32>(command, 16) = TokenCharacter(t->value);
    }
  });
}

void Cmd612_GameControllerOp612_Execute(ScriptCommand*, TimeClock*, BehaviourRunner*,
                                        ExecutionState*) {
  if (u8* controller = GameControllerRecord()) GameController_EnableCharacters(controller, 0);
}

void Cmd613_DisablePlayerControl_Execute(ScriptCommand*, TimeClock*, BehaviourRunner*,
                                         ExecutionState*) {
  if (u8* controller = GameControllerRecord()) GameController_DisablePlayerControl(controller, 0);
}

void MakeCharactersIdleCommand_MakeIdle(ScriptCommand*, InstanceContext* instance) {
  // An empty slot's null instance ends here, because CharacterAgent answers 0 for it; callers need
  // no test of their own.
  if (const u32 agent = cs::CharacterAgent(instance)) {
    ExecuteEvent(GuestPointer<ObjectInstanceContextBase>(agent), kIdleEvent, instance, 1, 0);
  }
}
QR_RETAIL_PORT(0x122C28, MakeCharactersIdleCommand_MakeIdle);

// Bit 0 overrides the single choices. Bits 1, 2 and 3 stand for slots 0, 1 and 5 and can be
// combined. With none of them set, the instance the command runs for is made idle.
void Cmd659_TriggerCharacterEvent12_Execute(ScriptCommand* command, TimeClock*,
                                            BehaviourRunner* runner, ExecutionState*) {
  const u32 set = Payload<u32>(command, 12);
  if ((set & 1u) != 0) {
    constexpr u32 kSlots[] = {0, 1, 2, 3, 5};  // slot 4 is not visited
    for (u32 slot : kSlots) MakeCharactersIdleCommand_MakeIdle(command, cs::CharacterInSlot(slot));
  } else if ((set & 0xEu) != 0) {
    if ((set & 2u) != 0) MakeCharactersIdleCommand_MakeIdle(command, cs::CharacterInSlot(0));
    if ((set & 4u) != 0) MakeCharactersIdleCommand_MakeIdle(command, cs::CharacterInSlot(1));
    if ((set & 8u) != 0) MakeCharactersIdleCommand_MakeIdle(command, cs::CharacterInSlot(5));
  } else {
    MakeCharactersIdleCommand_MakeIdle(command, cs::AgentInstance(runner));
  }
}
void Cmd659_TriggerCharacterEvent12_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (!IsKeyword(t)) return;
    const u32 keywords[] = {62, 562, 563, 670};
    // The place in the array is the bit number. Keywords 562 and 670 set bits 1 and 3, giving 10,
    // which Execute turns into slots 0 and 5.
    for (u32 bit = 0; bit < 4; ++bit) {
      if (t->value == keywords[bit]) Payload<u32>(command, 12) |= 1u << bit;
    }
  });
}

// Copies the sound id of the running agent's game object into the chosen character's object node,
// not the other way round.
void Cmd622_CharacterSoundProxy_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                        ExecutionState*) {
  const u32 choice = Payload<u32>(command, 12);
  // Without a controller LeadIndex gives 6, CharacterInSlot turns that into null, and the run ends
  // at the proxy test.
  const u32 index = (choice & 0x100u) != 0 ? cs::LeadIndex() : choice & 0xFFu;
  GameNode* proxy = cs::NodeOf(cs::CharacterInSlot(index), cs::kObjectNode);
  if (proxy == nullptr) return;
  auto* agent = reinterpret_cast<InstanceNodeType0*>(runner->agent);
  // The stored game object word is used only for an agent without a parent; with one, the object
  // is looked up through the instance.
  const u32 object = agent->prototype.parent != nullptr
                         ? GuestAddress(GetGameObjectAddress_FromInstance_(agent))
                         : agent->prototype.game_object;
  if (object == 0) return;
  *GuestPointer<u16>(GuestAddress(proxy) + kSoundProxy) =
      static_cast<u16>(tc::Word(object, kObjectSoundId));
}
void Cmd622_CharacterSoundProxy_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (!IsKeyword(t)) return;
    u32& choice = Payload<u32>(command, 12);
    // The parser does not clear bit 8 again, so keyword 136 wins over a named character in either
    // order: 136 with 563 leaves 0x101, and the lead is used.
    if (t->value == 136) choice |= 0x100u;
    else choice = (choice & ~0xFFu) | (TokenCharacter(t->value) & 0xFFu);
  });
}

void Cmd605_DismissCharacter_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner*,
                                     ExecutionState*) {
  InstanceContext* character = cs::CharacterInSlot(Payload<u32>(command, 12));
  if (character != nullptr && character->placement_store != nullptr) {
    DismissPlaces(character->placement_store, character);
  }
}

void Cmd616_PlaceCharacterInChunk_Execute(ScriptCommand* command, TimeClock*,
                                          BehaviourRunner* runner, ExecutionState*) {
  InstanceContext* character = cs::CharacterInSlot(Payload<u32>(command, 12));
  InstanceContext* agent = cs::AgentInstance(runner);
  // The target is the chunk of the instance the command runs for, so both instances must exist, as
  // well as the character's placement store.
  if (character != nullptr && agent != nullptr && character->placement_store != nullptr) {
    PlacePlacesInChunk(character->placement_store, character, agent->chunk);
  }
}
// A keyword that names no character stores 6; 605 and 616 then find no instance and do nothing.
void CharacterIndexParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 569) Payload<u32>(command, 12) = TokenCharacter(t->value);
  });
}

void Cmd611_SetCharacterHomeChunk_Execute(ScriptCommand*, TimeClock*, BehaviourRunner*,
                                          ExecutionState*) {
  InstanceContext* lead = cs::CharacterInSlot(cs::LeadIndex());
  // lead may be null. Its agent is then 0 and Field gives null, so lead->chunk is read only once
  // the character is known to exist; reading the chunk before this test would break that.
  if (u32* home = cs::Field(cs::CharacterAgent(lead), cs::kHomeChunk))
    *home = GuestAddress(lead->chunk);
}

void Cmd561_LinkToFocusCharacter_Execute(ScriptCommand* command, TimeClock*,
                                         BehaviourRunner* runner, ExecutionState*) {
  InstanceContext* focus =
      AwakeFocus(&reinterpret_cast<InstanceNodeType0*>(runner->agent)->prototype);
  const u32 own = cs::CharacterAgent(cs::AgentInstance(runner));
  const u32 other = cs::CharacterAgent(focus);
  // Both sides must be characters: a focus without a CharacterAgent ends the run just as a missing
  // focus does.
  if (focus == nullptr || own == 0 || other == 0) return;
  auto* a = GuestPointer<PlayableCharacterContext>(own);
  auto* b = GuestPointer<PlayableCharacterContext>(other);
  // Bit 0 only swaps the roles, putting the focus character first instead of the running one.
  if ((Payload<u32>(command, 12) & 1u) != 0) CharacterAgent_Link(b, a);
  else CharacterAgent_Link(a, b);
}
void Cmd561_LinkToFocusCharacter_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // Value 87 sets the swap and 86 takes it back, so the last such token counts; other values
    // change nothing.
    if (t->key == 138 && t->value == 87) Payload<u32>(command, 12) |= 1u;
    if (t->key == 138 && t->value == 86) Payload<u32>(command, 12) &= ~1u;
  });
}

void Cmd562_UnlinkCharacters_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                     ExecutionState*) {
  InstanceContext* agent = cs::AgentInstance(runner);
  u8* controller = GameControllerRecord();
  // Unlinking is given the instance, where linking takes the two CharacterAgents, and there is no
  // test here that the instance is a character.
  if (agent != nullptr && controller != nullptr) GameController_UnlinkCharacter(controller, agent);
}

QR_TITLE_COMMAND_CLASS_TABLE(Cmd633_SetPlayerMode, &Cmd633_SetPlayerMode_Execute,
                             &Cmd633_SetPlayerMode_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd625_SwitchCharacter, &Cmd625_SwitchCharacter_Execute,
                             &Cmd625_SwitchCharacter_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd612_GameControllerOp612, &Cmd612_GameControllerOp612_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd613_DisablePlayerControl, &Cmd613_DisablePlayerControl_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd659_TriggerCharacterEvent12,
                             &Cmd659_TriggerCharacterEvent12_Execute,
                             &Cmd659_TriggerCharacterEvent12_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd622_CharacterSoundProxy, &Cmd622_CharacterSoundProxy_Execute,
                             &Cmd622_CharacterSoundProxy_ParseTokens);
// 605 and 616 can share a parser because both keep their character index in payload word 12.
QR_TITLE_COMMAND_CLASS_TABLE(Cmd605_DismissCharacter, &Cmd605_DismissCharacter_Execute,
                             &CharacterIndexParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd616_PlaceCharacterInChunk, &Cmd616_PlaceCharacterInChunk_Execute,
                             &CharacterIndexParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd611_SetCharacterHomeChunk, &Cmd611_SetCharacterHomeChunk_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd561_LinkToFocusCharacter, &Cmd561_LinkToFocusCharacter_Execute,
                             &Cmd561_LinkToFocusCharacter_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd562_UnlinkCharacters, &Cmd562_UnlinkCharacters_Execute);
