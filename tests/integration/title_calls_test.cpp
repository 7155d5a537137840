// Every call through a class table on the road agrees with the method it reaches: the module's
// runtime adapts a call whose types differ from its method's and says so once per site
// ("call_indirect ADAPTED"), and the product's own code and the disc's tables never need it. Only
// a mod's data may still reach an adapted call at run time.
#include <fstream>
#include <string>

#include "tests/integration/title_road.h"

namespace title_road {

namespace {

// The hero walks into the room for 300 boundaries, then the game is paused and resumed.
constexpr char kWalkPauseResume[] =
    "hold NONE 300 128 0 128 128\nidle 60\nhold START 8\nidle 30\nhold START 8\nidle 60\n";

void Bare(qr::fixtures::TitleDisc*) {}
void Level(qr::fixtures::TitleDisc* disc) { disc->PlaceLevel(); }

}  // namespace

TEST_F(TitleRoad, NoClassTableCallIsAdapted) {
  struct Case {
    const char* label;
    void (*place)(qr::fixtures::TitleDisc*);
    const char* plan;  // after the menus into Playing
    int stop_at;
  };
  const Case cases[] = {
      {"the bare disc into Playing", Bare, "", 1000},
      {"the level walked, paused and resumed", Level, kWalkPauseResume, 1700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << c.plan;
    qr::fixtures::TitleDisc disc;
    c.place(&disc);
    const Road road = Run(disc, c.stop_at, "", "--autopilot '" + (dir_ / "plan.txt") + "'");
    ASSERT_EQ(road.status, 0) << road.err;
    EXPECT_TRUE(Has(road.err, "game state @ boundary 887: Playing (12)")) << road.err;
    const size_t adapted = road.err.find("call_indirect ADAPTED");
    EXPECT_EQ(adapted, std::string::npos) << road.err.substr(adapted == std::string::npos ? 0 : adapted, 240);
    // The run's closing count of adapted calls, which says the runtime counted them.
    EXPECT_TRUE(Has(road.err, "[quillrun] call_indirect adapted: 0 calls at 0 distinct sites")) << road.err;
  }
}

}  // namespace title_road
