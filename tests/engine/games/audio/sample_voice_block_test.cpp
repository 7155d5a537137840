// The block loop against the frame loop: same output bits, same voice state, same census rules.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/audio/sample_voice.h"
#include "tests/fixtures/adpcm_writer.h"

namespace title {
namespace {

using Census = SampleVoice::Census;

// Comparing bits is stricter than comparing floats: 0.0 and -0.0 differ, and a NaN equals an
// identical NaN. memcpy reads the bits without breaking the aliasing rules.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// Field by field, floats by their bits; returns the first differing field's name.
const char* Differs(const SampleVoice::State& a, const SampleVoice::State& b) {
  // The checks run in a fixed order and the first mismatch wins, so a later field may differ as
  // well. A field added to the voice state needs a check here, or the two loops could drift apart
  // in it unnoticed.
  if (a.data != b.data) return "data";
  const auto& p = a.params;
  const auto& q = b.params;
  if (p.pitch != q.pitch || p.volume_left != q.volume_left || p.volume_right != q.volume_right ||
      p.attack_rate != q.attack_rate || p.decay_rate != q.decay_rate ||
      p.sustain_level != q.sustain_level || p.release_rate != q.release_rate) {
    return "params";
  }
  if (a.phase != b.phase) return "phase";
  if (a.block_offset != b.block_offset || a.loop_offset != b.loop_offset) return "offsets";
  if (a.pitch_counter != b.pitch_counter || a.sample_index != b.sample_index) return "position";
  if (a.history.hist1 != b.history.hist1 || a.history.hist2 != b.history.hist2) return "history";
  if (std::memcmp(a.decoded, b.decoded, sizeof a.decoded) != 0) return "decoded";
  if (a.block_flags != b.block_flags || a.previous_sample != b.previous_sample) return "block";
  if (Bits(a.envelope) != Bits(b.envelope)) return "envelope";
  if (Bits(a.gain_left) != Bits(b.gain_left) || Bits(a.gain_right) != Bits(b.gain_right)) {
    return "gains";
  }
  for (const auto* pair : {&a.ramp_left, &a.ramp_right}) {
    // The pointer tells which side of `a` is being looked at, so that left is compared with left
    // and right with right.
    const VolumeRamp& other = pair == &a.ramp_left ? b.ramp_left : b.ramp_right;
    const VolumeRamp::State& x = pair->Capture();
    const VolumeRamp::State& y = other.Capture();
    if (x.target != y.target || x.direction != y.direction || x.active != y.active ||
        x.crossing != y.crossing || Bits(x.step) != Bits(y.step)) {
      return "ramp";
    }
  }
  if (a.loop_ends != b.loop_ends) return "loop ends";
  return nullptr;
}

// The choice of loop is a static setting shared by every voice. Restoring it in the destructor
// covers the early return of a failed ASSERT too, so later tests see the setting they expect.
class LegacyMixScope {
 public:
  LegacyMixScope() : saved_(SampleVoice::LegacyMix()) {}
  ~LegacyMixScope() { SampleVoice::SetLegacyMix(saved_); }

 private:
  bool saved_;
};

// The rounding mode belongs to the thread and would otherwise stay changed for whatever runs on it
// next.
class RoundingScope {
 public:
  explicit RoundingScope(int mode) : saved_(std::fegetround()) { std::fesetround(mode); }
  ~RoundingScope() { std::fesetround(saved_); }

