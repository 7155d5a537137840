// Renderer: one picture of the frame (104 bytes): a render target it owns, an optional render view,
// six chains of queued 2D shapes and a queue of font text lists; drawn as a scene (frame start,
// sky, chunk scenery and shadows) and then as an overlay (the queued shapes and texts, freed once
// drawn). Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"
#include "game/text2d/text_queue.h"

struct GameRendererController;
struct RenderTargetDescription;
struct RenderView;

inline constexpr u32 kRendererActive = 1u << 0;   // its overlay is drawn
inline constexpr u32 kRendererClearA = 1u << 4;   // first clear flag of its frame start
inline constexpr u32 kRendererClearB = 1u << 5;   // second clear flag
inline constexpr u32 kRendererMadeFlags = kRendererActive | kRendererClearA | kRendererClearB;
inline constexpr u32 kShapeLayers = 6;

struct Renderer {
  GameRendererController* owner;
  RenderView* view;                  // set by SetRendererView, 0 none
  RenderTargetDescription* target;   // owned
  u32 flags;                         // kRenderer* bits
  u32 colour;                        // colour-table entry 15 when made
  u32 unused_20;
  TextQueue texts;
  u32 font;                          // the font new texts are queued under, 0 when made
  f32 text_scale_x, text_scale_y;    // of new texts, 1.0 when made
  u32 text_flags;                    // alignment flags of new texts, 17 when made
  RenderListEntry* heads[kShapeLayers];
  RenderListEntry* tails[kShapeLayers];

  // Fills the renderer in place with its own copy of the target (set up by the host); the pool is
  // not touched. The target is 0 when the heap refused it.
  static Renderer* Construct(Renderer* renderer, GameRendererController* owner,
                             const RenderTargetDescription* target);
};
static_assert(offsetof(Renderer, flags) == 12);
static_assert(offsetof(Renderer, texts) == 24);
static_assert(offsetof(Renderer, font) == 40);
static_assert(offsetof(Renderer, text_flags) == 52);
static_assert(offsetof(Renderer, heads) == 56);
static_assert(offsetof(Renderer, tails) == 80);
static_assert(sizeof(Renderer) == 104);

// Frees the renderer's target with its work block, its text queue and the renderer itself.
void FreeRenderer(Renderer* renderer);

// The frame start, sky, chunk scenery and shadows of the renderer's view, then its overlay; a movie
// replaces the scene by its picture.
void DrawRendererScene(Renderer* renderer);
// Active renderers only: draws and frees the queued shapes of the six layers, then draws the font
// text lists and frees their items.
void DrawOverlay(Renderer* renderer);
// Draws one font text list without freeing it; an empty list calls nothing of its font.
void DrawFontTexts(void* ignored, TextGroup* list);
