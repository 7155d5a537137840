// The handlers of the level states built so far: the level's loading picture and chunk, a new
// game's fade and opening movie, and the state of play with its HUD.
#include "game/camera/follow_camera_rig.h"
#include "game/camera/game_camera_rig.h"
#include "game/character/character_agent.h"
#include "game/character/coop_link.h"
#include "game/core/game_string.h"
#include "game/core/math/random.h"
#include "game/cutscenes/cutscene_skip.h"
#include "game/cutscenes/video_controller.h"
#include "game/flow/character_switch.h"
#include "game/flow/cutscene_skip_hooks.h"
#include "game/flow/flow_states.h"
#include "game/flow/game_controller.h"
#include "game/flow/game_progress.h"
#include "game/flow/save_files.h"
#include "game/flow/save_record.h"
#include "game/flow/warps.h"
#include "game/guest_map.h"
#include "game/hud/hud_record.h"
#include "game/hud/widget.h"
#include "game/hud/widget_controller.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/loading/chunk_loader.h"
#include "game/loading/chunk_streaming.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/platform/say.h"
#include "game/sound/game_pads.h"
#include "game/sound/sound_groups.h"
#include "game/text2d/colours.h"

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


// The slot holds the guest address of a reference record and the record's first word the instance,
// so two steps are needed; an empty slot gives null. The type is not checked here: callers holding
// one from the progress state first test it against kNoCharacter, which has no slot to read.
InstanceContext* Character(u8* controller, u32 type) {
  const u32 reference = ControllerField<u32>(controller, gc::kCharacterSlots + 4 * type);
  return reference != 0 ? GuestPointer<InstanceContext>(*GuestPointer<u32>(reference)) : nullptr;
}

}  // namespace

// Works over many frames: the first asks for the picture, the next ones wait until it is fully
// shown, the first shown frame swaps the chunks behind it, and the later ones poll until the chunk
// is in. Returning kNoState keeps the state running.
u32 GameController_LoadingLevel(u8* controller) {
  if (FirstFrameOfState(controller)) {
    WantLoadingPicture(controller);
    // A failure remembered from an earlier picture would otherwise end the run at the check on the
    // next frame.
    ForgetPictureFailure(controller);
    return gs::kNoState;
  }
  if (PictureFileFailed(controller)) EndRunWithoutTitleFile("the loading picture", "");
  if (!GameController_ShowPictureScreen(controller, kLoadingLayout)) return gs::kNoState;
  GameProgress* progress = ControllerProgress(controller);
  // GameController_ShowPictureScreen stamps the marker with the step counter on the first fully
  // shown frame and keeps that stamp. With a stamp of 700 this block runs while the counter is 700
  // and is passed over from 701 on, so the unloading and the reset happen once.
  if (ControllerField<u32>(controller, gc::kStepCounter) ==
      ControllerField<u32>(controller, gc::kMarker)) {
    const u32 kind = StateField(controller, state_word::kEntryKindShift, 0xFu);
    RendererRelatedInGameController::Reset(ControllerHud(controller));
    // With an empty name nothing is unloaded or queued, yet the progress is still reset below.
    if (progress->start_chunk.length != 0) {
      if (auto* loader = GuestPointer<ChunkLoadingManager>(qr::guest::ChunkLoadingManager())) {
        // The old chunks go before the new one is queued. A restart hands over null in place of
        // the controller's chunk records.
        UnloadEverything(loader, 1, kind == kRestart ? nullptr : ControllerChunks(controller));
        QueueChunk(loader, &progress->start_chunk, 0);
      }
    }
    GameProgress::Reset(progress, kind, ControllerChunks(controller));
    // The save is restored after the reset; the other way round the reset would run over the
    // values just restored.
    if (kind == kFromSave) {
      SaveController::Restore(ControllerDescription(controller), 1, reinterpret_cast<u8*>(progress),
                              ControllerChunks(controller));
    }
    return gs::kNoState;
  }
  // Tested before the poll below, which would otherwise be repeated for a chunk that is not going
  // to arrive.
  if (StartChunkFailed(progress)) {
    // A level that cannot be loaded goes back to the title (and from there to the main menu), as
    // a quit to the title does: nothing of it is played.
    SayNamed("[quillrun] game: the chunk \"", TextOf(&progress->start_chunk),
             "\" cannot be loaded; back to the title\n");
    return gs::kRestartingTitle;
  }
  // Bit 1 of the flags chooses the kind: flags of 3 give 2, flags of 1 give 1.
  const u32 kind = (ControllerField<u32>(controller, gc::kFlags) & kFrontEndPackage) != 0 ? 2 : 1;
  return GameProgress::ChunkLoaded(progress, kind, 0) != 0 ? gs::kStartingPlay : gs::kNoState;
}