 private:
  int saved_;
};

// Builds 1 to 10 random blocks and then sets their flags by one of four forms. Form 0 leaves all
// flags at 0, so the data simply runs out.
std::vector<uint8_t> RandomSample(std::mt19937& rng) {
  const uint32_t blocks = 1 + rng() % 10;
  std::vector<uint8_t> bytes = qr::fixtures::RandomAdpcm(blocks, rng());
  const uint32_t form = rng() % 4;
  for (uint32_t b = 0; b < blocks; ++b) {
    uint8_t flags = 0;
    if (form == 1 && b == blocks - 1) flags = 1;                // a pass, then silence
    if (form == 2 && b == blocks / 2) flags = 4;                // loop start in the middle
    // The flags are added with |= because a one-block sample has its middle and its end in the
    // same block, giving 4 | 3 = 7. With ten blocks, block 5 gets 4 and block 9 gets 3.
    if (form == 2 && b == blocks - 1) flags |= 3;               // repeat from there
    if (form == 3) flags = static_cast<uint8_t>(rng() % 8);     // any flags anywhere
    bytes[b * 16 + 1] = flags;
  }
  return bytes;
}

// Half the draws come from the ends and middles of the two halves of the range, the rest from
// anywhere below 0x8000.
uint16_t RandomVolume(std::mt19937& rng) {
  const uint16_t picks[] = {0, 0x3FFF, 0x4000, 0x7FFF, 0x2000, 0x6000};
  return rng() % 2 ? picks[rng() % 6] : static_cast<uint16_t>(rng() % 0x8000);
}

SampleVoice::Parameters RandomParameters(std::mt19937& rng) {
  SampleVoice::Parameters p;
  // The list includes a voice that stands still (0) and the largest 16-bit pitch, which crosses
  // many samples in one frame. The other half of the draws stays below 16384, four samples a
  // frame.
  const uint16_t pitches[] = {4096, 8192, 2048, 0, 65535, 1881};
  p.pitch = rng() % 2 ? pitches[rng() % 6] : static_cast<uint16_t>(rng() % 16384);
  p.volume_left = RandomVolume(rng);
  p.volume_right = RandomVolume(rng);
  // Two draws in three keep the attack rate below 24; the others use the whole range up to 127.
  p.attack_rate = static_cast<uint8_t>(rng() % 3 ? rng() % 24 : rng() % 128);
  p.decay_rate = static_cast<uint8_t>(rng() % 16);
  p.sustain_level = static_cast<uint8_t>(rng() % 2 ? 15 : rng() % 16);
  p.release_rate = static_cast<uint8_t>(rng() % 32);
  return p;
}

// Plays one random voice twice, the frame loop on `frame` and the block loop on `block`, through
// random ticks of control changes and runs; every run must give the same bits and state.
void PlayBoth(std::mt19937& rng, int voice_number) {
  const auto bytes = std::make_shared<const std::vector<uint8_t>>(RandomSample(rng));
  SampleVoice frame, block;
  const SampleVoice::Parameters params = RandomParameters(rng);
  ASSERT_TRUE(frame.Start(bytes, params));
  ASSERT_TRUE(block.Start(bytes, params));
  // Two voices in three have no loop limit; the others stop after 1 to 3 loop ends.
  const uint32_t loop_limit = rng() % 3 ? 0 : 1 + rng() % 3;
  std::vector<float> fl(400), fr(400), bl(400), br(400);
  for (int tick = 0; tick < 40; ++tick) {
    frame.AdvanceControls();
    block.AdvanceControls();
    const uint32_t event = rng() % 10;
    // The values are drawn once, before the loop over the voices, so both get the same change.
    // Drawing inside that loop would give them different ones. Events 4 to 9 change nothing.
    const uint16_t a = RandomVolume(rng), b = RandomVolume(rng);
    const uint8_t rate = static_cast<uint8_t>(rng() % 32);
    for (SampleVoice* v : {&frame, &block}) {
      if (event == 0) v->RampVolumes(a, b);
      if (event == 1) v->Release(rate);
      if (event == 2) v->SetVolumes(a, b);
      if (event == 3) v->SetPitch(a);
    }
    const uint32_t runs = 1 + rng() % 3;
    for (uint32_t run = 0; run < runs; ++run) {
      // Empty runs are drawn on purpose, about one in eight. The longest run is 399 frames, which
      // fits the buffers of 400.
      const uint32_t frames = rng() % 8 == 0 ? 0 : rng() % 400;
      const bool paused = rng() % 6 == 0;
      // The switch is shared by both voices, so it has to be set before each run and not once per
      // voice.
      SampleVoice::SetLegacyMix(true);
      if (paused) {
        frame.StepPausedRun(frames);
      } else {
        frame.StepRun(frames, loop_limit, fl.data(), fr.data());
      }
      SampleVoice::SetLegacyMix(false);
      if (paused) {
        block.StepPausedRun(frames);
      } else {
        block.StepRun(frames, loop_limit, bl.data(), br.data());
      }
      const char* field = Differs(frame.Capture(), block.Capture());
      ASSERT_EQ(field, nullptr) << "voice " << voice_number << " tick " << tick << ": " << field;
      // A paused run has no output buffers, so fl and bl still hold an earlier run and there is
      // nothing new to compare.
      if (paused) continue;
      for (uint32_t f = 0; f < frames; ++f) {
        ASSERT_EQ(Bits(fl[f]), Bits(bl[f])) << "voice " << voice_number << " frame " << f;
        ASSERT_EQ(Bits(fr[f]), Bits(br[f])) << "voice " << voice_number << " frame " << f;
      }
    }
  }
}

TEST(SampleVoiceBlockLoop, MatchesTheFrameLoopUnderBothRoundingModes) {
  LegacyMixScope legacy;
  for (int mode : {FE_TONEAREST, FE_TOWARDZERO}) {
    RoundingScope rounding(mode);
    // Fixed seeds make a failure repeatable: the voice number in the message always means the same
    // data and events. Each rounding mode has its own sequence.
    std::mt19937 rng(mode == FE_TONEAREST ? 2024 : 4048);
    for (int voice = 0; voice < 300; ++voice) {
      PlayBoth(rng, voice);
      // An ASSERT inside PlayBoth returns from PlayBoth alone, so the test has to ask whether it
      // failed before going on to the next voice.
      if (HasFatalFailure()) return;
    }
  }
}

// The census counts up over all voices and tests, so a test can judge only the growth since a
// snapshot. Callers keep `before` as a copy, so it stands still while the voice runs. A new
// counter needs its own line here to be measured.
Census Since(const Census& before) {
  const Census& now = SampleVoice::MixCensus();
  Census d;
  d.runs = now.runs - before.runs;
  d.voice_frames = now.voice_frames - before.voice_frames;
  d.held_frames = now.held_frames - before.held_frames;
  d.stops = now.stops - before.stops;
  d.frame_envelope_calls = now.frame_envelope_calls - before.frame_envelope_calls;
  d.frame_ramp_tests = now.frame_ramp_tests - before.frame_ramp_tests;
  d.adpcm_blocks = now.adpcm_blocks - before.adpcm_blocks;
  d.release_frames = now.release_frames - before.release_frames;
  return d;
}

TEST(SampleVoiceBlockLoop, Census) {
  LegacyMixScope legacy;
  SampleVoice::SetLegacyMix(false);
  const auto one_block =
      std::make_shared<const std::vector<uint8_t>>(qr::fixtures::PlainAdpcm({0}));
  // The buffers start at 9 so that the zeros after the voice stops must have been written by the
  // run.
  std::vector<float> l(100, 9.0f), r(100, 9.0f);
  {
    // The data ends in frame 28: the tenth frame of a run that starts after 18.
    SampleVoice v;
    ASSERT_TRUE(v.Start(one_block, SampleVoice::Parameters{}));
    v.StepRun(18, 0, l.data(), r.data());
    const Census before = SampleVoice::MixCensus();
    v.StepRun(100, 0, l.data(), r.data());
    const Census d = Since(before);
    // 28 - 18 leaves 10 frames, and the one in which the voice stops is counted. That frame takes
    // no envelope step and no ramp tests, hence 9 envelope calls and 9 * 2 = 18 tests.
    EXPECT_EQ(d.voice_frames, 10u);
    EXPECT_EQ(d.frame_envelope_calls, 9u);
    EXPECT_EQ(d.frame_ramp_tests, 18u);
    EXPECT_EQ(d.stops, 1u);
    // Index 8 is the ninth and last audible frame; from index 9 on the run fills the rest with
    // silence.
    EXPECT_NE(l[8], 0.0f);
    for (int f = 9; f < 100; ++f) EXPECT_EQ(l[f], 0.0f) << f;
  }
  {
    SampleVoice v;
    ASSERT_TRUE(v.Start(one_block, SampleVoice::Parameters{}));
    const Census before = SampleVoice::MixCensus();
    v.StepRun(0, 0, l.data(), r.data());
    const Census d = Since(before);
    // An empty run still counts as a run, but must not touch the other counters or stop the voice.
    EXPECT_EQ(d.runs, 1u);
    EXPECT_EQ(d.voice_frames + d.frame_envelope_calls + d.adpcm_blocks + d.stops, 0u);
  }
  {
    // Paused in release at rate 0 from full level: four envelope steps, then silent.
    SampleVoice v;
    ASSERT_TRUE(v.Start(one_block, SampleVoice::Parameters{}));
    // One envelope step before the release brings the voice to full level, where the fade has to
    // start for the count of four to hold.
    v.Envelope();
    v.Release(0);
    const Census before = SampleVoice::MixCensus();
    v.StepPausedBlock(128);
    const Census d = Since(before);
    EXPECT_FALSE(v.Playing());
    // Of the 128 frames asked for, four are counted: the held frames end with the fade.
    EXPECT_EQ(d.held_frames, 4u);
    EXPECT_EQ(d.frame_envelope_calls, 4u);
  }
}

}  // namespace
}  // namespace title
