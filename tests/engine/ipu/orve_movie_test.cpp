/*
 * Runs movies through the orve_movie C interface: bytes are fed in, pictures and sound frames are
 * taken out, and counters and state calls are checked around that. The fixture class encodes one
 * short MPEG-2 video, which its tests wrap in packs with their own packet sizes and sound tracks.
 * Feeding already demultiplexes and decodes up to the picture limit; taking a picture lets
 * decoding go on. A movie has ended when its input has ended and no picture is left, even if sound
 * is still queued.
 */
#include "engine/ipu/orve_movie.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "engine/base/whole_file.h"
#include "engine/log/logger.h"
#include "tests/fixtures/movie/movie_writer.h"
#include "tests/fixtures/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qr::fixtures::Rgb;

// Each becomes one picture of that colour, in this order; the picture tests compare by index.
const std::vector<Rgb> kColours = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 220, 40},
                                   {40, 200, 220}, {128, 128, 128}, {250, 250, 250}, {20, 20, 20}};

// Owns the handle: the movie is destroyed at the end of the scope, also when an ASSERT leaves the
// test early.
struct Movie {
  explicit Movie(const orve_movie_config* config) : m(orve_movie_create(config)) {}
  ~Movie() { orve_movie_destroy(m); }
  orve_movie_counters Counts() const {
    orve_movie_counters c;
    orve_movie_counts(m, &c);
    return c;
  }
  orve_movie* m;
};

void FeedInPieces(orve_movie* m, const Bytes& file, size_t piece) {
  for (size_t at = 0; at < file.size(); at += piece) {
    orve_movie_feed(m, file.data() + at, std::min(piece, file.size() - at));
  }
}

// The video without its sequence end, so the sound packets of later packs are read too.
Bytes Unended(const Bytes& video) { return Bytes(video.begin(), video.end() - 4); }

bool Near(int a, int b, int tolerance) { return std::abs(a - b) <= tolerance; }

class OrveMovie : public testing::Test {
 protected:
  // gtest calls this once before the first test of the class, so the video is encoded once; the
  // tests share it and only read it.
  static void SetUpTestSuite() {
    video_ = new Bytes(qr::fixtures::EncodeMpeg2(kColours));
    ASSERT_FALSE(video_->empty()) << "libavcodec's MPEG-2 encoder is missing";
  }
  static void TearDownTestSuite() { delete video_; }
  static Bytes* video_;
};
Bytes* OrveMovie::video_ = nullptr;

TEST_F(OrveMovie, PicturesHaveTheirColours) {
  const Bytes file = qr::fixtures::PssMovie(*video_, {});
  const orve_movie_config config{-1, 16, 0};
  Movie movie(&config);
  EXPECT_EQ(orve_movie_fps(movie.m), 0.0);
  FeedInPieces(movie.m, file, 4096);
  orve_movie_end_input(movie.m);
  EXPECT_TRUE(orve_movie_input_ended(movie.m));
  EXPECT_EQ(orve_movie_pictures_ready(movie.m), kColours.size());
  EXPECT_EQ(orve_movie_fps(movie.m), 25.0);
  for (size_t n = 0; n < kColours.size(); ++n) {
    // The input has ended, but the movie has not while a picture waits to be taken.
    EXPECT_FALSE(orve_movie_ended(movie.m)) << n;
    orve_movie_picture p{};
    ASSERT_TRUE(orve_movie_take_picture(movie.m, &p)) << n;
    ASSERT_EQ(p.width, 64);
    ASSERT_EQ(p.height, 48);
    ASSERT_EQ(p.is_yuv, 0u);
    ASSERT_EQ(p.yuv, nullptr);
    // First, middle and last pixel of 64 by 48: 0, 1567 (row 24, column 31) and 3071, each four
    // bytes of RGBA.
    for (int at : {0, 64 * 24 + 31, 64 * 48 - 1}) {
      const uint8_t* px = p.rgba + 4 * at;
      EXPECT_TRUE(Near(px[0], kColours[n].r, 6) && Near(px[1], kColours[n].g, 6) &&
                  Near(px[2], kColours[n].b, 6))
          << "picture " << n << " pixel " << at << ": " << int(px[0]) << " " << int(px[1]) << " "
          << int(px[2]);
      EXPECT_EQ(px[3], 255);
    }
  }
  orve_movie_picture p{};
  EXPECT_FALSE(orve_movie_take_picture(movie.m, &p));
  EXPECT_TRUE(orve_movie_ended(movie.m));
  const orve_movie_counters c = movie.Counts();
  EXPECT_EQ(c.bytes_fed, file.size());
  EXPECT_EQ(c.video_bytes, video_->size());
  EXPECT_EQ(c.pictures_decoded, kColours.size());
  EXPECT_EQ(c.pictures_taken, kColours.size());
  // Rounded up, with up to 2000 video bytes in a pack: a 2001st byte needs another one.
  EXPECT_EQ(c.packs, (video_->size() + 1999) / 2000);
}

