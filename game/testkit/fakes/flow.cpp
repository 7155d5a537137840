// Recording fakes of the game flow's services.
#include "game/testkit/qtest.h"

#include "game/flow/game_controller.h"

namespace {
namespace gc = game_controller;
u32& Word(u8* controller, u32 offset) { return *reinterpret_cast<u32*>(controller + offset); }
}  // namespace

// The HUD icons, each call recorded with its arguments (the id by value).
void SetHudIcon(RendererRelatedInGameController* hud, u32 slot, const u16* id) {
  qt::NeighbourCall("SetHudIcon", 0, hud, slot, *id);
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

// The cutscene start and end, recorded with their arguments, answer what a test gives (1 by
// default) and change nothing.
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
// The menus' requests not built yet: recorded; QuitToTitle requests RestartingTitle (20).
namespace {
void RequestState(u8* controller, u32 state) {
  u64& word = *reinterpret_cast<u64*>(controller + gc::kStateWord);
  word = (word & ~(0x3Full << 50)) | (static_cast<u64>(state) << 50);
}
}  // namespace
u32 QuitToTitle(u8* controller) {
  qt::NeighbourCall("QuitToTitle", 1, controller);
  RequestState(controller, 20);
  return 1;
}
u32 RequestGallery(u8* controller, s32 ticks, const GameString* name, u32 first, u32 last) {
  return static_cast<u32>(qt::NeighbourCall("RequestGallery", 1, controller, ticks, GuestAddress(name), first, last));
}

#include "game/flow/game_context.h"
void ControllerDraw(u8* controller, u32 movie) { qt::NeighbourCall("ControllerDraw", 0, controller, movie); }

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
