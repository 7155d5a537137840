// The handlers of the states outside play that the pause menu, the game's end and the restarts
// lead to: the pause itself, the picture gallery, game over, the credits roll with its voice
// lines, the fade before a restart and the restart.
#include "game/core/checked_alloc.h"
#include "game/core/game_string.h"
#include "game/core/virtual_call.h"
#include "game/flow/flow_states.h"
#include "game/flow/game_controller.h"
#include "game/flow/game_progress.h"
#include "game/flow/languages.h"
#include "game/flow/save_record.h"
#include "game/flow/warps.h"
#include "game/frontend/credits_roll.h"
#include "game/frontend/global_resources.h"
#include "game/graphics/materials.h"
#include "game/guest_map.h"
#include "game/hud/hud_record.h"
#include "game/hud/hud_statics.h"
#include "game/hud/widget.h"
#include "game/hud/widget_controller.h"
#include "game/loading/chunk_loader.h"
#include "game/loading/chunk_streaming.h"
#include "game/platform/ports.h"
#include "game/sound/game_pads.h"
#include "game/sound/music.h"
#include "game/sound/sound_core.h"
#include "game/sound/sound_groups.h"
#include "game/sound/sound_update.h"
#include "game/text2d/colours.h"

namespace {

namespace gc = game_controller;
namespace gs = game_state;

constexpr u32 kCutsceneLayout = 0, kBottomTextLayout = 2, kGalleryLayout = 26, kGameOverLayout = 27,
              kFadeLayout = 40, kCreditsLayout = 41, kAllButFirstGroupsLayout = 43;
constexpr u32 kBackButton = 4, kNextButton = 5;
constexpr u32 kFrontEndPackage = 2;  // flag bit 1: chunks with their links
constexpr u32 kFromSave = 2;
constexpr u32 kWantedShift = 9;
// Two eight-bit fields of the controller's flags, the last picture in bits 13-20 and the current
// one in bits 21-28.
constexpr u32 kGalleryLastShift = 13, kGalleryCurrentShift = 21;  // flags: the first picture at 5
constexpr u32 kGalleryName = 100;       // GameString: the gallery pictures' base name
constexpr u32 kCreditsRollField = 20784;
constexpr u32 kHudPickupFruit = 785;    // HUD byte: fruit still to add
// Indices into the HUD's sprites whose material the credits replace with the flat one.
constexpr u32 kHudIconSprites[] = {3, 4, 5};

// The credits' voice lines, played as sound id line | 0x1A0000, one every 19 s.
constexpr u16 kCreditsVoiceLines[] = {58, 28, 136, 30, 35, 37, 41, 54, 60, 61, 27};
constexpr s32 kCreditsVoiceCount = sizeof(kCreditsVoiceLines) / sizeof(kCreditsVoiceLines[0]);
constexpr f32 kCreditsVoiceInterval = 19.0f;
constexpr u32 kVoiceSoundBank = 0x1A0000u;

u32& PictureSlot2(u8* controller) { return ControllerField<u32>(controller, gc::kPictureSlot2); }
// Changes only bits 9-16, leaving bit 0 and the loaded id alone; id 11 is stored as 0x1600.
// GameController_ShowPictureScreen does the actual exchange on later calls.
void WantPicture(u8* controller, u32 id) {
  u32& slot = PictureSlot2(controller);
  slot = (slot & ~(0xFFu << kWantedShift)) | ((id & 0xFFu) << kWantedShift);
}
// Means something only after GameController_ShowPictureScreen has returned true in the same frame,
// since that call sets the marker.
bool FirstShownFrame(u8* controller) {
  return ControllerField<u32>(controller, gc::kStepCounter) ==
         ControllerField<u32>(controller, gc::kMarker);
}
// Without a pad nothing counts as pressed.
bool NewlyPressed(u8* controller, u32 button) {
  const GamePad* pad = GuestPointer<const GamePad>(ControllerField<u32>(controller, gc::kPad));
  return pad != nullptr && GetButtonState(pad, button, true) != 0;
}
u32 ChunkLoadedKind(u8* controller) {
  return (ControllerField<u32>(controller, gc::kFlags) & kFrontEndPackage) != 0 ? 2 : 1;
}
u32 GalleryField(u8* controller, u32 shift) {
  return (ControllerField<u32>(controller, gc::kFlags) >> shift) & 0xFFu;
}

// The gallery's current picture named (base name, a "0" below 10, the number) into the HUD's
// picture name; the wanted id takes turns between 9 and 10 so that every picture is a new load.
void NextGalleryPicture(u8* controller) {
  const u32 number = GalleryField(controller, kGalleryCurrentShift);
  const GameString* base = &ControllerField<GameString>(controller, kGalleryName);
  GameString* name = &ControllerHud(controller)->picture_name;
  CopyToString(name, base->text != 0 ? TextOf(base) : "");
  // The number is at most 255, so three digits and the closing zero fit, and the zero fill ends
  // the text. 7 becomes 07, 42 stays 42 and 123 takes all three steps.
  char digits[5] = {};
  u32 at = 0;
  if (number <= 9) digits[at++] = '0';
  if (number >= 100) digits[at++] = static_cast<char>('0' + number / 100);
  if (number >= 10) digits[at++] = static_cast<char>('0' + number / 10 % 10);
  digits[at] = static_cast<char>('0' + number % 10);
  ConcatenateString(name, digits);
  // GameController_ShowPictureScreen compares ids and not names, so the wanted id must differ from
  // the loaded one or the new name would not be loaded.
  WantPicture(controller, ((PictureSlot2(controller) >> 1) & 0xFFu) == 9 ? 10 : 9);
}

// The game-over picture by the main character (and for type 0 the second one); 0 keeps the
// picture wanted before.
u32 GameOverPicture(u8* controller) {
  // Bits 8-11 are the main character and bits 12-15 the second. A mode word of 0x1000 is type 0
  // with second character 1 and gives picture 6; 0x2000 gives 5 and 0x300 gives 8.
  const u32 mode = ControllerField<u32>(controller, gc::kModeWord);
  switch ((mode >> 8) & 15u) {
    case 0: return ((mode >> 12) & 15u) == 1 ? 6 : 5;
    case 1: return 4;
    case 3: return 8;
    case 5: return 7;
    default: return 0;
  }
}

// Returned by reference so that the same field can be set and cleared. StartCredits fills it and
// GameController_Credits destroys the roll and empties it again.
CreditsRoll*& Roll(u8* controller) {
  return *reinterpret_cast<CreditsRoll**>(&ControllerField<u32>(controller, kCreditsRollField));
}

// The credits' first fully shown frame: the roll from the language's credits file, the play HUD's
// leftovers cleared, and the post-credits chunk queued.
void StartCredits(u8* controller) {
  GameString path{};
  CopyToString(&path, "Language\\Credits\\");
  // Without a speech folder the path is just the credits folder followed by the extension.
  if (const char* folder = SpeechLanguageFolder()) ConcatenateString(&path, folder);
  ConcatenateString(&path, ".txt");
  auto* roll =
      static_cast<CreditsRoll*>(QR_ALLOCATE2(sizeof(CreditsRoll), "GameController::Credits"));
  // When the allocation fails the field is set to null, and GameController_Credits then treats the
  // roll as already finished.
  if (roll != nullptr) {
    CreditsRoll::Construct(roll, GuestAddress(controller + gc::kFont), TextOf(&path));
  }
  Roll(controller) = roll;
  // The roll has been constructed from the text by now, so the path can be released.
  StringDelete(&path);
  CreateStringFromChar(&ControllerField<GameString>(controller, gc::kBottomText), "");
  RendererRelatedInGameController* hud = ControllerHud(controller);
  reinterpret_cast<u8*>(hud)[kHudPickupFruit] = 0;
  hud->pulse_countdown = FlowTicks(0.15f);
  for (u32 n : kHudIconSprites) {
    CallClassTableAt(&hud->sprites[n], Drawable2D::kTableWord, drawable_slot::kSetMaterial,
                     Platform::Graphics::FlatMaterial());
  }
  GameProgress* progress = ControllerProgress(controller);
  const GameString* after = PostCreditsChunkPath();
  CopyToString(&progress->start_chunk, after->text != 0 ? TextOf(after) : "");
  // Leaves before anything is unloaded: with no chunk to follow the credits, the loaded ones are
  // still needed for play.
  if (progress->start_chunk.length == 0) return;
  if (auto* loader = GuestPointer<ChunkLoadingManager>(qr::guest::ChunkLoadingManager())) {
    UnloadEverything(loader, 1, nullptr);
    QueueChunk(loader, &progress->start_chunk, 0);
  }
}

// One voice line when 19 s have passed since the last one (the first at once), at most eleven.
void StepCreditsVoices(const TimeClock* clock) {
  // Timer and count are kept outside the function and set by the first frame of the credits. The
  // timer starts at exactly 19, which still passes the test below, so the first call only adds its
  // time and the next one plays the first line.
  f32& timer = qr::guest::CreditsVoiceTimer();
  s32& played = qr::guest::CreditsVoiceLines();
  if (timer <= kCreditsVoiceInterval) {
    timer += qr::guest::TimeToTicks() * static_cast<f32>(clock->delta);
    return;
  }
  // After the last line the count is 11 and nothing more is played; the check also keeps the index
  // inside the table.
  if (played < 0 || played >= kCreditsVoiceCount) return;
  timer = 0.0f;
  const MusicRequest request{kCreditsVoiceLines[played] | kVoiceSoundBank, 1.0f, 1.0f,
                             played == 0 ? 0.0f : 3.0f};
  PlayMusicRequest(0, &request);
  ++played;
}

}  // namespace

