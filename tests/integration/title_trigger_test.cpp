// The title chunk's scripted bell (TitleDisc::PlaceTrigger): its default behaviour, a script read
// from the chunk's code section, plays the level's sound from the RM2's sound bank and begins the
// music stream; what reaches the mixer is read from the harness's audio hash and the audio line.
// Damaged bells: the run goes on (or says its line), never a trap. The trigger volume in the bell's
// section (TitleDisc::PlaceTriggerVolume) and the bell's ring message in Playing.
#include <fstream>
#include <string>

#include "tests/fixtures/chunk_file_writer.h"
#include "tests/fixtures/title_anim.h"
#include "tests/fixtures/title_crate.h"
#include "tests/fixtures/title_trigger.h"
#include "tests/integration/title_road.h"

namespace title_road {

namespace {

constexpr int kAfterTheRing = 600;  // the title chunk loads at 494, Title at 496

// The first chunk of the audio hash that is not silence, -1 when all are.
int FirstSound(const std::string& ahash) {
  const std::string silence = SilentChunk();
  for (const auto& [chunk, hash] : Chunks(ahash)) {
    if (hash != silence) return chunk;
  }
  return -1;
}

// The bell's ring message asked for in Playing, after the rings of the title and the new game.
constexpr int kMessageAt = 1000;
constexpr int kAfterTheMessage = 1060;

std::string RingMessage(int id = qr::fixtures::kTitleRingMessage, int at = kMessageAt) {
  return "QR_TEST_ACTIONS='message bell " + std::to_string(id) + "@" + std::to_string(at) + "'";
}

// The first chunk at which two audio hashes differ, -1 when none does.
int FirstDifference(const std::string& a, const std::string& b) {
  const auto x = Chunks(a), y = Chunks(b);
  for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
    if (x[i].second != y[i].second) return x[i].first;
  }
  return -1;
}

// The hash of chunk `chunk`, "" when the hash has none.
std::string ChunkHash(const std::string& ahash, int chunk) {
  for (const auto& [n, hash] : Chunks(ahash)) {
    if (n == chunk) return hash;
  }
  return "";
}

}  // namespace

// The bell is made with the title chunk; its object node takes the starter its context queues
// (the script event's queue operation), runs the ring script's one body (DoSound: the bell's sound
// slot, unplaced; BeginMusic: track 0 on channel 1) and the behaviour ends. The level's bank is
// stored beside the menus' three; the sound and the stream reach the mixer in chunk 83 (boundaries
// 498 on), where the default disc is silent until the first menu press. Two runs mix the same.
TEST_F(TitleRoad, TheBellsScriptPlaysTheLevelsSoundAndMusic) {
  harness_ = true;
  harness_sounds_only_ = true;
  const Road plain = Run(qr::fixtures::TitleDisc(), kAfterTheRing);
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_TRUE(Has(plain.err,
                  "banks stored=3 refused=0 bytes=11520; plays=0 refused=0; music plays=0 "))
      << plain.err;
  EXPECT_TRUE(Has(plain.err, "music plays=0 starts=0 ")) << plain.err;
  EXPECT_EQ(FirstSound(HarnessFile("audio.ahash")), -1);

  qr::fixtures::TitleDisc disc;
  disc.PlaceTrigger();
  const Road road = Run(disc, kAfterTheRing);
  EXPECT_EQ(road.status, 0) << road.err;
  EXPECT_FALSE(Has(road.err, "trap in game code")) << road.err;
  EXPECT_TRUE(Has(road.err,
                  "banks stored=4 refused=0 bytes=23040; plays=1 refused=0; music plays=1 "))
      << road.err;
  const std::string ahash = HarnessFile("audio.ahash");
  EXPECT_TRUE(Has(road.err, "music plays=1 starts=1 ")) << road.err;
  EXPECT_EQ(FirstSound(ahash), 83) << ahash;

  const Road again = Run(disc, kAfterTheRing);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(HarnessFile("audio.ahash"), ahash);
}

