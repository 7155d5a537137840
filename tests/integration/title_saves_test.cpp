// Saves and states on the road: the game's own save through the save manager writes the card
// folder and a second run on that folder loads it; a savestate taken in Playing brings the same run
// back, in the same process (F5, then F8) and in another one (--save-state, --load-state).
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/fixtures/title_crate.h"
#include "tests/integration/title_road.h"
#include "tools/bench/savestate/program_runner.h"

namespace title_road {
namespace {

// The road's states before the menus.
constexpr char kToTheMainMenu[] =
    "WaitingForLoader Starting WaitingForPad CheckingCard MallowbyLogo QuorrelLogo LoadingTitle "
    "Title "
    "MainMenu";

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The lines of `text` starting with `prefix`, each with its boundary (the number right after the
// prefix) and the rest of the line, in order.
struct Line {
  uint64_t boundary;
  std::string rest;
  bool operator==(const Line&) const = default;
};
std::vector<Line> Lines(const std::string& text, const std::string& prefix) {
  std::vector<Line> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    size_t end = prefix.size();
    while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
    if (end == prefix.size()) continue;
    out.push_back({std::stoull(line.substr(prefix.size(), end - prefix.size())), line.substr(end)});
  }
  return out;
}

// The lines at boundaries after `from` and up to `to`.
std::vector<Line> Between(const std::vector<Line>& lines, uint64_t from, uint64_t to) {
  std::vector<Line> out;
  for (const Line& l : lines) {
    if (l.boundary > from && l.boundary <= to) out.push_back(l);
  }
  return out;
}

// A run that goes back in time writes the same boundaries twice: the lines before the first step
// back, and those from it on.
std::pair<std::vector<Line>, std::vector<Line>> Passes(const std::vector<Line>& lines) {
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].boundary <= lines[i - 1].boundary) {
      return {std::vector<Line>(lines.begin(), lines.begin() + i),
              std::vector<Line>(lines.begin() + i, lines.end())};
    }
  }
  return {lines, {}};
}

size_t Distinct(const std::vector<Line>& lines) {
  std::set<std::string> seen;
  for (const Line& l : lines) seen.insert(l.rest);
  return seen.size();
}

}  // namespace

