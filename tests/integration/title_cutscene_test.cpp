// The cutscene on the road (`PlaceCutscene`, over the whole level): the hero walks into the stage's
// trigger volume, whose message starts the stage's scene: the flow goes to Watching, the cutscene
// camera is shown and the object cutscene plays its one piece: the camera track dollies the camera
// across the room (--trace-player's "cam") and the agent track moves and turns the hero (the
// registered agent of its model). At the end the scene ends the cutscene: StartingPlay and
// Playing, the follow camera again. The skip button (cross) in Watching plays the tracks' ends and
// the skip's run-ahead: the state after the skip is the state after watching to the end. A damaged
// piece is refused with its lines and the scene goes on as at the end.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/fixtures/ppm.h"
#include "tests/fixtures/title_cutscene.h"
#include "tests/fixtures/title_crate.h"
#include "tests/integration/title_road.h"

namespace title_road {

namespace {

using qr::fixtures::kTitleSceneCameraFrom;
using qr::fixtures::kTitleSceneCameraTo;
using qr::fixtures::kTitleSceneHeroFrom;
using qr::fixtures::kTitleSceneHeroTo;
using qr::fixtures::kTitleStagePosition;

// The menus into Playing, then the stick held forward for 45 boundaries: the hero walks from z 16
// into the stage's volume (z 19 to 21) and the cutscene holds it. Watched: nothing more is pressed.
// Skipped: cross for one boundary in the middle of the cutscene (held longer, it is still down
// when Playing comes back, and the hero jumps).
constexpr char kSceneWalk[] = "hold NONE 45 128 0 128 128\n";
constexpr char kWatch[] = "idle 400\n";
constexpr char kSkip[] = "idle 27\nhold CROSS 1\nidle 400\n";
constexpr int kSceneStopAt = 1230;
constexpr int kDamagedStopAt = 1100;  // the refused piece ends the cutscene within a few boundaries
// The cutscene: 50 frames at 25 a second, 120 boundaries; Watching lasts that and the piece's load.
constexpr int kShortestWatch = 118, kLongestWatch = 130;

// The boundary the run entered `state` at, its n-th time (0 first); -1 when it did not.
int Entered(const Road& road, const std::string& state, int n = 0) {
  for (size_t i = 0; i < road.states.size() && i < road.entered.size(); ++i) {
    if (road.states[i] == state && n-- == 0) return road.entered[i];
  }
  return -1;
}

std::map<int, PlayerSample> ByBoundary(const std::string& err) {
  std::map<int, PlayerSample> out;
  for (const PlayerSample& s : PlayerSamples(err)) out[s.boundary] = s;
  return out;
}

// The played character's facing at `boundary` (its probe line's "face (x z)").
bool FacingAt(const std::string& err, int boundary, float* x, float* z) {
  const std::string head = "[probe] @" + std::to_string(boundary) + " pos ";
  const size_t at = err.find(head);
  const size_t face = at == std::string::npos ? at : err.find(" face (", at);
  return face != std::string::npos && std::sscanf(err.c_str() + face, " face (%f %f)", x, z) == 2;
}

std::string ScenePlan(const char* after) {
  return std::string(kMenusToNewGame) + kSceneWalk + after;
}

// The run's common checks: to its stop with status 0, no trap, no call adapted (taking the hero
// under the cutscene's control calls its object node as every other caller does), and the
// cutscene's states in order: Playing, Watching (entered from the walk), StartingPlay and Playing
// again.
void ExpectCutsceneStates(const Road& road) {
  EXPECT_EQ(road.status, 0) << road.err;
  EXPECT_FALSE(Has(road.err, "trap in game code")) << road.err;
  EXPECT_FALSE(Has(road.err, "call_indirect ADAPTED")) << road.err;
  ASSERT_GE(road.states.size(), 4u) << road.err;
  const std::vector<std::string> last(road.states.end() - 4, road.states.end());
  EXPECT_EQ(Joined(last), "Playing Watching StartingPlay Playing") << Joined(road.states);
}

}  // namespace

// The hero's walk takes it into the stage's volume: Watching begins as it comes to z 19. While the
// cutscene plays, the camera stands on its track's dolly (5 up, at z 10 in the room) and moves
// from x 10 to x -10, a little every boundary, as its keys are interpolated between the frames
// (25 a second); the hero stands on its own track's line, from the stage's place (0, 0, 20) to
// (-6, 0, 16), turning from +z to +x. The cutscene lasts its 50 frames; then the scene ends it:
// the hero stays where its track ended, facing +x, and the follow camera is back. The pictures
// show the dolly: the crate and the bell pass across the view from left to right.
TEST_F(TitleRoad, TheStagesVolumeStartsTheCutsceneWhoseTracksMoveTheCameraAndTheHero) {
  std::ofstream(dir_ / "plan.txt") << ScenePlan(kWatch);
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  qr::fixtures::PlaceCutscene(&disc);
  harness_ = true;
  constexpr int kPictures[3] = {1060, 1100, 1140};
  const Road road = Run(disc, kSceneStopAt, "QR_HARNESS_SAVE_AT=1060,1100,1140",
                        "--autopilot '" + (dir_ / "plan.txt") + "' --trace-player 1");
  ExpectCutsceneStates(road);
  EXPECT_TRUE(Has(road.err, "[qr.cutscene] watched, 1 agents: stage")) << road.err;
  const int watching = Entered(road, "Watching"), back = Entered(road, "Playing", 2);
  ASSERT_GT(watching, 0) << Joined(road.states);
  EXPECT_GE(back - watching, kShortestWatch);
  EXPECT_LE(back - watching, kLongestWatch);

  const std::map<int, PlayerSample> samples = ByBoundary(road.err);
  ASSERT_TRUE(samples.count(watching - 1)) << road.err;
  EXPECT_GT(samples.at(watching - 1).pos[2], 18.0f);  // the walk came to the volume
  EXPECT_LT(samples.at(watching - 1).pos[2], 19.5f);

  // The cutscene's frames: the samples in Watching from the first on the dolly.
  std::vector<PlayerSample> played;
  for (const auto& [b, s] : samples) {
    if (b >= watching && b < back - 1 && std::fabs(s.cam[1] - kTitleSceneCameraFrom[1]) < 0.05f) played.push_back(s);
  }
  ASSERT_GT(played.size(), size_t(kShortestWatch - 10)) << road.err;
  const float dolly_z = kTitleStagePosition[2] + kTitleSceneCameraFrom[2];
  const float hero_slope = (kTitleSceneHeroTo[2] - kTitleSceneHeroFrom[2]) / (kTitleSceneHeroTo[0] - kTitleSceneHeroFrom[0]);
  for (size_t i = 0; i < played.size(); ++i) {
    const PlayerSample& s = played[i];
    SCOPED_TRACE("boundary " + std::to_string(s.boundary));
    EXPECT_NEAR(s.cam[2], dolly_z, 0.05f);
    EXPECT_LE(s.cam[0], kTitleSceneCameraFrom[0] + 0.05f);
    EXPECT_GE(s.cam[0], kTitleSceneCameraTo[0] - 0.05f);
    const float along = kTitleStagePosition[2] + kTitleSceneHeroFrom[2] + hero_slope * s.pos[0];
    EXPECT_NEAR(s.pos[2], along, 0.01f);
    EXPECT_NEAR(s.pos[1], 0.0f, 0.01f);
    if (i == 0) continue;
    // A step of the dolly a boundary: 20 units over 49 frames, 25 frames a second at 60 boundaries.
    const float step = played[i - 1].cam[0] - s.cam[0];
    EXPECT_GE(step, 0.0f);
    EXPECT_LE(step, 0.25f);
    EXPECT_LE(s.pos[0], played[i - 1].pos[0] + 1e-4f);
  }
  EXPECT_GT(played.front().cam[0], kTitleSceneCameraFrom[0] - 1.5f);
  EXPECT_LT(played.back().cam[0], kTitleSceneCameraTo[0] + 1.5f);
  EXPECT_GT(played.front().pos[0], -0.5f);
  EXPECT_LT(played.back().pos[0], kTitleSceneHeroTo[0] + 0.5f);
  float x = 0, z = 0;
  ASSERT_TRUE(FacingAt(road.err, played.front().boundary, &x, &z));
  EXPECT_GT(z, 0.95f) << "the hero first faces +z";
  ASSERT_TRUE(FacingAt(road.err, played.back().boundary, &x, &z));
  EXPECT_GT(x, 0.95f) << "and at the end +x";

  // Back in Playing: the hero stands at its track's end, and the follow camera leaves the dolly.
  for (int b = back + 20; b < kSceneStopAt - 1; b += 20) {
    ASSERT_TRUE(samples.count(b)) << b;
    const PlayerSample& s = samples.at(b);
    EXPECT_NEAR(s.pos[0], kTitleStagePosition[0] + kTitleSceneHeroTo[0], 0.01f) << b;
    EXPECT_NEAR(s.pos[2], kTitleStagePosition[2] + kTitleSceneHeroTo[2], 0.01f) << b;
    EXPECT_EQ(s.game_state, 12u) << b;
    EXPECT_GT(std::fabs(s.cam[1] - kTitleSceneCameraFrom[1]) + std::fabs(s.cam[2] - dolly_z), 0.3f) << b;
  }

  // The pictures of the dolly: the crate (rose) further right at each step while it is in view,
  // and the bell (teal) entering from the left after it.
  HueBox crate[3], bell[3];
  for (int i = 0; i < 3; ++i) {
    qr::fixtures::Ppm picture;
    ASSERT_TRUE(picture.Read(HarnessPath(PictureName(kPictures[i])))) << kPictures[i];
    crate[i] = HueBoxOf(picture, qr::fixtures::kTitleCrateColour);
    bell[i] = HueBoxOf(picture, qr::fixtures::kTitleBellColour);
  }
  ASSERT_GT(crate[0].pixels, 1000);
  ASSERT_GT(crate[1].pixels, 1000);
  EXPECT_GT(crate[1].left - crate[0].left, 150);
  EXPECT_EQ(crate[2].pixels, 0) << "the crate has passed out of the view on the right";
  ASSERT_GT(bell[1].pixels, 500);
  ASSERT_GT(bell[2].pixels, 500);
  EXPECT_GT(bell[2].left - bell[1].left, 150);
}

// The skip: cross in the middle of the cutscene finishes it at once (its tracks' end keys played)
// and the skip's run-ahead takes the scene on to its end, which ends the cutscene. From Playing's
// return on, the skipped run and the watched one are alike boundary by boundary: the hero where its
// track ends and facing as it ends, the follow camera at the same place looking the same way.
TEST_F(TitleRoad, SkippingTheCutsceneLeavesWhatWatchingItToTheEndLeaves) {
  std::vector<Job> jobs(2);
  const char* plans[2] = {kWatch, kSkip};
  for (size_t i = 0; i < jobs.size(); ++i) {
    std::system(("mkdir -p '" + RunFolder(i) + "'").c_str());
    std::ofstream(RunFolder(i) + "/plan.txt") << ScenePlan(plans[i]);
    jobs[i].disc.PlaceLevel();
    qr::fixtures::PlaceCutscene(&jobs[i].disc);
    jobs[i].stop_at = kSceneStopAt;
    jobs[i].args = "--autopilot '" + RunFolder(i) + "/plan.txt' --trace-player 1";
  }
  const std::vector<Road> roads = RunEach(jobs);
  const Road& watched = roads[0];
  const Road& skipped = roads[1];
  ExpectCutsceneStates(watched);
  ExpectCutsceneStates(skipped);
  EXPECT_TRUE(Has(skipped.err, "[qr.cutscene] skipped, 2 agents: stage hero")) << skipped.err;
  EXPECT_TRUE(Has(skipped.err, "[qr.cutscene] skip over after ")) << skipped.err;
  const int watched_back = Entered(watched, "Playing", 2), skipped_back = Entered(skipped, "Playing", 2);
  ASSERT_GT(watched_back, 0);
  ASSERT_GT(skipped_back, 0);
  EXPECT_LT(skipped_back - Entered(skipped, "Watching"), kShortestWatch / 2) << "the skip ended it early";

  const std::map<int, PlayerSample> w = ByBoundary(watched.err), s = ByBoundary(skipped.err);
  const int after = kSceneStopAt - 1 - watched_back;
  ASSERT_GT(after, 60);
  for (int k = 0; k < after; ++k) {
    SCOPED_TRACE("boundary " + std::to_string(k) + " of Playing again");
    ASSERT_TRUE(w.count(watched_back + k) && s.count(skipped_back + k));
    const PlayerSample& a = w.at(watched_back + k);
    const PlayerSample& b = s.at(skipped_back + k);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(a.pos[i], b.pos[i], 1e-3f) << "hero " << i;
      EXPECT_NEAR(a.vel[i], b.vel[i], 1e-3f) << "velocity " << i;
      EXPECT_NEAR(a.cam[i], b.cam[i], 0.05f) << "camera " << i;
    }
    EXPECT_NEAR(a.look[0], b.look[0], 0.01f);
    EXPECT_NEAR(a.look[1], b.look[1], 0.01f);
    EXPECT_EQ(a.standing, b.standing);
    EXPECT_EQ(a.game_state, b.game_state);
    float ax = 0, az = 0, bx = 0, bz = 0;
    ASSERT_TRUE(FacingAt(watched.err, watched_back + k, &ax, &az));
    ASSERT_TRUE(FacingAt(skipped.err, skipped_back + k, &bx, &bz));
    EXPECT_NEAR(ax, bx, 0.01f);
    EXPECT_NEAR(az, bz, 0.01f);
  }
}