// Stays paused until the pause check gives a reason and the menu shown is at its exit page. It
// then hides the menu and prepares what belongs on the screen behind it.
u32 GameController_Paused(u8* controller) {
  if (GameController_PauseReason(controller, 0, 1) == 0) return gs::kNoState;
  if (!AtExitPage(RendererRelatedInGameController_ShownMenu(ControllerHud(controller)))) {
    return gs::kNoState;
  }
  HideLayout(controller, kAllButFirstGroupsLayout, 0.25f);
  // The state waiting behind the pause decides what returns: the cutscene layout over a cutscene,
  // the bottom text when flag bit 0 is set, and otherwise the play HUD, which is not shown here
  // but left to GameController_Playing through its delay.
  if (StateField(controller, state_word::kWaitingShift, 0x3Fu) == gs::kWatching) {
    ShowLayout(controller, kCutsceneLayout, 0.25f);
  } else if ((ControllerField<u32>(controller, gc::kFlags) & 1u) != 0) {
    ShowLayout(controller, kBottomTextLayout, 0.25f);
  } else {
    ControllerField<s32>(controller, gc::kPlayingHudDelay) = FlowTicks(0.25f);
  }
  return gs::kWaiting;
}

u32 GameController_Gallery(u8* controller) {
  if (FirstFrameOfState(controller)) {
    NextGalleryPicture(controller);
    return gs::kNoState;
  }
  if (!GameController_ShowPictureScreen(controller, kGalleryLayout)) return gs::kNoState;
  // Read only once the picture is fully shown, so presses during a change of picture do nothing.
  const bool back = NewlyPressed(controller, kBackButton);
  const bool next = NewlyPressed(controller, kNextButton);
  if (!back && !next) return gs::kNoState;
  const u32 current = GalleryField(controller, kGalleryCurrentShift);
  // Back wins when both buttons are pressed. Next on the last picture falls through and leaves the
  // gallery just as back does.
  if (!back && current != GalleryField(controller, kGalleryLastShift)) {
    u32& flags = ControllerField<u32>(controller, gc::kFlags);
    // Only the current number is replaced; the first and last picture and the other flags in the
    // word must survive.
    flags = (flags & ~(0xFFu << kGalleryCurrentShift)) |
            (((current + 1) & 0xFFu) << kGalleryCurrentShift);
    NextGalleryPicture(controller);
    return gs::kNoState;
  }
  HideLayout(controller, kAllButFirstGroupsLayout, 0.25f);
  ShowPausePageLayout(controller);
  return gs::kPaused;
}

