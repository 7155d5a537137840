// The music by area on the road (`PlaceAreaMusic`, over the whole level): the hero stands in the
// room's area from Playing on, whose first entry tells it the room's message, and its script begins
// the room's track on the level music's slot; walking on along +z, the hero enters the far area at
// the room's far end, whose message begins the far end's track there: the level music cross-fades
// to it. A disc whose far area tells the room's message says that the far end keeps the room's
// music, and there nothing changes. The state probe (QR_CUTSCENE_STATE) gives the slots' tracks,
// the harness's audio hash what is heard.
#include "tests/fixtures/title_music.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/title_road.h"

namespace title_road {

namespace {

using qr::fixtures::AreaMusicFields;

// The menus into Playing, then the stick held forward: the hero walks from its start (z 16) to
// the room's far wall (31.7).
std::string WalkPlan() {
  return std::string(kMenusToNewGame) + "hold NONE 200 128 0 128 128\nidle 20\n";
}
constexpr int kStopAt = 1170;

// One probe line: its boundary, game state, the hero's z and the track slot 0 plays (-1 none).
struct MusicSample {
  int boundary = 0, game_state = 0, track = -1;
  float z = 0;
};

// The "[cs.state]" lines' boundary, game state, player position and first music pair.
std::vector<MusicSample> MusicSamples(const std::string& err) {
  std::vector<MusicSample> out;
  const std::string head = "[cs.state] {\"b\":";
  for (size_t at = err.find(head); at != std::string::npos; at = err.find(head, at + 1)) {
    const std::string line = err.substr(at, err.find('\n', at) - at);
    MusicSample s;
    float x = 0, y = 0;
    const size_t player = line.find("\"player\":{\"p\":["), music = line.find("\"music\":[[");
    if (std::sscanf(line.c_str() + head.size(), "%d,\"gs\":%d", &s.boundary, &s.game_state) != 2 ||
        player == std::string::npos || music == std::string::npos ||
        std::sscanf(line.c_str() + player + 15, "%f,%f,%f", &x, &y, &s.z) != 3 ||
        std::sscanf(line.c_str() + music + 10, "%d", &s.track) != 1)
      continue;
    out.push_back(s);
  }
  return out;
}

// The end line's count of music starts, -1 when it has none.
long MusicStarts(const std::string& err) {
  const size_t at = err.rfind("music plays=");
  const size_t starts = at == std::string::npos ? at : err.find(" starts=", at);
  return starts == std::string::npos ? -1 : std::strtol(err.c_str() + starts + 8, nullptr, 10);
}

qr::fixtures::TitleDisc MusicDisc(const AreaMusicFields& fields) {
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  qr::fixtures::PlaceAreaMusic(&disc, fields);
  return disc;
}

}  // namespace

// Run 0 on the disc whose far end has its own music, run 1 on the one whose far end keeps the
// room's. In both the room's track plays on slot 0 from Playing's first frames while the hero
// stands and walks in the room; in run 0 slot 0 plays the far end's from the first probe after the
// hero's body touches the far area, in run 1 the room's to the end. The two mix the same up to the
// entry, and differ after it (the room's track fading out and the far end's fading in); neither is
// silent at the end (both loop), and run 0 starts one stream more.
TEST_F(TitleRoad, TheLevelMusicChangesWhereTheDiscSaysTheAreaHasMusicOfItsOwn) {
  std::ofstream(dir_ / "plan.txt") << WalkPlan();
  harness_ = true;
  harness_sounds_only_ = true;
  const std::string env = "QR_CUTSCENE_STATE=6";
  const std::string args = "--autopilot '" + (dir_ / "plan.txt") + "'";
  AreaMusicFields same;
  same.far_message = qr::fixtures::kTitleRoomMusicMessage;
  const std::vector<Road> roads =
      RunEach({{MusicDisc({}), kStopAt, env, args}, {MusicDisc(same), kStopAt, env, args}});
  for (const Road& road : roads) ExpectRanOn(road, "Playing", "");

  const float far_edge =
      qr::fixtures::kTitleFarAreaPosition[2] - qr::fixtures::kTitleFarAreaHalfExtents[2];
  int entered = -1;
  for (size_t run = 0; run < roads.size(); ++run) {
    const std::vector<MusicSample> samples = MusicSamples(roads[run].err);
    int room = 0, far = 0;
    bool begun = false;
    for (const MusicSample& s : samples) {
      if (s.game_state != 12) continue;
      begun = begun || s.track >= 0;
      if (!begun) continue;
      const bool past = s.z > far_edge + 0.5f, short_of = s.z < far_edge - 1.0f;
      if (short_of || run == 1) {
        EXPECT_EQ(s.track, int(qr::fixtures::kTitleRoomTrack))
            << "run " << run << " at " << s.boundary;
        room += s.track == int(qr::fixtures::kTitleRoomTrack) ? 1 : 0;
      } else if (past) {
        EXPECT_EQ(s.track, int(qr::fixtures::kTitleFarTrack)) << "at " << s.boundary;
        far += 1;
      }
      if (run == 0 && entered < 0 && s.track == int(qr::fixtures::kTitleFarTrack))
        entered = s.boundary;
    }
    EXPECT_GT(room, 10) << roads[run].err;
    if (run == 0) EXPECT_GT(far, 4) << roads[run].err;
  }
  ASSERT_GT(entered, 0) << roads[0].err;
  EXPECT_EQ(MusicStarts(roads[0].err), MusicStarts(roads[1].err) + 1) << roads[0].err;

  // What is heard: chunk n of the hash holds boundaries 6n to 6n + 5.
  const auto heard = [&](size_t run) {
    return Chunks(ReadWhole(RunFolder(run) + "/harness/audio.ahash"));
  };
  const std::vector<std::pair<int, std::string>> changed = heard(0), kept = heard(1);
  ASSERT_EQ(changed.size(), kept.size());
  ASSERT_GT(int(changed.size()), entered / 6 + 5);
  int same_before = 0, differ_after = 0;
  for (size_t i = 0; i < changed.size(); ++i) {
    ASSERT_EQ(changed[i].first, kept[i].first);
    if (changed[i].first < entered / 6 - 2) {
      EXPECT_EQ(changed[i].second, kept[i].second) << "chunk " << changed[i].first;
      same_before += 1;
    } else if (changed[i].first > entered / 6) {
      differ_after += changed[i].second != kept[i].second ? 1 : 0;
    }
  }
  EXPECT_GT(same_before, 100);
  EXPECT_GT(differ_after, 3);
  EXPECT_NE(changed.back().second, SilentChunk());
  EXPECT_NE(kept.back().second, SilentChunk());
}

}  // namespace title_road