TEST_F(OrveMovie, AFullPictureQueueHoldsTheVideoBack) {
  // Packets smaller than a picture, so no packet completes two.
  const Bytes file = qr::fixtures::PssMovie(*video_, {}, {40, 1500, true});
  // A limit of 0 or below falls back to 4 pictures.
  struct Case {
    int32_t limit;
    uint32_t held;
  } cases[] = {{2, 2}, {0, 4}, {-3, 4}};
  for (const Case& c : cases) {
    const orve_movie_config config{-1, c.limit, 0};
    Movie movie(&config);
    // The sequence end sits in the last packet: the demultiplexer reads every byte and then stops.
    EXPECT_EQ(orve_movie_feed(movie.m, file.data(), file.size()), c.held) << c.limit;
    EXPECT_TRUE(orve_movie_input_ended(movie.m)) << c.limit;
    EXPECT_EQ(movie.Counts().packs, (video_->size() + 39) / 40) << c.limit;
    // Video that is demultiplexed but held back from the decoder is not in video_bytes, although
    // its packs are already counted.
    EXPECT_LT(movie.Counts().video_bytes, video_->size()) << c.limit;
    // Feeding nothing reports the ready count again and must not decode past the limit.
    EXPECT_EQ(orve_movie_feed(movie.m, nullptr, 0), c.held) << c.limit;
    // A take frees a slot: the held-back video is decoded again (in pieces of 64 KiB, so these
    // small pictures all come at once).
    const uint64_t held_at = movie.Counts().video_bytes;
    orve_movie_picture p{};
    ASSERT_TRUE(orve_movie_take_picture(movie.m, &p));
    EXPECT_EQ(movie.Counts().video_bytes, video_->size()) << c.limit;
    EXPECT_GT(movie.Counts().video_bytes, held_at) << c.limit;
    size_t taken = 1;
    while (orve_movie_take_picture(movie.m, &p)) ++taken;
    EXPECT_EQ(taken, kColours.size()) << c.limit;
    EXPECT_TRUE(orve_movie_ended(movie.m)) << c.limit;
  }
}

TEST_F(OrveMovie, LimitedRangePicturesCanStayYuv) {
  const Bytes file = qr::fixtures::PssMovie(*video_, {});
  // With the last field 1 the picture arrives in `yuv` and `rgba` is null; with 0 it is the
  // reverse.
  const orve_movie_config config{-1, 16, 1};
  Movie movie(&config);
  orve_movie_feed(movie.m, file.data(), file.size());
  for (size_t n = 0; n < kColours.size(); ++n) {
    orve_movie_picture p{};
    ASSERT_TRUE(orve_movie_take_picture(movie.m, &p));
    ASSERT_EQ(p.is_yuv, 1u);
    ASSERT_EQ(p.rgba, nullptr);
    uint8_t y, u, v;
    qr::fixtures::RgbToYuv(kColours[n], &y, &u, &v);
    const uint8_t* planes = p.yuv;
    // The planes follow one another: Y from 0 (64 * 48 bytes), U from 3072 and V from 3840 (32 *
    // 24 bytes each). The V sample checked is at 4607, the last byte of the picture.
    EXPECT_TRUE(Near(planes[64 * 20 + 10], y, 2)) << n;
    EXPECT_TRUE(Near(planes[64 * 48 + 32 * 10 + 5], u, 2)) << n;
    EXPECT_TRUE(Near(planes[64 * 48 + 32 * 24 + 32 * 23 + 31], v, 2)) << n;
  }
}

