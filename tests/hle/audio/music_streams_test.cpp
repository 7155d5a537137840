/*
 * Tests music streams from a recorded file window to the voices that play it. ReadMusic notes a
 * window for a file, StreamMusic binds a stream and voice to it, the interleave, end and second
 * channel are set next, and PrepareMusic or PlayMusic then issues the read. The read splits the
 * window into one or two tracks, which the voices share with the stream. It happens either at once
 * or in pieces on the reader thread, and the tests hold both ways to the same bytes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/games/slus_20000_zorbi_velkorn/audio/sample_landing.h"
#include "hle/audio/audio_service.h"
#include "hle/audio/music_read.h"
#include "hle/disc/io.h"
#include "hle/disc/reader_thread.h"
#include "tests/hle/audio/music_fixture.h"

namespace qr::audiotest {
namespace {

using namespace std::chrono_literals;
using Phase = audio::AudioService::Phase;

uint32_t Errors(audio::AudioService& s) { return uint32_t(s.Count().music_errors); }

TEST_F(MusicTest, RefusedBindings) {
  audio::AudioService& s = Make();
  s.ReadMusic(256, 0, 16);
  s.ReadMusic(-1, 0, 16);
  // File numbers run from 0 to 255, so both calls are refused and counted.
  EXPECT_EQ(Errors(s), 2u);
  s.ReadMusic(file_, Windows::kVag, Windows::kVagBytes);
  struct Case {
    const char* label;
    int32_t file, stream;
    uint32_t voice_word;
  } cases[] = {
      {"group 5", file_, 0, 0x50000}, {"voice 48", file_, 0, 48}, {"stream 48", file_, 48, 1},
      {"file 256", 256, 0, 1},        {"file -1", -1, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.StreamMusic(c.file, c.stream, c.voice_word, 4096, false), -1) << c.label;
    // A bad argument is refused before the stream is touched, so it stays unbound.
    EXPECT_FALSE(s.stream(0).active) << c.label;
  }
  // Two from ReadMusic and one for each of the five cases.
  EXPECT_EQ(Errors(s), 7u);
  // A file whose window was never recorded.
  EXPECT_EQ(s.StreamMusic(3, 0, 1, 4096, false), -1);
  // Here the arguments are valid and the window is what is missing. The stream is bound all the
  // same and left in the failed phase, so a later PlayMusic is refused and it does not count as
  // playing.
  EXPECT_TRUE(s.stream(0).active);
  EXPECT_EQ(s.stream(0).phase, Phase::kFailed);
  EXPECT_EQ(s.PlayMusic(0), -1);
  EXPECT_EQ(s.IsMusicPlaying(0), 0);
  EXPECT_EQ(s.IsMusicReady(7), 0);
}

TEST_F(MusicTest, BindingsAndTheirValues) {
  audio::AudioService& s = Make();
  s.ReadMusic(file_, Windows::kVag, Windows::kVagBytes);
  ASSERT_EQ(s.StreamMusic(file_, 2, 0x10005, 4096, false), 2);
  const uint64_t first = s.stream(2).generation;
  // Binding the same stream again with equal values is still a new binding: it takes the next
  // generation, and the voice is marked with that number.
  ASSERT_EQ(s.StreamMusic(file_, 2, 0x10005, 4096, false), 2);
  EXPECT_EQ(s.stream(2).generation, first + 1);
  EXPECT_EQ(s.registry().Inspect().voices[5].music_generation, first + 1);
  EXPECT_EQ(s.IsVoiceFree(5), 0);     // reserved, not yet started
  EXPECT_EQ(s.IsMusicPlaying(2), 1);  // Bound counts as playing
  const uint32_t before = Errors(s);
  // The interleave has to be a whole number of 16-byte blocks and not zero. 24 is one and a half
  // blocks.
  for (uint32_t bytes : {0u, 8u, 24u}) s.InterleaveMusic(2, bytes);
  EXPECT_EQ(Errors(s), before + 3);
  s.InterleaveMusic(2, 2048);
  s.SetMusicEnd(2, 1024);
  EXPECT_EQ(s.stream(2).interleave, 2048u);
  EXPECT_EQ(s.stream(2).final_block, 1024u);
  s.PrepareMusic(2);  // reads at once: the window is mono, the interleave unused
  EXPECT_TRUE(s.stream(2).read_issued);
  // Once the read is issued the layout is fixed. The change is refused, counted as an error, and
  // the old value stays.
  s.InterleaveMusic(2, 4096);
  EXPECT_EQ(s.stream(2).interleave, 2048u);
  EXPECT_EQ(Errors(s), before + 4);
}

TEST_F(MusicTest, AStereoWindowPlaysItsTwoTracks) {
  audio::AudioService& s = Make();
  s.ReadMusic(file_, Windows::kStereo, Windows::kStereoBytes);
  ASSERT_EQ(s.StreamMusic(file_, 0, 0x10003, 4096, false), 0);
  s.InterleaveMusic(0, 2048);
  s.SetMusicEnd(0, 1024);
  s.AddMusicChannel(1, 0, 0x10004, 77);
  // A channel points at its primary stream, which holds the tracks for both.
  EXPECT_EQ(s.stream(1).primary, 0);
  EXPECT_EQ(s.stream(1).channel_value, 77u);
  ASSERT_EQ(s.PlayMusic(1), 0);  // the channel names its primary
  ASSERT_NE(s.stream(0).tracks[0], nullptr);
  // Three pairs of blocks, the last holding 1,024 bytes per side: 2,048 + 2,048 + 1,024 = 5,120
  // for each track.
  EXPECT_EQ(s.stream(0).tracks[0]->size(), 5120u);
  EXPECT_EQ(s.stream(0).tracks[1]->size(), 5120u);
  EXPECT_EQ(s.stream(0).phase, Phase::kPlaying);
  EXPECT_EQ(s.stream(1).phase, Phase::kPlaying);
  const auto& voices = s.registry().Inspect().voices;
  // Compares pointers: each voice plays the stream's own buffer, not a copy.
  EXPECT_EQ(voices[3].sample.Capture().data, s.stream(0).tracks[0]);
  EXPECT_EQ(voices[4].sample.Capture().data, s.stream(0).tracks[1]);
  EXPECT_EQ(s.Count().music_starts, 1u);
  EXPECT_EQ(s.PlayMusic(0), 0);  // already playing: nothing changes
  EXPECT_EQ(s.Count().music_starts, 1u);
  // Stopping through the channel ends the whole pair and gives both voices back.
  s.StopMusic(1);
  EXPECT_FALSE(s.stream(0).active);
  EXPECT_FALSE(s.stream(1).active);
  EXPECT_FALSE(s.registry().OwnsVoice(3));
  EXPECT_FALSE(s.registry().OwnsVoice(4));
}

TEST_F(MusicTest, AHeaderSetsThePitchAndAWindowThatEndsFinishes) {
  audio::AudioService& s = Make();
  s.ReadMusic(file_, Windows::kVag, Windows::kVagBytes);
  ASSERT_EQ(s.StreamMusic(file_, 6, 0x20009, 4096, true), 6);
  ASSERT_EQ(s.PlayMusic(6), 0);
  // The header's rate replaces the 4,096 passed in: 22,050 * 4,096 / 48,000 is 1,881.6, cut to
  // 1,881.
  EXPECT_EQ(s.stream(6).pitch, 1881);
  EXPECT_EQ(s.registry().Inspect().voices[9].sample.Capture().params.pitch, 1881);
  const auto& track = *s.stream(6).tracks[0];
  // The 176-byte window less its 48-byte header leaves 8 blocks of 16 bytes.
  ASSERT_EQ(track.size(), 128u);
  // Byte 1 of an ADPCM block holds its flags, and 4 marks the loop start. The last block begins at
  // 112, so its flags are at 113, which the next check writes as 127 - 14.
  EXPECT_EQ(track[1], 4);
  EXPECT_EQ(track[127 - 14], 1);  // the last block ends without repeat
  std::vector<float> buffer;
  // 8 blocks hold 224 samples, which at this pitch last about 488 output frames. That is less than
  // the 800 of one tick, so four ticks are ample.
  for (int tick = 0; tick < 4 && s.IsMusicPlaying(6) == 1; ++tick) s.MixTick(buffer);
  EXPECT_EQ(s.stream(6).phase, Phase::kFinished);
  EXPECT_EQ(s.IsMusicPlaying(6), 0);
}

TEST_F(MusicTest, AHeaderWithoutBlocksIsRefused) {
  audio::AudioService& s = Make();
  s.ReadMusic(file_, Windows::kHeaderOnly, 48);
  ASSERT_EQ(s.StreamMusic(file_, 0, 1, 4096, false), 0);
  testing::internal::CaptureStderr();
  // Binding succeeds because the window's contents are not looked at until the read, which happens
  // here.
  EXPECT_EQ(s.PlayMusic(0), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[quillrun] audio: music window (file " + std::to_string(file_) +
                     " +0x4000, 48 bytes) refused: mono music is not a complete ADPCM extent\n");
  EXPECT_EQ(s.stream(0).phase, Phase::kFailed);
}

// The reader thread on: a prepared window is read in pieces off the game thread; the same window
// read at once must give the same tracks.
class ProgressiveMusicTest : public MusicTest {
 protected:
  void SetUp() override {
    // The variable is set and the cached environment cleared before the base class builds the
    // disc, so that whatever asks later sees the reader switched on.
    setenv("QR_DISC_ASYNC", "1", 1);
    orvo::env::ResetCacheForTesting();
    io::testing::Reset();
    MusicTest::SetUp();
    io::Start();
  }
  void TearDown() override {
    Services::ResetForTest();
    service_.reset();  // gives its jobs back before the reader goes
    io::testing::Reset();
    io::thread::testing::Reset();
    unsetenv("QR_DISC_ASYNC");
    MusicTest::TearDown();
  }
};

TEST_F(ProgressiveMusicTest, PiecesGiveTheTracksOfAReadAtOnce) {
  ASSERT_TRUE(io::Async()) << "the reader thread did not start";
  audio::AudioService& s = Make();
  struct Case {
    uint32_t offset, size, interleave;
  } cases[] = {{Windows::kBigMono, Windows::kBigMonoBytes, 0},
               {Windows::kBigStereo, Windows::kBigStereoBytes, 8192}};
  for (const Case& c : cases) {
    s.ReadMusic(file_, c.offset, c.size);
    // The stream number serves as the voice word too, giving voices 0 and 2, with 1 and 3 for the
    // second channels.
    for (int32_t stream : {0, 2}) {  // 0 at once, 2 in pieces (prepared)
      ASSERT_EQ(s.StreamMusic(file_, stream, uint32_t(stream), 4096, false), stream);
      if (c.interleave != 0) {
        s.InterleaveMusic(stream, c.interleave);
        s.AddMusicChannel(stream + 1, stream, uint32_t(stream + 1), 0);
      }
    }
    ASSERT_EQ(s.PlayMusic(0), 0);
    s.PrepareMusic(2);
    ASSERT_NE(s.music_read(2), nullptr);
    EXPECT_EQ(s.IsMusicReady(2), 1);  // deterministic: ready as soon as the read is issued
    ASSERT_EQ(s.PlayMusic(2), 0);
    EXPECT_EQ(s.stream(2).phase, Phase::kPlaying);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Playback can start before the whole window has landed, so the tracks are compared only after
    // the read is done.
    while (!io::Done(s.music_read(2)) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(io::Done(s.music_read(2))) << "the reader did not finish the window within 20 s";
    for (int t = 0; t < (c.interleave != 0 ? 2 : 1); ++t) {
      ASSERT_NE(s.stream(2).tracks[t], nullptr);
      EXPECT_EQ(*s.stream(2).tracks[t], *s.stream(0).tracks[t]) << c.size << " track " << t;
    }
    s.StopMusic(0);
    s.StopMusic(2);
  }
  // With both streams stopped, no landing may stay registered: it would refer to tracks that are
  // gone.
  EXPECT_FALSE(title::SampleLanding::Active());
}

TEST(MusicLanding, PiecesAndAShortRead) {
  // 768 blocks, 12,288 bytes: three pairs of 2,048-byte blocks. The whole window split in one go
  // is the reference for the pieces.
  const std::vector<uint8_t> window = fixtures::RandomAdpcm(3 * 2 * 2048 / 16, 8);
  title::MusicAsset::Layout layout;
  layout.tracks = 2;
  layout.interleave = 2048;
  layout.final_block = 1024;
  title::MusicAsset::Data whole;
  ASSERT_TRUE(title::MusicAsset::Read(window, layout, &whole, nullptr));
  {
    audio::MusicRead job(layout, 0x8000, window.size());
    // 1,000 divides into neither the 16-byte blocks nor the 2,048-byte interleave, so pieces end
    // in the middle of both. The last piece has 288 bytes.
    for (size_t at = 0; at < window.size(); at += 1000) {
      job.OnChunk(at, window.data() + at, std::min<size_t>(1000, window.size() - at));
      // Ready once both tracks have a first block: the right one starts at byte 2,048.
      if (at == 1000) {
        // 2,000 bytes have landed by now. The right track's first block ends at 2,064, so the next
        // piece, up to 3,000, completes it.
        EXPECT_FALSE(job.landing().ready());
      } else if (at == 2000) {
        EXPECT_TRUE(job.landing().ready());
      }
    }
    job.done = window.size();
    testing::internal::CaptureStderr();
    job.OnDone();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(*job.landing().data().track[0], *whole.track[0]);
    EXPECT_EQ(*job.landing().data().track[1], *whole.track[1]);
    EXPECT_FALSE(job.landing().short_read());
  }
  {
    audio::MusicRead job(layout, 0x8000, window.size());
    // 5,000 bytes cover the first left and right blocks and 904 bytes of the second left one, so
    // the left track's first 2,048 bytes must match the reference.
    job.OnChunk(0, window.data(), 5000);
    job.done = 5000;
    testing::internal::CaptureStderr();
    job.OnDone();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[quillrun] audio: the card gave 5000 of the music window's 12288 bytes (+0x8000)\n");
    EXPECT_TRUE(job.landing().short_read());
    const auto& left = *job.landing().data().track[0];
    EXPECT_EQ(std::vector<uint8_t>(left.begin(), left.begin() + 2048),
              std::vector<uint8_t>(whole.track[0]->begin(), whole.track[0]->begin() + 2048));
    // Position 4,096 of the left track comes from byte 8,192 of the window, well past the 5,000
    // delivered.
    EXPECT_EQ(left[4096], 0);         // what never came is silence
    // The flag byte of the last block, which starts at 5,104. The value 3 is end with repeat,
    // present even though the block's data never came.
    EXPECT_EQ(left[5120 - 15], 3);    // and still ends where the window ends
    EXPECT_FALSE(title::SampleLanding::Active());
  }
  {
    audio::MusicRead job(layout, 0, window.size());
    job.OnChunk(0, window.data(), 40);  // too short to make the tracks
    job.done = window.size();
    testing::internal::CaptureStderr();
    job.OnDone();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(job.landing().short_read());
    EXPECT_EQ(job.landing().data().track_count, 0u);
  }
  // 16 bytes beyond the three pairs do not fit the stereo layout. In mono, 48 bytes are no more
  // than a header's length, while 64 leave room for a block after it.
  EXPECT_FALSE(audio::MusicLanding::Accepted(layout, 12288 + 16));
  EXPECT_TRUE(audio::MusicLanding::Accepted(title::MusicAsset::Layout{}, 64));
  EXPECT_FALSE(audio::MusicLanding::Accepted(title::MusicAsset::Layout{}, 48));
}

// The services go (as between tests) while the stream service stays: its hook on their clock is
// forgotten, so nothing reaches into the freed clock later.
TEST_F(MusicTest, TheStreamServiceForgetsTheClockThatGoes) {
  EXPECT_TRUE(stream::Service().hook_added());
  Services::ResetForTest();
  EXPECT_FALSE(stream::Service().hook_added());
  // The clock is already gone, so this reset must manage without it. TearDown resets the stream
  // service once more.
  stream::Service().Reset();
}

}  // namespace
}  // namespace qr::audiotest
