/*
 * Follows the cutscene switches from text to effect: parsing their values, installing their hooks
 * from the environment, finding nodes and running graphs by name, and handing a starter script to
 * a runner. The last part rests on the others, since StartHook takes what ParseStart returns,
 * finds the named instance, picks its trigger for the message and writes to the runner in guest
 * memory. The lookup tests alter links and counts to show where a walk stops.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/base/env.h"
#include "game/guest_map.h"
#include "hle/app/settings.h"
#include "hle/clock/clock.h"
#include "hle/diag/cutscenes.h"
#include "tests/hle/diag/guest_world_fixture.h"

namespace qr::cutscenes {
namespace {

using testkit::GuestWorld;

TEST(CutsceneGrammar, StateValues) {
  // A period of 0 or without digits falls back to 60. Numbers end at the first other character, so
  // " 12x" is 12; in "7@x-50" no first boundary can be read, and the -50 is ignored too. A blank
  // end, as in "9@300-", leaves the range open.
  const struct {
    const char* value;
    uint32_t period;
    uint64_t first, last;
  } cases[] = {
      {"0", 60, 0, UINT64_MAX},       {"", 60, 0, UINT64_MAX},         {"5@100", 5, 100, UINT64_MAX},
      {"30@1000-2000", 30, 1000, 2000}, {" 12x", 12, 0, UINT64_MAX},   {"7@x-50", 7, 0, UINT64_MAX},
      {"@200", 60, 200, UINT64_MAX},  {"9@300-", 9, 300, UINT64_MAX},
  };
  for (const auto& c : cases) {
    const StateArgs a = ParseState(c.value);
    EXPECT_EQ(a.period, c.period) << c.value;
    EXPECT_EQ(a.first, c.first) << c.value;
    EXPECT_EQ(a.last, c.last) << c.value;
  }
}

TEST(CutsceneGrammar, StartValues) {
  // Without a colon the message is 87, but a colon without digits gives 0. What follows the @
  // belongs to the boundary, so "Door@50:3" keeps 87. The name ends at the last colon before that:
  // "a:b:7" is "a:b" with message 7.
  const struct {
    const char* value;
    const char* name;
    uint32_t message;
    uint64_t boundary;
  } cases[] = {
      {"Door", "Door", 87, 0},        {"Door:", "Door", 0, 0},
      {"Door@50:3", "Door", 87, 50},  {"Crate|Box:12@300", "Crate|Box", 12, 300},
      {"", "", 87, 0},                {"a:b:7", "a:b", 7, 0},
      {"Gate:x@", "Gate", 0, 0},
  };
  for (const auto& c : cases) {
    const StartArgs a = ParseStart(c.value);
    EXPECT_EQ(a.name, c.name) << c.value;
    EXPECT_EQ(a.message, c.message) << c.value;
    EXPECT_EQ(a.boundary, c.boundary) << c.value;
  }
}

TEST(CutsceneGrammar, LinksValues) {
  // The list ends where no number can be read, at the ; in "100;200" or the second comma in
  // "1,2,,3". A space separates as well, and duplicates stay. For play mode the value need only
  // begin with play.
  const struct {
    const char* value;
    bool play;
    std::vector<uint64_t> boundaries;
  } cases[] = {
      {"100,100", false, {100, 100}}, {"100;200", false, {100}}, {"play", true, {}},
      {"playing", true, {}},          {"", false, {}},           {"1,2,,3", false, {1, 2}},
      {"5 6", false, {5, 6}},
  };
  for (const auto& c : cases) {
    const LinksArgs a = ParseLinks(c.value);
    EXPECT_EQ(a.play, c.play) << c.value;
    EXPECT_EQ(a.boundaries, c.boundaries) << c.value;
  }
}

// The switches install their hooks in the order of start-up, each with its line; CENSUS and
// STARTS count as set whatever their value, even "0" or empty.
TEST(CutsceneSwitches, InstallInOrderWithTheirLines) {
  Settings settings;
  settings.deterministic = true;
  Clock clock(settings);
  setenv("QR_CUTSCENE_CENSUS", "0", 1);
  setenv("QR_CUTSCENE_STATE", "5@100", 1);
  setenv("QR_CUTSCENE_START", "Door", 1);
  setenv("QR_CUTSCENE_LINKS", "play", 1);
  setenv("QR_CUTSCENE_STARTS", "", 1);
  // Environment values are cached, so the cache is dropped after setting the variables and again
  // after clearing them; otherwise InstallFromEnvironment could act on older values.
  orvo::env::ResetCacheForTesting();
  ::testing::internal::CaptureStderr();
  InstallFromEnvironment(&clock);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  for (const char* name : {"QR_CUTSCENE_CENSUS", "QR_CUTSCENE_STATE", "QR_CUTSCENE_START",
                           "QR_CUTSCENE_LINKS", "QR_CUTSCENE_STARTS"}) {
    unsetenv(name);
  }
  orvo::env::ResetCacheForTesting();
  // Four lines for five hooks: the start switch prints nothing when it is installed.
  EXPECT_EQ(printed,
            "[cs.census] on: the scripts' table logged whenever it settles (QR_CUTSCENE_CENSUS)\n"
            "[cs.state] on: a state line every 5 boundaries of play and at each Watching / "
            "StartingPlay / Playing change\n"
            "[cs.links] on: the loaded chunks' links 60 boundaries into each play (QR_CUTSCENE_LINKS)\n"
            "[cs.starts] on: every behaviour started, with its originator (QR_CUTSCENE_STARTS)\n");
  std::vector<std::string> names;
  for (const auto& hook : clock.hooks()) names.push_back(hook.name);
  EXPECT_EQ(names, (std::vector<std::string>{"cutscene census", "cutscene state", "cutscene start",
                                             "cutscene links", "cutscene starts"}));
  ::testing::internal::CaptureStderr();
  InstallFromEnvironment(&clock);  // nothing set: nothing more
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(clock.hooks().size(), 5u);
  ::testing::internal::CaptureStderr();
  InstallLinks("100", &clock);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[cs.links] on: the loaded chunks' links at the boundaries given (QR_CUTSCENE_LINKS)\n");
}

class CutsceneLookup : public diagtest::WorldTest {};

TEST_F(CutsceneLookup, NamesAnswerWholeOrAfterTheLastBar) {
  // A name matches whole or by the part after its last bar, so "B|Door" does not find "A|B|Door".
  // It is compared in its printed form, where quotes carry a backslash and a tab has become ?, so
  // a query must be written as the log shows the name. Case matters.
  const struct {
    std::vector<const char*> names;  // object nodes of one loaded chunk, in list order
    const char* query;
    int found;  // index of the node found, -1 none
  } cases[] = {
      {{"Level|Door"}, "Door", 0},
      {{"Level|Door"}, "Level|Door", 0},
      {{"Door"}, "Level|Door", -1},
      {{"A|B|Door"}, "B|Door", -1},
      {{"Door", "Level|Door"}, "Level|Door", 1},
      {{"Say \"hi\""}, "Say \\\"hi\\\"", 0},
      {{"Say \"hi\""}, "Say \"hi\"", -1},
      {{"Tab\there"}, "Tab?here", 0},
      {{"Crate", ""}, "", 1},
      {{"Crate"}, "crate", -1},
  };
  for (const auto& c : cases) {
    // googletest calls SetUp() once per test, so the loop calls it again to give each row a world
    // without the nodes of the row before.
    SetUp();
    GuestWorld::Chunk chunk = w().AddChunk("Hall", 1);
    std::vector<uint32_t> nodes;
    for (const char* name : c.names) nodes.push_back(w().AddObjectNode(chunk, name));
    const uint32_t expected = c.found < 0 ? 0 : nodes[size_t(c.found)];
    EXPECT_EQ(FindObjectNode(c.query), expected) << c.query;
    EXPECT_EQ(FindInstance(c.query), expected ? image().ReadU32(expected) : 0) << c.query;
  }
}

TEST_F(CutsceneLookup, OnlyLoadedChunksAndWholeNodesAreWalked) {
  GuestWorld::Chunk unloaded = w().AddChunk("Vault", 2, false);
  (void)unloaded;
  GuestWorld::Chunk hall = w().AddChunk("Hall", 1);
  // A first node with only 128 bytes before the end of guest memory ends the list there.
  const uint32_t door = w().AddObjectNode(hall, "Door");
  const uint32_t short_node = uint32_t(MainMemory::kSize - 128);
  // This node has the door's GameObject and links on to the door, so either would be found if the
  // walk accepted it or went past it.
  image().U32(short_node + 120, image().ReadU32(door + 120)).U32(short_node + 16, door);
  image().U32(hall.lists + 12, short_node);
  EXPECT_EQ(FindObjectNode("Door"), 0u);
  GuestWorld::Chunk yard = w().AddChunk("Yard", 3);
  const uint32_t gate = w().AddObjectNode(yard, "Gate");
  EXPECT_EQ(FindObjectNode("Gate"), gate);
  // A chunk table whose count claims more records than it holds: the empty slots are skipped.
  image().U16(w().ChunkTable(), 600);
  EXPECT_EQ(FindObjectNode("Gate"), gate);
  // A table ending past guest memory is not used.
  image().U32(guest::kChunkManagerForLoading, uint32_t(MainMemory::kSize - 8000));
  // Counter 999, at 4120 + 4 * 999, ends 8120 bytes into the table, past the 8000 left here.
  EXPECT_EQ(FindObjectNode("Gate"), 0u);
}

TEST_F(CutsceneLookup, RunsGraphByLevelAndState) {
  GuestWorld::Chunk hall = w().AddChunk("Hall", 1);
  const uint32_t crate = w().AddObjectNode(hall, "Crate");
  const uint32_t a = w().NewGraph(7, "Open", 3);
  const uint32_t b = w().NewGraph(9, "Close", 3);
  const uint32_t empty = w().NewGraph(11, "Nothing", 0);
  // Runner 0 has graph 7 in state 0 and above it graph 9 in state 2; runner 1 has graph 11, which
  // has no states. In the rows below -1 accepts any state, even none, so 11 is found with -1 but
  // not with 0.
  w().AddRunner(crate, 0, {{a, w().State(a, 0)}, {b, w().State(b, 2)}});
  const uint32_t second = w().AddRunner(crate, 1, {{empty, 0}});
  const struct {
    const char* name;
    int graph, state;
    bool runs;
  } cases[] = {
      {"Crate", 7, -1, true},  {"Crate", 7, 0, true},  {"Crate", 7, 1, false},
      {"Crate", 9, -1, true},  {"Crate", 9, 2, true},  {"Crate", 9, 0, false},
      {"Crate", 5, -1, false}, {"Crate", 11, -1, true}, {"Crate", 11, 0, false},
      {"Nobody", 7, -1, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunsGraph(c.name, c.graph, c.state), c.runs) << c.graph << " " << c.state;
  }
  image().U32(second + 20, 0);  // runner 1 runs nothing now
  EXPECT_FALSE(RunsGraph("Crate", 11, -1));
  // A missing level ends the runner's levels: level 1 is not reached.
  image().U32(image().ReadU32(crate + 160) + 44, 0);
  EXPECT_FALSE(RunsGraph("Crate", 9, -1));
}

class CutsceneStart : public diagtest::WorldTest {
 protected:
  // A door with three message triggers, a runner 0 only, and a script table whose entry 3 is 0.
  void Build() {
    GuestWorld::Chunk hall = w().AddChunk("Hall", 1);
    door_ = w().AddObjectNode(hall, "Door");
    const uint32_t object = image().ReadU32(door_ + 120);
    // The message is in the low bits, the starter's index from bit 10 and the runner from bit 24.
    // So 87 leads to starter 2 on runner 0, 5 to starter 1 on runner 1, which the door lacks, and
    // 9 to starter 3, whose table entry is 0.
    w().SetTriggers(object, {87 | 2 << 10, 5 | 1 << 10 | 1 << 24, 9 | 3 << 10});
    runner_ = w().AddRunner(door_, 0, {});
    starter1_ = w().NewHeaderScript(1, 0);
    starter2_ = w().NewHeaderScript(2, 0);
    w().SetScripts({0, starter1_, starter2_, 0});
    hero_ = w().NewContext();
    w().SetPlayer(hero_);
  }
  uint32_t door_ = 0, runner_ = 0, starter1_ = 0, starter2_ = 0, hero_ = 0;
};

TEST_F(CutsceneStart, WaitsForPlayingThenActsOnce) {
  Build();
  // The 10 is the earliest boundary, not the exact one: the hook waits past it until the game
  // state is 12.
  const Hook hook = StartHook(ParseStart("Door@10"));
  w().SetGameState(12);
  EXPECT_EQ(Printed([&] { hook(5); }), "");  // before its boundary
  w().SetGameState(7);
  EXPECT_EQ(Printed([&] { hook(10); }), "");  // not Playing
  w().SetGameState(12);
  EXPECT_EQ(Printed([&] { hook(11); }),
            "[cs.start] b 11: Door given starter 2 (message 87's) on runner 0\n");
  EXPECT_EQ(image().ReadU32(runner_ + 24), starter2_);
  EXPECT_EQ(image().ReadU32(runner_ + 28), hero_);
  // Cleared by hand so that a second write at boundary 12 would show.
  image().U32(runner_ + 24, 0);
  EXPECT_EQ(Printed([&] { hook(12); }), "");
  EXPECT_EQ(image().ReadU32(runner_ + 24), 0u);
}

TEST_F(CutsceneStart, EachOutcomeHasItsLine) {
  // For message 9 the runner exists and the starter is missing, yet the line is worded as for a
  // missing runner.
  const struct {
    const char* value;
    const char* line;
  } cases[] = {
      {"Door:5", "[cs.start] b 3: Door has no runner 1 for message 5's starter 1\n"},
      {"Door:9", "[cs.start] b 3: Door has no runner 0 for message 9's starter 3\n"},
      {"Door:4", "[cs.start] b 3: Door has no trigger behaviour for message 4\n"},
      {"Window", "[cs.start] b 3: no loaded instance of Window\n"},
      {"Door:87", "[cs.start] b 3: Door given starter 2 (message 87's) on runner 0\n"},
  };
  for (const auto& c : cases) {
    SetUp();
    Build();
    w().SetGameState(12);
    const Hook hook = StartHook(ParseStart(c.value));
    EXPECT_EQ(Printed([&] { hook(3); }), c.line) << c.value;
    EXPECT_EQ(Printed([&] { hook(4); }), "") << c.value;  // a failure is not retried
    // A row that fails must leave the runner's starter word at 0; the last row alone fills it.
    const uint32_t expected = std::string(c.value) == "Door:87" ? starter2_ : 0;
    EXPECT_EQ(image().ReadU32(runner_ + 24), expected) << c.value;
  }
}

TEST_F(CutsceneStart, WithoutAPlayerTheSenderIsZero) {
  Build();
  image().U32(guest::kPlayableCharacter, 0);
  w().SetGameState(12);
  const Hook hook = StartHook(ParseStart("Door"));
  // A value without @ has boundary 0, so the hook may act at once. Its line is captured and
  // dropped, as the checks here read guest memory.
  Printed([&] { hook(0); });
  EXPECT_EQ(image().ReadU32(runner_ + 24), starter2_);
  EXPECT_EQ(image().ReadU32(runner_ + 28), 0u);
}

}  // namespace
}  // namespace qr::cutscenes
