// The game-flow state machine: the GameState numbers, the fields of the controller's state word,
// the flow step (`GameController::Update`) and the shared pieces of its state handlers (first
// frame, time in the state, durations, the HUD's layouts). Game fiber only.
#pragma once

#include "game/core/clock.h"
#include "game/flow/game_controller.h"
#include "game/platform/module.h"

namespace game_state {
inline constexpr u32 kWaitingForLoader = 0, kStarting = 1, kWaitingForPad = 2, kCheckingCard = 3,
                     kMallowbyLogo = 4, kQuorrelLogo = 5, kLoadingTitle = 6, kTitle = 7,
                     kMainMenu = 8, kLoadingLevel = 9, kNewGame = 10, kStartingPlay = 11,
                     kPlaying = 12, kWatching = 13, kMovie = 14, kPaused = 15, kGallery = 16,
                     kWaiting = 17, kGameOver = 18, kCredits = 19, kRestartingTitle = 20,
                     kFadingOut = 21, kRestarting = 22;
inline constexpr u32 kNoState = 24;  // no request; a handler's "stay"
}  // namespace game_state

// Fields of the controller beyond game_controller.h's.
namespace game_controller {
inline constexpr u32 kFlags = 16;  // bit 0 the layout flag, 1-2 start-up options, 5-28 gallery
inline constexpr u32 kPlayingHudDelay = 20;
inline constexpr u32 kStepCounter = 24;    // one per flow step
inline constexpr u32 kMarker = 28;  // counter at a movie's start or a picture's first full frame
inline constexpr u32 kEntryCounter = 32;   // counter at the current state's entry
inline constexpr u32 kEntryTime = 36;      // game time at the current state's entry
inline constexpr u32 kSavingTime = 40;
inline constexpr u32 kPad = 60;            // player 1's GamePad
inline constexpr u32 kLayouts = 1512;      // u64 group mask of layout k at +1512 + 8k
inline constexpr u32 kPictureSlot2 = 2300; // the HUD's full-screen picture slot word
inline constexpr u32 kControllerBytes = 20800;
}  // namespace game_controller

// State-word fields (bit positions of the u64 at controller +8).
namespace state_word {
inline constexpr u32 kPadButtonBit = 31;
inline constexpr u32 kWaitingShift = 32;
inline constexpr u32 kPreviousShift = 38;
inline constexpr u32 kCurrentShift = 44;
inline constexpr u32 kRequestShift = 50;
inline constexpr u32 kEntryKindShift = 23;
inline constexpr u32 kPausePageShift = 27;
}  // namespace state_word

inline u64& StateWord(u8* controller) {
  return *reinterpret_cast<u64*>(controller + game_controller::kStateWord);
}
inline u32 StateField(const u8* controller, u32 shift, u32 mask) {
  return static_cast<u32>(*reinterpret_cast<const u64*>(controller + game_controller::kStateWord) >>
                          shift) &
         mask;
}
inline void SetStateField(u8* controller, u32 shift, u64 mask, u32 value) {
  u64& word = StateWord(controller);
  word = (word & ~(mask << shift)) | ((static_cast<u64>(value) & mask) << shift);
}
inline u32 PreviousFlowState(const u8* controller) {
  return StateField(controller, state_word::kPreviousShift, 0x3Fu);
}
inline u32 RequestedFlowState(const u8* controller) {
  return StateField(controller, state_word::kRequestShift, 0x3Fu);
}
// Writes the request field only: the change happens at the next flow step; a later write wins.
inline void RequestFlowState(u8* controller, u32 state) {
  SetStateField(controller, state_word::kRequestShift, 0x3Fu, state);
}

