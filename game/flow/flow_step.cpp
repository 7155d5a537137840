// The game-flow step: the request, the handler of the current state (the step itself serves the
// states without a method of their own) and the work every state shares.
#include "game/core/clock.h"
#include "game/cutscenes/cutscene_skip.h"
#include "game/flow/cutscene_skip_hooks.h"
#include "game/flow/flow_states.h"
#include "game/flow/game_controller.h"
#include "game/flow/harness_hooks.h"
#include "game/flow/hud_frame.h"
#include "game/flow/save_dialogue.h"
#include "game/flow/save_manager.h"
#include "game/flow/save_record.h"
#include "game/guest_map.h"
#include "game/hud/hud_record.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_streaming.h"
#include "game/objects/title_slots.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/sound/game_pads.h"
#include "game/sound/ports.h"
#include "game/text2d/colours.h"

namespace {

namespace gc = game_controller;
namespace gs = game_state;

constexpr u32 kSkipButton = 22;       // the start button: pad bit read into state-word bit 31
constexpr u32 kCountersButton = 4;    // held in play: the fruit and lives counters come up
constexpr u32 kMenuBackdropLayout = 15;
constexpr u32 kFadeLayout = 40;
constexpr u32 kPictureLayout = 41;
constexpr u32 kAllButFirstGroupsLayout = 43;
constexpr u32 kCountersLayout = 32;
constexpr u32 kStartUpCardCheck = 1;  // the memory-card dialogue of the start-up check
constexpr u32 kLoaderTraversal = 1;   // the chunk loading manager's mode that goes straight to play
constexpr u32 kMainCharacterShift = 8;
constexpr u32 kAgentNode = 12;
constexpr u32 kFollowCameraNode = 22;
constexpr u32 kMiniGame = 2;

// The controller keeps the pad as a guest address, so it is turned into a pointer on each call.
// Callers test the result for null before reading the pad.
const GamePad* ControllerPad(u8* controller) {
  return GuestPointer<const GamePad>(ControllerField<u32>(controller, gc::kPad));
}
// Without a pad every button reads as not pressed. `only_new` is handed on as it is: the skip
// button is asked with true, the counters button with false, so that holding it counts.
bool PadButton(u8* controller, u32 button, bool only_new) {
  const GamePad* pad = ControllerPad(controller);
  return pad != nullptr && GetButtonState(pad, button, only_new) != 0;
}

u32 ModeWord(u8* controller) { return ControllerField<u32>(controller, gc::kModeWord); }

// The main character's instance context, null when there is none (type 6, an empty reference).
InstanceContext* PlayerContext(u8* controller) {
  // The character is the four-bit field at bits 8 to 11 of the mode word: 0x0420 gives 4, whose
  // reference lies 16 bytes into the slots. The field can hold up to 15, so the range test must
  // come before the slot is read.
  const u32 c = (ModeWord(controller) >> kMainCharacterShift) & 15u;
  if (c >= gc::kSlotCount) return nullptr;
  const u32 reference = ControllerField<u32>(controller, gc::kCharacterSlots + 4 * c);
  if (reference == 0) return nullptr;
  // The slot holds the address of a reference, and the reference holds the address of the context,
  // hence the two steps.
  return GuestPointer<InstanceContext>(*GuestPointer<u32>(reference));
}

// Reads the word `offset` bytes into the context's node of that kind. A missing node gives 0,
// which callers pass on or test as "none", so `context` is the one thing that must not be null.
u32 NodeWord(InstanceContext* context, u32 kind, u32 offset) {
  GameNode* node = GetGameNode_(&context->nodes, kind);
  return node != nullptr ? *GuestPointer<u32>(GuestAddress(node) + offset) : 0;
}

SaveManager* Manager() { return TheSaveManager(); }

// WaitingForLoader: straight to play when the chunk loader traverses (a level given at start-up).
u32 WaitingForLoader() {
  const ChunkLoadingManager* loader =
      GuestPointer<const ChunkLoadingManager>(qr::guest::ChunkLoadingManager());
  if (loader != nullptr && ManagerMode(loader) == kLoaderTraversal) return gs::kStartingPlay;
  // Reached only on the way to the start-up screens; the jump straight to play leaves the clocks
  // alone. The title's first frame starts them again.
  StopChunkClocksAndPause();
  return gs::kStarting;
}

u32 GameController_WaitingForPad(u8* controller) {
  const GamePad* pad = ControllerPad(controller);
  // Tested ahead of the first-frame work, so when the pad is already read on entry the state is
  // left without the backdrop ever being shown.
  if (pad != nullptr && IsPadRead(pad) != 0) return gs::kCheckingCard;
  if (FirstFrameOfState(controller)) {
    HideGroups(controller, kAllGroups, 0.1f);
    ShowLayout(controller, kMenuBackdropLayout, 0.25f);
  }
  return gs::kNoState;
}

u32 GameController_CheckingCard(u8* controller) {
  SaveManager* manager = Manager();
  if (FirstFrameOfState(controller)) {
    HideLayout(controller, kPictureLayout, 0.5f);
    // The request goes in before the test below, so the entry frame already judges the code word
    // as the request left it.
    if (manager != nullptr) SaveManagerRequest(&manager->code, kStartUpCardCheck, FlowTicks(2.0f));
  }
  // The state lasts as long as the type bits are non-zero. Without a save manager there is nothing
  // to wait for, and the logo is requested on the entry frame.
  if (manager != nullptr && (manager->code.word & save_code_word::kType) != 0) return gs::kNoState;
  return gs::kMallowbyLogo;
}

u32 QuorrelLogo(u8* controller, TimeClock* clock) {
  if (!GameController_PlayMovie(controller, clock, 0, 0, true, nullptr)) return gs::kNoState;
  GameProgress* progress = ControllerProgress(controller);
  // An empty start chunk name leads to the title. With a name set, the flow skips the title and
  // loads that level, after the progress has been taken into the save description.
  if (progress->start_chunk.length < 1) return gs::kLoadingTitle;
  // Fills bits 23 to 26 with 2. The pause page starts at bit 27, so the mask must stay four bits
  // wide.
  SetStateField(controller, state_word::kEntryKindShift, 0xFu, 2);
  SaveController::Take(
      reinterpret_cast<SaveController*>(controller + kSaveControllerOffset), progress,
      GuestPointer<ChunkTable>(ControllerField<u32>(controller, gc::kChunkInfoTable)), nullptr);
  return gs::kLoadingLevel;
}

// The delay and the movie number come from controller fields that must be set before this state is
// requested; the title, for one, stores 0.5 s and movie 13. The next state is requested by
// MovieEnded itself, which is why nothing is returned.
void MovieState(u8* controller, TimeClock* clock) {
  if (FirstFrameOfState(controller)) StopChunkClocksAndPause();
  u8 skipped = 0;
  if (GameController_PlayMovie(controller, clock, ControllerField<s32>(controller, gc::kMovieTicks),
                ControllerField<s32>(controller, gc::kMovieNumber), true, &skipped)) {
    GameController_MovieEnded(controller);
  }
}

// Holds for a quarter of a second of game time, then answers the state stored in bits 32 to 37,
// which must be written before Waiting is requested.
u32 Waiting(u8* controller, const TimeClock* clock) {
  if (TimeInState(controller, clock) < FlowTicks(0.25f)) return gs::kNoState;
  return StateField(controller, state_word::kWaitingShift, 0x3Fu);
}

// Needs no first-frame test: it answers at once, so the flow leaves on the next step.
u32 RestartingTitle(u8* controller) {
  HideLayout(controller, kAllButFirstGroupsLayout, 0.25f);
  GetColor(&ControllerField<u32>(controller, gc::kSecondFadeColour), 0);
  GetColor(&ControllerField<u32>(controller, gc::kFadeColour), 8);
  return gs::kLoadingTitle;
}

// Runs one handler and returns the state it wants next. A number without a case does nothing and
// stays until something else requests a change.
u32 Dispatch(u8* controller, u32 state, TimeClock* clock) {
  switch (state) {
    case gs::kWaitingForLoader: return WaitingForLoader();
    case gs::kStarting: {
      // The HUD's particles are made once, on the frame the start-up ends.
      const u32 next = GameController_Starting(controller);
      if (next != gs::kNoState)
        RendererRelatedInGameController::SetUpParticles(ControllerHud(controller));
      return next;
    }
    case gs::kWaitingForPad: return GameController_WaitingForPad(controller);
    case gs::kCheckingCard: return GameController_CheckingCard(controller);
    case gs::kMallowbyLogo:
      return GameController_PlayMovie(controller, clock, FlowTicks(0.5f), 19, true, nullptr)
                 ? gs::kQuorrelLogo
                 : gs::kNoState;
    case gs::kQuorrelLogo: return QuorrelLogo(controller, clock);
    case gs::kLoadingTitle: return GameController_LoadingTitle(controller);
    case gs::kTitle: return GameController_Title(controller, clock);
    case gs::kMainMenu: return GameController_MainMenu(controller, clock);
    case gs::kLoadingLevel: return GameController_LoadingLevel(controller);
    case gs::kNewGame: return GameController_NewGame(controller);
    case gs::kStartingPlay: return GameController_StartingPlay(controller);
    case gs::kWatching: return GameController_Watching(controller);
    case gs::kPlaying:
      ApplyTestRequests(controller + gc::kProgressWord);
      return GameController_Playing(controller, clock);
    case gs::kMovie: MovieState(controller, clock); return gs::kNoState;
    case gs::kPaused: return GameController_Paused(controller);
    case gs::kGallery: return GameController_Gallery(controller);
    case gs::kWaiting: return Waiting(controller, clock);
    case gs::kGameOver: return GameController_GameOver(controller);
    case gs::kCredits: return GameController_Credits(controller, clock);
    case gs::kRestartingTitle: return RestartingTitle(controller);
    case gs::kFadingOut: return GameController_FadingOut(controller);
    case gs::kRestarting: return GameController_Restarting(controller);
    default: return gs::kNoState;
  }
}

}  // namespace