// One field of the bell's code section damaged at a time: the ring script's first command an id
// that builds nothing (the reader says so and ends the list: no sound, no music), its script slot
// naming the main script instead of its starter (the queue operation takes only a starter), and
// the sound sub-section claiming 0x01000000 items (its table is refused: no bank, the script's
// sound plays nothing while the music still begins).
TEST_F(TitleRoad, ADamagedBellNeverTrapsTheGame) {
  using qr::fixtures::BellFields;
  const struct {
    const char* label;
    BellFields fields;
    const char* line;  // a line the run says, or "" for none
    const char* audio;
  } cases[] = {
      {"a command id that builds nothing", {6, qr::fixtures::kTitleRingStarter, 1},
       "[quillrun] script 0x0021: command id 6 builds nothing",
       "banks stored=4 refused=0 bytes=23040; plays=0 refused=0; music plays=0 starts=0 "},
      {"a main script as the default behaviour", {11, qr::fixtures::kTitleRingScript, 1}, "",
       "banks stored=4 refused=0 bytes=23040; plays=0 refused=0; music plays=0 starts=0 "},
      {"a sound section with a wrong count", {11, qr::fixtures::kTitleRingStarter, 0x01000000u},
       "[quillrun] loading: \"title.rm2\": a section claiming more items than its file holds; it is "
       "not read\n",
       "banks stored=3 refused=0 bytes=11520; plays=0 refused=0; music plays=1 starts=1 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    qr::fixtures::TitleDisc disc;
    disc.PlaceTrigger(c.fields);
    const Road road = Run(disc, kAfterTheRing);
    ExpectRanOn(road, "Title", c.line);
    EXPECT_TRUE(Has(road.err, c.audio)) << road.err;
  }
}

// The whole level, the menus into Playing, and the bell's ring message asked for at 1000 (the test
// request posts a trigger event of the message, as the volume's entry does): the bell's object node
// takes it as its user message, its notice (slot 19, the event handler) finds the message in the
// bell's event table and offers the ring starter (slot 18), and the ring script plays the bell's
// sound again. The mix is the run's without the message up to the message's chunk and leaves
// silence there; the end line counts one more play. The music request on channel 1 is the ring's
// own from before (the same track), so no stream starts again. Two runs mix the same.
TEST_F(TitleRoad, TheRingMessageInPlayingRingsTheBellAgain) {
  harness_ = true;
  harness_sounds_only_ = true;
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame;
  const std::string plan = "--autopilot '" + (dir_ / "plan.txt") + "'";
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  const Road plain = Run(disc, kAfterTheMessage, "", plan);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_TRUE(Has(plain.err, "; plays=6 refused=0; music plays=2 starts=2 ")) << plain.err;
  const std::string quiet = HarnessFile("audio.ahash");

  const Road rung = Run(disc, kAfterTheMessage, RingMessage(), plan);
  ASSERT_EQ(rung.status, 0) << rung.err;
  EXPECT_FALSE(Has(rung.err, "trap in game code")) << rung.err;
  EXPECT_TRUE(Has(rung.err, "[qr.test] b 1000: message bell 7")) << rung.err;
  EXPECT_TRUE(Has(rung.err, "; plays=7 refused=0; music plays=2 starts=2 ")) << rung.err;
  const std::string ahash = HarnessFile("audio.ahash");
  // Six boundaries a chunk: the message's boundary lies in chunk 166.
  const int first = FirstDifference(quiet, ahash);
  EXPECT_GE(first, kMessageAt / 6 - 1) << ahash;
  EXPECT_LE(first, kMessageAt / 6 + 2) << ahash;
  EXPECT_EQ(ChunkHash(quiet, first), SilentChunk());
  EXPECT_NE(ChunkHash(ahash, first), SilentChunk());

  const Road again = Run(disc, kAfterTheMessage, RingMessage(), plan);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(HarnessFile("audio.ahash"), ahash);
}

// The walk into the volume, which rings the bell from the hero's skeleton's body box, is the hero's
// look's test (TheHerosSkeletonTakesItIntoTheTriggerVolume, title_anim_test.cpp).

// One field of the volume or of the bell's event at a time, the ring message asked for in
// Playing: the volume's record cut inside its position, its target past the section's instances,
// the bell's event naming a script id no script has and naming the main script instead of its
// starter, and a message the bell has no event for. Each runs into Playing with no trap; the bell
// rings at the message when its event is whole.
TEST_F(TitleRoad, ADamagedTriggerNeverTrapsTheGame) {
  using qr::fixtures::BellFields;
  using qr::fixtures::VolumeFields;
  const struct {
    const char* label;
    VolumeFields volume;
    BellFields bell;
    int message;
    const char* audio;
  } cases[] = {
      {"the record cut short", {qr::fixtures::kTitleRingMessage, 0, 40}, {},
       qr::fixtures::kTitleRingMessage, "; plays=7 refused=0; "},
      {"a target past the section", {qr::fixtures::kTitleRingMessage, 9, 0}, {},
       qr::fixtures::kTitleRingMessage, "; plays=7 refused=0; "},
      {"an event naming no script",
       {},
       {11, qr::fixtures::kTitleRingStarter, 1, qr::fixtures::kTitleRingMessage, 0x3F0},
       qr::fixtures::kTitleRingMessage,
       "; plays=6 refused=0; "},
      {"an event naming a main script",
       {},
       {11, qr::fixtures::kTitleRingStarter, 1, qr::fixtures::kTitleRingMessage,
        qr::fixtures::kTitleRingScript},
       qr::fixtures::kTitleRingMessage,
       "; plays=6 refused=0; "},
      {"a message without an event", {}, {}, 8, "; plays=6 refused=0; "},
  };
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame;
  const std::string plan = "--autopilot '" + (dir_ / "plan.txt") + "'";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    qr::fixtures::TitleDisc disc;
    disc.PlaceLevel(c.bell, c.volume);
    const Road road = Run(disc, kAfterTheMessage, RingMessage(c.message), plan);
    ExpectRanOn(road, "Playing", "");
    EXPECT_TRUE(Has(road.err, c.audio)) << road.err;
  }
}