template <typename T>
T& ControllerField(u8* controller, u32 offset) {
  return *reinterpret_cast<T*>(controller + offset);
}
// The step on which the current state was entered (the flow step sets both counters).
inline bool FirstFrameOfState(u8* controller) {
  return ControllerField<u32>(controller, game_controller::kStepCounter) ==
         ControllerField<u32>(controller, game_controller::kEntryCounter);
}
// Game time since the current state was entered.
inline s32 TimeInState(u8* controller, const TimeClock* clock) {
  return clock->time - ControllerField<s32>(controller, game_controller::kEntryTime);
}
TimeClock* GlobalGameClock();
// `seconds` in clock units, toward zero (FloatToInt: out of range gives -2^31).
s32 FlowTicks(f32 seconds);

struct RendererRelatedInGameController;
inline RendererRelatedInGameController* ControllerHud(u8* controller) {
  return reinterpret_cast<RendererRelatedInGameController*>(controller + game_controller::kHud);
}
inline u64 HudLayout(u8* controller, u32 k) {
  return ControllerField<u64>(controller, game_controller::kLayouts + 8 * k);
}
inline constexpr u64 kAllGroups = ~0ull;
// The HUD's groups `groups` shown or hidden over `seconds` (then staying `stay` seconds).
void ShowGroups(u8* controller, u64 groups, f32 seconds, f32 stay = 0.0f);
void HideGroups(u8* controller, u64 groups, f32 seconds);
inline void ShowLayout(u8* controller, u32 k, f32 seconds, f32 stay = 0.0f) {
  ShowGroups(controller, HudLayout(controller, k), seconds, stay);
}
inline void HideLayout(u8* controller, u32 k, f32 seconds) {
  HideGroups(controller, HudLayout(controller, k), seconds);
}

struct ChunkTable;
struct SaveController;
// The controller's chunk list (+48) and save description (+1444).
inline ChunkTable* ControllerChunks(u8* controller) {
  return GuestPointer<ChunkTable>(
      ControllerField<u32>(controller, game_controller::kChunkInfoTable));
}
inline SaveController* ControllerDescription(u8* controller) {
  return reinterpret_cast<SaveController*>(controller + 1444);
}
// Picture slot 2 wants one of the loading pictures 1, 2 and 3 at random.
void WantLoadingPicture(u8* controller);

// The status of a run that ends because a file of the title's own (the start-up or a loading
// picture, the title's chunk) cannot be loaded; the README's table of exit statuses lists it.
inline constexpr int kTitleFileStatus = 7;
// Says "[quillrun] game: <what> "<name>" cannot be loaded; the run ends" (`name` outside text,
// left out when empty) and ends the run with kTitleFileStatus.
[[noreturn]] void EndRunWithoutTitleFile(const char* what, const char* name);
// Whether picture slot 2's file could not be read since the slot's failure was last forgotten
// (ForgetPictureFailure, on entering a state that shows a picture); asked once.
bool PictureFileFailed(u8* controller);
void ForgetPictureFailure(u8* controller);

// Stops the clocks of every chunk of the chunk list and requests a pause of the run state; the
// start is the same walk with the clocks started and a resume.
void StopChunkClocksAndPause();
void StartChunkClocksAndResume();

// The flow step: applies the pending request, runs the current state's handler, then the work
// every state shares. True when the current state is Playing or Watching after this frame's work.
// `movie` is true while a movie plays (only the freed-memory release is then skipped). Also known
// as `GameController::Update` and `FUN_00177278`.
bool GameController_Update(u8* controller, bool movie);

// Movies and picture screens (flow_movies.cpp).
// One frame of a full-screen movie played `delay` clock units after the state's entry: true when it
// is over, was skipped (button 5 when `skippable`; `*skipped` := 1) or could not be played. Also
// known as `GameController::PlayMovie` and `FUN_00172ae8`.
bool GameController_PlayMovie(u8* controller, const TimeClock* clock, s32 delay, s32 movie,
                              bool skippable, u8* skipped);
