// The disc's movie on the road: the first logo screen plays the movie the data image's movie table
// names (tests/fixtures/movie/title_movie.h, made at test time with libavcodec's MPEG-2 encoder),
// its pictures presented and its sound mixed; --skip-movies skips it; damaged copies end as fewer
// pictures, no sound or no movie, never a trap.
#include <string>
#include <vector>

#include "tests/fixtures/movie/title_movie.h"
#include "tests/fixtures/ppm.h"
#include "tests/integration/title_road.h"

namespace title_road {

namespace {

using qr::fixtures::kTitleMovieColours;
using qr::fixtures::MovieFields;

// The bare disc with the movie: MallowbyLogo from 349 to 437 (QuorrelLogo), the movie's pictures
// presented from 388 to 431, LoadingTitle from 445. Skipped, the logo screen holds for its delay
// and fade alone: 43 boundaries.
constexpr int kLogoStart = 349, kLogoEnd = 437, kSkippedStay = 43;
constexpr int kStop = 450;
constexpr int kFirstHalf = 398;   // a present of the movie's first colour
constexpr int kSecondHalf = 424;  // one of its second
constexpr char kOpened[] = "[quillrun] movie: \\Mallowby.pss;1 opened: ";

uint32_t Pixel(const qr::fixtures::Rgb& c) { return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16; }

// How many pixels of `path` are shades of `colour`, and how many it has.
std::pair<int, int> ShadesIn(const std::string& path, uint32_t colour) {
  qr::fixtures::Ppm picture;
  if (!picture.Read(path)) return {0, 0};
  int n = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) n += IsShadeOf(picture.At(x, y), colour) ? 1 : 0;
  }
  return {n, picture.width * picture.height};
}

// The middle pixel of a picture, for the failure's message.
std::string CentrePixel(const std::string& path) {
  qr::fixtures::Ppm picture;
  if (!picture.Read(path)) return "no picture";
  char text[32];
  std::snprintf(text, sizeof text, "middle 0x%06x", picture.At(picture.width / 2, picture.height / 2));
  return text;
}

// How long the run stayed on the first logo screen (boundaries), -1 when it never left it.
int LogoStay(const Road& road) {
  for (size_t n = 0; n + 1 < road.states.size(); ++n) {
    if (road.states[n] == "MallowbyLogo") return road.entered[n + 1] - road.entered[n];
  }
  return -1;
}

// The audio hash's chunks that are not silence.
std::vector<int> SoundingChunks(const std::string& ahash) {
  std::vector<int> out;
  const std::string silent = SilentChunk();
  for (const auto& [n, hash] : Chunks(ahash)) {
    if (hash != silent) out.push_back(n);
  }
  return out;
}

qr::fixtures::TitleDisc MovieDisc(const MovieFields& fields = {}) {
  qr::fixtures::TitleDisc disc;
  qr::fixtures::PlaceTitleMovie(&disc, fields);
  return disc;
}

}  // namespace

