// The music, dialogue and cutscene streams that scripts ask for, on the four music channels (0
// music, 1 dialogue and cutscenes, 2 and 3 further streams). The request is the 16-byte
// MusicRequest {word: bits 0-15 stream id, 16-19 request flags, bit 20 stream flag; two volumes;
// fade time in seconds}. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct InstanceContext;
struct MusicRequest;

// Requests the stream on `channel` (0-3); on channel 0 the fade time is replaced by the channel's
// own. The request waits until the stream is ready; answers whether it was taken.
s32 RequestMusicStream(s32 channel, MusicRequest* request);
// Begins the instance's music in a music slot: the context referenced, the id, the mean of the two
// volumes and `value`.
void BeginObjectMusic(InstanceContext* context, MusicRequest* request, f32 value);
// Fades out what plays on `channel` over `seconds`.
void FadeMusicChannel(s32 channel, f32 seconds);
