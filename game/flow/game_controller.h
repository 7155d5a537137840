// The game controller's fields that the title's script commands read and write, and the progress
// services they call (the game flow's; its record's address is held at GameContext). Game fiber
// only.
#pragma once

#include "game/flow/character_switch.h"
#include "game/flow/game_progress.h"
#include "game/guest_map.h"
#include "game/platform/module.h"

namespace game_controller {
inline constexpr u32 kStateWord = 8;          // u64: bits 44-49 the current game-flow state
inline constexpr u32 kPlaying = 12;           // the state of play
inline constexpr u32 kProgressWord = 1280;    // bits 14-16 maximum health, 17-19 health, 20-25
                                              // minigame target, 26-31 minigame count
inline constexpr u32 kModeWord = 1284;       // bits 0-3 special mode, 8-11 active character slot,
                                             // 16-20 level index
inline constexpr u32 kProgressWords = 1332;  // u32 per level id: bits 0-5 gems, bit 8 crystal
inline constexpr u32 kLevelIds = 19;         // progress words before the character slots
inline constexpr u32 kCharacterSlots = 1408;  // counted references, word +0 the InstanceContext
inline constexpr u32 kSlotCount = 6;          // slot 6 and above: none
inline constexpr u32 kBossValue = 1396;       // f32 given by the boss-mode command
inline constexpr u32 kMinigameTime = 1400;    // s32 ticks, and again at +1404
inline constexpr u32 kHud = 1504;             // RendererRelatedInGameController
inline constexpr u32 kMinigameGroups = 1776;  // u64 HUD group mask of the minigame display
inline constexpr u32 kBossGroups = 1784;      // u64 HUD group mask of the boss gauge
inline constexpr u32 kCollectibleGroups = 1816;  // u64 HUD group mask shown for a collectible
inline constexpr u32 kLastCollectible = 2288;    // u8: 20 crystal, 13 + k gem of kind k
inline constexpr u32 kMirloCount = 2289;         // u8
inline constexpr u32 kLastGem = 2290;            // u16, bits 0-3 the kind of the last gem
}  // namespace game_controller

// The game controller's record, null when there is none.
inline u8* GameControllerRecord() { return GuestPointer<u8>(qr::guest::GameContext()); }

// The progress marks, the token values and the boss and mini-game counters are the progress's
// (game/flow/game_progress.h).

struct RendererRelatedInGameController;

// Boss mode (special mode 1): the value at +1396, both 3-bit health fields := maximum & 7, HUD icon
// 0 from `id`, and in the state of play the boss gauge's groups shown; answers 1.
u32 GameController_EnableBossMode(u8* controller, s32 maximum, const u16* id, f32 value);
// 0 when boss mode is off; else it is cleared, the gauge's groups hidden, and the answer is 1.
u32 GameController_ExitBossMode(u8* controller);
// The Thumpgrub minigame (special mode 2): both time words := ticks, target and count := target &
// 63, HUD icon 1 from `id`, the minigame's groups shown in the state of play; answers 1.
// Also known as `FUN_00176f50`.
u32 GameController_StartThumpgrub(u8* controller, s32 ticks, s32 target, const u16* id);
// Only while the minigame runs: it ends and its groups are hidden; answers 1, else 0.
// Also known as `FUN_0017bcb8`.
u32 GameController_EndThumpgrub(u8* controller);
// HUD icon `slot` (0 to 2) shows the first material of the OGI's rigid model, the flat material
// for 0xFFFF or an OGI without a model or material; an id naming no OGI changes nothing (retail
// 0x00171008).
void RendererRelatedInGameController_SetHudIcon(RendererRelatedInGameController* hud, u32 slot,
                                                const u16* id);

struct InstanceContext;
namespace game_controller {
inline constexpr u32 kChunkInfoTable = 48;   // u32: the chunk-info table that finds chunks by name
inline constexpr u32 kCheckpoints =
    1432;  // u32 each at +1432 and +1440: the two checkpoint records
inline constexpr u32 kSecondCheckpoint = 1440;
inline constexpr u32 kGameOver = 18;         // game-flow state numbers
inline constexpr u32 kFadingOut = 21;
}  // namespace game_controller

// The checkpoints are the progress's (game/flow/game_progress.h: Checkpoint::Set, Release).
// Makes `record` the respawn position, pauses, shows the checkpoint HUD group and starts an
// automatic save. Also known as `GameController::Autosave` and `FUN_00177048`.
void GameController_Autosave(u8* controller, u32 record);
// Requests the fade-out to the last checkpoint (state 21, bits 23-26 := 3) while lives remain, else
// game over (18); nothing while that state is current. Answers 1 when it made a request. Also known
// as `GameController::RestartFromCheckpoint` and `FUN_0017b7b8`.
u32 GameController_RestartFromCheckpoint(u8* controller);
// Requests game over (18) unless it is current; answers 1 when it made the request. Also known as
// `GameController::ForceGameOver` and `FUN_0017b8d0`.
u32 GameController_ForceGameOver(u8* controller);

// The character switch is game/flow/character_switch.h's.
// Takes control from the lead and then the partner (`GameController::DisableCharacter` for each
// present one: its controls node's word +24 := 0, its CharacterAgent's control values +224 to +236
// := 0, 0, 0, 1). Also known as `GameController::DisablePlayerControl`.
void GameController_DisablePlayerControl(u8* controller, u32 flags);
// Breaks the pair link of the instance's character from the leading side, when it has one. Also
// known as `GameController::UnlinkCharacter`.
void GameController_UnlinkCharacter(u8* controller, InstanceContext* instance);

