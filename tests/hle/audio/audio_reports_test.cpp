/*
 * Checks the text the audio service puts out: the exit report, the lines written at set periods,
 * and the mix bench. Tests of a running service set their switches, then call Make(), which builds
 * it from the current switches, and open its device. Calls to Boundary() on the locator's clock
 * then bring the ticks that the reports count. Configure(false) runs the service without a sound
 * device where only the text matters.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <string>

#include "hle/audio/audio_service.h"
#include "hle/audio/mix_bench.h"
#include "hle/stream/stream_service.h"
#include "tests/hle/audio/audio_fixture.h"

namespace qr::audiotest {
namespace {

size_t Count(const std::string& text, const std::string& part) {
  // The search goes on one character after each hit, so overlapping hits count too: "aa" is found
  // twice in "aaa".
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(AudioTest, TheExitReportHasFiveLines) {
  audio::AudioService& s = Make();
  s.Configure(false);
  s.EnsureDevice();
  for (int i = 0; i < 3; ++i) TheClock().Boundary();
  testing::internal::CaptureStderr();
  s.WriteReport();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Count(err, "\n"), 5u) << err;
  // Three boundaries at 60 a second give three ticks of 800 frames each, 2,400 in all, and they
  // are mixed even though no device is open.
  EXPECT_EQ(err.find("[quillrun] audio: device=0 hz=60 ticks=3 frames=2400 "), 0u);
  EXPECT_NE(err.find("[quillrun] audio: producer=boundary device_ticks=0 boundary_ticks=0 "),
            std::string::npos);
  EXPECT_NE(err.find("[quillrun] audio: banks stored=0 refused=0 bytes=0; plays=0 refused=0; "
                     "music plays=0 "),
            std::string::npos);
  EXPECT_NE(err.find("[quillrun] stream: opens="), std::string::npos);
  EXPECT_NE(err.find("[quillrun] movie: constructs=0 opens=0 failed=0 skipped=0 closes=0 "
                     "unknown=0; pictures decoded=0 "),
            std::string::npos);
  const audio::AudioHealth h = s.Health();
  EXPECT_EQ(h.ring.pushed, 0u);
  EXPECT_FALSE(h.device);
}

TEST_F(AudioTest, ProducersAndCensusLinesAtTheirPeriods) {
  // Both switches are set before Make(), because the service takes them up when it is built.
  EnvScope log("QR_AUDIO_LOG_EVERY", "2");
  EnvScope census("QR_AUDIO_CENSUS_EVERY", "1");
  audio::AudioService& s = Make();
  s.Configure(false);
  s.EnsureDevice();
  Playable(s, 1);
  ASSERT_EQ(s.PlaySound(1, 0, 0x3FFF, 0x3FFF, 4096, 0, 0, 0), 0);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 4; ++i) TheClock().Boundary();
  const std::string err = testing::internal::GetCapturedStderr();
  // Four boundaries with a period of 2 give log lines at 2 and 4; the census, with a period of 1,
  // writes at each of the four.
  EXPECT_EQ(Count(err, "[quillrun] audio @ boundary "), 2u) << err;
  EXPECT_NE(err.find("[quillrun] audio @ boundary 2: "), std::string::npos);
  EXPECT_EQ(Count(err, "[qr.audio] mix per tick @ boundary "), 4u);
  // One voice playing through one tick of 800 frames makes 800 voice-frames.
  EXPECT_NE(err.find("[qr.audio] mix per tick @ boundary 3 (1 ticks: device 0, boundary 1): "
                     "voices owned 1.0, playing 1.0, held 0.0; voice-frames 800 "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find(", voice runs 7.0, stops 0.00, the mixer's channel-frames 800; "), std::string::npos) << err;
  EXPECT_NE(err.find("on the game thread; the voices: the block loop\n"), std::string::npos);
  // Without a tick since the last census, nothing.
  testing::internal::CaptureStderr();
  s.LogMixCensus(99);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(AudioTest, TheMixBenchFindsBothLoopsAndDecodersIdentical) {
  title::SampleVoice::SetLegacyMix(false);
  // The bench mixes with voices of its own, so the run count is taken before and compared after:
  // it must leave the census, the choice of loop and the rounding mode as it found them.
  const uint64_t runs = title::SampleVoice::MixCensus().runs;
  const audio::MixBenchResult r = audio::MeasureMixBench();
  EXPECT_TRUE(r.identical);
  EXPECT_NE(r.line.find("8 voices x 9600 frames"), std::string::npos) << r.line;
  EXPECT_NE(r.line.find(": IDENTICAL\n"), std::string::npos) << r.line;
  EXPECT_GT(r.frame_loop_ns, 0.0);
  EXPECT_GT(r.block_loop_ns, 0.0);
  EXPECT_FALSE(title::SampleVoice::LegacyMix());
  EXPECT_EQ(title::SampleVoice::MixCensus().runs, runs);
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

TEST_F(AudioTest, TheBenchRunsOnceInTheFirstDeviceOpening) {
  EnvScope bench("QR_AUDIO_BENCH", "1");
  audio::AudioService& s = Make();
  testing::internal::CaptureStderr();
  s.EnsureDevice();
  // Closing makes the next EnsureDevice() a real second opening; the count of 1 then shows that
  // the bench belongs to the first one. The fixture re-arms it for each test, so an opening in an
  // earlier test does not use it up.
  s.CloseDevice();
  s.EnsureDevice();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Count(err, "[quillrun] audio bench (once at start-up; QR_AUDIO_BENCH=0 skips it)"), 1u)
      << err;
}

}  // namespace
}  // namespace qr::audiotest
