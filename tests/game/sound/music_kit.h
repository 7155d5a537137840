// What the music tests share: the sound system made as the game's start makes it, bound to the
// stream banks of the test disc (host/sound_host.cpp), requests, and the player's state and the
// host's view of its stream.
#pragma once

#include "game/guest_map.h"
#include "game/loading/music_bank.h"
#include "game/loading/stream_file.h"
#include "game/platform/platform.h"
#include "game/sound/music.h"
#include "tests/game/sound/sound_test_kit.h"

namespace music_kit {

// Track ids of the music bank on the test disc.
inline constexpr u32 kMono = 0;
inline constexpr u32 kStereo = 1;
inline constexpr u32 kInVoiceBank = 2;
inline constexpr u32 kRefused = 3;  // its window the host refuses: never ready
inline constexpr u32 kLast = 4;     // mono at 24 kHz, at 12,288 of the body

inline const char* const kTracks = "cdrom0:\\MUSIC\\TRACKS";
inline const char* const kVoices = "cdrom0:\\MUSIC\\VOICES";

// The statics, the stream service, the sound system and both banks, as the game's start leaves
// them (the kit's qt::NewSoundSystem); calls cleared.
inline SoundSystem* FreshMusic(const char* music = kTracks) {
  SoundSystem* system = qt::NewSoundSystem(music, kVoices);
  QT_EXPECT_TRUE(system != nullptr);
  return system;
}

inline MusicRequest Request(u32 id, bool play = true, f32 left = 1.0f, f32 right = 1.0f,
                            f32 fade = 0.0f, bool loop = true) {
  return MusicRequest{id | (play ? kRequestPlayWhenReady : 0) | (loop ? kRequestLoop : 0), left,
                      right, fade};
}

inline u32 Address(const MusicPlayer* p) { return GuestAddress(p); }
inline s32 HostStream(const MusicPlayer* p) { return MusicStreamNumber(p->stream); }
inline bool HostPlays(const MusicPlayer* p) {
  return Platform::Audio::IsMusicPlaying(HostStream(p));
}
inline SoundVoice* LeftVoice(const MusicPlayer* p) {
  return GuestPointer<SoundVoice>(p->voice_left);
}
inline SoundVoice* RightVoice(const MusicPlayer* p) {
  return GuestPointer<SoundVoice>(p->voice_right);
}

// `n` frames of the music update at `dt` seconds.
inline void Frames(u32 n, f32 dt = 1.0f / 60.0f, bool paused = false) {
  for (u32 i = 0; i < n; ++i) UpdatePlayingSounds(paused, dt);
}

}  // namespace music_kit