// Fades the screen first and changes the game only once the fade layout is fully shown, so that
// the restore and the reset happen behind it. The opening movie is the next state.
u32 GameController_NewGame(u8* controller) {
  if (FirstFrameOfState(controller)) {
    GetColor(&ControllerField<u32>(controller, gc::kSecondFadeColour), 0);
    GetColor(&ControllerField<u32>(controller, gc::kFadeColour), 8);
    HideGroups(controller, kAllGroups, 0.5f);
    ShowLayout(controller, kFadeLayout, 0.5f);
    return gs::kNoState;
  }
  auto* widgets = reinterpret_cast<WidgetController*>(ControllerHud(controller));
  // IndexOf gives a negative number when the layout has no group; the fade then counts as not yet
  // shown and the state waits another frame.
  const s32 group = WidgetController::IndexOf(widgets, HudLayout(controller, kFadeLayout));
  const Widget* fade = group >= 0 ? GuestPointer<const Widget>(widgets->heads[group]) : nullptr;
  if (fade == nullptr || WidgetState(fade) != widget_state::kShown) return gs::kNoState;
  SaveController::Restore(ControllerDescription(controller), 0,
                          reinterpret_cast<u8*>(ControllerProgress(controller)),
                          ControllerChunks(controller));
  GameController_ResetGame(controller, 0);
  // Number and fade time are stored in the controller for the movie state, and so must be written
  // before that state is requested.
  ControllerField<s32>(controller, gc::kMovieNumber) = kOpeningMovie;
  ControllerField<s32>(controller, gc::kMovieTicks) = FlowTicks(0.5f);
  RequestFlowState(controller, gs::kMovie);
  return gs::kMovie;
}

// Once running, the state looks for a pause on each frame, and brings in the HUD a single time
// when the delay left by the state before has passed.
u32 GameController_Playing(u8* controller, const TimeClock* clock) {
  // Done ahead of the early returns, so it holds on the first frame and on a frame that goes to
  // the pause as well.
  if (InstanceContext* title = Character(controller, kTitleCharacter)) CallDeactivate(title);
  if (FirstFrameOfState(controller)) {
    StartChunkClocksAndResume();
    return gs::kNoState;
  }
  if (GameController_PauseReason(controller, 0, 0) != 0) return gs::kPaused;
  // Taken by reference because zero is written back below. Nonzero means that the HUD is still to
  // be shown: GameController_StartingPlay and GameController_Paused set it, and the first frame
  // whose time in the state reaches it shows the layouts.
  s32& delay = ControllerField<s32>(controller, gc::kPlayingHudDelay);
  if (delay == 0 || TimeInState(controller, clock) < delay) return gs::kNoState;
  // Flag bit 0 holds back the mini-game layout and the outside text; the boss layout, the counters
  // and the play HUD come up regardless.
  const bool text = (ControllerField<u32>(controller, gc::kFlags) & 1u) != 0;
  // The low four bits of the progress state pick the HUD: 0x12 gives 2, the mini-game, and 0x10
  // gives 0, the ordinary one.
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
  // Without this the layouts would be shown again on every later frame.
  delay = 0;
  return gs::kNoState;
}