namespace game_controller {
inline constexpr u32 kLayoutFlags = 16;         // bit 0: a presentation layout is shown
inline constexpr u32 kLastLayoutHide = 20;  // s32 ticks of the last hide of the bottom-text layout
inline constexpr u32 kMovieTicks = 92;          // s32
inline constexpr u32 kMovieNumber = 96;         // s32
inline constexpr u32 kCutsceneGroups = 1512;    // u64 HUD group mask of the cutscene layout
inline constexpr u32 kFadeGroups = 1520;        // u64 HUD group mask of the screen fade overlay
inline constexpr u32 kBottomTextGroups = 1528;  // u64 HUD group mask of the bottom-text layout
inline constexpr u32 kBottomText = 6132;        // GameString
inline constexpr u32 kBottomTextColour = 6144;  // u32 bytes R, G, B, A
inline constexpr u32 kBottomTextPlace = 6148;   // f32 x, y
inline constexpr u32 kBottomTextScale = 6156;   // f32 x, y
inline constexpr u32 kBottomTextTicks = 6168;   // s32 display time
inline constexpr u32 kSecondFadeColour = 6616;  // u32
inline constexpr u32 kFadeColour = 6620;        // u32 0x80000000 | B << 16 | G << 8 | R
inline constexpr u32 kTitle = 7;                // game-flow state numbers
inline constexpr u32 kStartingPlay = 11;
inline constexpr u32 kWatching = 13;
inline constexpr u32 kMovie = 14;
inline constexpr u32 kCredits = 19;
}  // namespace game_controller

// The current game-flow state (bits 44-49 of the state word).
inline u32 GameFlowState(const u8* controller) {
  return static_cast<u32>(
      (*reinterpret_cast<const u64*>(controller + game_controller::kStateWord) >> 44) & 0x3Fu);
}

// Only in Playing: layout bit 0 set, the bottom text emptied, every HUD group hidden and the
// bottom-text groups shown over `ticks`; answers 1, else 0. Also known as `FUN_00176db0`.
u32 GameController_ShowBottomText(u8* controller, s32 ticks);
// Only while layout bit 0 is set: +20 := ticks, the bit cleared and the bottom-text groups hidden
// over `ticks`; answers 1, else 0. Also known as `FUN_0017bbe0`.
u32 GameController_HideBottomText(u8* controller, s32 ticks);
// In Playing: requests Watching, holds the player, empties the bottom text, hides every HUD group,
// shows the cutscene groups over `ticks` and lowers the game sounds; in Title only the layout flags
// and the cutscene groups; answers 1 when it did either. Also known as `FUN_00176b78`.
u32 GameController_StartCutscene(u8* controller, s32 ticks);
// In Watching: ends a running skip, requests StartingPlay, hides the cutscene groups over `ticks`,
// restores the sounds and releases the player. Also known as `FUN_00176cb8`.
u32 GameController_EndCutscene(u8* controller, s32 ticks);
// +96 := number, +92 := ticks, requested state := Movie; answers 1. Also known as `FUN_0017b9d0`.
u32 GameController_RequestMovie(u8* controller, s32 ticks, s32 number);
// Requests Credits unless it is current; answers whether it requested. Also known as
// `FUN_0017b930`.
u32 GameController_PlayCredits(u8* controller);
// The crate contents' question whether a crate gives its second contents: never (0).
u32 CrateGivesSecondContents();
// The menus' requests of the saving status: a new game, a saved game loaded, a save from the pause
// menu (each starts its memory-card dialogue; 1), and the autosave stopped (whether it was). Also
// known as `GameController::LoadForNewGame`, `::LoadSavedGame`, `::SaveFromPause` and
// `::StopSaving`.
u32 GameController_LoadForNewGame(u8* controller);
u32 GameController_LoadSavedGame(u8* controller);
u32 GameController_SaveFromPause(u8* controller);
u32 GameController_StopSaving(u8* controller);
// Requests RestartingTitle; 1. Also known as `GameController::QuitToTitle`.
u32 GameController_QuitToTitle(u8* controller);
// In Paused: the gallery of pictures `first` to `last` of the base path `name` over `ticks`;
// whether it was requested. Also known as `GameController::RequestGallery`.
u32 GameController_RequestGallery(u8* controller, s32 ticks, const GameString* name, u32 first,
                                  u32 last);
// The camera mode `mode` (kept in state-word bits 19-22 whatever it is) shown at once on the lens
// of the current camera instance (+528): 0 the main character's follow camera (which becomes the
// current camera instance), 3 the game camera rig at +544 aimed where the player stands, 4 the
// cutscene camera rig at +1152 stripped of its followers and target; `start` starts the rig.
// Answers the camera instance, 0 for the other modes. Also known as `FUN_001759e0`.
InstanceContext* ShowCamera(u8* controller, u32 mode, u32 start);
// The lens blends over `*ticks` by blend curve `kind` to the follow camera's rig (mode 0; with
// `start` the rig first starts again from its camera instance) or to the game camera rig (mode 3);
// other modes do nothing. Also known as `FUN_00175d10`.
void BlendToCamera(u8* controller, u32 mode, const s32* ticks, u32 start, u32 kind);
