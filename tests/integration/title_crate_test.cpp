// The crate on the road (`PlaceCrate`): a plain object (instance type 5) placed 4 above the title
// chunk's floor ahead of the hero's start, whose default behaviour waits for Playing and then sets
// up its collisions: a physics body of mode 9, a sphere of the object node's collision radius (2)
// under gravity. The body trace (--trace-bodies 1 with QR_TRACE_BODIES_ALL=1) reads the physics
// world's bodies every boundary; the crate's body falls from 4 and comes to rest with its centre
// one radius above the floor. Its model, a box of one rigid part in its own colour, is drawn where
// the body is: the harness's pictures of the whole level show it falling, then resting. Hostile
// runs damage one part of the crate at a time.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/fixtures/chunk_file_edit.h"
#include "tests/fixtures/ppm.h"
#include "tests/fixtures/title_anim.h"
#include "tests/fixtures/title_crate.h"
#include "tests/integration/title_road.h"

namespace title_road {

namespace {

using qr::fixtures::kTitleCrateStart;

constexpr float kPlaced = kTitleCrateStart[1];  // the crate's height in its instance section
constexpr float kResting = qr::fixtures::kTitleCrateRadius;  // the floor (0) plus the radius
constexpr float kRestSlack = 0.005f;
constexpr int kSettled = 45;      // boundaries from the body's first sample to its rest

// The crate's body per boundary: its centre and the height of the instance placed at it.
struct CrateSample {
  float x, y, z, place_y;
};

std::map<int, CrateSample> CrateSamples(const std::string& err) {
  std::map<int, CrateSample> samples;
  const std::string head = "[bodies] @";
  for (size_t at = err.find(head); at != std::string::npos; at = err.find(head, at + 1)) {
    const std::string line = err.substr(at, err.find('\n', at) - at);
    if (!Has(line, " sphere 'crate' ")) continue;
    int boundary = 0;
    CrateSample s{};
    const size_t pos = line.find(" pos (");
    const size_t place = line.find(" place y ");
    if (std::sscanf(line.c_str(), "[bodies] @%d", &boundary) != 1 || pos == std::string::npos ||
        place == std::string::npos ||
        std::sscanf(line.c_str() + pos, " pos (%f %f %f)", &s.x, &s.y, &s.z) != 3 ||
        std::sscanf(line.c_str() + place, " place y %f", &s.place_y) != 1) {
      ADD_FAILURE() << "unreadable body line: " << line;
      continue;
    }
    samples[boundary] = s;
  }
  return samples;
}

// Bytes of little-endian words.
std::string Words(std::initializer_list<uint32_t> words) {
  std::string out;
  for (const uint32_t w : words) {
    for (int i = 0; i < 4; ++i) out.push_back(char(uint8_t(w >> (8 * i))));
  }
  return out;
}

// Replaces the one occurrence of `from` in the title chunk's RM2 by `to` (of the same length).
void Damage(qr::fixtures::TitleDisc* disc, const std::string& from, const std::string& to) {
  for (qr::fixtures::ArchiveItem& item : disc->archive) {
    if (item.name != qr::fixtures::kTitleResources) continue;
    const size_t at = item.bytes.find(from);
    ASSERT_NE(at, std::string::npos) << "the crate's bytes are not in the RM2";
    ASSERT_EQ(item.bytes.find(from, at + 1), std::string::npos)
        << "the crate's bytes are not unique";
    item.bytes.replace(at, from.size(), to);
    return;
  }
  ADD_FAILURE() << "the disc has no " << qr::fixtures::kTitleResources;
}

// The title RM2's sub-section equal to `part` replaced by `edit`'s copy of it (of any length).
void EditPart(qr::fixtures::TitleDisc* disc, const std::string& part, void (*edit)(std::string*)) {
  std::string& rm2 = ArchiveBytes(disc, qr::fixtures::kTitleResources);
  qr::fixtures::ChunkSubSections parts;
  ASSERT_TRUE(qr::fixtures::ReadChunkSubSections(rm2, &parts));
  for (auto& [kind, bytes] : parts) {
    if (bytes != part) continue;
    edit(&bytes);
    rm2 = qr::fixtures::WriteChunkSubSections(parts);
    return;
  }
  ADD_FAILURE() << "the part is not one of the RM2's sub-sections";
}

// The crate's pictures: one while it falls (its body well above its rest, the follow camera still
// rising behind the hero after the new game's reset) and one after it has come to rest.
constexpr int kFalling = 950, kRested = 1000;

}  // namespace

// The chunk loads with the crate's code and instance sections (its surface, the crate), the menus
// run the same road, and the new game's reset sends the crate's context homeless; its restart puts
// it back at its placement in the chunk. No body exists before Playing; on Playing's first running
// boundary after the new game's pause the body stands at the placement, falls, bounces once and
// rests at the radius above the floor, where it stays (no sinking through, no drift), straight
// down (x and z stay the placement's), the instance following it. Its model leaves the body alone:
// the sphere keeps the node's collision radius and rests at it.
TEST_F(TitleRoad, TheCrateFallsInPlayingAndRestsOnTheFloor) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame;
  qr::fixtures::TitleDisc disc;
  disc.PlaceCrate();
  const Road road = Run(disc, 1040, "QR_CHUNK_LOG=1 QR_TRACE_BODIES_ALL=1",
                        "--autopilot '" + (dir_ / "plan.txt") + "' --trace-bodies 1");
  EXPECT_EQ(road.status, 0) << road.err;
  EXPECT_FALSE(Has(road.err, "trap in game code")) << road.err;
  EXPECT_TRUE(Has(road.err,
                  "'title' SM2 loaded, RM2 loaded; depth 0, keep depth 0; in, scenery shown"))
      << road.err;
  EXPECT_EQ(Joined(road.states), kStatesToPlaying)
      << road.err;
  EXPECT_TRUE(Has(road.err, "[bodies] @886 world 0x")) << road.err;
  EXPECT_TRUE(Has(road.err.substr(road.err.find("[bodies] @886 world 0x")).substr(0, 80),
                  ": 0 bodies in 200 slots (used 0)"))
      << road.err;
  const std::map<int, CrateSample> samples = CrateSamples(road.err);
  ASSERT_FALSE(samples.empty()) << road.err;
  const int first = samples.begin()->first;
  EXPECT_GE(first, 940) << "the body is made in Playing, after the new game's pause";
  EXPECT_NEAR(samples.begin()->second.y, kPlaced, 0.01f);
  float lowest = kPlaced;
  int landed = 0;
  for (const auto& [boundary, s] : samples) {
    EXPECT_EQ(s.x, kTitleCrateStart[0]) << "@" << boundary;
    EXPECT_EQ(s.z, kTitleCrateStart[2]) << "@" << boundary;
    EXPECT_EQ(s.place_y, s.y) << "@" << boundary;
    EXPECT_GT(s.y, kResting - 0.5f) << "@" << boundary << ": the crate sank into the floor";
    lowest = std::fmin(lowest, s.y);
    if (landed == 0 && s.y < kResting + 0.2f) landed = boundary;
    if (boundary >= first + kSettled) {
      EXPECT_NEAR(s.y, kResting, kRestSlack) << "@" << boundary;
    }
  }
  EXPECT_GT(landed, first + 10) << "the crate falls, it does not stand at its rest at once";
  EXPECT_LT(landed, first + 30);
  EXPECT_GE(samples.rbegin()->first, first + kSettled + 40) << "the rest is watched long enough";
}

