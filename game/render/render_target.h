// The render-target description (where on the screen a renderer draws and with which clear
// colour, completed by the host with its viewport matrix and GS top-left) and the frame start
// built from it, which the host reads to begin a frame. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct GameRendererController;

inline constexpr u32 kRenderTargetWorkBytes = 96;

struct RenderTargetDescription {
  GameRendererController* owner;
  s32 origin_x, origin_y;          // of the target inside the screen, pixels
  s32 width, height;               // of the target, pixels
  u8 clear[4];                     // R, G, B, A
  s32 screen_width, screen_height;
  Matrix4x4 viewport;              // written by the host's set-up
  s32 gs_left, gs_top;             // written by the host's set-up
  void* work;                      // a 96-byte block owned by the description, or 0
  u32 unused_108;

  // +0 owner, the rest zero but the clear colour (colour-table entry 8) and a new work block; the
  // host's set-up is not run. Returns d.
  static RenderTargetDescription* Construct(RenderTargetDescription* d,
                                            GameRendererController* owner);
  // Copies the 32 bytes of the description proper, gives d a new work block and lets the host set
  // it up. Returns d.
  static RenderTargetDescription* Copy(RenderTargetDescription* d,
                                       const RenderTargetDescription* from);
  // Frees the work block; bit 0 of flags frees d itself.
  static void Destroy(RenderTargetDescription* d, u32 flags);
};
static_assert(offsetof(RenderTargetDescription, origin_x) == 4);
static_assert(offsetof(RenderTargetDescription, width) == 12);
static_assert(offsetof(RenderTargetDescription, clear) == 20);
static_assert(offsetof(RenderTargetDescription, screen_width) == 24);
static_assert(offsetof(RenderTargetDescription, viewport) == 32);
static_assert(offsetof(RenderTargetDescription, gs_left) == 96);
static_assert(offsetof(RenderTargetDescription, work) == 104);
static_assert(sizeof(RenderTargetDescription) == 112);

inline constexpr u32 kRenderTargetProperBytes = 32;  // what a copy takes of the source

namespace Platform::Graphics {
// What the host takes to begin a frame: the target's GS top-left, size, the screen size, the clear
// colour and the two clear flags (either one set: the host clears the target).
struct FrameStart {
  s32 left, top;
  s32 width, height;
  s32 screen_width, screen_height;
  u8 clear_r, clear_g, clear_b;
  u8 clear_a_flag;   // first clear flag, 0 or 1
  u8 clear_b_flag;   // second clear flag, 0 or 1
  u8 unused[3];
};
static_assert(offsetof(FrameStart, width) == 8);
static_assert(offsetof(FrameStart, screen_width) == 16);
static_assert(offsetof(FrameStart, clear_r) == 24);
static_assert(offsetof(FrameStart, clear_a_flag) == 27);
static_assert(offsetof(FrameStart, clear_b_flag) == 28);
static_assert(sizeof(FrameStart) == 32);
}  // namespace Platform::Graphics

// Builds a frame start from the description and the two flags and hands it to the host (also
// named StartRenderFrame).
void SetUpFrame(const RenderTargetDescription* d, bool clear_a, bool clear_b);
