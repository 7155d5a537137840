/*
 * Tests the decoder that reads a movie from the disc volume and decodes it on the caller's thread.
 * Each Pump reads the next piece of the file and feeds it in, giving false once the input is
 * finished; pictures and sound then wait inside until they are taken. The movies are small
 * generated files padded with zeros, so the number of pieces can be chosen without changing the
 * content. The last test covers the environment switch that asks for the movie thread instead.
 */
#include "hle/movie/sync_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/host/iso_fs.h"
#include "tests/fixtures/env_scope.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/movie/movie_writer.h"
#include "tests/fixtures/temp_dir.h"

namespace qr::movie {
namespace {

using Bytes = std::vector<uint8_t>;

// A movie of four pictures and a little sound, padded with zeros to `size` bytes (nothing after
// the program end is parsed).
Bytes MovieOfSize(size_t size) {
  const Bytes video = fixtures::EncodeMpeg2({{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {90, 90, 90}},
                                            {64, 48, 25, 1, false});
  Bytes file = fixtures::PssMovie(video, {fixtures::SoundStream(fixtures::SoundFrames(600, 2))},
                                  {100, 400, true});
  // A smaller size would cut the movie, so callers must ask for at least its own length.
  file.resize(size, 0);
  return file;
}

class SyncDecoderTest : public testing::Test {
 protected:
  // Puts `file` on a disc image as MOVIE/A.PSS and opens the volume.
  void Disc(const Bytes& file) {
    fixtures::IsoWriter iso;
    iso.AddFile("MOVIE/A.PSS", std::string(file.begin(), file.end()));
    ASSERT_TRUE(iso.Write(dir_ / "disc.iso"));
    ASSERT_TRUE(volume_.Open(dir_ / "disc.iso", nullptr));
    ASSERT_TRUE(volume_.Find("MOVIE/A.PSS", &entry_));
  }
  // The size is what the decoder is told, not what the volume says, which lets a test claim more
  // than there is.
  std::unique_ptr<SyncDecoder> Decoder(uint32_t size) {
    const orve_movie_config config{-1, 3, 0};
    return std::make_unique<SyncDecoder>(orve_movie_create(&config), volume_,
                                         uint64_t(entry_.sector) * 2048, size);
  }

  fixtures::TempDir dir_;
  orvo::app::IsoFs volume_;
  orvo::app::IsoFs::Entry entry_;
};

TEST_F(SyncDecoderTest, TheFileIsReadInPiecesOf128KiB) {
  struct Case {
    uint32_t size;
    std::vector<uint32_t> pieces;
  } cases[] = {{300000, {131072, 131072, 37856}}, {262144, {131072, 131072}}, {5000, {5000}}};
  // The second size is exactly two pieces and must not give an empty third one; the last fits in
  // one short piece.
  for (const Case& c : cases) {
    Disc(MovieOfSize(c.size));
    std::unique_ptr<SyncDecoder> d = Decoder(c.size);
    std::vector<uint32_t> pieces;
    // Starts at a value that cannot be left over from a pump, so the 0 checked below must have
    // been written by the final call.
    uint32_t bytes = 7;
    while (d->Pump(&bytes)) pieces.push_back(bytes);
    EXPECT_EQ(bytes, 0u) << c.size;
    EXPECT_EQ(pieces, c.pieces) << c.size;
    EXPECT_TRUE(d->InputDone()) << c.size;
    EXPECT_EQ(d->ReadCursor(), c.size) << c.size;
    EXPECT_FALSE(d->Pump(&bytes)) << c.size;
    // The next case writes and opens a new image under the same name.
    volume_.Close();
  }
}

TEST_F(SyncDecoderTest, GivesWhatTheMovieDecoderGives) {
  const Bytes file = MovieOfSize(20000);
  Disc(file);
  std::unique_ptr<SyncDecoder> d = Decoder(uint32_t(file.size()));
  EXPECT_FALSE(d->Threaded());
  // The rate is unknown until the video's header has been decoded, so it is 0 before the first
  // pump.
  EXPECT_EQ(d->Fps(), 0.0);
  uint32_t bytes = 0;
  while (d->Pump(&bytes)) {
  }
  EXPECT_TRUE(d->HasAudio());
  EXPECT_FALSE(d->AudioDisabled());
  EXPECT_EQ(d->Fps(), 25.0);
  std::vector<int16_t> pcm(2 * 600);
  // 600 frames need three blocks of 256. The read below takes only the 600, so 168 frames of
  // silence stay queued.
  EXPECT_EQ(d->PcmQueued(), 768u);  // three whole blocks, the last padded with silence
  EXPECT_EQ(d->PcmRead(pcm.data(), 600), 600u);
  EXPECT_EQ(pcm, fixtures::SoundFrames(600, 2));
  int taken = 0;
  Picture p;
  while (d->PicturesReady() > 0) {
    ASSERT_TRUE(d->TakePicture(&p));
    EXPECT_EQ(p.width, 64);
    // Four bytes for each pixel, with no padding between lines.
    EXPECT_EQ(p.rgba.size(), 64u * 48 * 4);
    ++taken;
  }
  EXPECT_EQ(taken, 4);
  EXPECT_FALSE(d->TakePicture(&p));
  // The end does not wait for the sound: the silent rest is still unread at this point.
  EXPECT_TRUE(d->Ended());
}

TEST_F(SyncDecoderTest, AShortReadEndsTheInput) {
  const Bytes file = MovieOfSize(5000);
  Disc(file);
  // The file claims more than the volume holds: the read comes back short and ends the input.
  const uint64_t past = volume_.ImageBytes() - uint64_t(entry_.sector) * 2048;
  // The claimed size goes 100000 bytes past the end of the image, so the decoder would expect more
  // input after the short read.
  std::unique_ptr<SyncDecoder> d = Decoder(uint32_t(past + 100000));
  uint32_t bytes = 0;
  // The short piece still counts as a successful pump, because its data was used; only the next
  // call gives false.
  EXPECT_TRUE(d->Pump(&bytes));
  EXPECT_LT(bytes, kPieceBytes);
  EXPECT_TRUE(d->InputDone());
  EXPECT_FALSE(d->Pump(&bytes));
  EXPECT_EQ(d->PicturesReady(), 4);  // what came is decoded to its end
}

TEST(MovieThreadSwitch, IsOnWhenItBeginsWith1) {
  EXPECT_FALSE(MovieThreadWanted());  // tests run without it
  struct Case {
    const char* value;
    bool on;
  } cases[] = {{"", false}, {"0", false}, {"yes", false}, {"1", true}, {"10", true}};
  for (const Case& c : cases) {
    fixtures::EnvScope scope("QR_MOVIE_THREAD", c.value);
    EXPECT_EQ(MovieThreadWanted(), c.on) << c.value;
  }
}

}  // namespace
}  // namespace qr::movie
