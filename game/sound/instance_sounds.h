// The sound requests game code makes: sounds by GameSound or by id, unplaced, at an instance or at
// a position of a chunk; tracked sounds (a handle, the index of an InstanceSounds record, for later
// changes); the listener; an object's sound slots. Handles and slot indices come from callers'
// stored bytes and object data: a handle not in use and a slot past the object's count are
// ignored. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct ChunkData;
struct GameObject;
struct GameSound;
struct InstanceContext;
struct Vector4;

inline constexpr u8 kNoVoice = 255;  // no handle

// `loops`: -1 once, 0 until stopped, n a loop limit. A volume or pitch factor not above 0 is the
// default (full level, the sound's base pitch). `group` is a game group 0-3.

// An unplaced sound on a free voice of `kind`: 1 started, 0 when the sound is not loaded or no
// voice is free.
s32 PlaySound(const GameSound* sound, s32 group, s32 kind, s32 loops, f32 volume,
              f32 pitch_factor);
// PlaySound of the level's sound `id` (low 16 bits), else the current language's voice; 0 when the
// id has neither.
// The script commands' `PlaySound2D`.
s32 PlaySoundById(u32 id, s32 group, s32 kind, s32 loops, f32 volume, f32 pitch_factor);
// PlayInstanceSoundAt of sound `id` (id 447 always plays once): the handle, or kNoVoice.
// Also known as `PlayInstanceSound` (by id, to its callers in the agent routines), and as the
// script commands' `PlaySoundAtPosition` (by id, at the instance).
u8 PlayInstanceSoundById(u32 id, s32 group, InstanceContext* instance, s32 kind, s32 loops,
                         f32 volume, f32 pitch_factor);
// PlayInstanceSound (unplaced, tracked) of sound `id`: the handle, or kNoVoice.
// The script commands' `PlaySoundOnObject`.
u8 PlayUnplacedSoundById(u32 id, s32 group, InstanceContext* instance, s32 kind, f32 volume,
                         f32 pitch_factor);
// PlaySoundAtPosition of sound `id` at `position` of the chunk's space: 1 started, else 0.
s32 PlaySound_(u32 id, s32 group, ChunkData* chunk, const Vector4* position, s32 kind, s32 loops,
               f32 volume, f32 pitch_factor);
// Finishes a tracked sound (silenced first when it sounds); the next pass frees it.
void StopInstanceSound(u32 handle);
// The tracked sound's volume or pitch factor, taken up by the next pass.
// The script commands' `SetVoiceVolume` and `SetVoicePitch` (by handle).
void SetInstanceSoundVolume(u32 handle, f32 volume);
void SetInstanceSoundPitch(u32 handle, f32 pitch_factor);
// The instance that hears positional sounds (0 none), counted; the same listener changes nothing.
void SetSoundListener(InstanceContext* instance);
// The object's raw 16-bit sound id of slot `slot` (flag bit included) into `*out`; 0xFFFF when the
// slot is past the object's count.
void GetSoundID_FromObject(u16* out, const GameObject* object, u32 slot);
// The sound id (flag bit stripped) of slot `slot` of the game object at the root of the node's
// parent chain, else of the node's own object; 0xFFFF for slot 0xFFFF and when neither has one.
struct InstanceNodeType0;
u16 GetSoundID(InstanceNodeType0* node, u16 slot);
// The host lets go of the samples of sound `id`.
void FreeSoundSamples(u32 ignored, u32 id);

// A sound that follows `object` (its position re-placed every pass): the record's handle, or
// kNoVoice when the sound is not loaded, there is no object or the pool is full, and for a sound
// that does not loop also when its start failed. A looping sound with no voice yet waits and
// starts on a later pass.
u8 PlayInstanceSoundAt(const GameSound* sound, s32 group, InstanceContext* object, s32 kind,
                       s32 loops, f32 volume, f32 pitch_factor);
// A looping sound started unplaced and tracked while `object` lives: the handle, or kNoVoice when
// the sound is not loaded, the pool is full or no voice is free.
u8 PlayInstanceSound(const GameSound* sound, s32 group, InstanceContext* object, s32 kind,
                     f32 volume, f32 pitch_factor);
// The per-frame pass over the tracked sounds (unless the game is paused): re-places them, silences
// those whose object or chunk went, restarts looping sounds back in range and frees finished ones.
void UpdateInstanceSounds();
