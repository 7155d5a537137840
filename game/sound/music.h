// What the sound system's core uses of the music players: their per-frame step, one player's step
// and the start of a music request on a slot. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct MusicPlayer;
struct MusicRequest;

// Every player's step of the frame.
void UpdatePlayingSounds(bool paused, f32 dt);
// One player's step: nonzero while the player still has work (a stopping player runs to 0).
s32 UpdateMusic(MusicPlayer* player, bool paused, f32 dt);
// Starts (or queues) the request on the music slot; answers what the request gave.
s32 PlayMusicRequest(s32 slot, const MusicRequest* request);