TEST_F(TitleRoad, TheGamesSaveWritesTheCardAndASecondRunLoadsIt) {
  std::ofstream(dir_ / "save.txt") << kNewGameWithASave;
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  const Road save = Run(disc, 1650, "", "--verbose --autopilot '" + (dir_ / "save.txt") + "'");
  ASSERT_EQ(save.status, 0) << save.err;
  EXPECT_EQ(Joined(save.states), std::string(kToTheMainMenu) +
                                     " NewGame Movie StartingPlay Playing Paused Waiting Playing")
      << save.err;
  // Making the save writes every file of it (the icon description, the icon, the four slots, the
  // header); the slot chosen then is written again, and the header with its summary.
  const std::string folder = SaveFolder(dir_);
  for (const char* file :
       {"icon.sys", "zorbi.ico", "bank0.dat", "bank1.dat", "bank2.dat", "bank3.dat", "head.dat"}) {
    EXPECT_TRUE(IsFile(folder + "/" + file)) << file;
  }
  const std::string write = "[quillrun] saves: Write mc0/0 save 'ZORBI' file '";
  EXPECT_EQ(Count(save.err, "[quillrun] saves: Create mc0/0 save 'ZORBI'"), 1u) << save.err;
  const size_t header = save.err.find(write + "head.dat' 2048 bytes");
  ASSERT_NE(header, std::string::npos) << save.err;
  const size_t slot = save.err.find(write + "bank0.dat' 62464 bytes", header);
  ASSERT_NE(slot, std::string::npos) << save.err;
  EXPECT_NE(save.err.find(write + "head.dat' 2048 bytes", slot), std::string::npos) << save.err;
  EXPECT_FALSE(Has(save.err, "refused by the storage")) << save.err;
  // The slot holds the game's record: its chunk name is the title's.
  EXPECT_TRUE(Has(ReadWhole(folder + "/bank0.dat"), std::string("\5\0\0\0title", 9)));

  // A second run on the same card: the load page finds the save in slot 0 and reads it, and the
  // game loads the saved chunk again (LoadingLevel) and plays on.
  keep_cards_ = true;
  std::ofstream(dir_ / "load.txt") << kLoadTheSave;
  const Road load = Run(disc, 1650, "QR_CHUNK_LOG=1 QR_TRACE_BODIES_ALL=1",
                        "--verbose --autopilot '" + (dir_ / "load.txt") + "' --trace-player 50" +
                            " --trace-bodies 50");
  ASSERT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(Joined(load.states), std::string(kToTheMainMenu) +
                                     " LoadingLevel StartingPlay Playing Paused Waiting Playing")
      << load.err;
  EXPECT_TRUE(Has(load.err, "[quillrun] saves: Read mc0/0 save 'ZORBI' file 'head.dat' 2048 bytes"))
      << load.err;
  EXPECT_TRUE(
      Has(load.err, "[quillrun] saves: Read mc0/0 save 'ZORBI' file 'bank0.dat' 62464 bytes"))
      << load.err;
  EXPECT_EQ(Count(load.err, "the focus is 'title'"), 2u) << load.err;
  EXPECT_FALSE(Has(load.err, "trap in game code")) << load.err;
  // The loaded level plays: the hero is the player again, standing at its start in the title
  // chunk, and the crate's body has fallen onto the floor.
  const std::vector<PlayerSample> samples = PlayerSamples(load.err);
  ASSERT_FALSE(samples.empty()) << load.err;
  const PlayerSample& last = samples.back();
  EXPECT_EQ(last.game_state, 12u);
  EXPECT_EQ(last.chunk, qr::fixtures::kTitleChunk);
  EXPECT_EQ(last.standing, 1u);
  EXPECT_NEAR(last.pos[2], qr::fixtures::kTitleHeroStart[2], 0.01f);
  const size_t body = load.err.rfind("sphere 'crate' inst ");
  ASSERT_NE(body, std::string::npos) << load.err;
  char rest[40];  // at its placement's x, one radius over the floor
  std::snprintf(rest, sizeof rest, " pos (%.5f 1.99", qr::fixtures::kTitleCrateStart[0]);
  EXPECT_TRUE(Has(load.err.substr(body, 120), rest)) << load.err.substr(body, 200);
}

