// The boss-mode and Thumpgrub minigame commands. Slots and amounts come from script data; a slot
// the object lacks gives the undefined id, as the HUD-icon service expects.
#include "game/title/commands/boss_commands.h"

#include "game/animation/animation_player.h"
#include "game/flow/game_controller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_node.h"
#include "game/instances/instance_placement.h"
#include "game/platform/float.h"
#include "game/script/agent_routines.h"
#include "game/script/behaviour_runner.h"
#include "game/script/tagged_value.h"
#include "game/script/token_list.h"

namespace {

namespace gc = game_controller;

// Script commands that drive the boss mode, the minigame and a HUD icon through the game
// controller. Tokens are parsed into the payload first; Execute then looks up the controller,
// resolves tagged values against the agent's properties, turns a script slot into an OGI id and
// passes the results on. No state is kept here: it all lives in the controller record, where boss
// health and the minigame count are reached through the same progress word. Payload offsets and
// key tags differ between commands, so a parser and its Execute have to be changed as a pair.
constexpr u16 kBareValue = 0xFFFF;  // the tag of a token that is only a value
constexpr u16 kSlotTag = 17;
constexpr u16 kAmountTag = 516;

// Points into the controller record itself, not at a copy, so commands 639 and 597 change the live
// word. The pointer is only as good as the controller, which callers check for null first.
u32* ProgressWord(u8* controller) { return reinterpret_cast<u32*>(controller + gc::kProgressWord); }
RendererRelatedInGameController* Hud(u8* controller) {
  return reinterpret_cast<RendererRelatedInGameController*>(controller + gc::kHud);
}

// The acting object: that of the node it hangs from when there is one, else its own.
GameObject* ActingObject(GameNode* node) {
  // The node is viewed as an InstanceNodeType0 to reach its prototype. A node without a parent
  // uses the object address stored in its own prototype.
  auto* agent = reinterpret_cast<InstanceNodeType0*>(node);
  return agent->prototype.parent != nullptr
             ? GetGameObjectAddress_FromInstance_(agent)
             : GuestPointer<GameObject>(agent->prototype.game_object);
}

// The OGI id in the object's script slot, or the undefined id.
u16 SlotOgi(GameNode* node, u32 slot) {
  u16 id;
  // Preset so that the id has a defined value before the slot lookup works on it.
  SetUndefinedID_(&id);
  GetOgiID_FromScriptSlots(&id, ActingObject(node), slot);
  return id;
}

}  // namespace

void Cmd638_EnableBossMode_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                   ExecutionState*) {
  u8* controller = GameControllerRecord();
  if (controller == nullptr) return;
  GameNode* node = runner->agent;
  // The maximum can depend on the agent's properties, so it is resolved when the command runs and
  // not when it is parsed.
  const s32 maximum = GetTaggedInt(&Payload<TaggedValue>(command, 16), PacketProperties(node));
  const s32 slot = Payload<s32>(command, 12);
  u16 id;
  SetUndefinedID_(&id);
  // Slot -1 means no icon was asked for: the lookup is skipped and the undefined id goes to the
  // controller. Boss mode is still switched on.
  if (slot != -1) id = SlotOgi(node, static_cast<u32>(slot));
  GameController_EnableBossMode(controller, maximum, &id, Payload<f32>(command, 20));
}
void Cmd638_EnableBossMode_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == kSlotTag) {
      Payload<u32>(command, 12) = t->value;
    } else if (t->key == kAmountTag) {
      ParseTaggedValueRecord(t, &Payload<TaggedValue>(command, 16));
    } else if (t->key == 230) {
      // Raw float bits, stored as they come and read by Execute as f32.
      Payload<u32>(command, 20) = t->value;
    }
  });
}

void Cmd639_DamageBoss_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner*,
                               ExecutionState*) {
  // The amount is passed on with its sign, whatever the command's name suggests. The parser stores
  // it unsigned and it is read here as signed, so a token value of 0xFFFFFFFB arrives as -5.
  if (u8* controller = GameControllerRecord())
    GameProgress::AddHealth(ProgressWord(controller), Payload<s32>(command, 12));
}
void Cmd639_DamageBoss_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == kBareValue) Payload<u32>(command, 12) = t->value;
  });
}

