// Recording fakes of the game flow's services.
#include "game/testkit/qtest.h"

#include "game/flow/game_controller.h"
// Boss mode, the Thumpgrub minigame and the HUD icons as the game flow describes them, each call
// recorded with its arguments (ids and the value by their bits); the HUD's group shows and hides go
// to the HUD's fakes.
#include "game/hud/hud_notices.h"
#include "game/platform/float.h"

namespace {

namespace gc = game_controller;

u32& Word(u8* controller, u32 offset) { return *reinterpret_cast<u32*>(controller + offset); }
u64 Groups(u8* controller, u32 offset) { return *reinterpret_cast<u64*>(controller + offset); }
bool Playing(u8* controller) {
  return ((*reinterpret_cast<u64*>(controller + gc::kStateWord) >> 44) & 0x3Fu) == gc::kPlaying;
}
RendererRelatedInGameController* Hud(u8* controller) {
  return reinterpret_cast<RendererRelatedInGameController*>(controller + gc::kHud);
}
u32 QuarterSecondTicks() { return static_cast<u32>(FloatToInt(qr::guest::TicksToTime() * 0.25f)); }

// Only while special mode `mode` runs: it ends and the groups at `groups` are hidden; answers 1.
u32 EndSpecialMode(u8* controller, u32 mode, u32 groups) {
  u32& word = Word(controller, gc::kModeWord);
  if ((word & 0xFu) != mode) return 0;
  word &= ~0xFu;
  FUN_0025a418(Hud(controller), Groups(controller, groups), QuarterSecondTicks(), 0);
  return 1;
}

}  // namespace

void SetHudIcon(RendererRelatedInGameController* hud, u32 slot, const u16* id) {
  qt::NeighbourCall("SetHudIcon", 0, hud, slot, *id);
}

u32 EnableBossMode(u8* controller, s32 maximum, const u16* id, f32 value) {
  qt::NeighbourCall("EnableBossMode", 0, controller, maximum, *id, __builtin_bit_cast(u32, value));
  *reinterpret_cast<f32*>(controller + gc::kBossValue) = value;
  u32& mode = Word(controller, gc::kModeWord);
  mode = (mode & ~0xFu) | 1u;
  const u32 m = static_cast<u32>(maximum) & 7u;
  u32& progress = Word(controller, gc::kProgressWord);
  progress = (progress & ~(0x3Fu << 14)) | (m << 14) | (m << 17);
  SetHudIcon(Hud(controller), 0, id);
  if (Playing(controller)) FUN_0025a378(Hud(controller), Groups(controller, gc::kBossGroups), QuarterSecondTicks(), 0);
  return 1;
}

u32 ExitBossMode(u8* controller) {
  qt::NeighbourCall("ExitBossMode", 0, controller);
  return EndSpecialMode(controller, 1, gc::kBossGroups);
}

u32 StartThumpgrub(u8* controller, s32 ticks, s32 target, const u16* id) {
  qt::NeighbourCall("StartThumpgrub", 0, controller, ticks, target, *id);
  Word(controller, gc::kMinigameTime + 4) = static_cast<u32>(ticks);
  Word(controller, gc::kMinigameTime) = static_cast<u32>(ticks);
  u32& mode = Word(controller, gc::kModeWord);
  mode = (mode & ~0xFu) | 2u;
  const u32 t = static_cast<u32>(target) & 63u;
  u32& progress = Word(controller, gc::kProgressWord);
  progress = (progress & 0xFFFFFu) | (t << 20) | (t << 26);
  SetHudIcon(Hud(controller), 1, id);
  if (Playing(controller))
    FUN_0025a378(Hud(controller), Groups(controller, gc::kMinigameGroups), QuarterSecondTicks(), 0);
  return 1;
}

u32 EndThumpgrub(u8* controller) {
  qt::NeighbourCall("EndThumpgrub", 0, controller);
  return EndSpecialMode(controller, 2, gc::kMinigameGroups);
}

// Autosave, the restart and game over, each call recorded with its arguments; restart and game
// over request their states as described.
namespace {
u32 CurrentState(u8* controller) {
  return static_cast<u32>(*reinterpret_cast<u64*>(controller + gc::kStateWord) >> 44) & 0x3Fu;
}
void RequestState(u8* controller, u32 state) {
  u64& word = *reinterpret_cast<u64*>(controller + gc::kStateWord);
  word = (word & ~(0x3Full << 50)) | (static_cast<u64>(state) << 50);
}
}  // namespace

void Autosave(u8* controller, u32 record) { qt::NeighbourCall("Autosave", 0, controller, record); }
u32 RestartFromCheckpoint(u8* controller) {
  qt::NeighbourCall("RestartFromCheckpoint", 0, controller);
  const u32 lives = (*reinterpret_cast<u16*>(controller + gc::kProgressWord) >> 7) & 0x7Fu;
  const u32 state = lives != 0 ? gc::kFadingOut : gc::kGameOver;
  if (CurrentState(controller) == state) return 0;
  RequestState(controller, state);
  if (lives != 0) {
    u64& word = *reinterpret_cast<u64*>(controller + gc::kStateWord);
    word = (word & ~(0xFull << 23)) | (3ull << 23);
  }
  return 1;
}
u32 ForceGameOver(u8* controller) {
  qt::NeighbourCall("ForceGameOver", 0, controller);
  if (CurrentState(controller) == gc::kGameOver) return 0;
  RequestState(controller, gc::kGameOver);
  return 1;
}