// F5 on Playing's first boundary and F8 later: the run goes back to that boundary and plays the
// same boundaries again with the same game memory (QR_DIAG_MEMHASH: the whole 32 MiB at each
// boundary), the same state trace and the same pictures. The audio hashes are not compared: the
// disc has no sound yet, and they are counted in chunks from the run's start, not by boundary.
TEST_F(TitleRoad, F5InPlayingAndF8LaterBringBackTheSameRun) {
  harness_ = true;
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame;
  const Road road = Run(
      qr::fixtures::TitleDisc(), 1000, "QR_DIAG_MEMHASH=888-960@32768",
      "--autopilot '" + (dir_ / "plan.txt") + "' --inject-key F5@887-887 --inject-key F8@960-960");
  ASSERT_EQ(road.status, 0) << road.err;
  // The keys' slot file, in the data folder (the test's own, unless a folder beside quillrun is).
  const std::string key = "[quillrun] savestate: F5 -> slot 0 (";
  const size_t at = road.err.find(key);
  ASSERT_NE(at, std::string::npos) << road.err;
  const std::string slot =
      road.err.substr(at + key.size(), road.err.find(") @887\n", at) - at - key.size());
  EXPECT_TRUE(Has(road.err, "[quillrun] savestate: saved " + slot + " at boundary 887 ("))
      << road.err;
  EXPECT_TRUE(Has(road.err, "[quillrun] savestate: loaded " + slot + " (boundary 887, "))
      << road.err;
  // The keys' save has a sidecar; its sections are the ones the save benchmark's runner holds.
  const std::string meta = ReadWhole(slot + ".meta");
  const size_t list = meta.find("\nsections=");
  ASSERT_NE(list, std::string::npos) << meta;
  std::vector<std::string> sections, wanted;
  std::stringstream in(meta.substr(list + 10, meta.find('\n', list + 1) - list - 10));
  for (std::string item; std::getline(in, item, ',');) sections.push_back(item);
  std::stringstream want(qr::bench::kProgramSections);
  for (std::string item; std::getline(want, item, ',');) wanted.push_back(item);
  std::sort(sections.begin(), sections.end());
  EXPECT_EQ(sections, wanted) << meta;
  struct Output {
    const char* label;
    std::vector<Line> lines;  // the boundaries after the save
  };
  const std::string harness = dir_ / "harness";
  const Output outputs[] = {
      {"state trace", Between(Lines(ReadWhole(harness + "/state.trace"), ""), 887, 960)},
      {"memory hashes", Between(Lines(road.err, "[qr.memhash] b "), 887, 960)},
      {"picture hashes", Between(Lines(ReadWhole(harness + "/frames.fhash"), ""), 887, 960)},
  };
  for (const Output& o : outputs) {
    SCOPED_TRACE(o.label);
    const auto [saved, loaded] = Passes(o.lines);
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved, loaded);
  }
  // The span holds the pause and its fades: the pictures are not all one.
  EXPECT_GT(Distinct(Between(Lines(ReadWhole(harness + "/frames.fhash"), ""), 887, 960)), 2u);
}

// The same in two processes: a state saved at Playing's first boundary by one run and loaded by a
// second gives the second the first's game memory, state trace and pictures at every boundary after
// it. The second run's autopilot starts at the step the first one's was in (the wait that leaves
// the pause), and its state trace begins with the state it finds, Playing.
TEST_F(TitleRoad, AStateSavedInPlayingLoadsTheSameRunInAnotherProcess) {
  restart_ = true;
  harness_ = true;
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame;
  const std::string state = dir_ / "playing.state";
  const Road first =
      Run(qr::fixtures::TitleDisc(), 960, "QR_DIAG_MEMHASH=888-960@32768",
          "--autopilot '" + (dir_ / "plan.txt") + "' --save-state '" + state + "@887'");
  if (Has(first.err, "[quillrun] restart for "))
    GTEST_SKIP() << "this host refuses the restart: " << first.err;
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_TRUE(Has(first.err, "[quillrun] savestate: saved " + state + " at boundary 887 ("))
      << first.err;
  const std::string harness = dir_ / "harness";
  const std::vector<Line> trace = Lines(ReadWhole(harness + "/state.trace"), "");
  const std::vector<Line> pictures = Lines(ReadWhole(harness + "/frames.fhash"), "");

  std::ofstream(dir_ / "wait.txt") << "wait 60\n";
  const Road second = Run(qr::fixtures::TitleDisc(), 960, "QR_DIAG_MEMHASH=888-960@32768",
                          "--autopilot '" + (dir_ / "wait.txt") + "' --load-state '" + state + "'");
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(Has(second.err, "[quillrun] savestate: loaded " + state + " (boundary 887, "))
      << second.err;
  // Every section of the state has its owner in the new process (the movie player's among them).
  EXPECT_FALSE(Has(second.err, "has no owner in this build")) << second.err;
  const std::vector<Line> trace_after = Lines(ReadWhole(harness + "/state.trace"), "");
  ASSERT_FALSE(trace_after.empty());
  EXPECT_EQ(trace_after.front(), (Line{888, ",12,Playing"}));
  EXPECT_EQ(Between(trace, 887, 960), Between(trace_after, 888, 960));
  const std::vector<Line> memory = Between(Lines(first.err, "[qr.memhash] b "), 887, 960);
  EXPECT_EQ(memory.size(), 73u);
  EXPECT_EQ(memory, Between(Lines(second.err, "[qr.memhash] b "), 887, 960));
  EXPECT_EQ(Between(pictures, 887, 960),
            Between(Lines(ReadWhole(harness + "/frames.fhash"), ""), 887, 960));
}

}  // namespace title_road