void Cmd640_ExitBossMode_Execute(ScriptCommand*, TimeClock*, BehaviourRunner*, ExecutionState*) {
  // Needs nothing but the controller, hence no parser in its class table.
  if (u8* controller = GameControllerRecord()) GameController_ExitBossMode(controller);
}

void Cmd646_RequestOgiSlot_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                   ExecutionState*) {
  u8* controller = GameControllerRecord();
  if (controller == nullptr) return;
  // The slot is a single byte here, so there is no -1 for "none" as in commands 638 and 596; the
  // parser keeps the low 8 bits, and 256 would become slot 0.
  const u16 id = SlotOgi(runner->agent, Payload<u8>(command, 12));
  // An undefined id leaves the icon already shown in place, where commands 638 and 596 pass the
  // undefined id on.
  if (id != 0xFFFF) RendererRelatedInGameController_SetHudIcon(Hud(controller), 2, &id);
}
void Cmd646_RequestOgiSlot_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == kSlotTag) Payload<u8>(command, 12) = static_cast<u8>(t->value);
  });
}

void Cmd596_StartThumpgrub_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                   ExecutionState*) {
  u8* controller = GameControllerRecord();
  if (controller == nullptr) return;
  GameNode* node = runner->agent;
  InstancePropsHolderBase* props = PacketProperties(node);
  // Both tagged values are resolved on the same property holder. The target sits at +20 and the
  // time at +16, the reverse of the order in which they are read.
  const s32 target = GetTaggedInt(&Payload<TaggedValue>(command, 20), props);
  const f32 seconds = GetTaggedFloat(&Payload<TaggedValue>(command, 16), props);
  const s32 slot = Payload<s32>(command, 12);
  u16 id;
  SetUndefinedID_(&id);
  if (slot != -1) id = SlotOgi(node, static_cast<u32>(slot));
  // The time is scaled by the global factor and handed over as a whole number. With a factor of
  // 50, for example, 30 would become 1500.
  GameController_StartThumpgrub(controller, FloatToInt(seconds * qr::guest::TicksToTime()), target,
                                &id);
}
void Cmd596_StartThumpgrub_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == kSlotTag) {
      Payload<u32>(command, 12) = t->value;
    } else if (t->key == 12) {
      ParseTaggedValueRecord(t, &Payload<TaggedValue>(command, 16));
    } else if (t->key == kAmountTag) {
      // The amount tag fills +20 here but +16 in command 638, because +16 is taken by the time.
      // Swapping the two would exchange duration and target without any error.
      ParseTaggedValueRecord(t, &Payload<TaggedValue>(command, 20));
    }
  });
}

void Cmd597_ProgressThumpgrub_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner*,
                                      ExecutionState*) {
  // Works on the same word as the boss health in command 639, through a different GameProgress
  // function. The step is signed, so a negative one reaches AddToCount as it is.
  if (u8* controller = GameControllerRecord())
    GameProgress::AddToCount(ProgressWord(controller), Payload<s32>(command, 12));
}
void Cmd597_ProgressThumpgrub_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == kBareValue) Payload<u32>(command, 12) = t->value;
  });
}

void Cmd598_EndThumpgrub_Execute(ScriptCommand*, TimeClock*, BehaviourRunner*, ExecutionState*) {
  if (u8* controller = GameControllerRecord()) GameController_EndThumpgrub(controller);
}

// Each table ties a command to its Execute and, where it has a payload to fill, to its parser.
// Commands 640 and 598 read no payload and name Execute alone.
QR_TITLE_COMMAND_CLASS_TABLE(Cmd638_EnableBossMode, &Cmd638_EnableBossMode_Execute,
                             &Cmd638_EnableBossMode_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd639_DamageBoss, &Cmd639_DamageBoss_Execute,
                             &Cmd639_DamageBoss_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd640_ExitBossMode, &Cmd640_ExitBossMode_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd646_RequestOgiSlot, &Cmd646_RequestOgiSlot_Execute,
                             &Cmd646_RequestOgiSlot_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd596_StartThumpgrub, &Cmd596_StartThumpgrub_Execute,
                             &Cmd596_StartThumpgrub_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd597_ProgressThumpgrub, &Cmd597_ProgressThumpgrub_Execute,
                             &Cmd597_ProgressThumpgrub_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd598_EndThumpgrub, &Cmd598_EndThumpgrub_Execute);
