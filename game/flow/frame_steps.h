// The engine's base game context: its construction, the boot step, and the three steps of every
// frame (begin: pause and resume settled, the clock, the movie, the renderer controller and the
// pads; update: cutscene player, chunks, physics, the save manager and the title's update; draw).
// The title's hooks are the context's class-table slots 2 to 6; slot 7 is the update. Game fiber
// only.
#pragma once

#include "game/core/virtual_call.h"
#include "game/platform/module.h"

// The first 28 bytes of every game context.
struct GameContextPrototype {
  u8 flag;
  u8 unused[3];
  f32 one;      // 1.0
  u32 colour;   // colour-table entry 8
  u32 words[3];
  u32 table;    // +24 the class table

  // Also known as `FUN_001816f8`.
  static GameContextPrototype* Construct(GameContextPrototype* context);
  // Once (run state 0 only): the renderer object made and named, the title started, run state 1.
  // Also known as `FUN_00181880`.
  static void StartUp(GameContextPrototype* context);
  // Also known as `FUN_0017d9a8`.
  static void BeginFrame(GameContextPrototype* context, u32 movie_playing);
  // Context slot 7. Also known as `FUN_0017db88`.
  static void UpdatePrototype(GameContextPrototype* context, u32 movie_playing);
  // Also known as `FUN_00181968`.
  static void EndFrame(GameContextPrototype* context, u32 movie_playing);
  // Does nothing. Also known as `FUN_001816f0`.
  static void LanguageChangedPrototype(GameContextPrototype* context);
};
static_assert(sizeof(GameContextPrototype) == 28);

namespace context_slot {
inline constexpr ClassSlot<16, void()> kStartGame{};       // (context)
inline constexpr ClassSlot<24, void(u32)> kGameBeginFrame{};  // (context, movie playing)
inline constexpr ClassSlot<32, void(u32)> kGameUpdate{};      // (context, movie playing)
inline constexpr ClassSlot<40, void(u32)> kGameEndFrame{};    // (context, movie playing)
inline constexpr u32 kGameRender = 48;      // (context, movie playing), from the render step
// (context, movie playing), from the main loop
inline constexpr ClassSlot<56, void(u32)> kUpdate{};
}  // namespace context_slot