// The crate damaged one part at a time: its script's condition id or command id one that builds
// nothing (the script reader says so and drops the condition or the rest of the list; every
// builder is asked for it first), its mass property's count far past its section (the property
// reader leaves the floats and the ints that follow unread). Each run goes on into Playing with
// status 0 and no trap in game code, and the crate makes no body: without the condition or the
// command its behaviour never sets up its collisions, and without its throttle property its
// behaviour runs once and is then throttled (no view is near it).
TEST_F(TitleRoad, ADamagedCrateNeverTrapsTheGame) {
  const uint32_t kHalf = 0x3F000000u, kOne = 0x3F800000u;
  struct Case {
    const char* label;
    std::string from, to;
    const char* line;  // a line the run prints, or ""
  };
  const Case cases[] = {
      {"the waiting body's condition id builds nothing", Words({624, 0, kHalf, kOne}),
       Words({15, 0, kHalf, kOne}),
       "[quillrun] script 0x0003: condition id 15 builds nothing; the body has no condition"},
      {"the collision set-up's command id builds nothing", Words({0x401, 2, 44}),
       Words({0x401, 2, 6}),
       "[quillrun] script 0x0003: command id 6 builds nothing; the rest of the list is not read"},
      {"the mass's count far past the section", Words({0, 1, kOne, 2, 0, 255}),
       Words({0, 0x01000000, kOne, 2, 0, 255}), ""},
  };
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    qr::fixtures::TitleDisc disc;
    disc.PlaceCrate();
    Damage(&disc, c.from, c.to);
    const Road road = Run(disc, 1000, "QR_TRACE_BODIES_ALL=1",
                          "--autopilot '" + (dir_ / "plan.txt") + "' --trace-bodies 30");
    ExpectRanOn(road, "Playing", c.line);
    EXPECT_TRUE(Has(road.err, "Playing (12) <- Waiting (17)")) << road.err;
    EXPECT_TRUE(Has(road.err, "[bodies] @991 world ")) << road.err;
    EXPECT_FALSE(Has(road.err, " sphere 'crate' ")) << road.err;
  }
}

