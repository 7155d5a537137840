/*
 * Saves movie players to a byte payload, restores them and compares what comes back, including
 * after bytes of the payload have been changed. A payload is a header followed by one record for
 * each player; it holds positions and counts instead of pictures, so a restore opens the movie
 * again and decodes up to the saved place. Most cases restore into a new player, so that what they
 * find can only come from the payload. The refused payloads go to the playing one instead, whose
 * state must survive.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/bytes.h"
#include "hle/movie/movie_player.h"
#include "tests/hle/movie/movie_fixture.h"

namespace qr::movietest {
namespace {

using movie::MoviePlayer;
using Bytes = std::vector<uint8_t>;

// The version takes 4 bytes, the skip flag is byte 4 and the number of players takes the 4 bytes
// from offset 5: 4 + 1 + 4 = 9.
constexpr size_t kHeader = 9;

void Put32(Bytes& b, size_t at, uint32_t v) { orvo::bytes::Store32(b.data() + at, v); }

class MovieSectionTest : public PlayerTest {
 protected:
  // A movie played to frames 5 and uploads 5: picture 4 on screen, 5 queued, 6 pending.
  Bytes SaveAfterFivePictures(uint32_t pcm_frames = 0) {
    Start(kId, "MOVIES/A.PSS");
    player().StartSound(kId, 0.75f);
    for (int i = 0; i < 5; ++i) {
      player().Step(kId);
      player().QueuePicture(kId);
    }
    std::vector<int16_t> pcm(2 * 1000);
    // Each pass steps the movie and then takes at most 1000 frames, fewer at the end, so the total
    // is exactly pcm_frames. That must not exceed the 20000 frames of the movie, or the loop would
    // wait for sound that never comes.
    for (uint32_t done = 0; done < pcm_frames;) {
      player().Step(kId);
      done += uint32_t(player().Pop(pcm.data(), int(std::min(1000u, pcm_frames - done))));
    }
    Bytes payload;
    player().Serialize(payload);
    return payload;
  }
  // Restores into a fresh player; stderr is returned.
  std::string RestoreFresh(const Bytes& payload, bool expect = true) {
    // The old player is replaced and the old quads are dropped, so any quad seen afterwards was
    // recorded by the restore.
    player_ = std::make_unique<MoviePlayer>();
    graphics_.quads.clear();
    std::string error;
    testing::internal::CaptureStderr();
    EXPECT_EQ(player().Restore(payload, &error), expect) << error;
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(MovieSectionTest, APlayingMovieComesBackAtThePictureOnScreen) {
  SetArea(0, 0, 640, 448);
  const Bytes payload = [&] {
    Start(kId, "MOVIES/A.PSS");
    for (int i = 0; i < 5; ++i) {
      player().Step(kId);
      player().QueuePicture(kId);
    }
    player().Draw(kId, kArea, 64, 48, 2);
    Bytes p;
    player().Serialize(p);
    return p;
  }();
  // The colour has to be read before the close, which destroys the texture.
  const uint8_t on_screen = graphics_.textures.at(slot(kId).texture).first_pixel[0];
  player().Close(kId);
  const std::string out = RestoreFresh(payload);
  // Seven decoded pictures are the five uploaded ones, 0 to 4, then 5 in the queue and 6 pending.
  EXPECT_NE(out.find("[quillrun] movie: MOVIES/A.PSS re-opened on restore: 7 pictures decoded (1 "
                     "queued, one waiting), 5 uploaded, 0 PCM frames discarded"),
            std::string::npos)
      << out;
  const MoviePlayer::Player& s = slot(kId);
  EXPECT_EQ(s.frames, 5u);
  EXPECT_EQ(s.uploads, 5u);
  ASSERT_EQ(s.queue.size(), 1u);
  ASSERT_NE(s.pending, nullptr);
  // Picture 4 is shown again, 5 waits, 6 is pending: compare their colours.
  EXPECT_EQ(graphics_.textures.at(s.texture).first_pixel[0], on_screen);
  auto red = [](const movie::Picture& p) { return int(p.rgba[0]); };
  // MPEG-2 is lossy, so decoded colours are only close to the ones encoded.
  EXPECT_NEAR(red(*s.queue.front()), Colours()[5].r, 6);
  EXPECT_NEAR(red(*s.pending), Colours()[6].r, 6);
  EXPECT_NEAR(on_screen, Colours()[4].r, 6);
  // The quad is recorded again.
  ASSERT_EQ(graphics_.quads.size(), 1u);
  EXPECT_FLOAT_EQ(graphics_.quads[0].uv[1], 2.0f / 48);
  EXPECT_TRUE(s.quad_recorded);
  EXPECT_TRUE(s.presenting);
  EXPECT_EQ(s.present_callback, kCallback);
  // Saving again gives the same bytes.
  Bytes again;
  player().Serialize(again);
  // Equal bytes show that the restore lost nothing that a save writes.
  EXPECT_EQ(again, payload);
}

// A restore decodes the sound from the beginning and throws away what was already played, so the
// next Pop goes on with frame 10000. In interleaved stereo that is sample 20000, where the
// expected part starts.
TEST_F(MovieSectionTest, PlayedSoundIsDiscarded) {
  const Bytes payload = SaveAfterFivePictures(10000);
  const std::string out = RestoreFresh(payload);
  EXPECT_NE(out.find("10000 PCM frames discarded"), std::string::npos) << out;
  ASSERT_TRUE(slot(kId).sound_started);
  EXPECT_EQ(slot(kId).pcm_popped, 10000u);
  std::vector<int16_t> pcm(2 * 100);
  ASSERT_EQ(player().Pop(pcm.data(), 100), 100);
  const std::vector<int16_t> all = fixtures::SoundFrames(10100, 1);
  EXPECT_EQ(pcm, std::vector<int16_t>(all.begin() + 20000, all.end()));
}

TEST_F(MovieSectionTest, MoviesThatCannotComeBack) {
  Bytes payload = SaveAfterFivePictures();
  // Another name of the same length: not on the disc.
  const size_t name_at = kHeader + 28;
  // Within a record the name's length is at 24 and its text at 28. This check stops the test if
  // the layout moves, before byte 7 of the name, the letter after the slash, is overwritten.
  ASSERT_EQ(std::memcmp(payload.data() + name_at, "MOVIES/A.PSS", 12), 0);
  payload[name_at + 7] = 'X';
  std::string out = RestoreFresh(payload);
  EXPECT_NE(out.find("[quillrun] movie: MOVIES/X.PSS could not be re-opened on restore\n"),
            std::string::npos)
      << out;
  // The slot stays open with its saved counts although there is nothing to play; the step's 0 then
  // tells the game that the movie is over.
  EXPECT_TRUE(slot(kId).open);
  EXPECT_EQ(player().Step(kId), 0u);
  EXPECT_EQ(slot(kId).frames, 5u);
  // Saved while skipping movies: re-opened as skipped.
  payload[4] = 1;
  // With the right name back, the skip flag is all that differs from a normal payload.
  payload[name_at + 7] = 'A';
  out = RestoreFresh(payload);
  EXPECT_NE(out.find("skipped (skip movies)"), std::string::npos) << out;
  EXPECT_EQ(out.find("could not be re-opened"), std::string::npos) << out;
  EXPECT_TRUE(player().skip_movies());
  EXPECT_EQ(player().Step(kId), 0u);
}

TEST_F(MovieSectionTest, VersionOnePayloadsHaveNoQuads) {
  SetArea(0, 0, 640, 448);
  const Bytes v2 = SaveAfterFivePictures();
  ASSERT_EQ(player().counters().draws, 0u);
  player().Draw(kId, kArea, 64, 48, 0);
  Bytes with_quad;
  player().Serialize(with_quad);
  // Version 1: the same without the quad's 25 bytes.
  Bytes v1(with_quad.begin(), with_quad.end() - 25);
  // Cutting the end of the payload works because there is a single player and the quad is the last
  // part of its record. A quad had been drawn before the save, so its absence afterwards comes
  // from the version.
  Put32(v1, 0, 1);
  RestoreFresh(v1);
  EXPECT_TRUE(graphics_.quads.empty());
  EXPECT_FALSE(slot(kId).quad_recorded);
  EXPECT_EQ(slot(kId).uploads, 5u);
  (void)v2;
}

TEST_F(MovieSectionTest, RefusedPayloadsChangeNothing) {
  const Bytes good = SaveAfterFivePictures();
  const size_t record = good.size() - kHeader;
  // Each case patches its own copy, so one case's damage does not reach the next.
  auto with32 = [&](size_t at, uint32_t v) {
    Bytes b = good;
    Put32(b, at, v);
    return b;
  };
  const struct Case {
    const char* label;
    Bytes payload;
    const char* error;
  } cases[] = {
      {"3 bytes", Bytes(good.begin(), good.begin() + 3), "payload version"},
      {"version 0", with32(0, 0), "payload version"},
      {"version 3", with32(0, 3), "payload version"},
      {"header cut", Bytes(good.begin(), good.begin() + 8), "payload header"},
      {"65 players", with32(5, 65), "payload header"},
      {"64 players, one there", with32(5, 64), "payload truncated"},
      {"name of 257 bytes", with32(kHeader + 24, 257), "payload truncated"},
      {"cut in the record", Bytes(good.begin(), good.begin() + kHeader + 40), "payload truncated"},
      {"cut in the quad", Bytes(good.begin(), good.end() - 3), "payload truncated (quad)"},
  };
  // A record is 85 fixed bytes, 25 of them the quad, plus the name, here 12 characters. The
  // offsets in the cases above rest on this.
  ASSERT_EQ(record, 85u + 12);
  for (const Case& c : cases) {
    std::string error;
    // The restore goes into the player that is still playing. It has to find the fault before it
    // replaces anything, or the slot checks below would fail.
    EXPECT_FALSE(player().Restore(c.payload, &error)) << c.label;
    EXPECT_EQ(error, std::string("qr::movie::MoviePlayer: ") + c.error) << c.label;
    EXPECT_TRUE(slot(kId).open) << c.label;
    EXPECT_EQ(slot(kId).frames, 5u) << c.label;
  }
}

TEST_F(MovieSectionTest, AWaitFrameRunsAtMostNineBoundaries) {
  Bytes payload = SaveAfterFivePictures();
  // 100 pictures presented in 0 fields: the next is due at field 240.
  orvo::bytes::Store64(payload.data() + kHeader + 28 + 12, 0);
  // The two 64-bit counts follow the name, so its 12 bytes are added to their offsets: fields at
  // 40 in the record, presents at 48.
  orvo::bytes::Store64(payload.data() + kHeader + 36 + 12, 100);
  RestoreFresh(payload);
  const uint64_t before = player().counters().fields;
  player().WaitFrame(kId);
  // Reaching field 240 at once would take well over 200 boundaries. The limit of nine bounds a
  // single wait, so a movie that is far behind catches up over several calls.
  EXPECT_EQ(player().counters().fields - before, 9u + 1);  // and the present's field
  EXPECT_EQ(slot(kId).fields, 10u);
  EXPECT_EQ(slot(kId).presents, 101u);
}

TEST_F(MovieSectionTest, SixtyFourPlayersAreRead) {
  for (uint32_t i = 0; i < 64; ++i) player().Construct(kId + i * 0x100);
  Bytes payload;
  player().Serialize(payload);
  // This player is made after the save, so the restore must remove it. The 64 saved ones are the
  // most that a payload may hold; 65 is refused.
  player().Construct(0x500000);
  std::string error;
  ASSERT_TRUE(player().Restore(payload, &error)) << error;
  EXPECT_EQ(player().slot(0x500000), nullptr);
  EXPECT_TRUE(player().slot(kId + 63 * 0x100)->constructed);
  EXPECT_EQ(player().counters().constructs, 0u);  // a restore zeroes the counters
}

}  // namespace
}  // namespace qr::movietest