QR_RETAIL_PORT(0x00174268, GameController_LoadingLevel);
QR_RETAIL_PORT(0x001744A0, GameController_NewGame);
QR_RETAIL_PORT(0x00174A90, GameController_Playing);

namespace {

constexpr u32 kFollowCameraNode = 22;
// Byte offset of the camera rig inside the follow camera's node.
constexpr u32 kFollowRig = 80;
constexpr u32 kAgentNode = 12;
constexpr u32 kLinkedMode = 4, kRideMode = 3;
constexpr u16 kPartnerJoins = 57;
constexpr u32 kEventNodeClasses = 2;
constexpr u32 kCutsceneRigWord = 248;  // the cutscene player's word: the cutscene camera rig

// Gives a guest address, not a pointer: the word 24 bytes into the character's agent node. A
// missing character or node gives 0, which callers compare before they link.
u32 AgentOf(InstanceContext* c) {
  GameNode* node = c != nullptr ? GetGameNode_(&c->nodes, kAgentNode) : nullptr;
  return node != nullptr ? *GuestPointer<u32>(GuestAddress(node) + 24) : 0;
}

// One four-bit field of the progress state. For 0x2140, shift 4 gives player mode 4, shift 8 main
// character 1 and shift 12 second character 2.
u32 Nibble(u8* controller, u32 shift) {
  return (ControllerProgress(controller)->state >> shift) & 15u;
}

// The second frame's set-up of the characters by the player mode.
void SetUpPlayerMode(u8* controller) {
  const u32 main_type = Nibble(controller, 8), second_type = Nibble(controller, 12);
  InstanceContext* main = main_type < kNoCharacter ? Character(controller, main_type) : nullptr;
  InstanceContext* second =
      second_type < kNoCharacter ? Character(controller, second_type) : nullptr;
  const u32 agent = AgentOf(main), partner = AgentOf(second);
  switch (Nibble(controller, 4)) {
    case kLinkedMode:
      // Linking needs both agents, while the event below needs just the second character and is
      // posted even when no link was made.
      if (agent != 0 && partner != 0)
        CharacterAgent_Link(GuestPointer<PlayableCharacterContext>(agent),
                            GuestPointer<PlayableCharacterContext>(partner));
      if (second != nullptr) {
        // No event is posted when none could be made.
        if (TriggerEventCaller* event = NewTriggerEvent(kPartnerJoins, second, kEventNodeClasses))
          PostEvent(&event->head, second);
      }
      break;
    case kRideMode:
      SetPlayerVehicle(agent, 1, partner, 0);
      break;
    case 2:
      SetPlayerVehicle(agent, 3, partner, 0);
      break;
    default:
      break;
  }
}

}  // namespace

