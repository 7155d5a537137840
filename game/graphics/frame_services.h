// The graphics front's frame services that the renderers call: a chunk's sky drawn for a view and
// the step of the animated materials. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct RenderView;
struct Sky;
struct TimeClock;

namespace Platform::Graphics {
// Has the host draw the sky's layers for the view, the sky block behind the view's camera latched
// first when it is pending (defined with the renderer's services, game/render/).
void DrawChunkSky(Sky* sky, RenderView* view);
// Steps the animated materials by the clock set.
void StepAnimations(const TimeClock* clocks);
}  // namespace Platform::Graphics
