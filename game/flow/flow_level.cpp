// The handlers of the level states built so far: the level's loading picture and chunk, a new
// game's fade and opening movie, and the state of play with its HUD.
#include "game/core/math/random.h"
#include "game/flow/flow_states.h"
#include "game/flow/game_controller.h"
#include "game/flow/game_progress.h"
#include "game/flow/hud_reset.h"
#include "game/flow/save_files.h"
#include "game/flow/save_record.h"
#include "game/flow/warps.h"
#include "game/guest_map.h"
#include "game/hud/colours.h"
#include "game/hud/hud_record.h"
#include "game/hud/widget.h"
#include "game/hud/widget_controller.h"
#include "game/instances/instance_context.h"
#include "game/loading/chunk_loader.h"
#include "game/loading/chunk_streaming.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"

namespace {

namespace gc = game_controller;
namespace gs = game_state;

constexpr u32 kLoadingLayout = 42;
constexpr u32 kFadeLayout = 40;
constexpr u32 kCountersLayout = 32, kMiniGameLayout = 33, kBossLayout = 34, kPlayHudLayout = 35,
              kOutsideTextLayout = 39;
constexpr u32 kRestart = 3, kFromSave = 2;
constexpr u32 kOpeningMovie = 1;
constexpr u32 kTitleCharacter = 4;
constexpr u32 kFrontEndPackage = 2;

ChunkTable* Chunks(u8* controller) { return GuestPointer<ChunkTable>(ControllerField<u32>(controller, gc::kChunkInfoTable)); }
SaveController* Description(u8* controller) { return reinterpret_cast<SaveController*>(controller + kSaveControllerOffset); }

void WantRandomPicture(u8* controller) {
  const f32 r = GetRandFloat();
  const u32 id = r < 1.0f ? 1 + static_cast<u32>(FloatToInt(3.0f * r)) : 3;
  u32& slot = ControllerField<u32>(controller, gc::kPictureSlot2);
  slot = (slot & ~(0xFFu << 9)) | (id << 9);
}

InstanceContext* Character(u8* controller, u32 type) {
  const u32 reference = ControllerField<u32>(controller, gc::kCharacterSlots + 4 * type);
  return reference != 0 ? GuestPointer<InstanceContext>(*GuestPointer<u32>(reference)) : nullptr;
}

}  // namespace

u32 FlowLoadingLevel(u8* controller) {
  if (FirstFrameOfState(controller)) {
    WantRandomPicture(controller);
    return gs::kNoState;
  }
  if (!ShowPictureScreen(controller, kLoadingLayout)) return gs::kNoState;
  GameProgress* progress = ControllerProgress(controller);
  if (ControllerField<u32>(controller, gc::kStepCounter) == ControllerField<u32>(controller, gc::kMarker)) {
    const u32 kind = StateField(controller, state_word::kEntryKindShift, 0xFu);
    FUN_00179f80(ControllerHud(controller));
    if (progress->start_chunk.length != 0) {
      if (auto* loader = GuestPointer<ChunkLoadingManager>(qr::guest::ChunkLoadingManager())) {
        UnloadAllChunkLoaders(loader, 1, kind == kRestart ? nullptr : Chunks(controller));
        CreateChunkLoader(loader, &progress->start_chunk, 0);
      }
    }
    GameProgress::Reset(progress, kind, Chunks(controller));
    if (kind == kFromSave) RestoreSaveRecord(Description(controller), 1, reinterpret_cast<u8*>(progress), Chunks(controller));
    return gs::kNoState;
  }
  const u32 kind = (ControllerField<u32>(controller, gc::kFlags) & kFrontEndPackage) != 0 ? 2 : 1;
  return GameProgress::ChunkLoaded(progress, kind, 0) != 0 ? gs::kStartingPlay : gs::kNoState;
}

u32 FlowNewGame(u8* controller) {
  if (FirstFrameOfState(controller)) {
    GetColor(&ControllerField<u32>(controller, gc::kSecondFadeColour), 0);
    GetColor(&ControllerField<u32>(controller, gc::kFadeColour), 8);
    HideGroups(controller, kAllGroups, 0.5f);
    ShowLayout(controller, kFadeLayout, 0.5f);
    return gs::kNoState;
  }
  auto* widgets = reinterpret_cast<WidgetController*>(ControllerHud(controller));
  const s32 group = WidgetController::IndexOf(widgets, HudLayout(controller, kFadeLayout));
  const Widget* fade = group >= 0 ? GuestPointer<const Widget>(widgets->heads[group]) : nullptr;
  if (fade == nullptr || WidgetState(fade) != widget_state::kShown) return gs::kNoState;
  RestoreSaveRecord(Description(controller), 0, reinterpret_cast<u8*>(ControllerProgress(controller)), Chunks(controller));
  ResetGame(controller, 0);
  ControllerField<s32>(controller, gc::kMovieNumber) = kOpeningMovie;
  ControllerField<s32>(controller, gc::kMovieTicks) = FlowTicks(0.5f);
  RequestFlowState(controller, gs::kMovie);
  return gs::kMovie;
}

u32 FlowPlaying(u8* controller, const TimeClock* clock) {
  if (InstanceContext* title = Character(controller, kTitleCharacter)) CallDeactivate(title);
  if (FirstFrameOfState(controller)) {
    StartChunkClocksAndResume();
    return gs::kNoState;
  }
  if (PauseReason(controller, 0, 0) != 0) return gs::kPaused;
  s32& delay = ControllerField<s32>(controller, gc::kPlayingHudDelay);
  if (delay == 0 || TimeInState(controller, clock) < delay) return gs::kNoState;
  const bool text = (ControllerField<u32>(controller, gc::kFlags) & 1u) != 0;
  switch (ControllerProgress(controller)->state & 0xFu) {
    case 2:
      if (!text) ShowLayout(controller, kMiniGameLayout, 0.25f);
      break;
    case 1:
      ShowLayout(controller, kBossLayout, 0.25f);
      break;
    default:
      ShowLayout(controller, kCountersLayout, 0.25f, 3.0f);
      ShowLayout(controller, kPlayHudLayout, 0.25f);
      if (!text) ShowLayout(controller, kOutsideTextLayout, 0.25f);
      break;
  }
  delay = 0;
  return gs::kNoState;
}

QR_RETAIL_PORT(0x00174268, FlowLoadingLevel);
QR_RETAIL_PORT(0x001744A0, FlowNewGame);
QR_RETAIL_PORT(0x00174A90, FlowPlaying);
