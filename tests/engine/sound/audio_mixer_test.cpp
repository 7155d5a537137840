/*
 * Drives AudioMixer with fake sources that play constant values, so the expected samples and
 * counters can be worked out by hand. The mixer pulls from FakeVoices either in runs or one frame
 * at a time, and report_mask picks which, so a test can demand the same result from both paths.
 * FakeMovie adds 16-bit stereo on top and runs dry after a chosen number of frames. The fakes are
 * handed over by address, so each is declared before the mixer that uses it. Gains are tested both
 * for their effect on the sums and for being refused when out of range.
 */
#include "engine/sound/audio_mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/base/processor_forms.h"

namespace orvo::sound {
namespace {

// Equal bits are a stricter test than ==, which takes 0.0 and -0.0 as equal and a NaN as unequal
// to itself. The memcpy reads the bits without breaking the aliasing rules.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// Channels that play a constant value each, recording the runs asked for.
class FakeVoices : public VoiceSource {
 public:
  // Bit c set means channel c plays.
  uint64_t mask = 0;
  // When false, OwnedChannels reports failure and the mixer falls back to asking StepVoice for
  // single frames.
  bool report_mask = true;
  float value[48] = {};
  bool silent[48] = {};
  std::vector<int> runs;  // frames of each StepVoices call on channel 0
  int ticks = 0;

  void BeginMixTick() override { ++ticks; }
  bool StepVoice(unsigned c, float& l, float& r) override {
    // The range test comes first because a shift by 64 or more is undefined and the arrays end at
    // 48.
    if (c >= 48 || !((mask >> c) & 1) || silent[c]) return false;
    l = r = value[c];
    return true;
  }
  bool OwnedChannels(uint64_t& m) override {
    m = mask;
    return report_mask;
  }
  bool StepVoices(unsigned c, int frames, float* l, float* r) override {
    // Counting on one channel gives one entry per run, however many channels are playing.
    if (c == 0) runs.push_back(frames);
    if (silent[c]) return false;
    for (int i = 0; i < frames; ++i) l[i] = r[i] = value[c];
    return true;
  }
};

class FakeMovie : public PcmSource {
 public:
  StereoGain gains{0.5f, 0.25f};
  // Frames left to hand out. Pop lowers it, so a test sets it again to supply more.
  int available = 0;
  int16_t sample = 16384;
  StereoGain Gains() const override { return gains; }
  // Writes interleaved left and right samples and returns the number of frames written, which is
  // less than asked for once the supply runs out.
  int Pop(int16_t* out, int frames) override {
    const int n = std::min(frames, available);
    for (int i = 0; i < 2 * n; ++i) out[i] = sample;
    available -= n;
    return n;
  }
};

TEST(AudioMixer, ABoundaryIsMixedInRunsOf128) {
  FakeVoices voices;
  voices.mask = 1;
  voices.value[0] = 0.25f;
  AudioMixer mixer(&voices);
  std::vector<float> out(1600);
  mixer.MixInto(out.data(), 800);
  // 800 frames are six runs of 128, which make 768, and a last run of 32.
  EXPECT_EQ(voices.runs, (std::vector<int>{128, 128, 128, 128, 128, 128, 32}));
  // One tick per MixInto call, not one per run.
  EXPECT_EQ(voices.ticks, 1);
  EXPECT_EQ(out[0], 0.25f);
  EXPECT_EQ(out[1599], 0.25f);
  // Only channel 0 is in the mask, so the other 47 of the 48 channels count as idle for each of
  // the 800 frames.
  EXPECT_EQ(mixer.counters().owned_channel_frames, 800u);
  EXPECT_EQ(mixer.counters().idle_channel_frames, 47u * 800u);
  EXPECT_EQ(mixer.counters().frames_mixed, 800u);
  // A request for zero frames is not counted as a mix call.
  mixer.MixInto(out.data(), 0);
  EXPECT_EQ(mixer.counters().mix_calls, 1u);
}

TEST(AudioMixer, OutputClamp) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A NaN passes through the clamp instead of turning into a limit.
  struct Case {
    float in, out;
  } cases[] = {{2.0f, 1.0f}, {-3.0f, -1.0f}, {0.5f, 0.5f}, {nan, nan}};
  for (bool blocks : {true, false}) {
    for (const Case& c : cases) {
      FakeVoices voices;
      voices.report_mask = blocks;
      voices.mask = 1;
      voices.value[0] = c.in;
      AudioMixer mixer(&voices);
      float out[2];
      mixer.MixInto(out, 1);
      if (std::isnan(c.out)) {
        EXPECT_TRUE(std::isnan(out[0])) << blocks;
      } else {
        EXPECT_EQ(out[0], c.out) << c.in << (blocks ? " blocks" : " frames");
      }
    }
  }
}

TEST(AudioMixer, GroupsAndFusedSums) {
  FakeVoices voices;
  // Channels 0 and 1 are scaled by the gains of group 0, channel 30 by those of group 1.
  voices.mask = (uint64_t{1} << 0) | (uint64_t{1} << 1) | (uint64_t{1} << 30);
  // a x b = 1 - 2^-46: rounded on its own it is 1.0, fused onto -b it keeps its last bits.
  const float a = 1.0f + std::ldexp(1.0f, -23);
  const float b = 1.0f - std::ldexp(1.0f, -23);
  voices.value[0] = -1.0f;
  voices.value[1] = a;
  voices.value[30] = 0.5f;
  AudioMixer mixer(&voices);
  ASSERT_TRUE(mixer.SetGroup(0, b, b));
  // The left gain of 0 keeps channel 30 out of out[0], so that side shows the sum of channels 0
  // and 1 alone.
  ASSERT_TRUE(mixer.SetGroup(1, 0.0f, 0.5f));
  for (bool blocks : {true, false}) {
    voices.report_mask = blocks;
    float out[2];
    mixer.MixInto(out, 1);
    // Channel 0 leaves -b, then a x b is added with a single rounding: 2^-23 - 2^-46. Rounding the
    // product first would give 1 - b = 2^-23, the value ruled out below.
    const float fused = std::fma(a, b, std::fma(-1.0f, b, 0.0f));
    EXPECT_EQ(Bits(out[0]), Bits(fused)) << blocks;
    EXPECT_NE(out[0], std::ldexp(1.0f, -23));
    EXPECT_EQ(out[1], std::fma(0.5f, 0.5f, fused)) << blocks;
  }
}

// The FMA form and the baseline form (the library's fma) of the mixer's sums: the same bits over
// random channel values, group gains and movie samples, mixed in runs and frame by frame.
TEST(AudioMixer, BothProcessorFormsGiveTheSameBits) {
  std::mt19937 rng(112);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int round = 0; round < 20; ++round) {
    FakeVoices voices;
    // Cut to 48 bits, the number of channels the fake has values for.
    voices.mask = (uint64_t{rng()} << 32 | rng()) & ((uint64_t{1} << 48) - 1);
    voices.report_mask = round % 2 == 0;
    // Every fifth round scales the values below the smallest normal float, about 1.18e-38, so the
    // two forms are also compared on subnormal numbers.
    for (float& v : voices.value) v = unit(rng) * (round % 5 == 0 ? 1e-38f : 1.0f);
    FakeMovie movie;
    movie.available = 1000;
    movie.sample = int16_t(rng());
    movie.gains = {unit(rng), unit(rng)};
    const float gains[4] = {std::fabs(unit(rng)), std::fabs(unit(rng)), std::fabs(unit(rng)),
                            std::fabs(unit(rng))};
    std::vector<uint32_t> bits[2];
    for (int form = 0; form < 2; ++form) {
      orvo::forms::ScopedChoice choice(form == 0 ? orvo::forms::Choice::kBaseline
                                                 : orvo::forms::Choice::kWidest);
      // Nothing is asserted for the widest form, because whether it has FMA depends on the
      // processor running the test.
      if (form == 0) {
        EXPECT_FALSE(AudioMixer::UsesFmaInstructions());
      }
      // Pop uses up the source, so each form gets its own copy with the same supply.
      FakeMovie m = movie;
      AudioMixer mixer(&voices);
      mixer.SetMovieSource(&m);
      ASSERT_TRUE(mixer.SetGroup(0, gains[0], gains[1]));
      ASSERT_TRUE(mixer.SetGroup(1, gains[2], gains[3]));
      std::vector<float> out(2 * 300);
      mixer.MixInto(out.data(), 300);
      for (float f : out) bits[form].push_back(Bits(f));
    }
    EXPECT_EQ(bits[0], bits[1]) << "round " << round;
  }
}

