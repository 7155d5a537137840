// GameRendererController: the owner of the frame's renderers (32 bytes, in
// G_GameRendererController): it draws their scenes and overlays, ends the scene, presents through
// the host and moves the screen; its operations are reached through its retail class table. Also
// what the renderers read of the movie controller. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/platform/module.h"
#include "game/render/renderer_pool.h"

struct RenderTargetDescription;
struct TimeClock;

// Entries of the controller's class table that its callers name, by byte offset (entry k at 8 k).
namespace renderer_slot {
inline constexpr ClassSlot<8, void(u32)> kDestroy{};
inline constexpr ClassSlot<16, u32()> kNone2{};             // () -> 0
inline constexpr ClassSlot<24, void()> kBeginFrame{};       // ClearFrames
inline constexpr ClassSlot<32, void(TimeClock*)> kStepAnimations{};
inline constexpr ClassSlot<40, void()> kBeforeDraw{};       // Nothing5
inline constexpr ClassSlot<48, void()> kAfterDraw{};        // Nothing6
inline constexpr ClassSlot<56, u32()> kCountCameraRenderers{};
inline constexpr ClassSlot<64, void()> kDrawScenes{};
inline constexpr ClassSlot<72, void()> kDrawOverlays{};
inline constexpr ClassSlot<80, void(u32)> kEndScene{};
inline constexpr ClassSlot<88, void()> kFinishSceneWithEffects{};
inline constexpr ClassSlot<96, void(const Vector2*)> kMoveScreen{};
inline constexpr ClassSlot<104, void()> kPresentFrame{};
inline constexpr ClassSlot<112, void(u32)> kPresentFrameUnlessHeld{};
// Entries 15 to 17 and 19 to 21 do nothing.
inline constexpr ClassSlot<120, void()> kNothing15{};
inline constexpr ClassSlot<128, void()> kNothing16{};
inline constexpr ClassSlot<136, void()> kNothing17{};
inline constexpr ClassSlot<144, Renderer*(const RenderTargetDescription*)> kMakeRenderer{};
inline constexpr ClassSlot<152, void()> kNothing19{};
inline constexpr ClassSlot<160, void()> kNothing20{};
inline constexpr ClassSlot<168, void()> kNothing21{};
}  // namespace renderer_slot

struct GameRendererController {
  static constexpr u32 kTableWord = 28;

  RendererPool pool;
  f32 offset_x, offset_y;  // screen offset, each in -1..1
  u32 table;

  static u32 None2(GameRendererController* c);
  // Sets both clear flags of every active renderer (bracketed by entries 5 and 6).
  static void ClearFrames(GameRendererController* c);
  static void StepAnimations(GameRendererController* c, const TimeClock* clocks);
  static void Nothing(GameRendererController* c);
  // Adds one to the camera-renderer counter for every active renderer with a live camera; returns
  // the counter (never reset here).
  static u32 CountCameraRenderers(GameRendererController* c);
  static void DrawScenes(GameRendererController* c);
  static void DrawOverlays(GameRendererController* c);
  // Finishes the host's scene, with screen effects only when asked and no movie plays.
  static void EndScene(GameRendererController* c, bool with_effects);
  static void FinishSceneWithEffects(GameRendererController* c);
  // Stores the offset clamped to -1..1 (a NaN as 0) and moves the host display to it
  // (FUN_001a06d0).
  static void MoveScreen(GameRendererController* c, const Vector2* offset);
  static void BaseSetScreenOffset(GameRendererController* c, const Vector2* offset);
  // Present, wait, the frame memory's end, finish; the frame parity toggles. Also named Render,
  // the renderer's frame end.
  static void PresentFrame(GameRendererController* c);
  // The same, handing the host 0 instead of the present tag when held.
  static void PresentFrameUnlessHeld(GameRendererController* c, bool held);
  static void PresentOverlay(GameRendererController* c);
  // A new renderer with its own copy of the target, in the pool; 0 when the heap refuses.
  static Renderer* MakeRenderer(GameRendererController* c, const RenderTargetDescription* target);
  // The base class's table and an empty pool (also named InitRendererController).
  static void ConstructBase(GameRendererController* c);
  static void Destroy(GameRendererController* c, u32 flags);
  // Frees every renderer with its target and text queue in pool order, then the pool; bit 0 of
  // flags frees the controller.
  static void BaseDestroy(GameRendererController* c, u32 flags);
};
static_assert(offsetof(GameRendererController, offset_x) == 20);
static_assert(offsetof(GameRendererController, table) == GameRendererController::kTableWord);
static_assert(sizeof(GameRendererController) == 32);

// The present from the interrupt path, while a movie's pictures are shown.
void PresentMovieFrame();

// The renderer controller in G_GameRendererController, 0 none.
GameRendererController* TheRendererController();

// The movie controller (G_GameMovieController, movie_controller.h), 0 none; it plays while bits
// 12..15 of its first word (its state) are 2. The renderers call its entries 5 (the picture drawn
// into the frame), 6 (the render step's present) and 7 (the interrupt present's call).
void* TheMovieController();
bool MoviePlaying();
