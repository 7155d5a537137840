// The new game's level on the road. A new game loads no chunk of its own: NewGame resets the game
// in place and plays movie 1, StartingPlay after a movie only opens play, and Playing runs in the
// chunks the title loaded (the chunk the title's chunk name gives, and what its links stream in).
// So the disc's level is a chunk linked from the title's chunk (`LinkLevel`), and the road shows it
// streamed in with the title and still there when the new game plays.
#include <fstream>
#include <string>

#include "game/guest_map.h"
#include "tests/integration/title_road.h"

namespace title_road {

namespace {

// The chunk loaders' lines for the level chunk: waiting, then both files loaded and its scenery in.
constexpr char kLevelWaiting[] =
    "'level' SM2 waiting to load, RM2 waiting to load; depth 1, keep depth 1; not in";
constexpr char kLevelLoaded[] = "'level' SM2 loaded, RM2 loaded; depth 1, keep depth 1; in, scenery shown";
constexpr char kTitleReady[] = "game state @ boundary 556: LoadingTitle (6) <- QuorrelLogo (5), next Title (7)\n";
constexpr char kNewGame[] = "game state @ boundary 814: NewGame (10) <- MainMenu (8), next NoState (24)\n";

}  // namespace

// The title chunk's link (no hulls: followed wherever the focus is) makes the level's loader one
// link deep; the command line's RB makes LoadingTitle wait for linked chunks too, so Title comes
// once the level is in (@556, not @495 as without the level). The new game's reset keeps both
// chunks loaded and the flow goes from NewGame through Movie and StartingPlay into Playing with no
// LoadingLevel. Where the road stops: the focus stays on the title's chunk, since the streaming
// follows the main character (or the camera in camera modes 1 and 2) and this disc has neither.
TEST_F(TitleRoad, TheLevelStreamsInWithTheTitleAndTheNewGamePlaysInIt) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame;
  qr::fixtures::TitleDisc disc;
  disc.LinkLevel();
  const Road road = Run(disc, 1000, "QR_CHUNK_LOG=1", "--autopilot '" + (dir_ / "plan.txt") + "'");
  EXPECT_EQ(road.status, 0) << road.err;
  EXPECT_EQ(Joined(road.states), kStatesToPlaying)
      << road.err;
  const size_t waiting = road.err.find(kLevelWaiting);
  const size_t loaded = road.err.find(kLevelLoaded);
  const size_t title = road.err.find(kTitleReady);
  const size_t new_game = road.err.find(kNewGame);
  ASSERT_NE(waiting, std::string::npos) << road.err;
  ASSERT_NE(loaded, std::string::npos) << road.err;
  ASSERT_NE(title, std::string::npos) << road.err;
  ASSERT_NE(new_game, std::string::npos) << road.err;
  EXPECT_LT(waiting, loaded);
  EXPECT_LT(loaded, title);
  // Both chunks' collision fits its counts; the title's chunk is loaded as without the level.
  EXPECT_FALSE(Has(road.err, "its collision section does not fit its counts")) << road.err;
  EXPECT_TRUE(Has(road.err, "'title' SM2 loaded, RM2 loaded; depth 0, keep depth 0; in, scenery shown"))
      << road.err;
  // From the new game on no loader changes: nothing unloads the level or loads another chunk.
  EXPECT_FALSE(Has(road.err.substr(new_game), "[qr.io] chunk loaders @")) << road.err.substr(new_game);
  EXPECT_EQ(Count(road.err, "the focus is '"), 1u) << road.err;
  EXPECT_TRUE(Has(road.err, "the focus is 'title'")) << road.err;
}

// Playing's second frame pauses on page 4: the new-game request leaves notice bit 56 alone in the
// state word (the card dialogue ended without a save), and Playing's first pause check turns it
// into pause page 4 and clears it. The cross the autopilot presses while it waits leaves the page.
TEST_F(TitleRoad, PlayingsSecondFramePausesOnTheNewGamesNotice) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame;
  const std::string plan = "--autopilot '" + (dir_ / "plan.txt") + "'";
  const qr::fixtures::TitleDisc disc;
  const uint32_t controller = WordsAt(disc, 887, qr::guest::kGameContext, 1, "", plan)[0];
  ASSERT_NE(controller, 0u);
  struct Case {
    int boundary;  // the state word's halves after it
    uint32_t notices, page, state;
  };
  const Case cases[] = {
      {887, 1, 0, 12},  // Playing's first frame: the notice raised, no page yet
      {888, 0, 4, 12},  // its second: page 4, the notice cleared (Paused follows)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.boundary);
    const std::vector<uint32_t> word = WordsAt(disc, c.boundary, controller + 8, 2, "", plan);
    const uint32_t low = word[0], high = word[1];
    EXPECT_EQ((high >> 24) & 15u, c.notices);  // bits 56-59
    EXPECT_EQ((low >> 27) & 15u, c.page);      // bits 27-30
    EXPECT_EQ((high >> 12) & 63u, c.state);    // bits 44-49
    EXPECT_EQ(high >> 28, 0u);                 // the saving state: idle
  }
}

// A damaged level: the run goes on as the loaders say, never a trap in game code.
TEST_F(TitleRoad, ADamagedLevelNeverTrapsTheGame) {
  using qr::fixtures::ArchiveItem;
  using qr::fixtures::TitleDisc;
  struct Case {
    const char* label;
    void (*damage)(TitleDisc*);
    const char* line;   // a line the run prints
    const char* state;  // the last state at the stop
  };
  const Case cases[] = {
      {"the level's files missing",
       [](TitleDisc* d) {
         std::vector<ArchiveItem> kept;
         for (const ArchiveItem& a : d->archive) {
           if (a.name != qr::fixtures::kTitleLevelScenery && a.name != qr::fixtures::kTitleLevelResources)
             kept.push_back(a);
         }
         d->archive = kept;
       },
       "[quillrun] loading: \"level.sm2\": the file is not on the disc or cannot be read\n", "Title"},
      {"the room's triangle count past its section",
       [](TitleDisc* d) {
         for (ArchiveItem& a : d->archive) {
           if (a.name != qr::fixtures::kTitleLevelResources) continue;
           // The header {3001, 1 node, 1 leaf, 10 triangles}: the triangle count made 0x10000.
           const size_t at = a.bytes.find(std::string("\xB9\x0B\0\0\1\0\0\0\1\0\0\0\x0A\0\0\0", 16));
           ASSERT_NE(at, std::string::npos);
           a.bytes.replace(at + 12, 4, std::string("\0\0\1\0", 4));
         }
       },
       "[quillrun] world: chunk \"level\": its collision section does not fit its counts; the chunk "
       "has no static collision\n",
       "Title"},
      {"the level's SM2 of a version the game does not read",
       [](TitleDisc* d) { ArchiveBytes(d, qr::fixtures::kTitleLevelScenery)[0] = '\2'; },
       "[quillrun] loading: \"level.sm2\": a file of a kind or version its reader does not read\n",
       "Title"},
      {"the level's RM2 cut inside its item table",
       [](TitleDisc* d) { ArchiveBytes(d, qr::fixtures::kTitleLevelResources).resize(16); },
       "[quillrun] loading: \"level.rm2\": a section claiming more items than its file holds; it is "
       "not read\n",
       "Title"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TitleDisc disc;
    disc.LinkLevel();
    c.damage(&disc);
    const Road road = Run(disc, 640, "QR_CHUNK_LOG=1");
    ExpectRanOn(road, c.state, c.line);
  }
}

}  // namespace title_road