TEST_F(OrveMovie, SoundOfTheKeptTrack) {
  const std::vector<int16_t> a = qr::fixtures::SoundFrames(1024, 1), b = qr::fixtures::SoundFrames(768, 2);
  // Packets carry up to 100 video bytes or 700 sound bytes; the sound streams get track numbers 0
  // and 1 by their position in the list.
  const Bytes file = qr::fixtures::PssMovie(
      Unended(*video_), {qr::fixtures::SoundStream(a), qr::fixtures::SoundStream(b)}, {100, 700, true});
  const orve_movie_config config{1, 16, 0};
  Movie movie(&config);
  EXPECT_FALSE(orve_movie_has_audio(movie.m));
  FeedInPieces(movie.m, file, 3000);
  EXPECT_TRUE(orve_movie_has_audio(movie.m));
  EXPECT_FALSE(orve_movie_audio_disabled(movie.m));
  ASSERT_EQ(orve_movie_pcm_queued(movie.m), 768u);
  std::vector<int16_t> got(2 * 1000, 0);
  EXPECT_EQ(orve_movie_pcm_read(movie.m, got.data(), 100), 100u);
  // 100 frames are 200 samples, hence the offset. A request for more than is queued returns what
  // is left: 768 - 100 = 668.
  EXPECT_EQ(orve_movie_pcm_read(movie.m, got.data() + 200, 1000), 668u);
  got.resize(2 * 768);
  EXPECT_EQ(got, b);
  EXPECT_EQ(orve_movie_pcm_read(movie.m, got.data(), 10), 0u);
  const orve_movie_counters c = movie.Counts();
  // Stream `a` is 32 + 1024 * 4 = 4128 bytes, so 6 packets of up to 700; stream `b` is 3104 bytes,
  // so 5.
  const uint64_t packets0 = (qr::fixtures::SoundStream(a).size() + 699) / 700;
  const uint64_t packets1 = (qr::fixtures::SoundStream(b).size() + 699) / 700;
  EXPECT_EQ(c.audio_packets, packets0 + packets1);
  EXPECT_EQ(c.audio_other_track_packets, packets0);
  EXPECT_EQ(c.pcm_frames_pushed, 768u);
  EXPECT_EQ(c.pcm_frames_read, 768u);
}

TEST_F(OrveMovie, SoundThatIsRefusedOrAlone) {
  const std::vector<int16_t> frames = qr::fixtures::SoundFrames(512, 3);
  {
    const Bytes file =
        qr::fixtures::PssMovie(Unended(*video_), {qr::fixtures::SoundStream(frames, {16, 1, 44100, 2, 512})}, {100, 500, true});
    // A null config gives default settings that still look at the sound: it is the 44,100 Hz
    // header that disables it here.
    Movie movie(nullptr);
    orve_movie_feed(movie.m, file.data(), file.size());
    EXPECT_TRUE(orve_movie_audio_disabled(movie.m));
    EXPECT_FALSE(orve_movie_has_audio(movie.m));
    EXPECT_EQ(orve_movie_pcm_queued(movie.m), 0u);
    EXPECT_GT(orve_movie_pictures_ready(movie.m), 0u);
  }
  {
    // No video: the movie has ended once its input has.
    const Bytes file = qr::fixtures::PssMovie({}, {qr::fixtures::SoundStream(frames)}, {2000, 2000, false});
    Movie movie(nullptr);
    orve_movie_feed(movie.m, file.data(), file.size());
    // Without video there is no sequence end to close the input, so orve_movie_end_input() has to.
    EXPECT_FALSE(orve_movie_ended(movie.m));
    orve_movie_end_input(movie.m);
    EXPECT_TRUE(orve_movie_ended(movie.m));
    // Unread sound does not delay the end; it stays queued.
    EXPECT_EQ(orve_movie_pcm_queued(movie.m), 512u);
    EXPECT_EQ(orve_movie_fps(movie.m), 0.0);
  }
}

TEST_F(OrveMovie, DamagedVideoLosesPicturesOnly) {
  Bytes damaged = *video_;
  // Changes every third byte from one third to one half of the video; XOR with a non-zero value
  // never leaves a byte as it was.
  for (size_t at = damaged.size() / 3; at < damaged.size() / 2; at += 3) damaged[at] ^= 0x5A;
  const Bytes file = qr::fixtures::PssMovie(damaged, {});
  const orve_movie_config config{-1, 64, 0};
  Movie movie(&config);
  FeedInPieces(movie.m, file, 777);
  orve_movie_end_input(movie.m);
  // There is no lower bound, as damage may cost pictures; up to 10 are accepted.
  EXPECT_LE(orve_movie_pictures_ready(movie.m), kColours.size() + 2);
  orve_movie_picture p{};
  while (orve_movie_take_picture(movie.m, &p)) {
    ASSERT_GT(p.width, 0);
  }
  EXPECT_TRUE(orve_movie_ended(movie.m));
}

