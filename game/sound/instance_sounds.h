// What the title controllers use of the game's sound: an object's sound slot and the two ways to
// play a sound for an instance. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct ChunkData;
struct GameObject;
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

// The per-frame pass over the sounds that follow instances (unless the game is paused).
void UpdateInstanceSounds();
