// The hero's model and animation on the road (`PlaceHero` and `PlaceHeroLook`): the model node
// holds the hero's OGI from the title chunk's load on, its animator's joint nodes stand for the
// skeleton, the idle plays while the hero stands and the walk while the stick walks it, and its
// follow camera draws its rigid parts. The probe's model line (--trace-player) says what the
// animator plays; the harness's picture shows the parts.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/chunk_file_writer.h"
#include "tests/fixtures/ppm.h"
#include "tests/fixtures/title_anim.h"
#include "tests/integration/title_road.h"

namespace title_road {

namespace {

using qr::fixtures::TitleDisc;

// One "[probe] @N model ogi I joints J rigid R skin S animator yes nodes K slots B listeners C
// posed P players Q anim A elapsed E length L weight W" line, with the game state and the forward
// speed of the sample line of the same boundary.
struct ModelSample {
  int boundary = 0, ogi = 0, anim = 0, elapsed = 0, length = 0;
  unsigned joints = 0, rigid = 0, skin = 0, nodes = 0, slots = 0, listeners = 0, posed = 0,
           players = 0;
  float weight = 0, speed = 0;
  unsigned game_state = 0;
};

std::vector<ModelSample> ModelSamples(const std::string& err) {
  std::map<int, std::pair<float, unsigned>> motion;  // boundary -> speed along z, game state
  std::vector<ModelSample> out;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    int boundary = 0;
    float v[3];
    if (std::sscanf(line.c_str(), "[probe] @%d pos (%*f %*f %*f) vel (%f %f %f)", &boundary, &v[0],
                    &v[1], &v[2]) == 4) {
      const size_t g = line.find(" gstate ");
      motion[boundary] = {v[2],
                          g != std::string::npos ? unsigned(std::stoul(line.substr(g + 8))) : 0u};
      continue;
    }
    ModelSample s;
    const int n = std::sscanf(
        line.c_str(),
        "[probe] @%d model ogi %d joints %u rigid %u skin %u animator yes nodes %u slots %u "
        "listeners %u posed %u players %u anim %d elapsed %d length %d weight %f",
        &s.boundary, &s.ogi, &s.joints, &s.rigid, &s.skin, &s.nodes, &s.slots, &s.listeners,
        &s.posed, &s.players, &s.anim, &s.elapsed, &s.length, &s.weight);
    if (n != 14) continue;
    s.speed = motion[s.boundary].first;
    s.game_state = motion[s.boundary].second;
    out.push_back(s);
  }
  return out;
}

// The last "[qr.gfx] summary" line's count after "scene: rigid ".
long SceneRigid(const std::string& err) {
  const size_t at = err.rfind("scene: rigid ");
  return at == std::string::npos ? -1 : std::stol(err.substr(at + 13));
}

// The menus into Playing, the stick held up for 300 boundaries (the hero walks to the wall and
// goes on walking against it), then let go.
constexpr char kLookWalkPlan[] = "hold NONE 300 128 0 128 128\nidle 60\n";
constexpr int kLookStopAt = 1380;
constexpr int kWalkingPicture = 1100;
constexpr unsigned kTitle = 7, kPlaying = 12, kMovie = 14;
// The hero's speed along z above which it walks (its walking speed 6).
constexpr float kWalkingSpeed = 5.0f;

// A pass of the walk in ticks: frames / rate x 9,000, truncated in floats.
constexpr int kWalkTicks =
    9000 * int(qr::fixtures::kTitleHeroWalkFrames) / int(qr::fixtures::kTitleHeroWalkRate);
constexpr int kIdleTicks =
    9000 * int(qr::fixtures::kTitleHeroIdleFrames) / int(qr::fixtures::kTitleHeroIdleRate);

TitleDisc HeroWithItsLook() {
  TitleDisc disc;
  disc.PlaceHero();
  disc.PlaceHeroLook();
  return disc;
}

}  // namespace

