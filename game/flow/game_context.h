// The title's game context: the one object through which the main loop drives the game. Its
// construction from the command line, the title's start (the game's services made), the chunks
// preloaded in the all-at-once loading mode, the title's frame hooks that run the game controller
// (class-table slots 2 to 6 of the title's table; slot 7 stays the base's update) and the language
// hook. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/flow/frame_steps.h"
#include "game/instances/object_builder.h"
#include "game/loading/resource_set.h"
#include "game/objects/instance_factory.h"
#include "game/platform/module.h"

// Context flags (word +28).
namespace context_flag {
inline constexpr u32 kConstructed = 0x08;
inline constexpr u32 kDefaultFromFile = 0x40;   // command-line option RB
inline constexpr u32 kSkipDefaults = 0x80;      // read by the start, set by no code
inline constexpr u32 kLoadingModeGiven = 0x100; // bits 9-12 the chunk-loading mode; set by no code
inline constexpr u32 kLoadingModeShift = 9;
}  // namespace context_flag

inline constexpr u32 kContextBuilders = 7;      // the builders at +144
inline constexpr u32 kContextMoreBuilders = 3;  // the builders at +212
inline constexpr u32 kPreloadNames = 10;        // the preload names' array and capacity
inline constexpr u32 kDefaultRateWord = 100;

// The 252-byte record of the title's context (the heap's, address in MainGameContext).
struct GameContext {
  GameContextPrototype base;    // +0, its class table the title's once built
  u32 flags;                    // +28 context_flag
  u32 start_chunk_text;         // +32 the start chunk's name text, 0 none
  u32 unused_36;
  u32 zero_40;
  u32 preload_names;            // +44 the first of the GameString array's elements
  s32 preload_count;            // +48
  s32 preload_capacity;         // +52
  s32 ten_56, ten_60;
  GameString batch_name;        // +64 the archive of option BATCH=, upper case; empty none
  GameResourcesPrototype resources;  // +76
  ObjectBuilder builders[kContextBuilders];  // +144
  GameResourceManager resource_manager;      // +172
  ObjectBuilder more_builders[kContextMoreBuilders];  // +212
  u32 first_clock_word;         // +224 the frame clock's word +0 at the first update, 0 until then
  u32 pad;                      // +228 player 1's pad record
  u32 controller_word;          // +232 handed to the controller; stored by no code
  u32 chunk_manager;            // +236
  u32 controller;               // +240 the GameController
  u32 second_rate_word;         // +244
  u32 first_rate_word;          // +248

  // Slot 2: the game's services made. Also known as `FUN_00100698`.
  static void StartGame(GameContext* context);
  // Mode 1 of the chunk loading manager only: the global resources and every listed chunk loaded
  // at once. Also known as `FUN_00100100`.
  static void PreloadChunks(GameContext* context);
  // Slot 3. Also known as `FUN_001014e0`.
  static void GameBeginFrame(GameContext* context, u32 movie_playing);
  // Slot 4: the controller's update, then the chunk streaming's focus. Also known as
  // `FUN_00100b98`.
  static void GameUpdate(GameContext* context, u32 movie_playing);
  // Slot 5. Also known as `FUN_00100cc8`.
  static void GameEndFrame(GameContext* context, u32 movie_playing);
  // Slot 6. Also known as `FUN_00101500`.
  static void GameRender(GameContext* context, u32 movie_playing);
  // The cutscene player's two captions and the memory-card messages' 37 text ids set again.
  // `language` is not read. Also known as `FUN_001004c8`.
  static void LanguageChanged(u32 context, u32 language);
};
static_assert(offsetof(GameContext, flags) == 28);
static_assert(offsetof(GameContext, preload_names) == 44);
static_assert(offsetof(GameContext, batch_name) == 64);
static_assert(offsetof(GameContext, resources) == 76);
static_assert(offsetof(GameContext, builders) == 144);
static_assert(offsetof(GameContext, resource_manager) == 172);
static_assert(offsetof(GameContext, more_builders) == 212);
static_assert(offsetof(GameContext, first_clock_word) == 224);
static_assert(offsetof(GameContext, controller) == 240);
static_assert(sizeof(GameContext) == 252);

// The context made (252 bytes of the heap) and the command line's options applied to arguments 1
// to count - 1 (guest addresses of their texts): RB (either case, more letters allowed) sets
// kDefaultFromFile; BATCH=name keeps the name in upper case. Null when the heap refuses the record.
GameContext* CreateGameContext(s32 count, const u32* arguments);
// Builds the record in place; returns it.
GameContext* GameContextConstructor(GameContext* context);
