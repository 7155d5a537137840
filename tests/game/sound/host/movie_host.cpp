// Host side of the movie controller tests: a disc holding one short movie (FMV/INTRO.PSS, ten
// 64 x 48 pictures at 25 fps with sound on track 0), made with the movie fixtures' writer, for the
// product's movie player. Other names on it are missing files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hle/movie/movie_player.h"
#include "tests/fixtures/movie/movie_writer.h"
#include "tests/game/kit/game_data.h"
#include "tests/game/kit/host_disc.h"
#include "tests/game/kit/module_test.h"

namespace {

std::string IntroMovie() {
  using qr::fixtures::Rgb;
  const std::vector<Rgb> colours = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 220, 40},
                                    {40, 200, 220}, {128, 128, 128}, {250, 250, 250}, {20, 20, 20},
                                    {90, 10, 160}, {10, 90, 60}};
  qr::fixtures::VideoOptions v;
  v.sequence_end = false;
  const std::vector<uint8_t> video = qr::fixtures::EncodeMpeg2(colours, v);
  const std::vector<uint8_t> sound =
      qr::fixtures::SoundStream(qr::fixtures::SoundFrames(8000, 1));
  const std::vector<uint8_t> pss = qr::fixtures::PssMovie(video, {sound}, {60, 5000, true});
  return std::string(pss.begin(), pss.end());
}

}  // namespace

QR_MODULE_SETUP("MovieController") {
  qr::testkit::WriteCasingTable(run.image);  // the disc path is upper-cased with it
  static const std::string movie = IntroMovie();
  ASSERT_FALSE(movie.empty());
  std::string error;
  ASSERT_TRUE(qr::testkit::UseDisc({{"FMV/INTRO.PSS", movie}}, qr::testkit::StreamLanding::kInstant,
                                   qr::testkit::ImageMaker::kIsoWriter, &error))
      << error;
}

// The host player got the disc path the controller built from the lower-case name.
QR_MODULE_CHECK("MovieController.StartOpensTheMovieAndLendsTheSound") {
  const qr::testkit::FakeCall* open = run.fakes.Find("orve_movie_open", 0);
  ASSERT_NE(open, nullptr);
  const qr::movie::MoviePlayer::Player* player = qr::movie::Service().slot(uint32_t(open->args[0]));
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->name, "\\FMV\\INTRO.PSS;1");
}

// A name and an extension of one letter each keep their letters in the path.
QR_MODULE_CHECK("MovieController.APathOfOneLetterParts") {
  const qr::testkit::FakeCall* open = run.fakes.Find("orve_movie_open", 0);
  ASSERT_NE(open, nullptr);
  const qr::movie::MoviePlayer::Player* player = qr::movie::Service().slot(uint32_t(open->args[0]));
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->name, "\\A.X;1");
}