// The model is the hero's from the title chunk's load on (its OGI, four joint nodes, three rigid
// parts, the look controller listening to its joints). Standing (in Title and in Playing before the
// stick) the animator plays the idle, its time going on from sample to sample; while the stick is
// held it plays the walk (the walk event's starter), also while the wall stops the hero; let go,
// the idle again (the stand event's). The follow camera draws the three parts every frame: the
// summary counts the rigid draws.
TEST_F(TitleRoad, TheHerosModelIsBoundAndPlaysItsIdleAndItsWalk) {
  using qr::fixtures::kTitleHeroIdle;
  using qr::fixtures::kTitleHeroWalk;
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << kLookWalkPlan;
  const Road road = Run(HeroWithItsLook(), kLookStopAt, "",
                        "--autopilot '" + (dir_ / "plan.txt") + "' --trace-player 20");
  ASSERT_EQ(road.status, 0) << road.err;
  EXPECT_FALSE(Has(road.err, "trap in game code")) << road.err;
  EXPECT_EQ(Joined(road.states), kStatesToPlaying)
      << road.err;
  const std::vector<ModelSample> samples = ModelSamples(road.err);
  ASSERT_GE(samples.size(), 40u) << road.err;
  int walking = 0, standing = 0;
  const ModelSample* previous = nullptr;
  for (const ModelSample& s : samples) {
    SCOPED_TRACE(s.boundary);
    EXPECT_EQ(s.ogi, qr::fixtures::kTitleHeroOgi);
    EXPECT_EQ(s.joints, qr::fixtures::kTitleHeroJoints);
    EXPECT_EQ(s.rigid, qr::fixtures::kTitleHeroRigidParts);
    EXPECT_EQ(s.nodes, qr::fixtures::kTitleHeroJoints);
    EXPECT_EQ(s.slots, qr::fixtures::kTitleHeroSlots);
    // From the character's first full frame on, the look controller listens to each joint. The
    // new game's restart runs the character's set-up again, which builds its parts anew: through
    // the Movie the world does not step, so the new look controller listens from StartingPlay on.
    if (previous != nullptr) {
      EXPECT_EQ(s.listeners, s.game_state == kMovie ? 0u : qr::fixtures::kTitleHeroJoints);
    }
    const bool sampled = s.game_state == kTitle || s.game_state == kPlaying;
    const bool walks = s.speed > kWalkingSpeed;
    // The first sample of a stretch may fall between the event and its animation's first step.
    const bool settled = previous != nullptr && previous->game_state == s.game_state &&
                         (previous->speed > kWalkingSpeed) == walks && previous->players != 0;
    if (sampled && settled) {
      EXPECT_EQ(s.anim, walks ? kTitleHeroWalk : kTitleHeroIdle);
      EXPECT_NEAR(s.length, walks ? kWalkTicks : kIdleTicks, 1);
      EXPECT_NE(s.elapsed, previous->elapsed) << "its time goes on";
      EXPECT_EQ(s.weight, 1.0f);
      (walks ? walking : standing) += 1;
    }
    previous = &s;
  }
  EXPECT_GE(walking, 10);
  EXPECT_GE(standing, 5);
  EXPECT_EQ(samples.back().anim, kTitleHeroIdle) << "let go, the idle again";
  EXPECT_GT(SceneRigid(road.err), 0) << road.err;
}

// The follow camera draws the hero's parts in their colours: the picture while it walks holds the
// body's and the legs' texels. A second run draws and mixes the same.
TEST_F(TitleRoad, TheHerosPartsAreDrawnAlikeInTwoRuns) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << kLookWalkPlan;
  harness_ = true;
  const std::string env = "QR_HARNESS_SAVE_AT=" + std::to_string(kWalkingPicture);
  const std::string args = "--autopilot '" + (dir_ / "plan.txt") + "'";
  const Road road = Run(HeroWithItsLook(), kWalkingPicture + 1, env, args);
  ASSERT_EQ(road.status, 0) << road.err;
  qr::fixtures::Ppm picture;
  ASSERT_TRUE(picture.Read(HarnessPath(PictureName(kWalkingPicture))));
  EXPECT_GT(HueBoxOf(picture, qr::fixtures::kTitleHeroColours[0]).pixels, 400) << "the body";
  EXPECT_GT(HueBoxOf(picture, qr::fixtures::kTitleHeroColours[1]).pixels, 200) << "the legs";
  const std::string frames = HarnessFile("frames.fhash"), audio = HarnessFile("audio.ahash");
  EXPECT_FALSE(frames.empty());
  const Road again = Run(HeroWithItsLook(), kWalkingPicture + 1, env, args);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(HarnessFile("frames.fhash"), frames) << "two runs draw the same";
  EXPECT_EQ(HarnessFile("audio.ahash"), audio);
}

// With its skeleton the hero enters the level's trigger volume: a character's body box is fitted
// each frame to its skeleton's joints, and the player's trigger tracking gathers what touches that
// box. On the whole level, the walk through the volume (z 24 to 28) on its way to
// the wall rings the bell once more than the same walk with the volume taken out.
TEST_F(TitleRoad, TheHerosSkeletonTakesItIntoTheTriggerVolume) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << kLookWalkPlan;
  const std::string plan = "--autopilot '" + (dir_ / "plan.txt") + "' --trace-player 100";
  TitleDisc disc;
  disc.PlaceLevel();  // the hero with its look
  const Road road = Run(disc, kLookStopAt, "", plan);
  ASSERT_EQ(road.status, 0) << road.err;
  EXPECT_FALSE(Has(road.err, "trap in game code")) << road.err;
  EXPECT_FALSE(Has(road.err, " k1 'hero' at (0.0 0.0 16.0) box (0.0 0.0 16.0)-(0.0 0.0 16.0) "))
      << "a box around the skeleton, not the point where it stands\n" << road.err;
  EXPECT_TRUE(Has(road.err, "; plays=7 refused=0; music plays=2 starts=2 ")) << road.err;
  TitleDisc bare = disc;  // the bell's section without the volume
  bare.Edit(qr::fixtures::kTitleResources, qr::fixtures::kRm2InstanceFirst + 1,
            qr::fixtures::BellInstances(), TitleDisc::EditKind::kPut);
  const Road without = Run(bare, kLookStopAt, "", plan);
  ASSERT_EQ(without.status, 0) << without.err;
  EXPECT_TRUE(Has(without.err, "; plays=6 refused=0; music plays=2 starts=2 ")) << without.err;
}

