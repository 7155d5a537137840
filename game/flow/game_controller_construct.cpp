// The game controller's construction: its parts built in place, the progress with its three
// checkpoints, the save description with its progress buffer, the HUD, and the flow at
// WaitingForLoader with no request.
#include "game/camera/game_camera_rig.h"
#include "game/character/character_damage.h"
#include "game/core/checked_alloc.h"
#include "game/flow/flow_states.h"
#include "game/flow/game_progress.h"
#include "game/flow/hud_frame.h"
#include "game/flow/save_files.h"
#include "game/flow/save_record.h"
#include "game/graphics/materials.h"
#include "game/guest_map.h"
#include "game/hud/hud_record.h"
#include "game/libc/string.h"
#include "game/loading/resource_set.h"
#include "game/platform/ports.h"
#include "game/render/render_view.h"
#include "game/render/renderer.h"
#include "game/text2d/font.h"

namespace {

namespace gc = game_controller;

constexpr u32 kRendererWord = 44;
constexpr u32 kContextWord = 64;
constexpr u32 kResourceManager = 52;
constexpr u32 kResources = 56;
constexpr u32 kSounds = 68;
constexpr u32 kSoundCount = 3;
constexpr u32 kGalleryName = 100;
constexpr u32 kFont = 112;
constexpr u32 kRenderView = 176;
constexpr u32 kGameCamera = 544;
constexpr u32 kCutsceneCamera = 1152;
constexpr u32 kCreditsRoll = 20784;
constexpr u32 kConstructed = 16;  // state-word bit

}  // namespace

void InitFreedMemory() {
  ClearFreedMemory();
  qr::guest::SkidMaterial() = GuestAddress(Platform::Graphics::MakeSkidMaterial(0));
  qr::guest::SkidMaterialAlternate() = GuestAddress(Platform::Graphics::MakeSkidMaterial(1));
}

u8* GameController_Construct(u8* controller, u32 pad, u32 context_word, u32 renderer, u32 chunks,
                            u32 resource_manager, u32 resources) {
  ControllerField<u32>(controller, gc::kPad) = pad;
  ControllerField<u32>(controller, kContextWord) = context_word;
  ControllerField<u32>(controller, kRendererWord) = renderer;
  ControllerField<u32>(controller, gc::kChunkInfoTable) = chunks;
  ControllerField<u32>(controller, kResourceManager) = resource_manager;
  ControllerField<u32>(controller, kResources) = resources;

  SoundTable_Construct(reinterpret_cast<GameObjectResourceTable*>(controller + kSounds),
                       kSoundCount);
  ControllerField<GameString>(controller, kGalleryName) = GameString{};
  Font::Construct(reinterpret_cast<GameFont*>(controller + kFont));
  RenderView::Construct(reinterpret_cast<RenderView*>(controller + kRenderView));
  GameCameraRig::Construct(reinterpret_cast<GameCameraRig*>(controller + kGameCamera));
  CutsceneCameraRig::Construct(reinterpret_cast<CutsceneCameraRig*>(controller + kCutsceneCamera));
  GameProgress* progress = GameProgress::Construct(ControllerProgress(controller));

  auto* description = reinterpret_cast<SaveController*>(controller + kSaveControllerOffset);
  description->summary = 0;
  description->options = 0;
  description->time_played = 0;
  description->chunk_name = GameString{};
  description->checkpoint_id = -1;
  // Zeroed, so that no heap garbage goes into a save.
  void* buffer = QR_ALLOCATE(kProgressBufferBytes, "GameController::Construct");
  if (buffer != nullptr) memset(buffer, 0, kProgressBufferBytes);
  description->progress_buffer = GuestAddress(buffer);
  description->progress = GuestAddress(progress);

  RendererRelatedInGameController::Construct(
      ControllerHud(controller), GuestAddress(controller + kFont), GuestAddress(progress));

  ControllerField<u32>(controller, gc::kFlags) = 0;
  ControllerField<u32>(controller, kCreditsRoll) = 0;
  ControllerField<u32>(controller, gc::kSavingTime) = 0;
  StateWord(controller) = static_cast<u64>(game_state::kNoState) << state_word::kRequestShift;
  memset(controller + gc::kPlayingHudDelay, 0, 16);
  qr::guest::MainGamePad() = pad;

  MakeFlatBoxHull();
  InitFreedMemory();
  if (renderer != 0)
    GuestPointer<Renderer>(renderer)->view =
        reinterpret_cast<RenderView*>(controller + kRenderView);
  StateWord(controller) |= 1ull << kConstructed;
  return controller;
}

QR_RETAIL_PORT(0x00175808, GameController_Construct);
QR_RETAIL_PORT(0x0015B9D0, InitFreedMemory);