TEST_F(TitleRoad, TheLogoScreenPlaysTheDiscsMovieAndSkipMoviesSkipsIt) {
  const qr::fixtures::TitleDisc disc = MovieDisc();
  harness_ = true;
  const std::string save = "QR_HARNESS_SAVE_AT=" + std::to_string(kFirstHalf) + "," + std::to_string(kSecondHalf);
  const Road played = Run(disc, kStop, save);
  ExpectRanOn(played, "LoadingTitle", std::string(kOpened) + "105686 bytes, 128x112 @ 25.000 fps, sound track 0 (PCM 48 kHz)");
  // The logo screen held for the movie's 0.8 s (and its fades).
  EXPECT_EQ(LogoStay(played), kLogoEnd - kLogoStart) << Joined(played.states);
  // Every picture the movie holds presented, the whole sound track mixed.
  EXPECT_TRUE(Has(played.err, "opens=1 failed=0 skipped=0 closes=1")) << played.err;
  EXPECT_TRUE(Has(played.err, "pictures decoded=20 queued=20 uploaded=20 presents=20")) << played.err;
  EXPECT_TRUE(Has(played.err, "pcm frames=24064 ")) << played.err;
  // The pictures: the whole screen the movie's first colour, then its second.
  const std::pair<int, int> first = ShadesIn(HarnessPath(PictureName(kFirstHalf)), Pixel(kTitleMovieColours[0]));
  const std::pair<int, int> second = ShadesIn(HarnessPath(PictureName(kSecondHalf)), Pixel(kTitleMovieColours[1]));
  EXPECT_GT(first.second, 0);
  EXPECT_EQ(first.first, first.second);
  EXPECT_EQ(second.first, second.second) << CentrePixel(HarnessPath(PictureName(kSecondHalf)));
  // The sound: the disc is silent until the menus' first press, so the chunks that sound are the
  // movie's (its 0.5 s track: five or six chunks of 4,800 frames while the logo screen plays it).
  const std::vector<int> sounding = SoundingChunks(HarnessFile("audio.ahash"));
  ASSERT_GE(sounding.size(), 5u) << HarnessFile("audio.ahash");
  EXPECT_LE(sounding.size(), 6u);
  EXPECT_GE(sounding.front(), kLogoStart / 6);  // not before MallowbyLogo
  EXPECT_LE(sounding.back(), kLogoEnd / 6);     // nor after it
  const std::string played_frames = HarnessFile("frames.fhash");

  // --skip-movies: opened without a decoder, nothing presented, nothing mixed.
  const Road skipped = Run(disc, kStop, save, "--skip-movies");
  ExpectRanOn(skipped, "LoadingTitle", "[quillrun] movie: \\Mallowby.pss;1 skipped (skip movies)");
  EXPECT_FALSE(Has(skipped.err, kOpened)) << skipped.err;
  EXPECT_TRUE(Has(skipped.err, "presents=0 ")) << skipped.err;
  EXPECT_EQ(LogoStay(skipped), kSkippedStay) << Joined(skipped.states);
  EXPECT_TRUE(SoundingChunks(HarnessFile("audio.ahash")).empty()) << HarnessFile("audio.ahash");
  EXPECT_EQ(ShadesIn(HarnessPath(PictureName(kFirstHalf)), Pixel(kTitleMovieColours[0])).first, 0);
  EXPECT_NE(HarnessFile("frames.fhash"), played_frames);
}

// Damaged movies (one a run): the run goes on through both logo screens to the title's loading with
// the movie's line, no trap.
TEST_F(TitleRoad, ADamagedMovieNeverTrapsTheGame) {
  struct Case {
    const char* name;
    MovieFields fields;
    const char* line;
    const char* counts;  // the movie player's end line
  };
  const Case cases[] = {
      // The video's bytes noise after its first quarter: the pictures before it (the decoder
      // conceals what it can and the stream ends), the sound of the packs read until then.
      {"video noise", {.video_garbage = true}, "sound track 0 (PCM 48 kHz)",
       "pictures decoded=5 queued=5 uploaded=5 presents=5 "},
      // The sound's header of another version: the movie plays without its sound.
      {"sound header", {.sound_version = 2}, "sound track 0 (unsupported format)",
       "presents=20 draws=18 fields=45 bytes=105686; pcm frames=0 "},
      // The file cut inside its third pack: one picture.
      {"cut", {.cut = 5000}, "opened: 5000 bytes", "pictures decoded=1 "},
      // An empty file: the table's name finds nothing to play.
      {"empty", {.empty = true}, "[quillrun] movie: \\Mallowby.pss;1 not on the disc: not played",
       "opens=1 failed=1 skipped=0 closes=0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Road road = Run(MovieDisc(c.fields), kStop);
    ExpectRanOn(road, "LoadingTitle", c.line);
    EXPECT_TRUE(Has(road.err, "MallowbyLogo")) << road.err;
    EXPECT_TRUE(Has(road.err, "QuorrelLogo")) << road.err;
    EXPECT_TRUE(Has(road.err, c.counts)) << road.err;
  }
}

}  // namespace title_road
