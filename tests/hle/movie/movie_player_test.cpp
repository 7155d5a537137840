/*
 * Drives a movie player by hand through the calls a game makes: open, wait for the frame, queue a
 * picture, step, draw, take sound and close. The player decodes ahead, so a movie has one picture
 * queued and one pending right after its open; queuing uploads to a texture and stepping moves the
 * pending picture up. Results are read from the slot, the counters, the recorded quads and the
 * lines printed to stderr. The failure cases check return values and counters together, since a
 * refused call still has to be counted.
 */
#include "hle/movie/movie_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/bytes.h"
#include "tests/fixtures/env_scope.h"
#include "tests/hle/movie/movie_fixture.h"

namespace qr::movietest {
namespace {

using movie::MoviePlayer;

// Boundaries run by one WaitFrame (the present adds one field more).
uint64_t Boundaries(MoviePlayer& p, uint32_t id) {
  // The present's own field is taken off. When WaitFrame runs two boundaries and then presents,
  // fields rise by 3 and presents by 1, which gives 2; without a present nothing is subtracted.
  const uint64_t before = p.counters().fields, presents = p.counters().presents;
  p.WaitFrame(id);
  return p.counters().fields - before - (p.counters().presents - presents);
}

// The open already fills the queue and the pending place and decodes at least kSoundAhead frames
// of sound. Only the queued picture is counted in pictures_queued, not the pending one.
TEST_F(PlayerTest, OpeningDecodesAheadAndPrintsItsLine) {
  testing::internal::CaptureStderr();
  ASSERT_EQ(Start(kId, "MOVIES/A.PSS"), 1u);
  const std::string line = testing::internal::GetCapturedStderr();
  EXPECT_NE(line.find("[quillrun] movie: MOVIES/A.PSS opened: "), std::string::npos) << line;
  EXPECT_NE(line.find(" bytes, 64x48 @ 25.000 fps, sound track 0 (PCM 48 kHz), "), std::string::npos)
      << line;
  const MoviePlayer::Player& s = slot(kId);
  EXPECT_TRUE(s.open);
  EXPECT_EQ(s.queue.size(), 1u);
  EXPECT_NE(s.pending, nullptr);
  EXPECT_GE(s.decoder->PcmQueued(), MoviePlayer::kSoundAhead);
  EXPECT_EQ(player().counters().opens, 1u);
  EXPECT_EQ(player().counters().pictures_queued, 1u);
}

// A picture costs its boundaries plus the field of its present, and at least one boundary is run
// each time. At 60 Hz, 16 fields have gone after eight pictures and picture 8 is due at field 19,
// so two boundaries and the present reach it. Earlier ones may run slightly late: picture 3 is due
// at field 7 but its present ends at 8, because two fields are the least a picture takes.
TEST_F(PlayerTest, PacingAgainstTheFieldRate) {
  struct Case {
    uint32_t hz;
    std::vector<uint64_t> boundaries;
  } cases[] = {{50, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}, {60, {1, 1, 1, 1, 1, 1, 1, 1, 2, 1}}};
  for (const Case& c : cases) {
    SetHz(c.hz);
    ASSERT_EQ(Start(kId, "MOVIES/A.PSS"), 1u);
    std::vector<uint64_t> got;
    for (size_t n = 0; n < c.boundaries.size(); ++n) {
      // The wait comes first, as in a game's loop; queue and step then prepare the next picture,
      // so the queue does not run dry during the ten rounds.
      got.push_back(Boundaries(player(), kId));
      player().QueuePicture(kId);
      player().Step(kId);
    }
    EXPECT_EQ(got, c.boundaries) << c.hz;
    EXPECT_EQ(slot(kId).presents, c.boundaries.size()) << c.hz;
    if (c.hz == 50) {
      // At 50 Hz and 25 fps the division is exact: one boundary and one present for each picture.
      EXPECT_EQ(slot(kId).fields, 2 * c.boundaries.size());
    }
    player().Close(kId);
  }
}

// BeginPresenting was not called, so the wait still runs its boundary but adds no present field,
// and the total is 1 instead of 2.
TEST_F(PlayerTest, WithoutACallbackTheBoundariesRunButNothingIsPresented) {
  player().Construct(kId);
  ASSERT_EQ(player().Open(kId, "MOVIES/A.PSS", 0, 0, 0), 1u);  // not presenting
  EXPECT_EQ(Boundaries(player(), kId), 1u);
  EXPECT_EQ(player().counters().presents, 0u);
  EXPECT_EQ(slot(kId).fields, 1u);
}

// A skipped movie opens successfully and then reports its end at the first step, so a caller's
// normal play loop finishes at once. Waiting runs no fields.
TEST_F(PlayerTest, SkippedMovies) {
  player().set_skip_movies(true);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Start(kId, "MOVIES/A.PSS"), 1u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[quillrun] movie: MOVIES/A.PSS skipped (skip movies)\n");
  EXPECT_EQ(player().Step(kId), 0u);
  EXPECT_EQ(player().Step(kId), 0u);
  EXPECT_EQ(player().counters().skipped, 2u);
  player().WaitFrame(kId);
  EXPECT_EQ(player().counters().fields, 0u);
  // A valid area is set, so the missing quad comes from the skipping and not from a bad area.
  SetArea(0, 0, 640, 448);
  player().StartSound(kId, 1.0f);
  player().Draw(kId, kArea, 64, 48, 0);
  EXPECT_TRUE(graphics_.quads.empty());
  int16_t pcm[8];
  EXPECT_EQ(player().Pop(pcm, 4), 0);
}

TEST_F(PlayerTest, MissingMoviesAreNotPlayed) {
  // A file that is not there, the name of a folder and an empty name must all fail the same way.
  for (const char* name : {"MOVIES/NONE.PSS", "MOVIES", ""}) {
    player().Construct(kId);
    testing::internal::CaptureStderr();
    EXPECT_EQ(player().Open(kId, name, 0, 0, 0), 0u) << name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("[quillrun] movie: ") + name + " not on the disc: not played\n");
    EXPECT_FALSE(slot(kId).open) << name;
    EXPECT_EQ(player().Step(kId), 0u) << name;
  }
  EXPECT_EQ(player().counters().failed, 3u);
  // A name from guest memory or a savestate is printed with its control bytes written out.
  player().Construct(kId);
  testing::internal::CaptureStderr();
  // The hex escape stops at the bracket, which is no hex digit, so the name holds a real escape
  // byte. Printed raw, that sequence would clear a terminal.
  EXPECT_EQ(player().Open(kId, "MOVIES/\x1b[2JX.PSS", 0, 0, 0), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[quillrun] movie: MOVIES/\\x1b[2JX.PSS not on the disc: not played\n");
  // An id that was never constructed is tolerated: the step gives 0, the close does nothing, and
  // each adds one to the unknown counter.
  EXPECT_EQ(player().Step(0x1234), 0u);
  player().Close(0x1234);
  EXPECT_EQ(player().counters().unknown, 2u);
}

// The three draws see frames at 0, 1 and 2 while the texture is filled from the start, so the
// frame count alone holds back the first two.
TEST_F(PlayerTest, TheQuadWaitsForTwoPicturesAndAFilledTexture) {
  SetArea(10, 20, 600, 400);
  ASSERT_EQ(Start(kId, "MOVIES/A.PSS"), 1u);
  player().QueuePicture(kId);  // uploaded, but step has moved nothing yet
  EXPECT_TRUE(slot(kId).texture_filled);
  player().Draw(kId, kArea, 64, 48, 4);
  EXPECT_TRUE(graphics_.quads.empty());
  player().Step(kId);
  player().Draw(kId, kArea, 64, 48, 4);
  EXPECT_TRUE(graphics_.quads.empty());
  player().Step(kId);
  player().Draw(kId, kArea, 64, 48, 4);
  ASSERT_EQ(graphics_.quads.size(), 1u);
  const RecordingGraphics::QuadCall& q = graphics_.quads[0];
  EXPECT_EQ(q.texture, slot(kId).texture);
  EXPECT_EQ(std::vector<float>(q.screen, q.screen + 4), (std::vector<float>{10, 20, 610, 420}));
  // The last argument of Draw trims lines at top and bottom: 4 of 48 leaves v from 4/48 to 44/48,
  // while u keeps the full width.
  EXPECT_EQ(std::vector<float>(q.uv, q.uv + 4), (std::vector<float>{0, 4.0f / 48, 1, 44.0f / 48}));
  EXPECT_TRUE(slot(kId).quad_recorded);
  // An area that ends past guest memory: no quad, and the trace shows no area.
  fixtures::EnvScope trace("QR_MOVIE_TRACE", "1");
  ASSERT_EQ(Start(kOther, "MOVIES/A.PSS"), 1u);
  testing::internal::CaptureStderr();
  // The area takes 16 bytes and only 8 are left before the end of guest memory, so it cannot be
  // read.
  player().Draw(kOther, uint32_t(GuestMemorySize() - 8), 64, 48, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[movie] draw 1: area {-1 -1 -1 -1} 64x48 skipped 0, frames 0 texture 0\n");
  EXPECT_EQ(graphics_.quads.size(), 1u);
}

TEST_F(PlayerTest, ASizeChangeRemakesTheTexture) {
  ASSERT_EQ(Start(kId, "MOVIES/C.PSS"), 1u);
  std::vector<int32_t> widths;
  for (int n = 0; n < 6; ++n) {
    player().QueuePicture(kId);
    widths.push_back(graphics_.textures.at(slot(kId).texture).width);
    player().Step(kId);
  }
  // The first pictures are 64 wide, the rest 32 (the decoder may drop the picture at the change).
  EXPECT_EQ(widths.front(), 64);
  EXPECT_EQ(widths.back(), 32);
  // Sorted when read backwards means the widths never grow from first to last: one change from 64
  // to 32 and no return.
  EXPECT_TRUE(std::is_sorted(widths.rbegin(), widths.rend()));
  EXPECT_EQ(graphics_.creates, 2u);  // the same size keeps its texture
  EXPECT_EQ(graphics_.destroys, 1u);
  EXPECT_EQ(graphics_.textures.size(), 1u);
  // A new movie on the slot: its close lets the texture go.
  ASSERT_EQ(player().Open(kId, "MOVIES/B.PSS", 0, 0, 0), 1u);
  // The open closes the slot's old movie, and the new one has no texture until its first picture
  // is queued.
  EXPECT_TRUE(graphics_.textures.empty());
  EXPECT_EQ(player().counters().closes, 1u);
}

TEST_F(PlayerTest, OnlyTheMovieOpenedLastGivesSound) {
  ASSERT_EQ(Start(kId, "MOVIES/A.PSS"), 1u);
  ASSERT_EQ(Start(kOther, "MOVIES/A.PSS"), 1u);
  player().StartSound(kId, 0.5f);
  int16_t pcm[2 * 100];
  // kOther was opened last, so it owns the sound. Starting kId does not make the player fall back
  // to the older movie.
  EXPECT_EQ(player().Pop(pcm, 100), 0);  // the sound player's sound has not started
  player().StartSound(kOther, 1.5f);
  // A volume of 1.5 is limited to 1.
  EXPECT_EQ(player().Gains().left, 1.0f);
  EXPECT_TRUE(player().SoundPlaying());
  // Pop counts stereo frames, so 100 frames fill 200 samples; pcm_popped uses the same unit.
  ASSERT_EQ(player().Pop(pcm, 100), 100);
  const std::vector<int16_t> frames = fixtures::SoundFrames(100, 1);
  EXPECT_EQ(std::vector<int16_t>(pcm, pcm + 200), frames);
  EXPECT_EQ(slot(kOther).pcm_popped, 100u);
  player().Close(kOther);
  EXPECT_FALSE(player().SoundPlaying());
  EXPECT_EQ(player().Pop(pcm, 100), 0);
  EXPECT_EQ(player().Gains().left, 0.0f);
  player().StartSound(kOther, -0.5f);  // not open: ignored
  // The volume is still the limited 1 from before the close, which shows that the call changed
  // nothing.
  EXPECT_EQ(slot(kOther).volume, 1.0f);
}

TEST_F(PlayerTest, ConstructDropsAnOpenMovieWithoutAClose) {
  ASSERT_EQ(Start(kId, "MOVIES/A.PSS"), 1u);
  player().QueuePicture(kId);
  // One byte more than the record is filled, so the checks below catch a clear that stops early as
  // well as one that runs over the end.
  std::memset(GuestMemory() + kId, 0x5A, MoviePlayer::kRecordBytes + 1);
  player().Construct(kId);
  EXPECT_EQ(GuestMemory()[kId], 0);
  EXPECT_EQ(GuestMemory()[kId + MoviePlayer::kRecordBytes - 1], 0);
  EXPECT_EQ(GuestMemory()[kId + MoviePlayer::kRecordBytes], 0x5A);
  EXPECT_FALSE(slot(kId).open);
  EXPECT_EQ(slot(kId).decoder, nullptr);
  EXPECT_TRUE(graphics_.textures.empty());
  // The decoder and texture are let go, but this does not count as a close. The two constructs are
  // the one in Start and the one above.
  EXPECT_EQ(player().counters().closes, 0u);
  EXPECT_EQ(player().counters().constructs, 2u);
}

TEST_F(PlayerTest, TheMovieEndsWhenNothingIsPending) {
  ASSERT_EQ(Start(kId, "MOVIES/A.PSS"), 1u);
  int steps = 0;
  // Step gives 1 while there is a pending picture to move up. The limit of 100 keeps a movie that
  // never ends from hanging the test.
  while (player().Step(kId) == 1 && steps < 100) {
    ++steps;
    player().QueuePicture(kId);
  }
  // Ten pictures less the one queued by the open leave nine steps that succeed; the tenth gives 0,
  // and so does a further one.
  EXPECT_EQ(steps, 9);  // one picture was queued by the open
  EXPECT_EQ(player().counters().pictures_decoded, Colours().size());
  EXPECT_EQ(player().Step(kId), 0u);
}

}  // namespace
}  // namespace qr::movietest