// The crate drawn where its body is, on the whole level from the hero's follow camera (the hero at
// its start, the camera behind it looking along +z; the crate ahead and to the right). The model
// node holds the crate's OGI from the title chunk's load on: the probe's instance line gives the
// crate the box of its model's bounds around its placement. Resting, the crate's colour stands
// right of the hero (x 3 against 0), on the floor farther away than the hero (its foot above the
// hero's feet in the picture) with the floor's colour just under it, whole inside the picture.
// Falling, it stands higher: above where it rests, and higher against the hero too (the camera
// rises after the new game's reset, which moves the nearer hero further down the picture than the
// crate, so the crate's rise against the hero is its own). Two runs draw the same.
TEST_F(TitleRoad, TheCrateIsDrawnWhereItsBodyIsFallingThenResting) {
  harness_ = true;
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame;
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  const std::string keys = std::to_string(kFalling) + "," + std::to_string(kRested);
  std::string frames[2];
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    const Road road = Run(disc, kRested + 1, "QR_TRACE_BODIES_ALL=1 QR_HARNESS_SAVE_AT=" + keys,
                          "--autopilot '" + (dir_ / "plan.txt") +
                              "' --trace-bodies 1 --trace-player 100");
    ASSERT_EQ(road.status, 0) << road.err;
    EXPECT_FALSE(Has(road.err, "trap in game code")) << road.err;
    frames[n] = HarnessFile("frames.fhash");
    if (n > 0) continue;
    EXPECT_TRUE(Has(road.err, " k1 'crate' at (3.0 4.0 21.5) box (1.0 2.0 19.5)-(5.0 6.0 23.5) "))
        << road.err;
    const std::map<int, CrateSample> bodies = CrateSamples(road.err);
    ASSERT_TRUE(bodies.count(kFalling) != 0 && bodies.count(kRested) != 0) << road.err;
    EXPECT_GT(bodies.at(kFalling).y, kResting + 1.0f);
    EXPECT_NEAR(bodies.at(kRested).y, kResting, kRestSlack);

    qr::fixtures::Ppm falling, rested;
    ASSERT_TRUE(falling.Read(HarnessPath(PictureName(kFalling))));
    ASSERT_TRUE(rested.Read(HarnessPath(PictureName(kRested))));
    const uint32_t crate = qr::fixtures::kTitleCrateColour;
    const uint32_t body = qr::fixtures::kTitleHeroColours[0];
    const uint32_t legs = qr::fixtures::kTitleHeroColours[1];
    const HueBox at_rest = HueBoxOf(rested, crate), hero = HueBoxOf(rested, body);
    const HueBox feet = HueBoxOf(rested, legs);
    ASSERT_GT(at_rest.pixels, 10000) << "the crate is drawn";
    ASSERT_GT(hero.pixels, 400) << "the hero is drawn";
    EXPECT_GT(at_rest.left, hero.right) << "right of the hero";
    EXPECT_GT(at_rest.top, 0);
    EXPECT_LT(at_rest.right, rested.width - 1);
    EXPECT_LT(at_rest.bottom, feet.bottom) << "farther than the hero";
    const int middle = (at_rest.left + at_rest.right) / 2;
    const uint32_t under = rested.At(middle, at_rest.bottom + 3);
    EXPECT_TRUE(IsShadeOf(under, qr::fixtures::kTitleFloorColours[0]) ||
                IsShadeOf(under, qr::fixtures::kTitleFloorColours[1]))
        << "the floor under it";

    const HueBox in_air = HueBoxOf(falling, crate), hero_then = HueBoxOf(falling, body);
    ASSERT_GT(in_air.pixels, 10000) << "the falling crate is drawn";
    ASSERT_GT(hero_then.pixels, 400);
    EXPECT_LT(in_air.top, at_rest.top);
    EXPECT_LT(in_air.bottom, at_rest.bottom - 40) << "higher than at rest";
    EXPECT_LT(in_air.bottom - hero_then.top, at_rest.bottom - hero.top - 40)
        << "higher against the hero";
  }
  EXPECT_EQ(frames[0], frames[1]) << "two runs draw the same";
}

