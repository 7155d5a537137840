// The sliding ride on the road (`PlaceSlide`, over the whole level): the glider, a second
// character, answers a user message (a test request in Playing) with the script that gives it the
// skate controller, fills the controller's sound list from its own three sounds and puts the hero
// on the sliding ride with the glider as its board. The ride slides along +z from the hero's start
// over the floor's first surface and, beyond z = kTitleSlideSecondFloorZ, over the second; its
// surface sound is the controller's sound of the surface's kind. The same road with the second
// surface of the first's kind shows what the kind changes: the audio hash is the same while the
// ride is over the first surface and differs from the crossing on. A damaged ride script and a
// damaged surface table are refused with their lines.
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/fixtures/title_slide.h"
#include "tests/integration/title_road.h"

namespace title_road {

namespace {

using qr::fixtures::kTitleSlideSecondFloorZ;

constexpr int kSlideAt = 1000, kSlideStopAt = 1048;
constexpr int kChunkBoundaries = 6;  // an audio hash chunk: 4,800 frames, six boundaries
// The menus into Playing, then nothing held: the ride goes where the hero faced.
constexpr char kSlidePlan[] = "idle 200\n";

std::string SlideMessage() {
  return "QR_TEST_ACTIONS='message " + std::string(qr::fixtures::kTitleGliderName) + " " +
         std::to_string(qr::fixtures::kTitleSlideMessage) + "@" + std::to_string(kSlideAt) + "'";
}

// The chunk numbers and their hashes as a map.
std::map<int, std::string> ChunkMap(const std::string& ahash) {
  std::map<int, std::string> out;
  for (const auto& [n, hash] : Chunks(ahash)) out[n] = hash;
  return out;
}

}  // namespace

// The message's script runs at the next update: from 1002 the hero rides, placed from the ride 0.4
// below its centre (y about 0.18), at the start speed of 15 along +z. Over the first surface the
// controller's slot-0 sound plays at the glider (the audio silent before the ride, sounding
// after); at the line the ride's surface changes, the node's continuous sound stops and the new
// surface's plays: slot 2, the sound of kind 8, on the disc with the second surface of kind 8,
// slot 0 again (restarted) on the disc with both of the floor's kind. Every chunk before the
// crossing is the same on both roads, the chunks after it differ.
TEST_F(TitleRoad, TheSlidingRidesSurfaceSoundChangesWithTheFloorsSurface) {
  harness_ = true;
  harness_sounds_only_ = true;
  std::vector<Job> jobs(2);
  for (Job& job : jobs) {
    job.disc.PlaceLevel();
    job.stop_at = kSlideStopAt;
    job.env = SlideMessage();
    job.args = "--autopilot '" + (dir_ / "plan.txt") + "' --trace-player 1";
  }
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << kSlidePlan;
  qr::fixtures::SlideFields same;
  same.second_floor_kind = qr::fixtures::kTitleFloorKind;
  qr::fixtures::PlaceSlide(&jobs[0].disc);
  qr::fixtures::PlaceSlide(&jobs[1].disc, same);
  const std::vector<Road> roads = RunEach(jobs);
  for (const Road& road : roads) {
    EXPECT_EQ(road.status, 0) << road.err;
    EXPECT_FALSE(Has(road.err, "trap in game code")) << road.err;
    EXPECT_FALSE(Has(road.err, "call_indirect ADAPTED")) << road.err;
    EXPECT_TRUE(Has(road.err, "[qr.test] b 1000: message glider 7")) << road.err;
  }

  // The ride: both roads alike, the rider on the ride from 1002, along +z at 15 a second.
  const std::vector<PlayerSample> riders = PlayerSamples(roads[0].err), control = PlayerSamples(roads[1].err);
  std::map<int, PlayerSample> rider, other;
  for (const PlayerSample& s : riders) rider[s.boundary] = s;
  for (const PlayerSample& s : control) other[s.boundary] = s;
  ASSERT_TRUE(rider.count(kSlideAt) && rider.count(kSlideAt + 2) && rider.count(kSlideAt + 12)) << roads[0].err;
  EXPECT_FLOAT_EQ(rider.at(kSlideAt).pos[2], qr::fixtures::kTitleHeroStart[2]);
  const float speed = (rider.at(kSlideAt + 12).pos[2] - rider.at(kSlideAt + 2).pos[2]) * 6.0f;
  EXPECT_GT(speed, 14.0f);
  EXPECT_LT(speed, 16.0f);
  int crossing = 0;
  for (const auto& [b, s] : rider) {
    if (b < kSlideAt + 2) continue;
    EXPECT_GT(s.pos[1], 0.1f) << "@" << b;  // on the ride, over the floor
    EXPECT_LT(s.pos[1], 0.3f) << "@" << b;
    EXPECT_NEAR(s.pos[0], 0.0f, 0.2f) << "@" << b;
    if (crossing == 0 && s.pos[2] >= kTitleSlideSecondFloorZ) crossing = b;
    ASSERT_TRUE(other.count(b)) << "@" << b;
    EXPECT_FLOAT_EQ(other.at(b).pos[2], s.pos[2]) << "@" << b;  // the kind moves nothing
  }
  ASSERT_GT(crossing, kSlideAt + 12) << roads[0].err;

  // The sound: silent until the ride, the same over the first surface on both roads, another
  // from the crossing on.
  const std::map<int, std::string> mine = ChunkMap(ReadWhole(RunFolder(0) + "/harness/audio.ahash"));
  const std::map<int, std::string> same_kind = ChunkMap(ReadWhole(RunFolder(1) + "/harness/audio.ahash"));
  // A chunk k holds about boundaries 6k to 6k + 5: one chunk of margin at either end of a stretch.
  const int first = kSlideAt / kChunkBoundaries + 2, last_on_first = crossing / kChunkBoundaries - 1;
  const int crossed = crossing / kChunkBoundaries + 1;
  ASSERT_TRUE(mine.count(crossed + 2) && same_kind.count(crossed + 2));
  EXPECT_EQ(mine.at(first - 3), SilentChunk());
  ASSERT_LT(first, last_on_first);
  for (int k = first; k <= last_on_first; ++k) {
    EXPECT_NE(mine.at(k), SilentChunk()) << "chunk " << k;
    EXPECT_EQ(mine.at(k), same_kind.at(k)) << "chunk " << k;
  }
  for (int k = crossed; k <= crossed + 2; ++k) EXPECT_NE(mine.at(k), same_kind.at(k)) << "chunk " << k;
}

// Damaged copies, each run into Playing without a trap: the ride script's skate command an id that
// builds nothing (the list ends there: no controller sounds and no ride, the hero stays at its
// start), and the surface table listing 130 surfaces, past the table's 128 (the last two are not
// kept; the floor's two are, and the ride goes on over them).
TEST_F(TitleRoad, ADamagedSlideNeverTrapsTheGame) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << kSlidePlan;
  struct Case {
    const char* label;
    qr::fixtures::SlideFields fields;
    const char* line;
    bool rides;
  };
  std::vector<Case> cases(2);
  cases[0] = {"skate command", {},
              "[quillrun] script 0x0071: command id 6 builds nothing; the rest of the list is not read", false};
  cases[0].fields.skate_command = 6;
  cases[1] = {"surface table", {},
              "[quillrun] instance section: the surface table holds 128 surfaces; another is not kept", true};
  cases[1].fields.surface_records = 130;
  std::vector<Job> jobs(cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    jobs[i].disc.PlaceLevel();
    qr::fixtures::PlaceSlide(&jobs[i].disc, cases[i].fields);
    jobs[i].stop_at = kSlideStopAt;
    jobs[i].env = SlideMessage();
    jobs[i].args = "--autopilot '" + (dir_ / "plan.txt") + "' --trace-player 10";
  }
  const std::vector<Road> roads = RunEach(jobs);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].label);
    ExpectRanOn(roads[i], "Playing", cases[i].line);
    const std::vector<PlayerSample> samples = PlayerSamples(roads[i].err);
    ASSERT_FALSE(samples.empty()) << roads[i].err;
    const PlayerSample& end = samples.back();
    EXPECT_GT(end.boundary, kSlideAt + 40);
    if (cases[i].rides) {
      EXPECT_GT(end.pos[2], kTitleSlideSecondFloorZ) << roads[i].err;
      EXPECT_GT(end.pos[1], 0.1f) << roads[i].err;  // on the ride, on the floor's second surface
    } else {
      EXPECT_FLOAT_EQ(end.pos[2], qr::fixtures::kTitleHeroStart[2]) << roads[i].err;
    }
  }
}

}  // namespace title_road
