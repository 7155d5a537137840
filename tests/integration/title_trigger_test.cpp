// The title chunk's scripted bell (TitleDisc::PlaceTrigger): its default behaviour, a script read
// from the chunk's code section, plays the level's sound from the RM2's sound bank and begins the
// music stream; what reaches the mixer is read from the harness's audio hash and the audio line.
// Damaged bells: the run goes on (or says its line), never a trap.
#include <string>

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

}  // namespace

// The bell is made with the title chunk; its object node takes the starter its context queues
// (the script event's queue operation), runs the ring script's one body (DoSound: the bell's sound
// slot, unplaced; BeginMusic: track 0 on channel 1) and the behaviour ends. The level's bank is
// stored beside the menus' three; the sound and the stream reach the mixer in chunk 83 (boundaries
// 498 on), where the default disc is silent until the first menu press. Two runs mix the same.
TEST_F(TitleRoad, TheBellsScriptPlaysTheLevelsSoundAndMusic) {
  harness_ = true;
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
      {"a sound section with a wrong count", {11, qr::fixtures::kTitleRingStarter, 0x01000000u}, "",
       "banks stored=3 refused=0 bytes=11520; plays=0 refused=0; music plays=1 starts=1 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    qr::fixtures::TitleDisc disc;
    disc.PlaceTrigger(c.fields);
    const Road road = Run(disc, kAfterTheRing);
    EXPECT_EQ(road.status, 0) << road.err;
    EXPECT_FALSE(Has(road.err, "trap in game code")) << road.err;
    if (c.line[0] != '\0') {
      EXPECT_TRUE(Has(road.err, c.line)) << road.err;
    }
    EXPECT_TRUE(Has(road.err, c.audio)) << road.err;
  }
}

}  // namespace title_road