TEST_F(OrveMovie, DecoderFailuresAreWarningsInTheLog) {
  // Pictures without the sequence header before them: the decoder refuses them.
  size_t first_picture = 0;
  // Finds the first picture start code, bytes 00 00 01 00. The bound keeps all four index reads
  // inside the video.
  while (first_picture + 4 < video_->size() &&
         !((*video_)[first_picture] == 0 && (*video_)[first_picture + 1] == 0 &&
           (*video_)[first_picture + 2] == 1 && (*video_)[first_picture + 3] == 0)) {
    ++first_picture;
  }
  const Bytes file =
      qr::fixtures::PssMovie(Bytes(video_->begin() + ptrdiff_t(first_picture), video_->end()), {});
  qr::fixtures::TempDir dir;
  orvo::log::Logger& log = orvo::log::Logger::Instance();
  log.Start(dir / "movie.log", orvo::log::Level::kWarn, false);
  {
    Movie movie(nullptr);
    orve_movie_feed(movie.m, file.data(), file.size());
    orve_movie_end_input(movie.m);
    EXPECT_EQ(orve_movie_pictures_ready(movie.m), 0u);
    EXPECT_TRUE(orve_movie_ended(movie.m));
  }
  // The file is read back below, so whatever the logger still holds has to be written first.
  log.Flush();
  log.Start("", orvo::log::Level::kQuiet, false);
  std::string text;
  ASSERT_TRUE(orvo::file::ReadWhole(dir / "movie.log", 1 << 20, &text, nullptr));
  // The part after "failed:" is FFmpeg's own wording for invalid data, so this check depends on
  // the library as well as on the log format.
  EXPECT_NE(text.find("[IPU] video decoder: avcodec_send_packet failed: Invalid data found when "
                      "processing input\n"),
            std::string::npos)
      << text;
}

TEST(OrveMovieNull, EveryCallAcceptsNull) {
  orve_movie_counters c;
  // Filled with a non-zero pattern first, so the zeros checked below must have been written by the
  // call.
  std::memset(&c, 0xAB, sizeof c);
  orve_movie_counts(nullptr, &c);
  EXPECT_EQ(c.bytes_fed, 0u);
  EXPECT_EQ(c.pcm_frames_read, 0u);
  orve_movie_picture p{};
  int16_t pcm[4];
  const uint8_t byte = 0;
  EXPECT_EQ(orve_movie_feed(nullptr, &byte, 1), 0u);
  orve_movie_end_input(nullptr);
  EXPECT_EQ(orve_movie_pictures_ready(nullptr), 0u);
  EXPECT_FALSE(orve_movie_take_picture(nullptr, &p));
  EXPECT_FALSE(orve_movie_input_ended(nullptr));
  EXPECT_FALSE(orve_movie_ended(nullptr));
  EXPECT_EQ(orve_movie_fps(nullptr), 0.0);
  EXPECT_FALSE(orve_movie_has_audio(nullptr));
  EXPECT_FALSE(orve_movie_audio_disabled(nullptr));
  EXPECT_EQ(orve_movie_pcm_queued(nullptr), 0u);
  EXPECT_EQ(orve_movie_pcm_read(nullptr, pcm, 2), 0u);
  orve_movie_destroy(nullptr);
  // From here the movie is real, made with a null config, and the output and input pointers are
  // null instead.
  orve_movie* m = orve_movie_create(nullptr);
  EXPECT_FALSE(orve_movie_take_picture(m, nullptr));
  EXPECT_EQ(orve_movie_pcm_read(m, nullptr, 2), 0u);
  EXPECT_EQ(orve_movie_feed(m, nullptr, 5), 0u);
  orve_movie_counts(m, nullptr);
  orve_movie_destroy(m);
}

TEST(OrveMovieVersion, IsLibavcodecsOwn) {
  const unsigned v = avcodec_version();
  // The number packs major, minor and micro, the last two in 8 bits each: 0x010203 reads as
  // "1.2.3".
  EXPECT_EQ(std::string(orve_movie_decoder_version()),
            std::to_string(v >> 16) + "." + std::to_string((v >> 8) & 0xFF) + "." +
                std::to_string(v & 0xFF));
  // The library loaded at run time must have the major version of the headers compiled against.
  EXPECT_EQ(v >> 16, unsigned(LIBAVCODEC_VERSION_MAJOR));
  EXPECT_EQ(orve_movie_decoder_version(), orve_movie_decoder_version());
}

}  // namespace