// Taking control from the characters and unlinking them, recorded with their arguments;
// DisablePlayerControl takes control from the present lead and partner as described (the controls
// node's +24 and the agent's four control values).
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
namespace {
// The character in slot `index` (below 6, its reference's target non-zero), null otherwise.
InstanceContext* KitSlotCharacter(u8* controller, u32 index) {
  if (index >= gc::kSlotCount) return nullptr;
  const u32 reference = Word(controller, gc::kCharacterSlots + 4 * index);
  return reference != 0 ? GuestPointer<InstanceContext>(*GuestPointer<u32>(reference)) : nullptr;
}
void DisableKitCharacter(u8* controller, u32 index) {
  InstanceContext* instance = KitSlotCharacter(controller, index);
  if (instance == nullptr) return;
  if (GameNode* controls = GetGameNode_(&instance->nodes, 11)) *GuestPointer<u32>(GuestAddress(controls) + 24) = 0;
  GameNode* node = GetGameNode_(&instance->nodes, 12);
  const u32 agent = node != nullptr ? *GuestPointer<u32>(GuestAddress(node) + 24) : 0;
  if (agent == 0) return;
  const f32 values[] = {0.0f, 0.0f, 0.0f, 1.0f};  // +224, +228, +232, +236
  for (u32 i = 0; i < 4; ++i) *GuestPointer<f32>(agent + 224 + 4 * i) = values[i];
}
u32 Nibble(u8* controller, u32 shift) { return (Word(controller, gc::kModeWord) >> shift) & 15u; }
}  // namespace
void DisablePlayerControl(u8* controller, u32 flags) {
  qt::NeighbourCall("DisablePlayerControl", 0, controller, flags);
  DisableKitCharacter(controller, Nibble(controller, 8));
  DisableKitCharacter(controller, Nibble(controller, 12));
}
void UnlinkCharacter(u8* controller, InstanceContext* instance) {
  qt::NeighbourCall("UnlinkCharacter", 0, controller, instance);
}

// The presentation states, recorded with their arguments: the show and hide of the bottom-text
// layout and the cutscene start and end answer what a test gives (1 by default) and change
// nothing; the movie and credits requests write the state word as the game flow describes them.
u32 ShowBottomText(u8* controller, s32 ticks) {
  return static_cast<u32>(qt::NeighbourCall("ShowBottomText", 1, controller, ticks));
}
u32 HideBottomText(u8* controller, s32 ticks) {
  return static_cast<u32>(qt::NeighbourCall("HideBottomText", 1, controller, ticks));
}
// The camera mode changes, recorded with their arguments (the blend's ticks by value, argument 2).
void ShowCamera(u8* controller, u32 mode, u32 start) { qt::NeighbourCall("ShowCamera", 0, controller, mode, start); }
void BlendToCamera(u8* controller, u32 mode, const s32* ticks, u32 start, u32 kind) {
  qt::NeighbourCall("BlendToCamera", 0, controller, mode, *ticks, start, kind);
}
u32 StartCutscene(u8* controller, s32 ticks) {
  return static_cast<u32>(qt::NeighbourCall("StartCutscene", 1, controller, ticks));
}
u32 EndCutscene(u8* controller, s32 ticks) {
  return static_cast<u32>(qt::NeighbourCall("EndCutscene", 1, controller, ticks));
}
u32 RequestMovie(u8* controller, s32 ticks, s32 number) {
  qt::NeighbourCall("RequestMovie", 0, controller, ticks, number);
  Word(controller, gc::kMovieNumber) = static_cast<u32>(number);
  Word(controller, gc::kMovieTicks) = static_cast<u32>(ticks);
  RequestState(controller, gc::kMovie);
  return 1;
}
u32 PlayCredits(u8* controller) {
  qt::NeighbourCall("PlayCredits", 0, controller);
  if (CurrentState(controller) == gc::kCredits) return 0;
  RequestState(controller, gc::kCredits);
  return 1;
}
// The menus' requests: recorded; QuitToTitle requests RestartingTitle (20).
u32 LoadForNewGame(u8* controller) { return static_cast<u32>(qt::NeighbourCall("LoadForNewGame", 1, controller)); }
u32 LoadSavedGame(u8* controller) { return static_cast<u32>(qt::NeighbourCall("LoadSavedGame", 1, controller)); }
u32 SaveFromPause(u8* controller) { return static_cast<u32>(qt::NeighbourCall("SaveFromPause", 1, controller)); }
u32 StopSaving(u8* controller) { return static_cast<u32>(qt::NeighbourCall("StopSaving", 1, controller)); }
u32 QuitToTitle(u8* controller) {
  qt::NeighbourCall("QuitToTitle", 1, controller);
  RequestState(controller, 20);
  return 1;
}
u32 RequestGallery(u8* controller, s32 ticks, const GameString* name, u32 first, u32 last) {
  return static_cast<u32>(qt::NeighbourCall("RequestGallery", 1, controller, ticks, GuestAddress(name), first, last));
}

#include "game/flow/game_context.h"
void FUN_001004c8(u32 context, u32 language) { qt::NeighbourCall("FUN_001004c8", 0, context, language); }

#include "game/flow/progress_snapshot.h"
void FUN_001684f0(SaveController* record, GameProgress* progress, ChunkTable* list, Checkpoint* checkpoint) {
  qt::NeighbourCall("FUN_001684f0", 0, record, progress, list, checkpoint);
}

#include "game/flow/hud_reset.h"
void FUN_00179f80(RendererRelatedInGameController* hud) { qt::NeighbourCall("FUN_00179f80", 0, hud); }

#include "game/flow/hud_pictures.h"
// The picture slots' release and load, recorded with the bank.
void FUN_00170bd8(RendererRelatedInGameController* hud, u32 bank) { qt::NeighbourCall("FUN_00170bd8", 0, hud, bank); }
void FUN_00170d30(RendererRelatedInGameController* hud, u32 bank, u32 now) {
  qt::NeighbourCall("FUN_00170d30", 0, hud, bank, now);
}
