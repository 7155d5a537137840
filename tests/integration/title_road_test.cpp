// The road: quillrun's own entry runs the game on the synthetic title disc
// (tests/fixtures/title_disc.h), headless and deterministic, and the harness's state trace shows
// how far the flow goes. Each state the disc lets the flow reach is expected in order; the last
// expected line is where the ported code stops today (docs/status.md says why).
#include "tests/integration/title_road.h"

#include <fstream>
#include <string>

namespace title_road {

TEST_F(TitleRoad, TheStartUpReachesTheTitle) {
  const Road road = Run(qr::fixtures::TitleDisc(), 540, "QR_CHUNK_LOG=1");
  EXPECT_EQ(road.status, 0) << road.err;
  // The start-up picture lets Starting go on; the card check passes on the empty card folder and
  // the two logo movies, which the disc's movie table does not name, count as over. LoadingTitle
  // shows a loading picture and loads the title chunk (its loader queues its files because the
  // command line gives RB); Title follows once it is loaded.
  EXPECT_EQ(Joined(road.states),
            "WaitingForLoader Starting WaitingForPad CheckingCard MallowbyLogo QuorrelLogo "
            "LoadingTitle Title")
      << road.err;
  EXPECT_TRUE(Has(road.err, "[qr.io] chunk loaders @432: the focus is 'title'\n")) << road.err;
  // The SM2's scenery tree gives the chunk its scenery root ("in"); the RM2's floor collision fits
  // its counts (a section that does not is refused with the line the hostile run below expects).
  EXPECT_TRUE(Has(road.err, "'title' SM2 loaded, RM2 loaded; depth 0, keep depth 0; in, scenery shown"))
      << road.err;
  EXPECT_FALSE(Has(road.err, "its collision section does not fit its counts")) << road.err;
  // The display parameters give the renderer's targets the screen's size: none is refused.
  EXPECT_FALSE(Has(road.err, "[qr.gfx] refused records:")) << road.err;
  // The disc's placement-grid level table keeps the grid's invariants.
  EXPECT_FALSE(Has(road.err, "level table breaks its invariants")) << road.err;
}

TEST_F(TitleRoad, TheMenusLeadIntoPlaying) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame;
  const Road road = Run(qr::fixtures::TitleDisc(), 1000, "QR_CHUNK_LOG=1",
                        "--autopilot '" + (dir_ / "plan.txt") + "'");
  EXPECT_EQ(road.status, 0) << road.err;
  EXPECT_EQ(Joined(road.states),
            "WaitingForLoader Starting WaitingForPad CheckingCard MallowbyLogo QuorrelLogo "
            "LoadingTitle Title "
            "MainMenu NewGame Movie StartingPlay Playing Paused Waiting Playing")
      << road.err;
  EXPECT_TRUE(
      Has(road.err,
          "game state @ boundary 887: Playing (12) <- StartingPlay (11), next NoState (24)\n"))
      << road.err;
  // The title's is the only chunk the run ever focuses.
  EXPECT_EQ(Count(road.err, "the focus is '"), 1u) << road.err;
  EXPECT_TRUE(Has(road.err, "the focus is 'title'")) << road.err;
}

// The disc as the seed of hostile runs: one file damaged at a time, the run goes on or says why,
// never a trap in game code.
TEST_F(TitleRoad, ADamagedFileNeverTrapsTheGame) {
  struct Case {
    const char* label;
    void (*damage)(qr::fixtures::TitleDisc*);
    const char* line;   // the line the damage prints
    int stop_at;        // past the state that reads the file
    const char* state;  // the state the run is in at its stop
  };
  static const auto item = [](qr::fixtures::TitleDisc* disc, const char* name) -> std::string& {
    return ArchiveBytes(disc, name);
  };
  const Case cases[] = {
      {"start-up picture cut inside its first texture",
       [](qr::fixtures::TitleDisc* d) { item(d, qr::fixtures::kTitleStartUpPicture).resize(100); },
       "[quillrun] loading: \"Language\\x5CStartUp\\x5CEnglish.pic\": the picture's file is "
       "damaged or cut short: some of its panels are not read\n",
       130, "CheckingCard"},
      {"start-up picture's texture claiming 4 GiB",
       [](qr::fixtures::TitleDisc* d) {
         std::string& b = item(d, qr::fixtures::kTitleStartUpPicture);
         b.replace(8, 4, std::string("\xF0\xFF\xFF\xFF", 4));
       },
       "[quillrun] loading: \"Language\\x5CStartUp\\x5CEnglish.pic\": the picture's file is "
       "damaged or cut short: some of its panels are not read\n",
       130, "CheckingCard"},
      {"floor collision's triangle count past its section",
       [](qr::fixtures::TitleDisc* d) {
         std::string& b = item(d, qr::fixtures::kTitleResources);
         // The header {3001, 1 node, 1 leaf, 2 triangles}: the triangle count made 0x10000.
         const size_t at = b.find(std::string("\xB9\x0B\0\0\1\0\0\0\1\0\0\0\2\0\0\0", 16));
         ASSERT_NE(at, std::string::npos);
         b.replace(at + 12, 4, std::string("\0\0\1\0", 4));
       },
       "[quillrun] world: chunk \"title\": its collision section does not fit its counts; the chunk "
       "has no static collision\n",
       500, "Title"},
      {"text bank of one unended line",
       [](qr::fixtures::TitleDisc* d) { item(d, qr::fixtures::kTitleCodeTexts) = "Zorbi"; },
       "[quillrun] loading: \"Language\\x5CCode\\x5CEnglish.txt\": its last line has no line end "
       "and is not read; the file is cut short or damaged\n",
       130, "CheckingCard"},
      {"archive index record with a name longer than any the game keeps",
       [](qr::fixtures::TitleDisc* d) {
         d->archive.push_back({std::string(2000, 'N'), "x"});
       },
       "[quillrun] archive: \"ZORBI6\\x5CZORBI.BH\": a name of 2000 bytes at byte 253 (1 to 1024 allowed); the "
       "files before it are kept\n",
       130, "CheckingCard"},
      {"front-end package's sound section claiming more sounds than its table holds",
       [](qr::fixtures::TitleDisc* d) {
         item(d, qr::fixtures::kTitleFrontEndPackage).replace(4, 4, std::string("\0\0\0\1", 4));
       },
       "[quillrun] audio: banks stored=0 refused=0 bytes=0; plays=0 refused=0;", 130, "CheckingCard"},
      {"front-end package's first sound claiming a bank of 4 GiB",
       [](qr::fixtures::TitleDisc* d) {
         // The first item follows the section's header and table (48 bytes); its bank size is the
         // word after the ignored word and the five 16-bit parameters. The read comes back short.
         std::string& b = item(d, qr::fixtures::kTitleFrontEndPackage);
         b.replace(48 + 14, 4, std::string("\xF0\xFF\xFF\xFF", 4));
       },
       " short=1 ", 130, "CheckingCard"},
      {"music bank header claiming more tracks than it holds",
       [](qr::fixtures::TitleDisc* d) {
         d->files[qr::fixtures::kTitleMusicHeader].replace(0, 4, std::string("\xE8\x03\0\0", 4));
       },
       "[quillrun] loading: \"Zorbi6\\x5CMusic.mh\": the header's track count is 1000 and the file "
       "holds 1 tracks; those are kept\n",
       130, "CheckingCard"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    qr::fixtures::TitleDisc disc;
    c.damage(&disc);
    const Road road = Run(disc, c.stop_at);
    ExpectRanOn(road, c.state, c.line);
  }
}

}  // namespace title_road