// The piece file cut inside the camera's shot: the reader refuses it whole ("ends before its
// tracks do") and the loader says the cutscene is not played; the scene, which asked for the start,
// sees the cutscene end and ends it: Playing again, no trap.
TEST_F(TitleRoad, ADamagedCutscenePieceNeverTrapsTheGame) {
  std::ofstream(dir_ / "plan.txt") << ScenePlan(kWatch);
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  qr::fixtures::CutsceneFields damaged;
  damaged.piece_bytes = uint32_t(qr::fixtures::TitleCutscenePiece().size() - 200);
  qr::fixtures::PlaceCutscene(&disc, damaged);
  const Road road = Run(disc, kDamagedStopAt, "", "--autopilot '" + (dir_ / "plan.txt") + "' --trace-player 20");
  ExpectRanOn(road, "Playing", "[quillrun] ReadCutscene: a cutscene piece ends before its tracks do; it is refused");
  EXPECT_TRUE(Has(road.err, "[quillrun] cutscene 1: piece 0 is damaged and is not played")) << road.err;
  ExpectCutsceneStates(road);
  const int watching = Entered(road, "Watching"), back = Entered(road, "Playing", 2);
  EXPECT_LT(back - watching, 30) << "the cutscene ended when its piece was refused";
}

// The piece claiming 65535 frames (its end frame too), with no piece 1 on the disc: the missing
// piece is said, the one there plays all its 150 frames (360 boundaries at 25 a second) and the
// cutscene ends after it; the end line says it was cut short, not watched.
TEST_F(TitleRoad, ACutscenePieceClaimingMoreFramesThanItHoldsPlaysThemAndIsCutShort) {
  std::ofstream(dir_ / "plan.txt") << ScenePlan(kWatch);
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  qr::fixtures::CutsceneFields damaged;
  damaged.claimed_frames = 65535;
  qr::fixtures::PlaceCutscene(&disc, damaged);
  const Road road = Run(disc, 1500, "", "--autopilot '" + (dir_ / "plan.txt") + "'");
  ExpectRanOn(road, "Playing",
              "[quillrun] cutscene 1: piece 0 claims 65535 frames, and piece 1, which would hold those past its 150, "
              "cannot be read; the cutscene ends after piece 0\n");
  ExpectCutsceneStates(road);
  EXPECT_TRUE(Has(road.err, "[qr.cutscene] cut short (a piece could not be read), 1 agents: stage")) << road.err;
  EXPECT_FALSE(Has(road.err, "[qr.cutscene] watched")) << road.err;
  const int watching = Entered(road, "Watching"), back = Entered(road, "Playing", 2);
  ASSERT_GT(watching, 0) << Joined(road.states);
  EXPECT_GE(back - watching, 150 * kShortestWatch / 50) << "the piece plays its 150 frames";
  EXPECT_LE(back - watching, 150 * kLongestWatch / 50);
}

}  // namespace title_road
