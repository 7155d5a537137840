// Music emitters: objects of the world that play a stream heard only near them, on a music player
// they take when they come within hearing range and give back out of range, off screen or when the
// object goes (the records are the pool G_MusicEmitters, sound_pools.h). Game fiber only.
#pragma once

#include "game/platform/module.h"

struct InstanceContext;
struct MusicEmitter;
struct MusicPlayer;
struct MusicRequest;

// MusicEmitter id word.
inline constexpr u32 kEmitterId = 0xFFFFu;
inline constexpr u32 kEmitterHasPlayer = 1u << 16;
inline constexpr u32 kEmitterLoop = 1u << 17;
inline constexpr u32 kEmitterStereo = 1u << 18;
inline constexpr u32 kEmitterKept = 0xFFF80000u;  // bits 19-31 survive a reuse of the record

inline constexpr f32 kStereoEmitterRange = 60.0f;  // a stereo emitter's own range is not used
inline constexpr f32 kStereoEmitterAudible = 0.001f;

// An emitter of the request's track at `object` (0: none), heard over `range` (mono only, 0: 60):
// 1, or 0 when the pool is full. Also known as `BeginObjectMusic` (an object's music in a music
// emitter record).
s32 AddMusicEmitter(InstanceContext* object, const MusicRequest* request, f32 range);
// Each frame while the game is not paused: places every emitter, starts, updates and gives back
// their players, and frees the emitters whose object went (their player given back first).
void UpdateMusicEmitters();
// Stops every emitter's player at once and empties the pool.
void StopMusicEmitters();
// A player whose stream ended and went idle is no longer its emitter's: the emitter keeps its
// has-player bit without a player, so it stays silent (a stream that does not loop plays once)
// until it leaves hearing range.
void ForgetEmitterPlayer(const MusicPlayer* player);
// The emitter in use with a player whose distance is the greatest above both 0 and `distance`
// (the first in pool order on a tie), or null.
MusicEmitter* FarthestSoundingEmitter(f32 distance);
