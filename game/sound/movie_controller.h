// The game's movie controller (G_GameMovieController): the base class GameMovieController holds the
// request phases, the derived MoviePlayer plays through the host's movie and audio imports. The
// game asks for a movie with Play and for its end with RequestStop; the frame loop's Update starts,
// steps and stops it; while one plays the renderer calls Draw, WaitFrame and QueuePicture through
// the class table at +24. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/core/virtual_call.h"
#include "game/platform/module.h"

// State word: bits 0-5 track, 6 16:9 pictures, 7 the movie holds the sound, 8-11 requested phase,
// 12-15 current phase, 16-31 kept.
inline constexpr u32 kMovieTrack = 0x3Fu;
inline constexpr u32 kMovieWide = 0x40u;
inline constexpr u32 kMovieHoldsSound = 0x80u;
inline constexpr u32 kMovieRequestShift = 8;
inline constexpr u32 kMoviePhaseShift = 12;
inline constexpr u32 kMovieIdle = 0, kMovieStarting = 1, kMoviePlaying = 2, kMovieStopping = 3,
                     kMovieNothingPending = 4;
inline constexpr u32 kMovieStateAtConstruction = kMovieNothingPending << kMovieRequestShift;
inline constexpr u32 kMoviePlayerBytes = 16848;

// Entries of the controller's class table by byte offset.
namespace movie_slot {
inline constexpr ClassSlot<8, u32()> kStart{};
inline constexpr ClassSlot<16, u32()> kStop{};
inline constexpr ClassSlot<32, u32()> kStep{};
inline constexpr ClassSlot<40, void()> kDraw{};
inline constexpr ClassSlot<48, void()> kWaitFrame{};
inline constexpr ClassSlot<56, void()> kQueuePicture{};
inline constexpr ClassSlot<64, void()> kLendSound{};
inline constexpr ClassSlot<72, void()> kReclaimSound{};
}  // namespace movie_slot

struct GameMovieController {
  static constexpr u32 kTableWord = 24;

  u32 state;
  s32 width;   // picture size of the requested movie
  s32 height;
  GameString name;  // file name without extension
  u32 table;        // class table
  u32 unused_28;
  GameString extension;  // "pss" (MoviePlayer)
  u32 unused_44;
  u8 player[kMoviePlayerBytes];  // the host player's record: its address is the player id

  static GameMovieController* Construct(GameMovieController* c);
  static void Destroy(GameMovieController* c, u32 flags);
  // 1 when taken (the controller was idle), else 0.
  static u32 Play(GameMovieController* c, const char* name, u32 track, u32 widescreen, s32 width,
                  s32 height);
  // 1 when a playing movie was asked to stop, else 0.
  static u32 RequestStop(GameMovieController* c);
  // Once per frame: 1 while a movie is on screen.
  static u32 Update(GameMovieController* c);
  static void BaseLendSound(GameMovieController* c);
  static void BaseReclaimSound(GameMovieController* c);
};
static_assert(offsetof(GameMovieController, name) == 12);
static_assert(offsetof(GameMovieController, table) == GameMovieController::kTableWord);
static_assert(offsetof(GameMovieController, extension) == 32);
static_assert(offsetof(GameMovieController, player) == 48);
static_assert(sizeof(GameMovieController) == 16896);

namespace MoviePlayer {
GameMovieController* Construct(GameMovieController* c);
void Destroy(GameMovieController* c, u32 flags);
// 1 when the movie opened, else 0.
u32 Start(GameMovieController* c);
u32 Stop(GameMovieController* c);
// 1 while the movie still plays.
u32 Step(GameMovieController* c);
void Draw(GameMovieController* c);
void WaitFrame(GameMovieController* c);
void QueuePicture(GameMovieController* c);
void LendSound(GameMovieController* c);
void ReclaimSound(GameMovieController* c);
}  // namespace MoviePlayer

// The function-table index of the present the host calls for each movie picture: the rendering
// front's PresentMovieFrame (movie_present.cpp) in the game.
u32 MoviePresentFunction();
