// One music player's step from each state, over the product's music streams in the answer each
// step meets (a stream that is ready, never ready, playing or gone), with the levels it sends.
#include "tests/game/sound/music_kit.h"

using namespace music_kit;

namespace {

enum class Host { kReady, kNeverReady, kPlaying, kGone };

struct Step {
  const char* label;
  u32 state;
  u32 flags;  // kMusicAutoStart, kMusicStopAtFadeEnd
  Host host;
  bool paused;
  f32 fade_time, start, current, target, dt;
  u32 state_after;
  u32 plays;          // orve_audio_play_music calls
  u32 volume_sends;   // orve_audio_set_voice_volume calls
  s32 level_sent;     // the last level sent, when any
  u32 current_after;  // bits of currentLeft afterwards
};

constexpr u32 kOne = 0x3F800000u, kZero = 0, kHalf = 0x3F000000u;

const Step kSteps[] = {
    {"preparing, never ready", 2, kMusicAutoStart, Host::kNeverReady, false, 0, 0, 0, 1, 0.1f, 2,
     0, 0, 0, kZero},
    {"preparing, ready but paused", 2, kMusicAutoStart, Host::kReady, true, 0, 0, 0, 1, 0.1f, 2, 0,
     0, 0, kZero},
    {"preparing, ready, no auto start", 2, 0, Host::kReady, false, 0, 0, 0, 1, 0.1f, 3, 0, 0, 0,
     kZero},
    {"preparing, ready, no fade: the targets at once", 2, kMusicAutoStart, Host::kReady, false, 0,
     0.5f, 0.5f, 1, 0.1f, 5, 1, 1, 0x3FFF, kZero},
    {"preparing, ready, a fade: silence first", 2, kMusicAutoStart, Host::kReady, false, 2.0f,
     0.5f, 0.5f, 1, 0.1f, 4, 1, 1, 0, kZero},
    {"fading in, half way", 4, 0, Host::kPlaying, false, 1.0f, 0, 0, 1, 0.5f, 4, 0, 1, 8191,
     kHalf},
    {"fading in, reaches its target", 4, 0, Host::kPlaying, false, 1.0f, 0, 0.75f, 1, 0.5f, 5, 0,
     1, 0x3FFF, kOne},
    {"playing, the stream has gone", 5, 0, Host::kGone, false, 1.0f, 0, 1, 1, 0.1f, 8, 0, 0, 0,
     kOne},
    {"playing at its targets", 5, 0, Host::kPlaying, false, 1.0f, 0, 1, 1, 0.1f, 5, 0, 0, 0, kOne},
    {"playing, a level change fades", 5, 0, Host::kPlaying, false, 1.0f, 1, 1, 0.5f, 0.5f, 5, 0, 1,
     12287, 0x3F400000u},
    {"playing, a jump", 5, 0, Host::kPlaying, false, 0.0f, 1, 1, 0.5f, 0.5f, 5, 0, 1, 8191, kHalf},
    {"fading out to a stop", 6, kMusicStopAtFadeEnd, Host::kPlaying, false, 0.3f, 1, 0.1f, 0,
     0.1f, 8, 0, 1, 0, kZero},
    {"fading out to silence", 6, 0, Host::kPlaying, false, 0.3f, 1, 0.1f, 0, 0.1f, 7, 0, 1, 0,
     kZero},
    {"fading out, not there yet", 6, kMusicStopAtFadeEnd, Host::kPlaying, false, 1.0f, 1, 1, 0,
     0.5f, 6, 0, 1, 8191, kHalf},
    {"prepared waits", 3, kMusicAutoStart, Host::kReady, false, 0, 0, 0, 1, 0.1f, 3, 0, 0, 0,
     kZero},
    {"faded stays", 7, 0, Host::kPlaying, false, 1.0f, 1, 0, 0, 0.1f, 7, 0, 0, 0, kZero},
    {"lent stays", 9, 0, Host::kReady, false, 1.0f, 1, 0, 0, 0.1f, 9, 0, 0, 0, kZero},
};

// Player 0 bound to a real stream in the step's host answer, then given the step's own state.
MusicPlayer* PlayerFor(const Step& k) {
  SoundSystem* system = FreshMusic();
  const MusicRequest r = Request(k.host == Host::kNeverReady ? kRefused : kMono, false);
  QT_EXPECT_EQ(PlayMusicRequest(0, &r), 1);
  MusicPlayer* p = &system->players[0];
  if (k.host == Host::kPlaying || k.host == Host::kGone) Platform::Audio::PlayMusic(HostStream(p));
  if (k.host == Host::kGone) Platform::Audio::StopMusic(HostStream(p));
  SetMusicState(p, k.state);
  p->flags = (p->flags & ~(kMusicAutoStart | kMusicStopAtFadeEnd)) | k.flags;
  p->fade_time = k.fade_time;
  p->fade_start_left = p->fade_start_right = k.start;
  p->current_left = p->current_right = k.current;
  p->target_left = p->target_right = k.target;
  qt::ClearCalls();
  return p;
}

}  // namespace

QT_TEST(MusicMachine, OneStepFromEachState) {
  for (const Step& k : kSteps) {
    MusicPlayer* p = PlayerFor(k);
    QT_EXPECT_EQ(UpdateMusic(p, k.paused, k.dt), 1);
    QT_EXPECT_EQ(MusicStateOf(p), k.state_after);
    QT_EXPECT_EQ(qt::Calls("orve_audio_play_music"), k.plays);
    QT_EXPECT_EQ(qt::Calls("orve_audio_stop_music"), 0u);
    QT_ASSERT_EQ(qt::Calls("orve_audio_set_voice_volume"), k.volume_sends);
    if (k.volume_sends != 0) {
      QT_EXPECT_EQ(qt::CallArg("orve_audio_set_voice_volume", k.volume_sends - 1, 1),
                   u64(k.level_sent));
    }
    QT_EXPECT_BITS(p->current_left, k.current_after);
    if (k.plays != 0) QT_EXPECT_TRUE(HostPlays(p));
  }
}