// A damaged look, one field of its files at a time: the run goes into Playing with no trap in
// game code, the readers give their line, and the probe's model line says what the hero kept.
TEST_F(TitleRoad, ADamagedLookNeverTrapsTheGame) {
  using qr::fixtures::kTitleResources;
  // The title RM2 with the first `item` in it replaced by `edit`'s copy of it (the same length).
  static const auto damage = [](TitleDisc* d, const std::string& item, void (*edit)(std::string*)) {
    std::string& rm2 = ArchiveBytes(d, kTitleResources);
    const size_t at = rm2.find(item);
    ASSERT_NE(at, std::string::npos);
    std::string changed = item;
    edit(&changed);
    ASSERT_EQ(changed.size(), item.size());
    rm2.replace(at, item.size(), changed);
  };
  static const auto put_word = [](std::string* s, size_t at, uint32_t w) {
    for (int i = 0; i < 4; ++i) (*s)[at + i] = char(w >> (8 * i));
  };
  // The first model item of the parts' graphics: one part of 18 vertices, its packet's size.
  static const auto model_part = [](const std::string& graphics) {
    return graphics.find(std::string("\x01\0\0\0\x12\0\0\0", 8));
  };
  struct Case {
    const char* label;
    void (*damage)(TitleDisc*);
    const char* line;  // what the run says, "" for nothing
    int joints;        // the model line's joint count, -1 for no check
  };
  const Case cases[] = {
      {"the skeleton's joint count runs past its bytes",
       [](TitleDisc* d) {
         damage(d, qr::fixtures::TitleHeroOgiItem(), [](std::string* s) { (*s)[0] = char(200); });
       },
       "[quillrun] ReadOgi: joints past the data's end; the rest refused", 0},
      {"a rigid part hung on a joint the skeleton lacks",
       [](TitleDisc* d) {
         const std::string ogi = qr::fixtures::TitleHeroOgiItem();
         damage(d, ogi, [](std::string* s) {
           // The rigid parts' joint bytes follow the bounds and the four joints of 100 bytes.
           (*s)[16 + 32 + 4 * 100 + 2] = char(9);
         });
       },
       "", 4},
      {"the walk's joint block claims 1,023 values a row over 65,535 rows",
       [](TitleDisc* d) {
         damage(d, qr::fixtures::TitleHeroAnimationItem(true), [](std::string* s) {
           put_word(s, 4, (uint32_t(uint8_t((*s)[4])) | 1023u << 22));
           (*s)[8] = char(0xFF);
           (*s)[9] = char(0xFF);
         });
       },
       "[quillrun] ReadAnimationData: a keyframe block past the data's end refused, ", 4},
      {"the walk claims 65,535 frames over its 16 rows",
       [](TitleDisc* d) {
         damage(d, qr::fixtures::TitleHeroAnimationItem(true),
                [](std::string* s) { put_word(s, 0, 1u | 0xFFFFu << 2 | 24u << 18); });
       },
       "[quillrun] ReadAnimation: an animation without frames, rate or rows for its frames refused",
       4},
      {"the body's model part claims 2 GiB",
       [](TitleDisc* d) {
         damage(d, qr::fixtures::TitleHeroGraphics(), [](std::string* s) {
           const size_t at = model_part(*s);
           ASSERT_NE(at, std::string::npos);
           put_word(s, at + 8, 0x7FFFFFF0u);
         });
       },
       "[qr.gfx] a model record is damaged or too big", 4},
      {"the body's packet tag claims more quadwords than the packet holds",
       [](TitleDisc* d) {
         damage(d, qr::fixtures::TitleHeroGraphics(), [](std::string* s) {
           const size_t at = model_part(*s);
           ASSERT_NE(at, std::string::npos);
           put_word(s, at + 12, 0x6000FFFFu);  // a ret tag of 65,535 quadwords
         });
       },
       "packet not decoded (tag overruns", 4},
  };
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << "hold NONE 60 128 0 128 128\n";
  // Each damaged copy is a whole road into Playing: they run several at once (RunEach).
  std::vector<Job> jobs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Job job{HeroWithItsLook(), 1080, "", "--autopilot '" + (dir_ / "plan.txt") + "' --trace-player 40"};
    c.damage(&job.disc);
    jobs.push_back(std::move(job));
  }
  const std::vector<Road> roads = RunEach(jobs);
  for (size_t i = 0; i < roads.size(); ++i) {
    SCOPED_TRACE(cases[i].label);
    const Road& road = roads[i];
    ExpectRanOn(road, "Playing", cases[i].line);
    const std::vector<ModelSample> samples = ModelSamples(road.err);
    if (samples.empty()) {
      ADD_FAILURE() << "no model samples\n" << road.err;
      continue;
    }
    if (cases[i].joints >= 0) {
      EXPECT_EQ(samples.back().joints, unsigned(cases[i].joints)) << road.err;
    }
  }
}

}  // namespace title_road