TEST(AudioMixer, MoviePcm) {
  FakeVoices voices;
  FakeMovie movie;
  movie.available = 100;
  AudioMixer mixer(&voices);
  mixer.SetMovieSource(&movie);
  std::vector<float> out(2 * 200);
  mixer.MixInto(out.data(), 200);
  EXPECT_EQ(out[0], 0.25f);    // 16384 x 2^-15 x 0.5
  EXPECT_EQ(out[1], 0.125f);
  EXPECT_EQ(out[198], 0.25f);  // frame 99
  EXPECT_EQ(out[200], 0.0f);   // frame 100: the movie had no more
  EXPECT_EQ(mixer.counters().movie_frames, 100u);
  EXPECT_EQ(mixer.counters().movie_frames_audible, 100u);
  movie.gains = {0.0f, 0.0f};
  movie.available = 10;
  mixer.MixInto(out.data(), 20);
  // A movie at zero gain is still drained: the 10 available frames raise movie_frames from 100 to
  // 110, while the audible count stays at 100.
  EXPECT_EQ(mixer.counters().movie_frames, 110u);
  EXPECT_EQ(mixer.counters().movie_frames_audible, 100u);
}

TEST(AudioMixer, GainsOutsideTheUnitRangeAreRefused) {
  FakeVoices voices;
  AudioMixer mixer(&voices);
  EXPECT_FALSE(mixer.SetGroup(2, 0.5f, 0.5f));
  EXPECT_FALSE(mixer.SetGroup(0, 1.5f, 0.5f));
  EXPECT_FALSE(mixer.SetGroup(1, 0.5f, -0.25f));
  EXPECT_FALSE(mixer.SetGroup(0, std::nanf(""), 0.5f));
  EXPECT_FALSE(mixer.SetMaster(std::numeric_limits<float>::infinity()));
  EXPECT_TRUE(mixer.SetMaster(0.75f));
  // A valid state with one field spoilt, so the refusal can only come from right1.
  AudioMixer::State bad = mixer.Capture();
  bad.right1 = 2.0f;
  EXPECT_FALSE(AudioMixer::Validate(bad));
  EXPECT_FALSE(mixer.Restore(bad));
  // Neither the refused SetGroup nor the refused Restore left a trace. The last accepted values
  // still stand.
  EXPECT_EQ(mixer.Capture().right1, 1.0f);
  EXPECT_EQ(mixer.Capture().master, 0.75f);
}

}  // namespace
}  // namespace orvo::sound