// In Movie: requests where the flow goes back to (LoadingTitle after Title, Paused with its pause
// layout after Paused, else StartingPlay); true when it requested. Also known as
// `GameController::MovieEnded` and `FUN_0017bae8`.
bool GameController_MovieEnded(u8* controller);
// One frame of bringing the wanted picture of the HUD's picture slot 2 up with layout `k`: true
// while it stands fully shown. Also known as `GameController::ShowPictureScreen` and
// `FUN_00172d10`.
bool GameController_ShowPictureScreen(u8* controller, u32 k);
// A movie from `lowest` to `highest` at random, then as RequestMovie. Also known as
// `GameController::RequestRandomMovie` and `FUN_0017ba18`.
u32 GameController_RequestRandomMovie(u8* controller, s32 ticks, s32 lowest, s32 highest);

// The layout of pause page `page` (1..13), -1 for page 8 and pages outside.
s32 PausePageLayout(u32 page);
// The current pause page's layout shown over 0.25 s (none for page 8 or a page outside 1..13).
void ShowPausePageLayout(u8* controller);

// The saving status (state-word bits 60-63) and its requests (flow_saving.cpp).
namespace saving_state {
inline constexpr u32 kIdle = 0, kWaiting = 1, kChecking = 2, kAutosaving = 3, kLoadingSaved = 4,
                     kLoadingForNewGame = 5, kSavingFromPause = 6;
}  // namespace saving_state
// One step of the saving status: 1 when a check or an autosave ended this step (or the state is 7
// or more), else 0. Also known as `GameController::UpdateSaving` and `FUN_001731c0`.
u32 GameController_UpdateSaving(u8* controller, const TimeClock* clock);
// The menus' requests: each writes its saving state (no notices) and starts its memory-card
// dialogue after 2 s; 1. StopSaving: whether a save was under way and seen. Also known as
// `GameController::LoadForNewGame`, `GameController::LoadSavedGame`,
// `GameController::SaveFromPause`, `GameController::StopSaving`.
u32 GameController_LoadForNewGame(u8* controller);
u32 GameController_LoadSavedGame(u8* controller);
u32 GameController_SaveFromPause(u8* controller);
u32 GameController_StopSaving(u8* controller);
// Requests NewGame (not while it is current); `from_card` when a finished card dialogue asks. Also
// known as `GameController::RequestNewGame` and `FUN_00175e50`.
bool GameController_RequestNewGame(u8* controller, bool from_card);
// Requests LoadingLevel entering from a save (not while it is current): the description's chunk
// with `from_card`, else a new game's progress. Also known as `GameController::RequestSavedLevel`
// and `FUN_001760e0`.
bool GameController_RequestSavedLevel(u8* controller, bool from_card);

// The title's handlers (flow_title.cpp), each answering the state to request or NoState.
// Also known as `GameController::LoadingTitle` (`FUN_00173d10`), `GameController::Title`
// (`FUN_00173f60`) and `GameController::MainMenu` (`FUN_00174130`).
u32 GameController_LoadingTitle(u8* controller);
u32 GameController_Title(u8* controller, const TimeClock* clock);
u32 GameController_MainMenu(u8* controller, const TimeClock* clock);

struct MenuWidget;
// The first of the HUD's menus that stands shown, null when none (retail 0x001715A0).
MenuWidget* RendererRelatedInGameController_ShownMenu(RendererRelatedInGameController* hud);
// Whether the menu polls for its exit and stands on the exit page (Back from a top-level page).
bool AtExitPage(const MenuWidget* menu);

// Requests of the flow (flow_requests.cpp). RequestRestart: FadingOut with level-entry kind
// `kind`, false while fading out. ReturnToPauseMenu: Paused with pause page 0, false on page 1.
// FinishSaving: saving state Idle; whether the manager's seen bit was set (then cleared).
// BackToPauseMenu: the pause page's layout again. Also known as `GameController::RequestRestart`
// (`FUN_0017b738`), `GameController::ReturnToPauseMenu` (`FUN_0017b860`),
// `GameController::FinishSaving` (`FUN_0017b640`) and `GameController::BackToPauseMenu`
// (`FUN_00176270`).
bool GameController_RequestRestart(u8* controller, u32 kind);
bool GameController_ReturnToPauseMenu(u8* controller);
bool GameController_FinishSaving(u8* controller);
void GameController_BackToPauseMenu(u8* controller);