// The crate's look damaged, one part of it at a time: its box's model part claiming 2 GiB or its
// packet's tag more quadwords than the packet holds, the graphics cut inside the box's packet (the
// section's items still claim their places: the model's part reads the bytes after the cut, the
// next sub-section's, as its packet), the OGI claiming more rigid parts than it holds, and its one
// part naming a rigid model no graphics hold. On the whole level each run goes into Playing with
// status 0 and no trap in game code while the follow camera looks at the crate, the readers say
// what they refused, the picture shows the hero and nothing of the crate, and the crate's body is
// the model's business no more than before: the sphere falls and rests on the floor.
TEST_F(TitleRoad, ADamagedCrateLookNeverTrapsTheGame) {
  harness_ = true;
  // The box's model item: one part of 18 vertices, then its packet's size and its packet.
  static const auto model_part = [](const std::string& graphics) {
    const size_t at = graphics.find(std::string("\x01\0\0\0\x12\0\0\0", 8));
    EXPECT_NE(at, std::string::npos);
    return at == std::string::npos ? 0 : at;
  };
  static const auto put_word = [](std::string* s, size_t at, uint32_t w) {
    for (int i = 0; i < 4; ++i) (*s)[at + i] = char(w >> (8 * i));
  };
  // The OGI item: the 16 bytes of counts, the bounds, the one joint of 100 bytes, the joint byte of
  // its rigid part, then the part's rigid model id.
  constexpr size_t kRigidCount = 5, kRigidId = 16 + 32 + 100 + 1;
  struct Case {
    const char* label;
    std::string from;                // the crate's item (a sub-section of the RM2 for a cut)
    void (*edit)(std::string*);      // changes a copy of it
    bool cut;                        // the copy is shorter: the RM2's sub-section is replaced
    const char* line;                // a line the run prints, or ""
  };
  const std::string graphics = qr::fixtures::TitleCrateGraphics();
  const std::string ogi = qr::fixtures::TitleCrateOgiItem();
  const Case cases[] = {
      {"the box's model part claims 2 GiB", graphics,
       [](std::string* s) { put_word(s, model_part(*s) + 8, 0x7FFFFFF0u); }, false,
       "[qr.gfx] a model record is damaged or too big"},
      {"the box's packet tag claims more quadwords than the packet holds", graphics,
       [](std::string* s) { put_word(s, model_part(*s) + 12, 0x6000FFFFu); }, false,
       "packet not decoded (tag overruns"},
      {"the graphics cut inside the box's packet", graphics,
       [](std::string* s) { s->resize(model_part(*s) + 40); }, true,
       "packet not decoded (unpack overruns"},
      {"the OGI claims more rigid parts than it holds", ogi,
       [](std::string* s) { (*s)[kRigidCount] = char(200); }, false,
       "[quillrun] ReadOgi: rigid models past the data's end; the rest refused"},
      {"the OGI's part names a rigid model no graphics hold", ogi,
       [](std::string* s) { put_word(s, kRigidId, 0x53FFu); }, false, ""},
  };
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame;
  std::vector<Job> jobs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Job job{qr::fixtures::TitleDisc{}, kRested + 1,
            "QR_TRACE_BODIES_ALL=1 QR_HARNESS_SAVE_AT=" + std::to_string(kRested),
            "--autopilot '" + (dir_ / "plan.txt") + "' --trace-bodies 30"};
    job.disc.PlaceLevel();
    if (c.cut) {
      EditPart(&job.disc, c.from, c.edit);
    } else {
      std::string changed = c.from;
      c.edit(&changed);
      ASSERT_EQ(changed.size(), c.from.size());
      Damage(&job.disc, c.from, changed);
    }
    jobs.push_back(std::move(job));
  }
  const std::vector<Road> roads = RunEach(jobs);
  for (size_t i = 0; i < roads.size(); ++i) {
    const Case& c = cases[i];
    const Road& road = roads[i];
    SCOPED_TRACE(c.label);
    [&] {
      EXPECT_EQ(road.status, 0) << road.err;
      EXPECT_FALSE(Has(road.err, "trap in game code")) << road.err;
      qr::fixtures::Ppm picture;
      ASSERT_TRUE(picture.Read(RunFolder(i) + "/harness/" + PictureName(kRested)));
      EXPECT_EQ(HueBoxOf(picture, qr::fixtures::kTitleCrateColour).pixels, 0) << "no crate drawn";
      EXPECT_GT(HueBoxOf(picture, qr::fixtures::kTitleHeroColours[0]).pixels, 400) << "the hero";
      ASSERT_FALSE(road.states.empty());
      EXPECT_EQ(road.states.back(), "Playing") << road.err;
      if (c.line[0] != '\0') {
        EXPECT_TRUE(Has(road.err, c.line)) << road.err;
      }
      const std::map<int, CrateSample> bodies = CrateSamples(road.err);
      ASSERT_FALSE(bodies.empty()) << road.err;
      EXPECT_NEAR(bodies.rbegin()->second.y, kResting, kRestSlack) << road.err;
    }();
  }
}

}  // namespace title_road
