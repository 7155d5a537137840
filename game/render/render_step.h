// The render step the game's main loop runs once a frame after its end-frame step
// (GameContextPrototype::Render, module symbol MainRender): the sound update, the game context's
// render hook, the renderer controller's completion of the frame, then the present (twice on the
// first frame after a pause, the first from freshly reset buckets) or, while a movie plays, the
// movie's own present; then the frame count and the debug hook. Game fiber only.
#pragma once

#include "game/platform/module.h"

// Registered at 0x0017DC68. `context` is the game context (entry 6 of its class table at +24 is
// its render hook); `movie_playing` is true while the movie controller says it plays.
void MainRender(void* context, bool movie_playing);