// Asks for the picture, stops the chunk clocks and then only keeps the picture screen going. It
// does not choose a next state itself, so the way out has to be requested from elsewhere.
u32 GameController_GameOver(u8* controller) {
  if (FirstFrameOfState(controller)) {
    // For 0 the wanted id stays as it was, since storing 0 would ask for a different picture.
    if (const u32 picture = GameOverPicture(controller)) WantPicture(controller, picture);
    StopChunkClocksAndPause();
    return gs::kNoState;
  }
  GameController_ShowPictureScreen(controller, kGameOverLayout);
  return gs::kNoState;
}

u32 GameController_Credits(u8* controller, const TimeClock* clock) {
  // Comes before the early returns, so the sound is updated on each frame of the credits, also
  // while the picture is still on its way.
  UpdateSound(false, clock);
  if (FirstFrameOfState(controller)) {
    WantPicture(controller, 11);
    StopChunkClocksAndPause();
    // The full interval is set in advance so that the first voice line does not have to wait 19 s.
    qr::guest::CreditsVoiceTimer() = kCreditsVoiceInterval;
    qr::guest::CreditsVoiceLines() = 0;
    return gs::kNoState;
  }
  if (!GameController_ShowPictureScreen(controller, kCreditsLayout)) return gs::kNoState;
  // The roll is made on one frame only; a second pass would replace the pointer and lose the first
  // roll.
  if (FirstShownFrame(controller)) {
    StartCredits(controller);
    return gs::kNoState;
  }
  CreditsRoll* roll = Roll(controller);
  // A nonzero result means the roll is still moving, and the voice lines are stepped only during
  // that time. A finished or missing roll goes on to the wait for the chunk.
  if (roll != nullptr && CreditsRoll::Update(roll, clock) != 0) {
    StepCreditsVoices(clock);
    return gs::kNoState;
  }
  // Without a chunk named after the credits none was queued and nothing unloaded: play goes on
  // where it was (as without a chunk manager), never waiting for a chunk that was not asked for.
  GameProgress* progress = ControllerProgress(controller);
  if (progress->start_chunk.length != 0 &&
      GameProgress::ChunkLoaded(progress, ChunkLoadedKind(controller), 0) == 0) {
    return gs::kNoState;
  }
  // The roll is kept while the chunk is awaited and destroyed only on the way out. The field is
  // cleared with it so that no pointer to the destroyed roll remains.
  if (roll != nullptr) CreditsRoll::Destroy(roll, 3);
  Roll(controller) = nullptr;
  return gs::kStartingPlay;
}