// Builds the controller on its 20,800-byte block (game_controller_construct.cpp): the pad record,
// the context word, the renderer (its view pointed at the controller's), the chunk list, the
// resource manager and the resources; the flow at WaitingForLoader (0), previous 0, no request.
// Also known as `GameController::Construct` and `FUN_00175808`.
u8* GameController_Construct(u8* controller, u32 pad, u32 context_word, u32 renderer, u32 chunks,
                            u32 resource_manager, u32 resources);
// The freed-model lists emptied and the two skid-mark materials made. Retail `FUN_0015b9d0`.
void InitFreedMemory();

// The pause page the pad steps to from the current one (pages 1, 9 to 13; page 1 or the page
// itself from 8 up while a pause or main menu stands on screen). Also known as
// `GameController::PausePage` and `FUN_001764a0`.
u32 GameController_PausePage(u8* controller);
// The page a pause shows: the notices raised (58: 6, 56: 4, 59: 7, 57: 5 while saving), else 3
// without the stream service, 2 with the pad unread, else the pad's step (with `paused`) or bit
// 31. The page stored, its layout shown; a pause that begins keeps the state to return to and
// stops the chunks' clocks. Page 8 stays. Also known as `GameController::PauseReason` and
// `FUN_001766d0`.
u32 GameController_PauseReason(u8* controller, u32 ignored, u32 paused);

// The level handlers built (flow_level.cpp). Also known as `GameController::LoadingLevel`
// (`FUN_00174268`), `GameController::NewGame` (`FUN_001744a0`) and `GameController::Playing`
// (`FUN_00174a90`).
u32 GameController_LoadingLevel(u8* controller);
u32 GameController_NewGame(u8* controller);
u32 GameController_Playing(u8* controller, const TimeClock* clock);
// Also known as `GameController::StartingPlay` and `FUN_001745f8`: two frames, the characters and
// the progress entered on the first, the ride, sound and camera on the second, then Playing.
u32 GameController_StartingPlay(u8* controller);

// The controller's frame hooks: the HUD's widget frame begun and ended; the renderer (+44) given
// the controller's view (+176) while no movie plays. Also known as `GameController::BeginFrame`
// (`FUN_0017c1e0`), `GameController::EndFrame` (`FUN_0017c228`) and `GameController::SetView`
// (`FUN_0017c200`).
void GameController_BeginFrame(u8* controller);
void GameController_EndFrame(u8* controller);
void GameController_SetView(u8* controller, u32 movie);
// Also known as `GameController::Watching` and `FUN_00174f78`: the clocks on its first frame,
// Paused for a pause reason, button 5 finishes a playing cutscene and starts the skip (with the
// fade when it runs).
u32 GameController_Watching(u8* controller);

// Also known as `GameController::Starting` (`FUN_00173a38`): start-up picture 0 brought up; on its
// first fully shown frame the save manager, the texts, the sound banks, the HUD's icons, the
// global resources and picture bank 0; WaitingForPad on the frame after.
u32 GameController_Starting(u8* controller);
// The handlers of the pause, gallery, game-over, credits and restart states (flow_pause.cpp). Also
// known as `GameController::Paused` (`FUN_00174ca8`), `Gallery` (`FUN_00174dd0`), `GameOver`
// (`FUN_00175048`), `Credits` (`FUN_001751a0`), `FadingOut` (`FUN_001754f8`) and `Restarting`
// (`FUN_00175658`).
u32 GameController_Paused(u8* controller);
u32 GameController_Gallery(u8* controller);
u32 GameController_GameOver(u8* controller);
u32 GameController_Credits(u8* controller, const TimeClock* clock);
u32 GameController_FadingOut(u8* controller);
u32 GameController_Restarting(u8* controller);
// The controller's draw while no movie plays: the title's hint line, the credits roll, the
// characters' overlays; then in every case the HUD's widgets, its text line and the platform's
// queued texts. Also known as `GameController::Draw` (`FUN_00177a18`).
void GameController_Draw(u8* controller, u32 movie);
