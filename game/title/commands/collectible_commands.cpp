// The collectible and pickup commands. Numbers from script data are bounded where they index: a
// character slot above 5 is none, a level id past the game controller's progress words marks
// nothing.
#include "game/title/commands/collectible_commands.h"

#include "game/character/character_gun.h"
#include "game/flow/game_controller.h"
#include "game/hud/hud_record.h"
#include "game/instances/agent_status.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/platform/float.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"
#include "game/script/behaviour_runner.h"
#include "game/script/token_list.h"

namespace gc = game_controller;

namespace {

// Pickup commands here change the player's status, the crate a pickup came from, the level's
// progress words and the HUD. Parsers store one amount at +12 of the command, and the execute
// steps read it back from there. Most targets are reached through chains of guest addresses in
// which a zero link ends the walk and the step is skipped. Crystals and gems share one ending: the
// last-collectible code is written, then the HUD counters are shown.
constexpr u32 kCrateNode = 13;
constexpr u32 kCrateGuardNode = 14;  // an instance with one is not a crate to empty
constexpr u32 kPlayerNode = 12;
constexpr u32 kMostHitPoints = 3;
constexpr u8 kCrystalCode = 20;
// Base of the gem codes: kind 0 is stored as 13 and kind 5 as 18.
constexpr u8 kGemCode = 13;
constexpr u32 kCollectibleNotice = 38;
constexpr u32 kGunWord = 164;  // of the playable character's record

// Signed, because the lives command takes losses as negative amounts; the parsers write the same
// four bytes as an unsigned word.
s32 Amount(ScriptCommand* command) { return *GuestPointer<s32>(GuestAddress(command) + 12); }
// Reading address 0 yields 0, so callers can follow several links in a row and test only the last
// result.
u32 Word(u32 address) { return address != 0 ? *GuestPointer<u32>(address) : 0; }
template <typename T>
T* Field(u8* record, u32 offset) {
  return reinterpret_cast<T*>(record + offset);
}
RendererRelatedInGameController* Hud(u8* controller) {
  return reinterpret_cast<RendererRelatedInGameController*>(controller + gc::kHud);
}
// Converts seconds to whole clock ticks, the unit the widget and effect timers are given.
u32 Seconds(f32 seconds) {
  return static_cast<u32>(FloatToInt(seconds * qr::guest::TicksToTime()));
}

// The current level's progress word, null past the controller's progress words.
u32* LevelProgress(u8* controller) {
  // Bits 16 to 20 hold the level, 0 to 31. The table turns it into a level id, and it is the id
  // that indexes the progress words, so the id is what gets bounded.
  const u32 level = (*Field<u32>(controller, gc::kModeWord) >> 16) & 0x1Fu;
  const u32 id = qr::guest::LevelIdTable()[level];
  return id < gc::kLevelIds ? Field<u32>(controller, gc::kProgressWords + 4 * id) : nullptr;
}

// Callers write the last-collectible code before calling this, so the controller already holds the
// new pickup when the HUD is asked to show it.
void ShowCollectible(u8* controller) {
  WidgetController::Show(&Hud(controller)->controller,
                         *Field<u64>(controller, gc::kCollectibleGroups),
                         static_cast<s32>(Seconds(0.3f)), static_cast<s32>(Seconds(1.5f)));
  RendererRelatedInGameController::PlayPickupEffect(Hud(controller), kCollectibleNotice);
}

// A token list without the tag leaves the amount as it was, and if the tag occurs twice the later
// value stays.
void StoreAmount(ScriptCommand* command, TokenListRef* tokens, u16 tag) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == tag) *GuestPointer<u32>(GuestAddress(command) + 12) = t->value;
  });
}

}  // namespace

InstanceContext* ActivePlayerContext() {
  u8* controller = GameControllerRecord();
  if (controller == nullptr) return nullptr;
  // A mode word of 0x0300 gives slot 3. Four bits can reach 15, hence the bound before the slot
  // array is indexed.
  const u32 slot = (*Field<u32>(controller, gc::kModeWord) >> 8) & 0xFu;
  if (slot >= gc::kSlotCount) return nullptr;
  // The slot holds the address of a reference, not of the context; the reference's first word is
  // the context address. An empty slot reads as 0 and comes out as null.
  const u32 reference = *Field<u32>(controller, gc::kCharacterSlots + 4 * slot);
  return GuestPointer<InstanceContext>(Word(reference));
}

