// The game's model of the console's sound processor: two voice cores of 24 voices each, the reverb
// each core carries, the sound system with its three music players, and the operations that take,
// start, poll and free voices (sound_system.cpp, voice.cpp). The records are the game's own book of
// what it asked the host for; the host is read back only through Platform::Audio::IsVoiceFree.
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"
#include "game/sound/chunk_change.h"

struct GameSound;
struct TimeClock;
struct TriggerVolume;
struct Vector4;

inline constexpr u32 kVoicesPerCore = 24;
inline constexpr u32 kSoundCores = 2;
inline constexpr u32 kSoundGroups = 4;  // game groups 0-3, host groups 1-4
inline constexpr u32 kMusicSlots = 4;
inline constexpr u32 kMusicPlayers = 3;
inline constexpr u32 kReleaseRate = 13;  // the key-off's release rate
inline constexpr s32 kReleaseAfterPolls = 10;
inline constexpr s32 kReverbIdleUpdates = 300;  // a core's reverb is dropped after 302 idle updates
inline constexpr s32 kFullVoiceLevel = 0x3FFF;
inline constexpr s32 kInvertedSilent = 0x7FFF;  // a negative level is sent as level + this

// SoundVoice flags.
inline constexpr u32 kVoiceIndex = 0x1Fu;
inline constexpr u32 kVoiceHeld = 1u << 5;  // a music player owns it; core updates skip it
inline constexpr u32 kVoiceStarted = 1u << 6;
inline constexpr u32 kVoiceCore = 1u << 7;
inline constexpr u32 kVoiceReverb = 1u << 8;
inline constexpr u32 kVoiceStateShift = 9;
inline constexpr u32 kVoiceState = 0x1Fu << kVoiceStateShift;  // 0 plain, 1 instance, 2 music
inline constexpr u32 kVoiceReleasePending = 1u << 14;

struct SoundVoice {
  u32 flags;
  f32 pitch_factor;  // the factor it was started with, -1 when free
  f32 volume;        // the volume it was started with, -1 when free
  s32 polls;         // core updates since the start
  s32 level_left;    // levels last sent, 0-0x3FFF (or phase-inverted)
  s32 level_right;
  s32 pitch;  // pitch last sent
  f32 angle;  // surround angle of a positional voice
};
static_assert(offsetof(SoundVoice, polls) == 12);
static_assert(offsetof(SoundVoice, angle) == 28);
static_assert(sizeof(SoundVoice) == 32);

inline constexpr u32 kCoreNumber = 0xFFFFu;    // coreWord bits 0-15
inline constexpr u32 kCoreDelayShift = 16;     // bits 16-22
inline constexpr u32 kCoreFeedbackShift = 23;  // bits 23-29
inline constexpr u32 kCoreReverbFields = 0x3FFF0000u;

struct SoundCore {
  s32 reverb_mode;         // the voice kind this core's reverb serves, 0 none
  u32 core_word;           // core number, reverb delay and feedback
  s32 reverb_volume_left;  // 1/32,767
  s32 reverb_volume_right;
  s32 depth_left;  // 1/32,767
  s32 depth_right;
  s32 idle_frames;  // consecutive updates without a started reverb voice
  u32 busy_mask;    // bit i: voice i taken
  SoundVoice voices[kVoicesPerCore];
};
static_assert(offsetof(SoundCore, idle_frames) == 24);
static_assert(offsetof(SoundCore, voices) == 32);
static_assert(sizeof(SoundCore) == 800);

// The reverb of a chunk or of one of its sound zones (type 0-6 a reverb, above 6 none, 255 unset).
struct ReverbSettings {
  u8 type;
  u8 pad[3];
  f32 delay;     // 0-1
  f32 feedback;  // 0-1
  f32 depth;     // 0-1
};
static_assert(sizeof(ReverbSettings) == 16);

