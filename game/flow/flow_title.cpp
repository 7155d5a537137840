// The handlers of the title's states: the start-up picture with the work done once a run, the
// loading picture before the title, the title screen with its attract movie, and the main menu.
#include "game/core/checked_alloc.h"
#include "game/core/game_string.h"
#include "game/core/math/random.h"
#include "game/flow/character_switch.h"
#include "game/flow/flow_states.h"
#include "game/flow/game_controller.h"
#include "game/flow/game_progress.h"
#include "game/flow/languages.h"
#include "game/flow/save_files.h"
#include "game/flow/save_manager.h"
#include "game/flow/save_record.h"
#include "game/flow/warps.h"
#include "game/frontend/global_resources.h"
#include "game/guest_map.h"
#include "game/hud/hud_record.h"
#include "game/hud/hud_statics.h"
#include "game/loading/binary_reader.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/platform/say.h"
#include "game/sound/game_pads.h"
#include "game/sound/music.h"
#include "game/text2d/sprites.h"

namespace {

namespace gc = game_controller;
namespace gs = game_state;

constexpr u32 kMenuButton = 22;
constexpr u32 kLoadingLayout = 42;
constexpr u32 kMainMenuLayout = 11;
constexpr u32 kAttractMovie = 13;
constexpr u32 kTitleCharacter = 4;
constexpr u32 kFrontEndPackage = 2;  // flag bit 1: the title chunk with its links
constexpr u32 kStartUpLayout = 41;
constexpr u32 kPictureSlot0 = 2292;    // the HUD's picture bank 0 word
constexpr u32 kWantedPicture = 0xFFu << 9;
constexpr u32 kFirstIconSprite = 6;    // HUD sprites 6 to 45 read the icon file

// The work done once a run, on the first frame the start-up picture stands shown: the save
// manager, the texts, the music and voice banks, the HUD's icons, the global resources and the
// picture of bank 0.
void StartUp(u8* controller) {
  GameString folder{};
  CopyToString(&folder, "Zorbi6\\");
  auto* manager =
      static_cast<SaveManager*>(QR_ALLOCATE2(sizeof(SaveManager), "GameController::Starting"));
  if (manager != nullptr) {
    qr::guest::SaveManager() = GuestAddress(SaveManager::Construct(manager, controller));
  }
  GameController_LoadTexts(controller);
  if (const char* language = SpeechLanguageFolder()) ConcatenateString(&folder, language);
  SetMusicBank("Zorbi6\\Music");
  SetVoiceBank(TextOf(&folder));
  // Each icon sprite reads its material from the file in turn, as a 2D drawable reads itself; a
  // missing or short file leaves the sprites past its end without one, and says how many.
  constexpr char kIconsFile[] = "StartUp\\Icons.psm";
  BinaryReader icons;
  MemoryStream_ConstructFromFile(&icons, kIconsFile, 0);
  RendererRelatedInGameController* hud = ControllerHud(controller);
  u32 unread = 0;
  for (u32 n = kFirstIconSprite; n < kHudSprites; ++n) {
    if (!ReadWholeMaterialFromStream(&hud->sprites[n].base, AsStream(&icons))) ++unread;
  }
  if (unread != 0) {
    SayLine()
        .Text("[quillrun] loading: \"")
        .Escaped(kIconsFile, 160)
        .Text(StreamGetBlockSize(AsStream(&icons)) == 0
                  ? "\": the file is empty or not on the disc; "
                  : "\": the file is damaged or cut short; ")
        .Decimal(unread)
        .Text(" of its ")
        .Decimal(kHudSprites - kFirstIconSprite)
        .Text(" icons are not read")
        .Say();
  }
  DeleteBinaryReader(&icons, 0);
  LoadGlobalResources(controller);
  ControllerField<u32>(controller, kPictureSlot0) &= ~kWantedPicture;
  RendererRelatedInGameController::LoadPicture(hud, 0, 0);
  StringDelete(&folder);
}

}  // namespace