u32* NodeStatusWord(InstanceContext* context, u32 node_class) {
  if (context == nullptr) return nullptr;
  GameNode* node = GetGameNode_(&context->nodes, node_class);
  // The walk goes from the node to its agent record at +24, to the status record at +16 of that,
  // to the word at +20. Each zero link carries through to the final test.
  const u32 agent = node != nullptr ? Word(GuestAddress(node) + 24) : 0;
  const u32 status = Word(agent != 0 ? agent + 16 : 0);
  return status != 0 ? GuestPointer<u32>(status + 20) : nullptr;
}

void Cmd513_HX_PickUpMirlo_ExecuteOn(ScriptCommand* command, GameNode* node) {
  const u32 amount = static_cast<u32>(Amount(command));
  auto* context = GuestPointer<InstanceContext>(Word(GuestAddress(node)));
  // Emptying the crate is optional: a node whose instance is no crate, or has the guard node,
  // still adds to the controller's count below.
  if (context != nullptr && GetGameNode_(&context->nodes, kCrateGuardNode) == nullptr) {
    if (u32* status = NodeStatusWord(context, kCrateNode)) {
      // The crate's remaining count sits in bits 2 to 9; the other status bits are kept when it is
      // written back.
      const u32 count = (*status >> 2) & 0xFFu;
      // Stops at zero instead of wrapping: 10 less 4 leaves 6, while 3 less 5 leaves 0.
      const u32 left = count < amount ? 0 : count - amount;
      *status = (*status & ~(0xFFu << 2)) | (left << 2);
    }
  }
  if (u8* controller = GameControllerRecord()) {
    *Field<u8>(controller, gc::kMirloCount) += static_cast<u8>(amount);
  }
}
void Cmd513_HX_PickUpMirlo_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  StoreAmount(command, tokens, 512);
}

void Cmd520_HX_PickUpHealth_ExecuteOn(ScriptCommand*, GameNode*) {
  InstanceContext* player = ActivePlayerContext();
  GameNode* node = player != nullptr ? GetGameNode_(&player->nodes, kPlayerNode) : nullptr;
  u32* status = NodeStatusWord(player, kPlayerNode);
  // A status word is found only through the player's node, so past this test both the player and
  // the node are non-null and may be dereferenced.
  if (status == nullptr) return;
  // Hit points occupy bits 6 to 13 of the status word.
  const u32 points = (*status >> 6) & 0xFFu;
  // With 1 point the pickup makes it 2 and ends here; with 3 or more it goes on to the call below.
  if (points < kMostHitPoints) {
    *status = (*status & ~(0xFFu << 6)) | ((points + 1) << 6);
    return;
  }
  // The points are written after this call, so they end at exactly 3 whatever it does to the
  // status word, and a higher count is brought down to 3.
  FUN_0013f9a0(Word(GuestAddress(node) + 24), 1);
  *status = (*status & ~(0xFFu << 6)) | (kMostHitPoints << 6);
}

void Cmd535_AddCrystal_ExecuteOn(ScriptCommand*, GameNode*) {
  u8* controller = GameControllerRecord();
  if (controller == nullptr) return;
  // A level without a progress word skips only the marking; the code and the HUD display still
  // follow.
  if (u32* progress = LevelProgress(controller)) MarkCrystal(progress);
  *Field<u8>(controller, gc::kLastCollectible) = kCrystalCode;
  ShowCollectible(controller);
}

void Cmd537_AddGem_ExecuteOn(ScriptCommand* command, GameNode*) {
  u8* controller = GameControllerRecord();
  if (controller == nullptr) return;
  const s32 kind = Amount(command);
  if (u32* progress = LevelProgress(controller)) MarkGem(progress, kind);
  *Field<u8>(controller, gc::kLastCollectible) = static_cast<u8>(kind + kGemCode);
  // Only the low four bits take the gem kind: 0x1232 with kind 5 becomes 0x1235.
  u16* last = Field<u16>(controller, gc::kLastGem);
  *last = static_cast<u16>((*last & ~0xFu) | (static_cast<u32>(kind) & 0xFu));
  ShowCollectible(controller);
}
void Cmd537_AddGem_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // The designator is translated to a gem kind at parse time, so the execute step reads a kind
    // and never the raw token value.
    if (t->key == kTokenDesignatorKey) {
      *GuestPointer<s32>(GuestAddress(command) + 12) = TokenGem(t->value);
    }
  });
}