// Covers the screen and fades the sound with the chunk clocks stopped, then moves to the restart
// when the fade layout reports that it is fully shown.
u32 GameController_FadingOut(u8* controller) {
  if (FirstFrameOfState(controller)) {
    StopChunkClocksAndPause();
    GetColor(&ControllerField<u32>(controller, gc::kSecondFadeColour), 0);
    GetColor(&ControllerField<u32>(controller, gc::kFadeColour), 8);
    HideGroups(controller, kAllGroups, 0.5f);
    ShowLayout(controller, kFadeLayout, 0.5f);
    FadeSoundGroups(0.5f);
    return gs::kNoState;
  }
  auto* widgets = reinterpret_cast<WidgetController*>(ControllerHud(controller));
  const s32 group = WidgetController::IndexOf(widgets, HudLayout(controller, kFadeLayout));
  // A layout without a group gives null, which keeps the state waiting as an unfinished fade does.
  const Widget* first = group >= 0 ? GuestPointer<const Widget>(widgets->heads[group]) : nullptr;
  return first != nullptr && WidgetState(first) == widget_state::kShown ? gs::kRestarting
                                                                        : gs::kNoState;
}

// Decides in a single call whether the game can start again from the chunks in memory or has to go
// through GameController_LoadingLevel.
u32 GameController_Restarting(u8* controller) {
  const u32 kind = StateField(controller, state_word::kEntryKindShift, 0xFu);
  GameProgress* progress = ControllerProgress(controller);
  // A checkpoint returned by the reset names the chunk to go back to; without one start_chunk
  // keeps what it holds.
  if (Checkpoint* cp = GameProgress::Reset(progress, kind, ControllerChunks(controller))) {
    CopyToString(&progress->start_chunk,
                 cp->mark.chunk_name.text != 0 ? TextOf(&cp->mark.chunk_name) : "");
  }
  if (kind == kFromSave) {
    SaveController* d = ControllerDescription(controller);
    // Replaces the low seven bits with 5 and keeps the rest: 0x1FF becomes 0x185.
    d->summary = (d->summary & ~0x7Fu) | 5u;
    SaveController::TakeOptions(d);
    // The save's own chunk takes the place of any name the checkpoint gave above. The level is
    // then loaded in every case, and GameController_LoadingLevel restores the progress from the
    // save.
    CopyToString(&progress->start_chunk, d->chunk_name.text != 0 ? TextOf(&d->chunk_name) : "");
    return gs::kLoadingLevel;
  }
  if (progress->start_chunk.length >= 1) {
    auto* manager = GuestPointer<ChunkLoadingManager>(qr::guest::ChunkLoadingManager());
    ChunkLoader* loader =
        manager != nullptr ? FindChunkLoader(manager, &progress->start_chunk) : nullptr;
    // Only a chunk that has a loader and is fully loaded can be used where it is; without a
    // manager or loader the level is loaded anew.
    if (loader == nullptr || ChunkLoaderIsLoaded(loader, 1) == 0) return gs::kLoadingLevel;
  }
  // Reached with an empty name or a chunk still in memory. GameController_StartingPlay then finds
  // the restart as the state before it and resumes the clocks that the fade stopped.
  GameController_ResetGame(controller, kind);
  return gs::kStartingPlay;
}

QR_RETAIL_PORT(0x00174CA8, GameController_Paused);
QR_RETAIL_PORT(0x00174DD0, GameController_Gallery);
QR_RETAIL_PORT(0x00175048, GameController_GameOver);
QR_RETAIL_PORT(0x001751A0, GameController_Credits);
QR_RETAIL_PORT(0x001754F8, GameController_FadingOut);
QR_RETAIL_PORT(0x00175658, GameController_Restarting);
