/*
 * Plays short ADPCM buffers through a SampleVoice and compares its output and captured state with
 * exact expected values. Start takes shared bytes and parameters, Step or StepRun then yields left
 * and right samples frame by frame, and Capture and Restore let a test read or plant state in
 * between. Envelope level and volume ramps have clocks of their own: the tests call Envelope and
 * AdvanceControls by hand, and after RampVolumes they call AdvanceControls before the next Step so
 * that the ramp has a step to apply. The last two tests check that bad input is refused.
 */
#include "engine/games/slus_20000_zorbi_velkorn/audio/sample_voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "tests/fixtures/adpcm_writer.h"

namespace title {
namespace {

using qr::fixtures::PlainAdpcm;
using qr::fixtures::PlainAdpcmSample;

// The bytes become const and shared, so copies of a voice can hold the same buffer. Share({})
// gives a non-null pointer to an empty vector, a different case from nullptr.
SampleVoice::SharedBytes Share(std::vector<uint8_t> bytes) {
  return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

// Pitch 4096 moves one sample per frame. Sustain level 15 is full level, so the envelope has
// nothing to decay through and holds at 1.
SampleVoice::Parameters Params(uint16_t pitch = 4096) {
  SampleVoice::Parameters p;
  p.pitch = pitch;
  p.sustain_level = 15;
  return p;
}

// What a frame gives for a decoded sample at full envelope and the default volume 0x3FFF.
float Heard(int32_t sample) {
  // Tests compare this with EXPECT_EQ, so the voice must produce the same float. Dividing a 16-bit
  // sample by 32768 is exact, which leaves rounding to the volume alone.
  return static_cast<float>(sample) / 32768.0f * SampleVoice::Volume(0x3FFF);
}

// Volumes are 15-bit values with bit 14 as the sign: 0x4000 gives -(0x7FFF - 0x4000) / 32767 =
// -16383 / 32767, and 0x7FFF is a second zero.
TEST(SampleVoice, VolumeToGain) {
  EXPECT_FLOAT_EQ(SampleVoice::Volume(0x3FFF), 16383.0f / 32767.0f);
  EXPECT_FLOAT_EQ(SampleVoice::Volume(0x4000), -16383.0f / 32767.0f);
  EXPECT_EQ(SampleVoice::Volume(0x7FFF), 0.0f);
  EXPECT_EQ(SampleVoice::Volume(0), 0.0f);
}

// A block holds 28 samples, and frame n gives sample n - 1. Frame 28 has to move past the block's
// end and finds no more data, so sample 27 is never heard. Without a loop-end flag this does not
// count in Ends, and the stopped voice lets go of its bytes.
TEST(SampleVoice, OneBlockWithoutLoopEndFallsSilentInFrame28) {
  SampleVoice v;
  ASSERT_TRUE(v.Start(Share(PlainAdpcm({0})), Params()));
  for (uint32_t frame = 1; frame <= 27; ++frame) {
    float l, r;
    v.Step(l, r);
    EXPECT_EQ(l, Heard(PlainAdpcmSample(0, frame - 1))) << "frame " << frame;
    EXPECT_EQ(r, l);
  }
  // Both start at 1 so that the zero must have been written by Step.
  float l = 1, r = 1;
  v.Step(l, r);
  EXPECT_EQ(l, 0.0f);
  EXPECT_FALSE(v.Playing());
  EXPECT_EQ(v.Ends(), 0u);
  EXPECT_EQ(v.Capture().data, nullptr);
}

// Each pass over the single block takes 28 frames, so 200 frames hold seven ends (7 x 28 = 196).
// When the block repeats, the frame that reaches the end still gives sample 27, which is why the
// loop limit stops after an audible frame 56 while flag 1 stops in a silent frame 28.
TEST(SampleVoice, LoopFlags) {
  struct Case {
    const char* label;
    uint8_t flags;
    uint32_t loop_limit;
    uint32_t stop_frame;  // the frame after which the voice is silent; 0: never in 200
    bool stop_frame_heard;
    uint64_t ends;
  } cases[] = {
      {"loop end without repeat", 1, 0, 28, false, 1},
      {"repeat forever", 7, 0, 0, false, 7},
      {"loop limit 2 stops after rendering frame 56", 7, 2, 56, true, 2},
  };
  for (const Case& c : cases) {
    SampleVoice v;
    ASSERT_TRUE(v.Start(Share(PlainAdpcm({c.flags})), Params()));
    uint32_t stop_frame = 0;
    for (uint32_t frame = 1; frame <= 200 && v.Playing(); ++frame) {
      float l, r;
      // Runs of one frame let the loop see the exact frame in which the voice stops. A loop limit
      // of 0 sets no limit.
      v.StepRun(1, c.loop_limit, &l, &r);
      if (c.flags == 7) {
        // Frame 28 gives sample 27, frame 29 sample 0 again.
        EXPECT_EQ(l, Heard(PlainAdpcmSample(0, (frame - 1) % 28))) << c.label << " " << frame;
      }
      if (!v.Playing()) {
        stop_frame = frame;
        EXPECT_EQ(l != 0.0f, c.stop_frame_heard) << c.label;
      }
    }
    EXPECT_EQ(stop_frame, c.stop_frame) << c.label;
    EXPECT_EQ(v.Ends(), c.ends) << c.label;
  }
}

TEST(SampleVoice, Pitch) {
  {
    SampleVoice v;
    // Two blocks hold 56 samples; 20 frames at two samples each reach sample 39, so the run also
    // crosses into the second block.
    ASSERT_TRUE(v.Start(Share(PlainAdpcm({0, 0})), Params(8192)));
    for (uint32_t frame = 1; frame <= 20; ++frame) {
      float l, r;
      v.Step(l, r);
      EXPECT_EQ(l, Heard(PlainAdpcmSample(0, 2 * frame - 1))) << frame;
    }
  }
  {
    SampleVoice v;
    // At pitch 0 the position never leaves the silent start, yet the voice still counts as playing
    // because it has not reached an end.
    ASSERT_TRUE(v.Start(Share(PlainAdpcm({0})), Params(0)));
    for (int frame = 0; frame < 100; ++frame) {
      float l, r;
      v.Step(l, r);
      EXPECT_EQ(l, 0.0f);
    }
    EXPECT_TRUE(v.Playing());
  }
  {
    // Half pitch interpolates: frame 1 is halfway from 0 (the start) to sample 0.
    SampleVoice v;
    ASSERT_TRUE(v.Start(Share(PlainAdpcm({0})), Params(2048)));
    float l, r;
    v.Step(l, r);
    // The product is formed before the shift, so the interpolated value is an integer before it
    // becomes a float. The second frame completes 4096 and gives sample 0 whole.
    EXPECT_EQ(l, Heard(PlainAdpcmSample(0, 0) * 2048 >> 12));
    v.Step(l, r);
    EXPECT_EQ(l, Heard(PlainAdpcmSample(0, 0)));
  }
}

TEST(SampleVoice, Envelope) {
  auto started = [](SampleVoice::Parameters p) {
    SampleVoice v;
    EXPECT_TRUE(v.Start(Share(PlainAdpcm({7})), p));
    return v;
  };
  {
    SampleVoice v = started(Params());
    // One call passes through attack and, with the sustain level at full, straight on to sustain
    // without stopping in decay.
    v.Envelope();
    EXPECT_EQ(v.Capture().envelope, 1.0f);
    EXPECT_EQ(v.Capture().phase, SampleVoice::kSustain);
  }
  {
    SampleVoice v = started(Params());
    v.Envelope();
    // At release rate 0 each Envelope call takes off a quarter: 0.75, 0.5, 0.25, then 0, where the
    // voice stops.
    v.Release(0);
    const float levels[] = {0.75f, 0.5f, 0.25f};
    for (float level : levels) {
      v.Envelope();
      EXPECT_EQ(v.Capture().envelope, level);
      EXPECT_EQ(v.Capture().phase, SampleVoice::kRelease);
    }
    v.Envelope();
    EXPECT_FALSE(v.Playing());
    EXPECT_EQ(v.Capture().envelope, 0.0f);
  }
  {
    SampleVoice::Parameters p = Params();
    // Level 7 lies below full, so decay becomes a phase of its own. It must end at exactly 7/15.
    p.sustain_level = 7;
    SampleVoice v = started(p);
    v.Envelope();
    EXPECT_EQ(v.Capture().phase, SampleVoice::kDecay);
    v.Envelope();
    EXPECT_EQ(v.Capture().envelope, 7.0f / 15.0f);
    EXPECT_EQ(v.Capture().phase, SampleVoice::kSustain);
  }
  {
    // Attack rate 8: steps of 1 / (4 x 2^2) = 1/16; full level after 16 frames.
    SampleVoice::Parameters p = Params();
    p.attack_rate = 8;
    SampleVoice v = started(p);
    // Fifteen steps reach 15/16, still in attack; the sixteenth reaches 1.
    for (int i = 0; i < 15; ++i) v.Envelope();
    EXPECT_EQ(v.Capture().phase, SampleVoice::kAttack);
    v.Envelope();
    EXPECT_EQ(v.Capture().envelope, 1.0f);
  }
}

TEST(SampleVoice, RampDownToZero) {
  SampleVoice v;
  ASSERT_TRUE(v.Start(Share(PlainAdpcm({7})), Params()));
  v.RampVolumes(0, 0);
  v.AdvanceControls();
  const float first = v.Capture().ramp_left.Capture().step;
  // About -0.00029 per frame, so the first 800 frames take roughly 0.23 off a starting gain of
  // about 0.5.
  EXPECT_EQ(first, 1.0f / (std::exp2(8.75f) * 4.0f) * -0.5f);
  float l, r;
  int ticks = 0;
  while (v.Capture().ramp_left.Capture().active && ticks < 1000) {
    for (int f = 0; f < 800; ++f) {
      v.Step(l, r);
      // Checked after every frame, since an overshoot below zero inside a tick could be hidden by
      // the next AdvanceControls.
      ASSERT_GE(v.Capture().gain_left, 0.0f);
    }
    v.AdvanceControls();
    ++ticks;
  }
  EXPECT_LT(ticks, 1000);
  EXPECT_EQ(v.Capture().gain_left, 0.0f);
  EXPECT_EQ(v.Capture().ramp_left.Capture().step, 0.0f);
}

TEST(SampleVoice, RampCrossesZeroTowardANegativeTarget) {
  SampleVoice v;
  ASSERT_TRUE(v.Start(Share(PlainAdpcm({7})), Params()));
  SampleVoice::State s = v.Capture();
  // A gain of 0.3 is smaller than the crossing step of 0.5, so a single frame would overshoot zero
  // if the ramp did not stop there.
  s.gain_left = 0.3f;
  ASSERT_TRUE(v.Restore(s));
  // 0x7000 is negative: -(0x7FFF - 0x7000) / 32767, about -0.125. The ramp therefore goes to zero
  // first, waits there until the next AdvanceControls, and only then continues downward.
  v.RampVolumes(0x7000, 0x3FFF);
  v.AdvanceControls();
  EXPECT_TRUE(v.Capture().ramp_left.Capture().crossing);
  EXPECT_EQ(v.Capture().ramp_left.Capture().step, -0.5f);
  float l, r;
  v.Step(l, r);
  EXPECT_EQ(v.Capture().gain_left, 0.0f);
  for (int f = 0; f < 100; ++f) v.Step(l, r);
  EXPECT_EQ(v.Capture().gain_left, 0.0f);
  v.AdvanceControls();
  EXPECT_FALSE(v.Capture().ramp_left.Capture().crossing);
  EXPECT_LT(v.Capture().ramp_left.Capture().step, 0.0f);
  for (int tick = 0; tick < 50; ++tick) {
    for (int f = 0; f < 800; ++f) {
      v.Step(l, r);
      ASSERT_GE(v.Capture().gain_left, -0.5f);
      ASSERT_LE(v.Capture().gain_left, 0.0f);
    }
    v.AdvanceControls();
  }
  EXPECT_LT(v.Capture().gain_left, 0.0f);
}

TEST(SampleVoice, StartAndRestoreRefuseBadInput) {
  SampleVoice v;
  ASSERT_TRUE(v.Start(Share(PlainAdpcm({0, 0})), Params()));
  const SampleVoice::State before = v.Capture();
  std::vector<uint8_t> seventeen(17, 0);
  SampleVoice::Parameters attack = Params(), decay = Params(), sustain = Params(),
                          release = Params(), volume = Params();
  // Each value is the first that does not fit its field: 7 bits for attack, 4 for decay and
  // sustain, 5 for release, 15 for volume.
  attack.attack_rate = 128;
  decay.decay_rate = 16;
  sustain.sustain_level = 16;
  release.release_rate = 32;
  volume.volume_right = 0x8000;
  EXPECT_FALSE(v.Start(nullptr, Params()));
  EXPECT_FALSE(v.Start(Share({}), Params()));
  EXPECT_FALSE(v.Start(Share(seventeen), Params()));
  for (const auto& p : {attack, decay, sustain, release, volume}) {
    EXPECT_FALSE(v.Start(Share(PlainAdpcm({0})), p));
  }
  // A refused Start leaves the voice with the bytes it was already playing.
  EXPECT_EQ(v.Capture().data, before.data);

  // Each entry spoils one field of a valid state. The two blocks make 32 bytes, so only offsets 0
  // and 16 start a block; 1.0000001f is the next float above 1.
  struct Damage {
    const char* label;
    void (*apply)(SampleVoice::State&);
  } damages[] = {
      {"envelope above 1", [](SampleVoice::State& s) { s.envelope = 1.0000001f; }},
      {"envelope NaN", [](SampleVoice::State& s) { s.envelope = std::nanf(""); }},
      {"pitch counter 4096", [](SampleVoice::State& s) { s.pitch_counter = 4096; }},
      {"sample index 28", [](SampleVoice::State& s) { s.sample_index = 28; }},
      {"block offset at the end", [](SampleVoice::State& s) { s.block_offset = 32; }},
      {"block offset not a block", [](SampleVoice::State& s) { s.block_offset = 8; }},
      {"loop offset at the end", [](SampleVoice::State& s) { s.loop_offset = 32; }},
      {"phase 5", [](SampleVoice::State& s) { s.phase = 5; }},
      {"gain infinite", [](SampleVoice::State& s) { s.gain_right = INFINITY; }},
      {"history beyond 16 bits", [](SampleVoice::State& s) { s.history.hist2 = 40000; }},
      {"sounding without bytes", [](SampleVoice::State& s) { s.data.reset(); }},
      {"volume bit 15", [](SampleVoice::State& s) { s.params.volume_left = 0x8001; }},
      {"release rate 32", [](SampleVoice::State& s) { s.params.release_rate = 32; }},
  };
  for (const Damage& d : damages) {
    SampleVoice::State s = before;
    d.apply(s);
    EXPECT_FALSE(SampleVoice::Valid(s)) << d.label;
    // A copy gives every case the same undamaged voice, and Restore must not change its envelope
    // when it refuses.
    SampleVoice w = v;
    EXPECT_FALSE(w.Restore(s)) << d.label;
    EXPECT_EQ(w.Capture().envelope, before.envelope) << d.label;
  }
  // A silent voice needs no bytes.
  SampleVoice::State off = before;
  // With the phase off, the position is not checked either: offset 4096 would be refused in a
  // sounding voice with 32 bytes.
  off.phase = SampleVoice::kOff;
  off.data.reset();
  off.block_offset = 4096;
  EXPECT_TRUE(SampleVoice::Valid(off));
}

TEST(VolumeRamp, InvalidStatesAreRefused) {
  // Each state differs from the default in one field, so each refusal tests a separate rule.
  // Target 0x8000 is one past the 15-bit volume range.
  VolumeRamp::State bad[4];
  bad[0].target = 0x8000;
  bad[1].direction = 2;
  bad[2].active = true;  // active without a direction
  bad[3].step = 0.1f;    // a step on an inactive ramp
  for (const auto& s : bad) {
    VolumeRamp r;
    EXPECT_FALSE(r.Restore(s));
  }
}

}  // namespace
}  // namespace title