void Cmd92_AddLives_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                            ExecutionState*) {
  InstanceContext* player = ActivePlayerContext();
  s32 n = Amount(command);
  // Losing (or zero) lives applies only to the active player; gains apply from any instance.
  if (n <= 0 && GuestPointer<InstanceContext>(Word(GuestAddress(runner->agent))) != player) return;
  // Still needed after the test above: an agent without a context compares equal to a missing
  // player, since both are null.
  if (player == nullptr && n <= 0) return;
  // Runs after the player test, so a loss from another instance has already been dropped. The HUD
  // is still called, with 0.
  if (n < 0 && Platform::System::InfiniteLives() != 0) n = 0;
  if (u8* controller = GameControllerRecord())
    RendererRelatedInGameController::AddLives(Hud(controller), n, 0);
}
void Cmd92_AddLives_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  StoreAmount(command, tokens, 559);
}

namespace {
// The playable character's gun, 0 for none.
u32 Gun() {
  // Looked up on each call, so the ammunition goes to the character that is playable at that
  // moment; no character or no gun gives 0 and the command does nothing.
  const u32 character = qr::guest::PlayableCharacter();
  return Word(character != 0 ? character + kGunWord : 0);
}
}  // namespace

void Cmd636_AddAmmo_ExecuteOn(ScriptCommand* command, GameNode*) {
  if (const u32 gun = Gun()) FUN_0015f010(gun, static_cast<u32>(Amount(command)));
}
void Cmd636_AddAmmo_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  StoreAmount(command, tokens, 512);
}

// Commands that act on a node register the forwarding execute and put their work in the last
// entry; 92 registers its own execute because it needs the runner's agent.
QR_TITLE_COMMAND_CLASS_TABLE(Cmd513_HX_PickUpMirlo, &ExecuteForwardsToExecuteOn,
                             &Cmd513_HX_PickUpMirlo_ParseTokens, &Cmd513_HX_PickUpMirlo_ExecuteOn);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd520_HX_PickUpHealth, &ExecuteForwardsToExecuteOn, nullptr,
                             &Cmd520_HX_PickUpHealth_ExecuteOn);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd535_AddCrystal, &ExecuteForwardsToExecuteOn, nullptr,
                             &Cmd535_AddCrystal_ExecuteOn);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd537_AddGem, &ExecuteForwardsToExecuteOn,
                             &Cmd537_AddGem_ParseTokens, &Cmd537_AddGem_ExecuteOn);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd92_AddLives, &Cmd92_AddLives_Execute,
                             &Cmd92_AddLives_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd636_AddAmmo, &ExecuteForwardsToExecuteOn,
                             &Cmd636_AddAmmo_ParseTokens, &Cmd636_AddAmmo_ExecuteOn);

void AddToGunSecondCountCommand_Dtor(ScriptCommand* command, u32 flags) {
  DestroyScriptCommandBase(command, flags);
}
// Covers the amount word at +12, which is the last four bytes of the command.
u32 AddToGunSecondCountCommand_GetSize(ScriptCommand*) { return 16; }
void AddToGunSecondCountCommand_Execute(ScriptCommand* command, TimeClock*,
                                        BehaviourRunner* runner, ExecutionState*) {
  ForwardToExecuteOn(command, runner);
}
void AddToGunSecondCountCommand_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  StoreAmount(command, tokens, 512);
}
void AddToGunSecondCountCommand_ExecuteOn(ScriptCommand* command, GameNode*) {
  // Takes the same gun and amount word as command 636 but hands them to a different gun routine.
  if (const u32 gun = Gun()) FUN_0015efb8(gun, static_cast<u32>(Amount(command)));
}
QR_RETAIL_PORT(0x129C90, AddToGunSecondCountCommand_Dtor);
QR_RETAIL_PORT(0x129CE0, AddToGunSecondCountCommand_GetSize);
QR_RETAIL_PORT(0x129CB0, AddToGunSecondCountCommand_Execute);
QR_RETAIL_PORT(0x129D40, AddToGunSecondCountCommand_ParseTokens);
QR_RETAIL_PORT(0x129DD0, AddToGunSecondCountCommand_ExecuteOn);
