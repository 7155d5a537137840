// Sound and music on the title disc: the stream banks the start-up loads, the menus' sounds of the
// front-end package and what reaches the mixer, read from the harness's audio hash (a line per
// 4,800 mixed frames, six boundaries).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/integration/title_road.h"

namespace title_road {

namespace {

// The stream service's attached buffers at the run's end; -1 without its line.
int Attaches(const std::string& err) {
  const size_t line = err.find("[quillrun] stream: opens=");
  const size_t at = line == std::string::npos ? line : err.find(" attaches=", line);
  return at == std::string::npos ? -1 : std::stoi(err.substr(at + 10));
}

}  // namespace

// The game controller's start loads the music bank "Zorbi6\Music" and the voice bank of the
// disc's language ("Zorbi6\English"), headers and bodies, from the disc's plain files; with the
// voice bank's body there the language table gives the disc's language its speech.
TEST_F(TitleRoad, TheStartUpFindsTheStreamBanks) {
  const Road road = Run(qr::fixtures::TitleDisc(), 150, "QR_STREAM_TRACE=1");
  EXPECT_EQ(road.status, 0) << road.err;
  for (const char* name : {"Music.mh\" -> found 28", "Music.mb\" -> found ",
                           "English.mh\" -> found 28", "English.mb\" -> found "}) {
    EXPECT_TRUE(Has(road.err, std::string("\"Zorbi6\\") + name)) << name << "\n" << road.err;
  }
  EXPECT_FALSE(Has(road.err, "-> MISSING")) << road.err;
  EXPECT_TRUE(Has(road.err, "[quillrun] stream: opens=8 missing=0 ")) << road.err;
  EXPECT_TRUE(Has(road.err, "speech languages [english: voice slot 0 (Zorbi6\\English.mb)]"))
      << road.err;
  // The music bank binds the sound system's three music players: each attaches a stream buffer of
  // four interleaves, which a disc without the music header does not.
  qr::fixtures::TitleDisc no_music;
  no_music.files.erase(qr::fixtures::kTitleMusicHeader);
  const Road without = Run(no_music, 150);
  EXPECT_EQ(Attaches(road.err), Attaches(without.err) + 3) << road.err << without.err;
}

// The front-end package's three sounds are stored in the audio service at the start-up; the main
// menu's cross on its first row (628, a row that opens a page) plays the first, and the card
// dialogue's moves and choices play theirs. Before the first press the mix is silence; two runs
// mix the same sound. Where the music stops: no state on this road asks for a stream (streams are
// asked for by script commands, cutscenes and the credits, and the title chunk holds no script),
// so both banks stay loaded and no stream plays.
TEST_F(TitleRoad, TheMenuSoundsReachTheMixer) {
  harness_ = true;
  harness_sounds_only_ = true;
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame;
  const std::string plan = "--autopilot '" + (dir_ / "plan.txt") + "'";
  const Road road = Run(qr::fixtures::TitleDisc(), 840, "", plan);
  EXPECT_EQ(road.status, 0) << road.err;
  EXPECT_TRUE(Has(road.err, "[quillrun] audio: banks stored=3 refused=0 bytes=11520; plays="))
      << road.err;
  EXPECT_FALSE(Has(road.err, "plays=0 refused=0")) << road.err;
  EXPECT_TRUE(Has(road.err, "music plays=0 starts=0 ")) << road.err;
  const std::string ahash = HarnessFile("audio.ahash");
  const std::string silence = SilentChunk();
  int first_sound = -1;
  for (const auto& [chunk, hash] : Chunks(ahash)) {
    if (hash != silence && first_sound < 0) first_sound = chunk;
  }
  // The press lands in chunk 628 / 6 = 104; the sound starts with it.
  EXPECT_EQ(first_sound, 104) << ahash;

  const Road again = Run(qr::fixtures::TitleDisc(), 840, "", plan);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(HarnessFile("audio.ahash"), ahash);
}

}  // namespace title_road
