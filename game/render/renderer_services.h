// The renderer's start at boot (InitRenderer_), the television aspect 2D layout assumes, the
// current view planes and the host's platform text lines queued as a renderer's texts. Game fiber
// only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct GameRendererController;
struct Renderer;

// GameRendererController::Construct: the controller's base and class table, the screen size for
// the 2D fitting, the host renderer started (height, pal), the saved display offset of the
// standard (PAL or NTSC) clamped to -1..1 at +20 and +24, the host display moved there and the
// host's start finished. Returns the controller.
GameRendererController* InitRenderer_(GameRendererController* c, s16 width, s16 height, bool pal);

// 4:3 with the game's widescreen option off; else the host's widescreen aspect when above 0, else
// 16:9.
f32 TvAspect();

namespace Platform::Graphics {
// The six current view planes (16 bytes each) the culling code fills.
Vector4* ViewPlanes();
// The host's platform text lines (at most 8, their text at most 63 characters) as texts of the
// renderer in the font: each line's font, scales, value and flags into the renderer, then its text
// at its place (widened, anchored by its flags, with the game's widescreen option). Nothing for a
// renderer or font of 0, a font without its word at +8, or no lines.
void QueuePlatformTexts(Renderer* renderer, void* font);
}  // namespace Platform::Graphics
