// The game's music: three music players in the sound system that stream tracks of the two stream
// banks through the host's music streams, the four music slots that say which player a kind of
// stream uses, the player primitives (play, stop, pitch, fades, output mode, lending to a movie)
// and the per-frame state machine (music_players.cpp, music_slots.cpp, music_banks.cpp). Bank
// headers are disc data: a track is found only through GetMusicBankEntry, which never answers past
// the header's block, and a lookup without an entry starts nothing. Game fiber only.
#pragma once

#include "game/platform/module.h"
#include "game/sound/sound_core.h"

struct MusicBank;

// MusicPlayer flags.
inline constexpr u32 kMusicStereo = 1u;  // the stream has a right channel
inline constexpr u32 kMusicStateMask = 0x1Fu << 1;
inline constexpr u32 kMusicGroupShift = 6;  // a game group 0-7
inline constexpr u32 kMusicGroup = 7u << kMusicGroupShift;
inline constexpr u32 kMusicAutoStart = 1u << 9;       // start as soon as the stream is ready
inline constexpr u32 kMusicStopAtFadeEnd = 1u << 10;  // stop when a fade-out ends
inline constexpr u32 kMusicLoop = 1u << 11;

inline constexpr u32 kMusicChannelMemory = 0x4000;  // a channel's half of the sound memory

// Player states.
inline constexpr u32 kMusicUnbound = 0, kMusicIdle = 1, kMusicPreparing = 2, kMusicPrepared = 3,
                     kMusicFadingIn = 4, kMusicPlaying = 5, kMusicFadingOut = 6, kMusicFaded = 7,
                     kMusicStopping = 8, kMusicLent = 9;

// MusicRequest word.
inline constexpr u32 kRequestId = 0xFFFFu;
inline constexpr u32 kRequestGroupShift = 16;  // bits 16-18
inline constexpr u32 kRequestPlayWhenReady = 1u << 19;
inline constexpr u32 kRequestLoop = 1u << 20;

// A bank entry (20 bytes at GetMusicBankEntry's address).
struct MusicTrack {
  u32 kind;    // 0 mono, 1 stereo, 2 the stream lies in the voice bank under the same id
  u32 size;    // bytes
  u32 offset;  // in the body file
  u32 rate;    // Hz
  u32 end;     // bytes of each channel's last interleave block
};
static_assert(sizeof(MusicTrack) == 20);
inline constexpr u32 kTrackMono = 0, kTrackStereo = 1, kTrackInVoiceBank = 2;

inline u32 MusicStateOf(const MusicPlayer* player) {
  return (player->flags & kMusicStateMask) >> kMusicStateShift;
}
inline void SetMusicState(MusicPlayer* player, u32 state) {
  player->flags = (player->flags & ~kMusicStateMask) | (state << kMusicStateShift);
}
// The host stream number of a player's stream record (its first byte); -1, which the host refuses,
// for none.
s32 MusicStreamNumber(u32 stream);
// The sound system of G_SoundSystem; null before CreateMusic.
SoundSystem* TheSoundSystem();

// The state machine (music_players.cpp).
// Every player's step of the frame, then each slot's forgetting of idle players and its queued
// request; nothing before CreateMusic.
void UpdatePlayingSounds(bool paused, f32 dt);
// One player's step: 1 while the player is not idle, 0 once it is.
s32 UpdateMusic(MusicPlayer* player, bool paused, f32 dt);
// Starts, fades, queues or updates what the slot plays: 1 started or updated, 0 not (a slot above
// 3, no player, a track the music bank does not hold, no voice to bind, or queued). Also known as
// `RequestMusicStream` (the script's music, dialogue and cutscene channels are the slots).
s32 PlayMusicRequest(s32 slot, const MusicRequest* request);
// Binds voices and host streams of `bank`'s track to the player and prepares the stream (state 2):
// 1, or 0 when the bank holds no such track or no voice can be had (the player is left as it was).
s32 StartMusic(MusicPlayer* player, const MusicBank* bank, const MusicRequest* request);
// A player taken away from the farthest emitter, a stopping player or slot 2; 0 when none.
MusicPlayer* TakeMusicPlayer(f32 distance);
// The levels (0..1, negative phase-inverted) to the player's voices: the last host result.
s32 SetMusicVolume(MusicPlayer* player, f32 left, f32 right);
// One step of the player's fade: 1 when both sides reached their targets.
s32 FadeMusic(MusicPlayer* player, f32 dt);
// The stream buffer of a player lent to a movie (the same one while lent); 0 when none.
u32 LendMusicBuffer();

// Player primitives and slot commands (music_slots.cpp).
MusicPlayer* ConstructMusicPlayer(MusicPlayer* player);
// Starts a prepared player at (left, right), faded in over `fade_in` seconds (0 or less: at once).
void PlayMusic(MusicPlayer* player, f32 left, f32 right, f32 fade_in);
// Stops the host stream and lets go of the voices: idle (an unbound player stays unbound).
void StopMusic(MusicPlayer* player);
void SetMusicPitch(MusicPlayer* player, f32 factor);
// Stores the output mode (0 mono, 1 stereo, 2 surround) and applies every busy player's levels.
void SetMusicStereo(s32 mode);
void ApplyMusicVolume(MusicPlayer* player);
// A fade to silence over at least 0.3 s; bit 0 of `stop` stops the player at its end.
void FadeMusicOut(MusicPlayer* player, u32 stop, f32 time);
// A fade to new levels; a player fading out plays again.
void FadeMusicTo(MusicPlayer* player, f32 left, f32 right, f32 time);
// `lend` not 0: the player stopped and lent to a movie (state 9); 0: a lent player idle again.
void LendMusicPlayer(MusicPlayer* player, s32 lend);
void ReclaimMusicBuffers();
// Slot commands: a slot above 3 (or before CreateMusic) does nothing and answers 0.
s32 PlayPreparedMusic(s32 slot, f32 left, f32 right, f32 fade_in);
// The slot's prepared player, else its playing one, fades out over `time` and then stops: 1, or 0
// when the slot has none. Also known as `FadeMusicChannel`.
s32 FadeOutMusicSlot(s32 slot, f32 time);
s32 MusicSlotPrepared(s32 slot);
s32 MusicSlotPlaying(s32 slot);

// The sound system and the stream banks (music_banks.cpp).
// Makes the sound system (G_SoundSystem); with the heap full nothing is made.
void CreateMusic();
// Loads the music bank ("<path>.mh" and "<path>.mb") and binds the three players to it.
void SetMusicBank(const char* path);
// Loads the voice bank.
void SetVoiceBank(const char* path);
// Binds an unbound player to the bank's stream buffers (state 1); a player already bound, a bank
// without header, a buffer larger than the free stream buffer memory or a full heap leaves it.
void CreateMusicBuffers(MusicPlayer* player, const MusicBank* bank);