// The bell's look on the whole level: a box of its own colour standing on the floor ahead of the
// hero and to its left, where the follow camera sees it while the hero stands at its start; the
// crate to the hero's right, the bell farther away than the hero's feet.
TEST_F(TitleRoad, TheBellIsDrawnWhereItStands) {
  harness_ = true;
  constexpr int kStanding = 1000;
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame;
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  const Road road = Run(disc, kStanding + 1, "QR_HARNESS_SAVE_AT=" + std::to_string(kStanding),
                        "--autopilot '" + (dir_ / "plan.txt") + "'");
  ExpectRanOn(road, "Playing", "");
  qr::fixtures::Ppm picture;
  ASSERT_TRUE(picture.Read(HarnessPath(PictureName(kStanding))));
  const HueBox bell = HueBoxOf(picture, qr::fixtures::kTitleBellColour);
  const HueBox hero = HueBoxOf(picture, qr::fixtures::kTitleHeroColours[0]);
  const HueBox feet = HueBoxOf(picture, qr::fixtures::kTitleHeroColours[1]);
  const HueBox crate = HueBoxOf(picture, qr::fixtures::kTitleCrateColour);
  ASSERT_GT(bell.pixels, 2000) << "the bell is drawn";
  ASSERT_GT(hero.pixels, 400) << "the hero is drawn";
  ASSERT_GT(crate.pixels, 10000) << "the crate is drawn";
  EXPECT_LT(bell.right, hero.left) << "left of the hero";
  EXPECT_LT(bell.right, crate.left) << "left of the crate";
  EXPECT_GT(bell.left, 0);
  EXPECT_LT(bell.bottom, feet.bottom) << "farther than the hero";
  const uint32_t under = picture.At((bell.left + bell.right) / 2, bell.bottom + 3);
  EXPECT_TRUE(IsShadeOf(under, qr::fixtures::kTitleFloorColours[0]) ||
              IsShadeOf(under, qr::fixtures::kTitleFloorColours[1]))
      << "the floor under it";
}

}  // namespace title_road