u32 GameController_Starting(u8* controller) {
  if (FirstFrameOfState(controller)) {
    ControllerField<u32>(controller, gc::kPictureSlot2) &= ~kWantedPicture;
    ForgetPictureFailure(controller);
    return gs::kNoState;
  }
  if (PictureFileFailed(controller)) EndRunWithoutTitleFile("the start-up picture", "");
  if (!GameController_ShowPictureScreen(controller, kStartUpLayout)) return gs::kNoState;
  if (ControllerField<u32>(controller, gc::kStepCounter) !=
      ControllerField<u32>(controller, gc::kMarker)) {
    return gs::kWaitingForPad;
  }
  StartUp(controller);
  return gs::kNoState;
}

u32 GameController_LoadingTitle(u8* controller) {
  GameProgress* progress = ControllerProgress(controller);
  if (FirstFrameOfState(controller)) {
    StopChunkClocksAndPause();
    if (PreviousFlowState(controller) == gs::kMovie) {
      GameController_ResetGame(controller, 0);
      return gs::kTitle;
    }
    const GameString* title = TitleChunkPath();
    CopyToString(&progress->start_chunk, title->text != 0 ? TextOf(title) : "");
    WantLoadingPicture(controller);
    ForgetPictureFailure(controller);
    return gs::kNoState;
  }
  if (PictureFileFailed(controller)) EndRunWithoutTitleFile("the loading picture", "");
  if (!GameController_ShowPictureScreen(controller, kLoadingLayout)) return gs::kNoState;
  if (ControllerField<u32>(controller, gc::kStepCounter) ==
      ControllerField<u32>(controller, gc::kMarker)) {
    RendererRelatedInGameController::Reset(ControllerHud(controller));
    GameProgress::LoadStartChunk(progress, 1);
    return gs::kNoState;
  }
  // The title's chunk is the title's own: without it there are no menus to go back to.
  if (StartChunkFailed(progress)) {
    EndRunWithoutTitleFile("the title's chunk", TextOf(&progress->start_chunk));
  }
  const u32 kind = (ControllerField<u32>(controller, gc::kFlags) & kFrontEndPackage) != 0 ? 2 : 1;
  return GameProgress::ChunkLoaded(progress, kind, 0) != 0 ? gs::kTitle : gs::kNoState;
}

u32 GameController_Title(u8* controller, const TimeClock* clock) {
  if (FirstFrameOfState(controller)) {
    for (u32 type = 0; type < gc::kSlotCount; ++type) {
      GameController_DisableCharacter(controller, type, 0, 1);
    }
    HideGroups(controller, kAllGroups, 0.5f);
    GameProgress* progress = ControllerProgress(controller);
    Checkpoint* cp = GameProgress::Reset(progress, 0, nullptr);
    SaveController::Take(reinterpret_cast<SaveController*>(controller + kSaveControllerOffset),
                         progress, ControllerChunks(controller), cp);
    if (GameController_SwitchCharacter(controller, kTitleCharacter, 1, 1) == 0) {
      GameController_EnableCharacters(controller, 1);
    }
    StartChunkClocksAndResume();
    return gs::kNoState;
  }
  const GamePad* pad = GuestPointer<const GamePad>(ControllerField<u32>(controller, gc::kPad));
  if (pad != nullptr && GetButtonState(pad, kMenuButton, true) != 0) return gs::kMainMenu;
  if (TimeInState(controller, clock) < FlowTicks(50.0f)) return gs::kNoState;
  ControllerField<s32>(controller, gc::kMovieTicks) = FlowTicks(0.5f);
  ControllerField<s32>(controller, gc::kMovieNumber) = kAttractMovie;
  RequestFlowState(controller, gs::kMovie);
  return gs::kMovie;
}

u32 GameController_MainMenu(u8* controller, const TimeClock* clock) {
  if (FirstFrameOfState(controller)) {
    HideGroups(controller, kAllGroups, 0.25f);
    ShowLayout(controller, kMainMenuLayout, 0.25f);
    StopChunkClocksAndPause();
    return gs::kNoState;
  }
  if (AtExitPage(RendererRelatedInGameController_ShownMenu(ControllerHud(controller)))) {
    return gs::kTitle;
  }
  GameController_UpdateSaving(controller, clock);
  return gs::kNoState;
}

QR_RETAIL_PORT(0x00173A38, GameController_Starting);
QR_RETAIL_PORT(0x00173D10, GameController_LoadingTitle);
QR_RETAIL_PORT(0x00173F60, GameController_Title);
QR_RETAIL_PORT(0x00174130, GameController_MainMenu);