struct MusicRequest {
  u32 word;  // music id, group field, play-when-ready, loop
  f32 left;
  f32 right;
  f32 fade_time;  // seconds
};
static_assert(sizeof(MusicRequest) == 16);

inline constexpr u32 kMusicPlayerLayout = 0x3Fu;  // flags: stereo bit and the state
inline constexpr u32 kMusicStateShift = 1;
inline constexpr u32 kMusicStateStopping = 8;

struct MusicPlayer {
  u32 flags;  // bit 0 stereo, bits 1-5 state, bits 6-8 group, 9 auto-start, 10 stop at fade end, 11
              // loop
  f32 fade_time;
  f32 target_left, target_right;
  f32 fade_start_left, fade_start_right;
  f32 current_left, current_right;
  u32 music_id;
  u32 base_pitch;
  u32 voice_left, voice_right;  // SoundVoice addresses
  u32 stream, stream2;          // host music stream records
  u32 sound_memory;             // 0x8000 bytes of host sound memory
  u32 buffer;                   // guest stream buffer, 0 none
};
static_assert(offsetof(MusicPlayer, music_id) == 32);
static_assert(sizeof(MusicPlayer) == 64);

struct SoundSystem {
  u32 prepared[kMusicSlots];  // MusicPlayer waiting to be started, per slot
  u32 playing[kMusicSlots];   // MusicPlayer playing, per slot
  MusicPlayer players[kMusicPlayers];
};
static_assert(offsetof(SoundSystem, players) == 32);
static_assert(sizeof(SoundSystem) == 224);

// The two cores (G_SoundCores), core 0 then core 1.
SoundCore* SoundCores();
inline u32 CoreNumber(const SoundCore* core) { return core->core_word & kCoreNumber; }
// Voice number 0-47 of a voice record.
u32 VoiceNumber(const SoundVoice* voice);

// Taking and starting voices, the per-frame update, stopping everything, reverb choice.
SoundVoice* TakeVoice(SoundCore* core, s32 steal);
SoundVoice* FindFreeVoice(s32 kind, s32 steal);
u32 PlaySoundOnVoice(SoundVoice* voice, const GameSound* sound, u32 group_word, s32 loops,
                     f32 volume, f32 pitch_factor);
void UpdateSoundCore(SoundCore* core);
void UpdateCutsceneVolumes(f32 dt);
SoundSystem* ConstructMusic(SoundSystem* block);
// The GameSound of a sound or voice id, 0 when the resource tables hold none.
GameSound* GetSoundAddress(u32 id);
s32 UseReverb(const ReverbSettings* settings);
void SetReverbFromSettings(SoundCore* core, const ReverbSettings* settings);

// Voice primitives and core reverb setters.
// trunc(level x 16,383) as a voice level, a negative result sent phase-inverted.
s32 EncodeLevel(f32 level);
u32 SoundGroupOf(s32 group);
SoundVoice* VoiceOfNumber(u32 number);
void SetVoicePitch(SoundVoice* voice, s32 pitch);
void SetVoiceVolume(SoundVoice* voice, f32 left, f32 right);
void MuteVoice(SoundVoice* voice);
void ReleaseVoice(SoundVoice* voice);
void SetVoiceReverb(SoundVoice* voice, s32 kind);
u32 UpdateVoice(SoundVoice* voice);
void SetReverbVolume(SoundCore* core, f32 left, f32 right);
void SetReverbDepth(SoundCore* core, f32 left, f32 right);
void SetReverb(SoundCore* core, s32 mode, u32 delay, u32 feedback);
void ClearReverbs();
void RestoreReverbs();
s32 ReverbMatches(const SoundCore* core, const ReverbSettings* settings);
// The reverb mode of a reverb type, 0 for a type above 6.
s32 ReverbModeOfType(u32 type);
// 1 when the world point lies in the sound zone (its bounding sphere first, then its local box,
// bounds included; retail 0x001E5370).
s32 SoundBox_Contains(const TriggerVolume* box, const Vector4* point);