// Takes two frames. The first disables all characters and enables them again according to the
// state that came before; the second sets up the player mode, cameras and HUD and goes on to play.
u32 GameController_StartingPlay(u8* controller) {
  const u32 previous = PreviousFlowState(controller);
  const bool after_cutscene = previous == gs::kWatching || previous == gs::kMovie;
  if (FirstFrameOfState(controller)) {
    // All slots are cleared first, so that only the characters enabled further down are active.
    for (u32 type = 0; type < gc::kSlotCount; ++type) {
      GameController_DisableCharacter(controller, type, 0, 1);
    }
    bool common = true;
    if (previous == gs::kWaitingForLoader || previous == gs::kLoadingLevel) {
      SaveController* d = ControllerDescription(controller);
      // The place to enter comes from the save description: its chunk name and checkpoint id,
      // together with the entry kind.
      GameProgress::Enter(
          ControllerProgress(controller), StateField(controller, state_word::kEntryKindShift, 0xFu),
          &d->chunk_name.text, reinterpret_cast<const u16*>(&d->checkpoint_id),
          reinterpret_cast<u8*>(ControllerProgress(controller)), ControllerChunks(controller));
      GameController_EnableCharacters(controller, 1);
      // Main character 6 (none) has no follow camera to restart.
      const u32 main_type = Nibble(controller, 8);
      InstanceContext* main = main_type < kNoCharacter ? Character(controller, main_type) : nullptr;
      if (GameNode* follow =
              main != nullptr ? GetGameNode_(&main->nodes, kFollowCameraNode) : nullptr)
        FollowCameraRig::Restart(GuestPointer<FollowCameraRig>(GuestAddress(follow) + kFollowRig));
      StartChunkClocksAndResume();
    } else if (previous == gs::kCredits || previous == gs::kRestarting) {
      // The credits and the fade before a restart stopped the chunk clocks. No level was loaded
      // here, so there is nothing to enter and resuming them is enough.
      StartChunkClocksAndResume();
    } else if (!after_cutscene) {
      // From other states the characters are not enabled again here and flag bit 0 stays as it
      // was. After a movie or cutscene the shared part does run, but the clocks wait for the first
      // frame of play.
      common = false;
    }
    if (common) {
      GameController_EnableCharacters(controller, 1);
      ControllerField<u32>(controller, gc::kFlags) &= ~1u;
    }
    qr::guest::CountedInstances() = 0;
    return gs::kNoState;
  }
  // A cutscene or movie leads back into play with the mode already set up, so linking and vehicles
  // are not repeated. Without a main character there is nothing to set up.
  if (!after_cutscene && Nibble(controller, 8) < kNoCharacter) SetUpPlayerMode(controller);
  ResumeSound();
  GameCameraRigPrepare(reinterpret_cast<GameCameraRig*>(controller + 544));
  // The rig lies inside the controller at byte 1152; without a video controller there is no one to
  // give its address to.
  if (const u32 player = qr::guest::VideoController())
    *GuestPointer<u32>(player + kCutsceneRigWord) = GuestAddress(controller + 1152);
  HideGroups(controller, kAllGroups, 0.25f);
  // The same 0.25 as the hiding above, so GameController_Playing brings the HUD in only when the
  // old groups are gone.
  ControllerField<s32>(controller, gc::kPlayingHudDelay) = FlowTicks(0.25f);
  GameProgress* progress = ControllerProgress(controller);
  GameString* names[] = {&progress->start_chunk, &progress->second_chunk, &progress->third_chunk};
  // The names have served their purpose. GameController_Restarting takes a name left in
  // start_chunk as a chunk to go back to, so an old one must not stay behind.
  for (GameString* name : names) CreateStringFromChar(name, "");
  return gs::kPlaying;
}

// Runs while a cutscene plays: it gives way to a pause first and otherwise only listens for the
// skip button.
u32 GameController_Watching(u8* controller) {
  if (FirstFrameOfState(controller)) {
    StartChunkClocksAndResume();
    return gs::kNoState;
  }
  if (GameController_PauseReason(controller, 0, 0) != 0) return gs::kPaused;
  const GamePad* pad = GuestPointer<const GamePad>(ControllerField<u32>(controller, gc::kPad));
  if (pad == nullptr || GetButtonState(pad, 5, true) == 0) return gs::kNoState;
  const u32 player = qr::guest::VideoController();
  // Only a video controller in state 3 is told to skip; the cutscene skip below is tried in either
  // case.
  if (player != 0 && GuestPointer<VideoController>(player)->state == 3) {
    VideoController::Skip(player);
  }
  // A skip already running is not started twice. The second test is there because the start may
  // not take, and the fade is shown only when it did.
  if (CutsceneSkipping() == 0) {
    StartCutsceneSkip();
    if (CutsceneSkipping() != 0) {
      GetColor(&ControllerField<u32>(controller, gc::kSecondFadeColour), 0);
      GetColor(&ControllerField<u32>(controller, gc::kFadeColour), 8);
      ShowLayout(controller, kFadeLayout, 0.1f);
    }
  }
  return gs::kNoState;
}

QR_RETAIL_PORT(0x001745F8, GameController_StartingPlay);
QR_RETAIL_PORT(0x00174F78, GameController_Watching);