QT_TEST(MusicMachine, AStoppingPlayerLetsGoAndGoesIdle) {
  const Step k = {"stopping", 8, 0, Host::kPlaying, false, 0, 0, 0, 0, 0.1f, 1, 0, 0, 0, kZero};
  MusicPlayer* p = PlayerFor(k);
  SoundVoice* voice = LeftVoice(p);
  QT_EXPECT_NE(voice->flags & kVoiceHeld, 0u);
  QT_EXPECT_EQ(UpdateMusic(p, false, 0.1f), 0);
  QT_EXPECT_EQ(MusicStateOf(p), kMusicIdle);
  QT_ASSERT_EQ(qt::Calls("orve_audio_stop_music"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_stop_music", 0, 0), u64(HostStream(p)));
  QT_EXPECT_FALSE(HostPlays(p));
  // The voice stays taken until the core update finds its host voice free.
  QT_EXPECT_EQ(voice->flags & kVoiceHeld, 0u);
  const u32 index = voice->flags & kVoiceIndex;
  QT_EXPECT_NE(SoundCores()[0].busy_mask & (1u << index), 0u);
  UpdateSoundCore(&SoundCores()[0]);
  QT_EXPECT_EQ(SoundCores()[0].busy_mask & (1u << index), 0u);
}

QT_TEST(MusicMachine, AStreamThatEndsGoesThroughStoppingToIdle) {
  SoundSystem* system = FreshMusic();
  const MusicRequest r = Request(kMono);
  QT_EXPECT_EQ(PlayMusicRequest(0, &r), 1);
  Frames(1);
  MusicPlayer* p = &system->players[0];
  QT_EXPECT_EQ(MusicStateOf(p), kMusicPlaying);
  Platform::Audio::StopMusic(HostStream(p));  // the host stream fails
  Frames(1);
  QT_EXPECT_EQ(MusicStateOf(p), kMusicStopping);
  QT_EXPECT_EQ(system->playing[0], Address(p));
  Frames(1);
  QT_EXPECT_EQ(MusicStateOf(p), kMusicIdle);
  QT_EXPECT_EQ(system->playing[0], 0u);  // forgotten on the pass that finds it idle
}

// A start with a fade begins from silence: both sides' fade start and current levels 0, and 0 sent
// on both sides, whatever an earlier fade left.
QT_TEST(MusicMachine, AFadeInStartsFromSilence) {
  const Step k = {"preparing, a fade", 2, kMusicAutoStart, Host::kReady, false, 2.0f, 0.5f, 0.5f,
                  1, 0.1f, 4, 1, 1, 0, kZero};
  MusicPlayer* p = PlayerFor(k);
  QT_EXPECT_EQ(UpdateMusic(p, false, 0.1f), 1);
  QT_EXPECT_BITS(p->fade_start_left, 0u);
  QT_EXPECT_BITS(p->fade_start_right, 0u);
  QT_EXPECT_BITS(p->current_right, 0u);
  QT_EXPECT_EQ(LeftVoice(p)->level_left, 0);
  QT_EXPECT_EQ(LeftVoice(p)->level_right, 0);
}

// The fade step on each side: a side reaches its target when it meets or passes it in the fade's
// direction and is then set to it; both must reach. Fades shorter than 1e-5 s jump.
QT_TEST(MusicMachine, TheFadeStepPerSide) {
  struct Fade {
    const char* label;
    f32 time, dt;
    f32 start[2], current[2], target[2];
    s32 reached;
    f32 after[2];
  };
  const Fade fades[] = {
      {"a step that lands on the target", 1.0f, 0.5f, {0, 0}, {0.5f, 0.5f}, {1, 1}, 1, {1, 1}},
      {"a fade down that lands on it", 1.0f, 0.5f, {1, 1}, {0.5f, 0.5f}, {0, 0}, 1, {0, 0}},
      {"a step past the target is set to it", 1.0f, 0.5f, {0, 0}, {0.9f, 0.9f}, {1, 1}, 1, {1, 1}},
      {"the left short of its target", 1.0f, 0.25f, {0, 0}, {0, 0}, {1, 0}, 0, {0.25f, 0}},
      {"the right short of its target", 1.0f, 0.25f, {0, 0}, {0, 0}, {0, 1}, 0, {0, 0.25f}},
      {"a fade of exactly 1e-5 s does not jump", 1e-5f, 0.0f, {0, 0}, {0, 0}, {1, 1}, 0, {0, 0}},
      {"a shorter one jumps", 9e-6f, 0.0f, {0, 0}, {0, 0}, {1, 1}, 1, {1, 1}},
  };
  for (const Fade& f : fades) {
    const Step k = {"fading in", 4, 0, Host::kPlaying, false, f.time, 0, 0, 0, f.dt, 4, 0, 0, 0,
                    kZero};
    MusicPlayer* p = PlayerFor(k);
    p->fade_start_left = f.start[0];
    p->fade_start_right = f.start[1];
    p->current_left = f.current[0];
    p->current_right = f.current[1];
    p->target_left = f.target[0];
    p->target_right = f.target[1];
    QT_EXPECT_EQ(FadeMusic(p, f.dt), f.reached);
    QT_EXPECT_NEAR(p->current_left, f.after[0], 1e-6f);
    QT_EXPECT_NEAR(p->current_right, f.after[1], 1e-6f);
  }
}
