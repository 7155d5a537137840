// Sounds heard relative to the listener object: the placement of a sound in listener space (level,
// pan, the behind-listener pitch bend, the surround angle), the chunk-to-listener matrices of one
// update pass, and the starts of positional sounds. Positions come from object placements and
// chunk matrices in guest memory; nothing here trusts a chunk that was not drawn lately. Game fiber
// only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct ChunkData;
struct GameSound;
struct InstanceContext;
struct SoundVoice;

inline constexpr f32 kDefaultSoundRange = 60.0f;  // a range of 0 fades over this distance

struct PlaceResult {
  f32 left;   // 0..1, negative for a phase-inverted side
  f32 right;
  f32 pitch;  // the pitch to send
  f32 distance;
  f32 angle;  // radians, surround only
};
static_assert(sizeof(PlaceResult) == 20);

inline constexpr u32 kListenerCacheChunks = 17;
inline constexpr s32 kListenerCacheMatrices = 14;

// The chunk matrices (chunk space to listener space) one update pass has formed, found again
// through each chunk's scratch word. Lives on the stack of the pass.
struct ListenerCache {
  s32 count;  // matrices cached
  s32 frame;  // the rendered-frame count of the pass
  ChunkData* camera_chunk;
  ChunkData* chunks[kListenerCacheChunks];
  Matrix4x4 matrices[kListenerCacheMatrices];
};
static_assert(offsetof(ListenerCache, matrices) == 80);

// Places a sound at `p` (listener space) with `volume` fading over `range` (0: 60). Answers 1
// audible with `out` filled, 0 inaudible with only `out->distance` written. `previous_angle` is the
// voice's last surround angle, against which the new one is unwrapped.
s32 SoundAtPlace(s32 pitch, f32 x, f32 y, f32 z, PlaceResult* out, f32 volume, f32 range,
                 f32 previous_angle);
// `out` = the chunk's matrix x `listener`: 1 done, 0 when the chunk is missing or was not drawn in
// the cache's frame. A chunk met first is cached (its scratch word names its matrix) while there is
// room; past the room its matrix is formed each time and its scratch word stays -1.
s32 ChunkToListener(ListenerCache* cache, ChunkData* chunk, const Matrix4x4* listener,
                    Matrix4x4* out);
// The chunk of the renderer's current camera object, null when there is no camera.
ChunkData* SoundCameraChunk();
// The object's position in listener space, its placement brought up to date first: false, `out`
// untouched, when ChunkToListener refuses its chunk.
[[nodiscard]] bool ObjectToListener(ListenerCache* cache, InstanceContext* object,
                                    const Matrix4x4* listener, Vector4* out);
// Puts back -1 in the scratch word of every chunk the pass cached.
void ResetListenerCache(ListenerCache* cache);
// The rigid inverse of the listener's placement matrix (brought up to date first) into `out`;
// false, `out` untouched, when no listener object exists.
[[nodiscard]] bool ListenerMatrix(Matrix4x4* out);
// The instance's position in its chunk's space, its placement's position refreshed first when the
// translation is newer.
void InstancePosition(InstanceContext* instance, Vector4* out);
// The volume clamp of positional starts: above 1.5 is 1.5, 0 or less is 1.0.
f32 PositionalVolume(f32 volume);
// trunc(base pitch x factor) for a factor above 0, else the base pitch.
s32 FactoredPitch(const GameSound* sound, f32 pitch_factor);

// Starts the sound on `voice` at `p` (listener space): the voice number, or -1 when inaudible (the
// voice stays taken; the caller releases it). `loops`: -1 once, 0 until stopped, n a loop limit.
s32 PlaySoundAt(SoundVoice* voice, const GameSound* sound, u32 group_word, const Vector4* p,
                s32 loops, f32 volume, f32 pitch_factor);
// Takes a voice of `kind` and starts the sound at `p` of the chunk's space: the voice number, or -1
// when the sound is not loaded, there is no listener, the chunk was not drawn this frame or the
// last, no voice is free or the sound is inaudible (the voice then given back).
s32 PlaySoundAtPosition(const GameSound* sound, s32 group, ChunkData* chunk, const Vector4* p,
                        s32 kind, s32 loops, f32 volume, f32 pitch_factor);
