// What the title controllers use of the game's sound: an object's sound slot and the two ways to
// play a sound for an instance. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct ChunkData;
struct GameObject;
struct GameSound;
struct InstanceContext;
struct Vector4;

inline constexpr u8 kNoVoice = 255;

// The object's sound id of slot `slot` (0xFFFF when none) into `*out`.
void GetSoundID_FromObject(u16* out, const GameObject* object, u32 slot);
// A sound that follows the instance: its voice handle, kNoVoice when none started.
u8 PlayInstanceSound(u32 sound, u32 zero, InstanceContext* instance, u32 acoustic, u32 zero2, f32 a, f32 b);
// A sound played once at a position of the chunk.
void PlaySound_(u32 sound, u32 zero, ChunkData* chunk, const Vector4* position, u32 acoustic, s32 minus_one, f32 a,
                f32 b);

// A sound that follows `object` (its position re-placed every pass): the record's handle, or
// kNoVoice when the sound is not loaded or the pool is full, and for a sound that does not loop
// also when its start failed. A looping sound with no voice yet waits and starts on a later pass.
// `loops`: -1 once, 0 until stopped, n a loop limit.
u8 PlayInstanceSoundAt(const GameSound* sound, s32 group, InstanceContext* object, s32 kind,
                       s32 loops, f32 volume, f32 pitch_factor);
// A looping sound started unplaced and tracked while `object` lives: the handle, or kNoVoice when
// the sound is not loaded, the pool is full or no voice is free.
u8 PlayInstanceSound(const GameSound* sound, s32 group, InstanceContext* object, s32 kind,
                     f32 volume, f32 pitch_factor);
// The per-frame pass over the tracked sounds (unless the game is paused): re-places them, silences
// those whose object or chunk went, restarts looping sounds back in range and frees finished ones.
void UpdateInstanceSounds();