// A change takes two steps. If the title answers MainMenu (8) on step 100, only the request field
// changes; step 101 sets the entry counter to 101, previous to 7 and current to 8, and the menu's
// handler sees its first frame.
bool GameController_Update(u8* controller, bool movie) {
  TimeClock* clock = GlobalGameClock();
  // Refreshed before anything else, so that whatever reads bit 31 later in the step sees this
  // frame's press.
  SetStateField(controller, state_word::kPadButtonBit, 1u,
                PadButton(controller, kSkipButton, true) ? 1 : 0);
  // Must come before the entry counter is copied from it. Counting between the copy and the
  // handler would make the two differ, and no handler would ever see a first frame.
  ControllerField<u32>(controller, gc::kStepCounter) += 1;
  // Runs before the request is read, so a state requested from here is entered in this same step.
  GameController_UpdateSaving(controller, clock);

  const u32 request = RequestedFlowState(controller);
  if (request != gs::kNoState) {
    ControllerField<u32>(controller, gc::kEntryCounter) =
        ControllerField<u32>(controller, gc::kStepCounter);
    ControllerField<s32>(controller, gc::kEntryTime) = clock->time;
    // Previous must be taken before current is overwritten. Requesting the state that is already
    // current enters it afresh, with previous equal to current.
    SetStateField(controller, state_word::kPreviousShift, 0x3Fu, GameFlowState(controller));
    SetStateField(controller, state_word::kCurrentShift, 0x3Fu, request);
    // Cleared before the handler runs, because some handlers write the request themselves;
    // clearing it afterwards would lose their change.
    RequestFlowState(controller, gs::kNoState);
  }

  const u32 next = Dispatch(controller, GameFlowState(controller), clock);
  // NoState is not written, so a request the handler made directly survives. Any other answer
  // replaces it.
  if (next != gs::kNoState) RequestFlowState(controller, next);

  // The work every state shares.
  InstanceContext* player = PlayerContext(controller);
  const u32 agent = player != nullptr ? NodeWord(player, kAgentNode, 24) : 0;
  // Still the state whose handler just ran: a change requested this step shows only in the request
  // field.
  const u32 state = GameFlowState(controller);
  if (state == gs::kPlaying) {
    const u32 special = ModeWord(controller) & 15u;
    if (special == 0 && PadButton(controller, kCountersButton, false)) {
      ShowLayout(controller, kCountersLayout, 0.25f, 3.0f);
    } else if (special == kMiniGame) {
      const auto* frame = GuestPointer<const GameClockController>(qr::guest::GameClockController());
      if (frame != nullptr)
        ControllerField<s32>(controller, gc::kMinigameTime + 4) -= frame->clocks[1].delta;
    }
  }
  RendererRelatedInGameController::Update(ControllerHud(controller), clock, agent);
  // Given both the running state and the one just requested, so the skip learns of a change one
  // step before it happens.
  StepCutsceneSkip(state, RequestedFlowState(controller));
  if (CutsceneSkipStalled()) {
    EndCutsceneSkip();
    HideLayout(controller, kFadeLayout, 0.25f);
  }
  // The step on which Playing asks for Paused still passes and returns true; the first paused step
  // is the one that returns false.
  if (state != gs::kPlaying && state != gs::kWatching) return false;
  StepPickupSpin(clock);
  if (player != nullptr) {
    // The node's word is the address of a reference to the context, so it is followed once more. A
    // missing node or an empty word passes address 0, while without a player the listener is left
    // as it was.
    const u32 listener = NodeWord(player, kFollowCameraNode, 32);
    SetSoundListener(
        GuestPointer<InstanceContext>(listener != 0 ? *GuestPointer<u32>(listener) : 0));
  }
  if (!movie) ReleaseFreedMemory();
  return true;
}

QR_RETAIL_PORT(0x00177278, GameController_Update);
// The start-up states' own functions (GameController::WaitingForPad and ::CheckingCard): the
// step's work in each.
QR_RETAIL_PORT(0x00173BC8, GameController_WaitingForPad);
QR_RETAIL_PORT(0x00173C80, GameController_CheckingCard);
