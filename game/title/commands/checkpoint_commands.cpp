// The checkpoint, restart and game-over commands. The record choice and the player mode come from
// script data and the game controller: a mode outside 1..6 fills no record and saves nothing.
#include "game/title/commands/checkpoint_commands.h"

#include "game/flow/game_controller.h"
#include "game/script/token_list.h"
#include "game/title/commands/character_slots.h"

namespace {

namespace gc = game_controller;
namespace cs = character_slots;

// Script commands here turn the game controller's state into checkpoint, restart and game-over
// calls. The token parser of 516 first fills the payload bytes, and its execute step then releases
// one of the controller's two checkpoint records and fills the other one from the mode word and
// the characters it names. The other two commands only pass the controller on.
u32 ControllerWord(u8* controller, u32 offset) {
  return *reinterpret_cast<u32*>(controller + offset);
}

}  // namespace

void Cmd516_SetPlayerRespawnPosition_Execute(ScriptCommand* command, TimeClock*,
                                             BehaviourRunner* runner, ExecutionState*) {
  u8* controller = GameControllerRecord();
  if (controller == nullptr) return;
  InstanceContext* agent = cs::AgentInstance(runner);
  const u32 table = ControllerWord(controller, gc::kChunkInfoTable);
  const u32 mode_word = *cs::ModeWord();
  const u32 first = ControllerWord(controller, gc::kCheckpoints);
  const u32 second = ControllerWord(controller, gc::kSecondCheckpoint);
  // Both records must exist before either is touched, because the release below acts on one and
  // the fill on the other.
  if (first == 0 || second == 0) return;
  const bool saving = Payload<u8>(command, 13) != 0;
  u32 record;
  if (!saving) {
    Checkpoint::Release(GuestPointer<Checkpoint>(second), 0, GuestPointer<ChunkTable>(table),
                        agent);
    record = first;
  } else {
    Checkpoint::Release(GuestPointer<Checkpoint>(first), 1, GuestPointer<ChunkTable>(table), agent);
    record = second;
  }
  // The mode word packs four-bit fields: 0x2130 gives mode 3, lead slot 1 and partner slot 2.
  const u32 mode = (mode_word >> 4) & 15u;
  if (mode < 1 || mode > 6) return;
  InstanceContext* lead = cs::CharacterInSlot((mode_word >> 8) & 15u);
  // Modes 2 to 5 have a partner; 1 and 6 pass null.
  InstanceContext* partner =
      mode <= 5 && mode >= 2 ? cs::CharacterInSlot((mode_word >> 12) & 15u) : nullptr;
  const u32 ok = Checkpoint::Set(GuestPointer<Checkpoint>(record), mode,
                                 GuestPointer<ChunkTable>(table), agent, lead, partner);
  // The autosave waits for the fill to return 1, so a failed fill is not saved.
  if (saving && ok == 1) GameController_Autosave(controller, record);
}
void Cmd516_SetPlayerRespawnPosition_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // The value is inverted: token value 0 stores 1, which selects the saving path; any other
    // value stores 0.
    if (t->key == 571) Payload<u8>(command, 13) = t->value == 0 ? 1 : 0;
    if (t->key == 517) Payload<u8>(command, 12) = t->value == 0 ? 1 : 0;
  });
}

void Cmd517_ResetGame_Execute(ScriptCommand*, TimeClock*, BehaviourRunner*, ExecutionState*) {
  if (u8* controller = GameControllerRecord()) GameController_RestartFromCheckpoint(controller);
}

void Cmd618_ForceGameOver_Execute(ScriptCommand*, TimeClock*, BehaviourRunner*, ExecutionState*) {
  if (u8* controller = GameControllerRecord()) GameController_ForceGameOver(controller);
}

QR_TITLE_COMMAND_CLASS_TABLE(Cmd516_SetPlayerRespawnPosition,
                             &Cmd516_SetPlayerRespawnPosition_Execute,
                             &Cmd516_SetPlayerRespawnPosition_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd517_ResetGame, &Cmd517_ResetGame_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd618_ForceGameOver, &Cmd618_ForceGameOver_Execute);