namespace title_road {

namespace {

// The samples of boundaries 1011-1100, or those after `from` up to `to` (the probe's chunk
// reports, which a load adds, left out).
std::vector<Line> Samples(const std::vector<Line>& lines, uint64_t from = 1010, uint64_t to = 1100) {
  std::vector<Line> out;
  for (const Line& l : Between(lines, from, to)) {
    if (l.rest.find(" chunk 0x") == std::string::npos &&
        l.rest.find("instances of") == std::string::npos)
      out.push_back(l);
  }
  return out;
}

}  // namespace

// The whole level in a state: taken while the hero walks toward the wall (the stick held from
// 998) with the crate at rest on the floor and the bell's music begun, and loaded in another
// process, it gives the same game memory, the same physics body (the crate's sphere) and the same
// played character at every boundary after it. (In the same process, F8's on-screen notice,
// "loaded" where F5's said "saved", is laid out in the game's text memory, so whole-memory hashes
// after F8 differ from those after F5 on a disc with a font; the bare disc's test above compares
// them.)
TEST_F(TitleRoad, TheWholeLevelsStateLoadsTheSameRunInAnotherProcess) {
  restart_ = true;
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << "hold NONE 300 128 0 128 128\n";
  const std::string state = dir_ / "level.state";
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  const std::string env = "QR_TRACE_BODIES_ALL=1 QR_DIAG_MEMHASH=1011-1100@32768";
  const std::string traces = " --trace-bodies 10 --trace-player 1";
  const Road first =
      Run(disc, 1100, env,
          "--autopilot '" + (dir_ / "plan.txt") + "' --save-state '" + state + "@1010'" + traces);
  if (Has(first.err, "[quillrun] restart for "))
    GTEST_SKIP() << "this host refuses the restart: " << first.err;
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_TRUE(Has(first.err, "[quillrun] savestate: saved " + state + " at boundary 1010 ("))
      << first.err;
  std::ofstream(dir_ / "walk.txt") << "hold NONE 288 128 0 128 128\n";
  const Road second =
      Run(disc, 1100, env,
          "--autopilot '" + (dir_ / "walk.txt") + "' --load-state '" + state + "'" + traces);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_FALSE(Has(second.err, "has no owner in this build")) << second.err;
  struct Trace {
    const char* prefix;
    size_t at_least;  // lines over 1011..1100
  } const kTraces[] = {{"[qr.memhash] b ", 90}, {"[bodies] @", 9}, {"[probe] @", 90}};
  for (const Trace& t : kTraces) {
    SCOPED_TRACE(t.prefix);
    const std::vector<Line> before = Samples(Lines(first.err, t.prefix));
    EXPECT_GE(before.size(), t.at_least) << first.err;
    EXPECT_EQ(before, Samples(Lines(second.err, t.prefix)));
  }
  // The hero walks in both: farther along +z at the end than at the load.
  const std::vector<Line> hero = Samples(Lines(second.err, "[probe] @"));
  ASSERT_GE(hero.size(), 2u);
  EXPECT_NE(hero.front().rest, hero.back().rest);
}

// F5 and F8 in one run on the whole level: F5 at 1050, when the hero has walked from 998 toward
// the wall, F8 at 1150, when it has walked on; the run goes back to 1050 and plays 1051-1150 again
// with the stick still held, and the played character (the hero's place and speed, the follow
// camera's place and view) is the same at every boundary as the first time, and the crate's body
// too (512 bytes of its record in the bodies' world, dumped at 1100 in both passes). Whole-memory
// hashes are not compared here: F8's notice is laid out in the game's text memory. The bodies
// trace does not serve either: it prints at boundaries past the last it printed, so not in the
// replayed span.
TEST_F(TitleRoad, F5AfterWalkingAndF8AfterMoreWalkingBringBackTheHeroTheCrateAndTheCamera) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << "hold NONE 400 128 0 128 128\n";
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  const std::string keys = "--autopilot '" + (dir_ / "plan.txt") +
                           "' --inject-key F5@1050-1050 --inject-key F8@1150-1150";
  const Road road = Run(disc, 1160, "QR_TRACE_BODIES_ALL=1", keys + " --trace-bodies 50 --trace-player 1");
  ExpectRanOn(road, "Playing", "[quillrun] savestate: loaded ");
  EXPECT_TRUE(Has(road.err, " at boundary 1050 (")) << road.err;
  // Each boundary has two lines of the probe: the load is where the boundaries go down.
  const std::vector<Line> lines = Samples(Lines(road.err, "[probe] @"), 1050, 1150);
  size_t back = 1;
  while (back < lines.size() && lines[back].boundary >= lines[back - 1].boundary) ++back;
  const std::vector<Line> saved(lines.begin(), lines.begin() + back);
  const std::vector<Line> loaded(lines.begin() + back, lines.end());
  EXPECT_EQ(saved.size(), 200u) << road.err;
  EXPECT_EQ(saved, loaded);
  // The hero walked between the keys, the camera behind it, and the load put both back.
  const std::vector<PlayerSample> samples = PlayerSamples(road.err);
  const PlayerSample* at_save = nullptr;
  const PlayerSample* before_load = nullptr;
  const PlayerSample* after_load = nullptr;
  for (size_t n = 0; n < samples.size(); ++n) {
    if (samples[n].boundary == 1051 && at_save == nullptr) at_save = &samples[n];
    if (n > 0 && samples[n].boundary < samples[n - 1].boundary) {
      before_load = &samples[n - 1];
      after_load = &samples[n];
    }
  }
  ASSERT_NE(at_save, nullptr) << road.err;
  ASSERT_NE(after_load, nullptr) << "F8 took the run back\n" << road.err;
  EXPECT_EQ(before_load->boundary, 1150);
  EXPECT_EQ(after_load->boundary, 1051);
  EXPECT_GT(before_load->pos[2], at_save->pos[2] + 1.0f);
  EXPECT_GT(before_load->cam[2], at_save->cam[2] + 0.5f) << "the camera followed";
  EXPECT_EQ(after_load->pos[2], at_save->pos[2]);
  EXPECT_EQ(after_load->cam[2], at_save->cam[2]);

  // The crate's body record (its address from the bodies trace; runs are deterministic), dumped
  // at 1100 in a second run with the same keys: the two passes dump the same bytes.
  unsigned body = 0;
  const size_t at = road.err.find(" sphere 'crate' ");
  ASSERT_NE(at, std::string::npos) << road.err;
  ASSERT_EQ(std::sscanf(road.err.c_str() + road.err.rfind(" 0x", at), " 0x%x", &body), 1);
  char dump[64];
  std::snprintf(dump, sizeof dump, "QR_DIAG_MEMDUMP=1100:%x+200", body);
  const Road again = Run(disc, 1160, dump, keys);
  ExpectRanOn(again, "Playing", "");
  const std::vector<Line> bytes = Lines(again.err, "[qr.memdump] b ");
  ASSERT_EQ(bytes.size() % 2, 0u) << again.err;
  ASSERT_GE(bytes.size(), 4u) << again.err;
  const std::vector<Line> first(bytes.begin(), bytes.begin() + bytes.size() / 2);
  const std::vector<Line> second(bytes.begin() + bytes.size() / 2, bytes.end());
  EXPECT_EQ(first, second);
}

}  // namespace title_road
