// The title disc's runner: quillrun's own entry on the synthetic title disc
// (tests/fixtures/title_disc.h), headless and deterministic, with the game states it went through
// (the harness's files are in dir_ / "harness" when the test asks for them). Shared by the road's
// tests (title_*_test.cpp).
#ifndef QR_TESTS_INTEGRATION_TITLE_ROAD_H_
#define QR_TESTS_INTEGRATION_TITLE_ROAD_H_

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/verify/hashers.h"
#include "tests/fixtures/ppm.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/title_disc.h"

namespace title_road {

using qr::fixtures::TempDir;

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : " ") + name;
  return out;
}

struct Road {
  int status = -1;
  std::string err;
  std::vector<std::string> states;  // the state trace's names in order
  std::vector<int> entered;         // the boundary each of `states` was entered at
};

// The states in which the flow waits for a load: the start-up picture, the title's chunk, a level.
inline bool IsLoadingState(const std::string& state) {
  return state == "WaitingForLoader" || state == "Starting" || state == "LoadingTitle" ||
         state == "LoadingLevel";
}

// The most boundaries the road lets a run stay in one loading state (every load of the title disc
// ends in far fewer), unless a test expects the wait.
inline constexpr int kMostLoadingBoundaries = 600;

// The longest stay of a run in one loading state, as "<state> from <boundary> for <n>", or "" when
// none lasts more than kMostLoadingBoundaries. A run that went on to its stop (`stopped`, at
// boundary `stop_at`) stayed in its last state until then; one that ended sooner, not past its
// entry.
inline std::string LongLoadingStay(const Road& road, int stop_at, bool stopped) {
  for (size_t n = 0; n < road.states.size() && n < road.entered.size(); ++n) {
    if (!IsLoadingState(road.states[n])) continue;
    const bool last = n + 1 == road.states.size();
    const int end = !last ? road.entered[n + 1] : stopped ? stop_at : road.entered[n];
    if (end - road.entered[n] > kMostLoadingBoundaries) {
      return road.states[n] + " from " + std::to_string(road.entered[n]) + " for " +
             std::to_string(end - road.entered[n]);
    }
  }
  return "";
}

class TitleRoad : public ::testing::Test {
 protected:
  // quillrun on the title disc, deterministic, with an empty card folder (the one the run before
  // wrote with keep_cards_), stopped at `stop_at`.
  // `env` goes before the program (switches such as QR_CHUNK_LOG=1).
  // `args` go after the run's own.
  Road Run(const qr::fixtures::TitleDisc& disc, int stop_at, const std::string& env = "",
           const std::string& args = "") {
    return RunIn(dir_.path(), disc, stop_at, env, args);
  }
  // One run of RunEach: the disc and what Run takes besides.
  struct Job {
    qr::fixtures::TitleDisc disc;
    int stop_at = 0;
    std::string env, args;
  };
  // The jobs' runs as Run makes them, several at once, job i in a folder of its own (RunFolder(i),
  // its harness files in RunFolder(i) + "/harness"). A hostile test's damaged copies each run
  // their whole road: one after another they were minutes of a test's time.
  std::vector<Road> RunEach(const std::vector<Job>& jobs) {
    std::vector<Road> roads(jobs.size());
    std::atomic<size_t> next{0};
    const auto work = [&] {
      for (size_t i = next++; i < jobs.size(); i = next++) {
        std::system(("mkdir -p '" + RunFolder(i) + "'").c_str());
        roads[i] = RunIn(RunFolder(i), jobs[i].disc, jobs[i].stop_at, jobs[i].env, jobs[i].args);
      }
    };
    const size_t cores = std::max(2u, std::thread::hardware_concurrency());
    std::vector<std::thread> workers;
    for (size_t n = 0; n < std::min<size_t>({jobs.size(), cores, kMostRunsAtOnce}); ++n)
      workers.emplace_back(work);
    for (std::thread& w : workers) w.join();
    return roads;
  }
  std::string RunFolder(size_t job) const { return dir_ / ("run" + std::to_string(job)); }
  // The most runs RunEach makes at once: each is a whole game (its GL drawn in software when
  // it draws with GL).
  static constexpr size_t kMostRunsAtOnce = 4;

  // Run in `folder` (the test's own or one of RunEach's).
  Road RunIn(const std::string& folder, const qr::fixtures::TitleDisc& disc, int stop_at,
             const std::string& env, const std::string& args) const {
    std::string error;
    const std::string image = folder + "/title.iso";
    EXPECT_TRUE(disc.Write(image, &error)) << error;
    const std::string harness = folder + "/harness";
    const std::string cards = folder + "/cards";
    // The data folder (the savestate key, F5's slots) is the test's own.
    const std::string old_cards = keep_cards_ ? "" : " '" + cards + "'";
    std::system(("rm -rf '" + harness + "'" + old_cards + " && mkdir -p '" + cards + "' '" +
                 (folder + "/.quillrun") + "'")
                    .c_str());
    const std::string err_path = folder + "/stderr.txt";
    const std::string command =
        "cd '" + folder + "' && HOME='" + folder +
        "' " + (restart_ ? "env -u QR_NO_RESPAWN " : "QR_NO_RESPAWN=1 ") +
        "QR_NO_QOS=1 " + (windowed_ ? "" : "QR_GFX_HEADLESS=1 ") +
        (DrawsWithGl(env, args) ? "" : "QR_GFX_DEVICE=null ") +
        "SDL_AUDIODRIVER=dummy " + env +
        " '" QR_QUILLRUN_BIN "' --iso '" + image + "' --config none --deterministic --mc-dir '" +
        cards + "'" + (harness_ ? " --harness-out '" + harness + "'" : std::string()) +
        " --stop-at " + std::to_string(stop_at) + " --trace-state " + args + " 2>'" + err_path +
        "' >/dev/null </dev/null";
    const int raw = std::system(command.c_str());
    Road road;
    if (WIFEXITED(raw)) road.status = WEXITSTATUS(raw);
    road.err = ReadWhole(err_path);
    if (harness_) {
      TraceStates(ReadWhole(harness + "/state.trace"), &road);
    } else {
      LineStates(road.err, &road);
    }
    // The watchdog: a run that waits on one loading state far past any load of the disc is a
    // stalled load, whatever state the test expects at the end.
    const std::string stay = LongLoadingStay(road, stop_at, road.status == 0);
    if (!long_loading_expected_) {
      EXPECT_EQ(stay, "") << "a load that never ends: " << Joined(road.states) << "\n" << road.err;
    }
    return road;
  }
  // Whether a run draws with GL: it shows a window, writes pictures (the harness's unless the test
  // reads only its sounds and states, the dumps and the interpolation probe's) or prints GPU
  // lines, or the test asks for GL (gl_).
  bool DrawsWithGl(const std::string& env, const std::string& args) const {
    if (windowed_ || gl_ || (harness_ && !harness_sounds_only_)) return true;
    for (const char* picture_or_gpu : {"QR_GFX_DUMP", "QR_GFX_GPU"}) {
      if (env.find(picture_or_gpu) != std::string::npos) return true;
    }
    return args.find("--harness-out") != std::string::npos;
  }
  // The state trace's names and boundaries: its lines "boundary,state,name".
  static void TraceStates(const std::string& trace, Road* road) {
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
      const size_t comma = line.rfind(',');
      if (comma == std::string::npos) continue;
      road->states.push_back(line.substr(comma + 1));
      road->entered.push_back(std::atoi(line.c_str()));
    }
  }
  // The same from --trace-state's lines, "game state @ boundary N: NAME (n) <- ...": a name each
  // time the current state changes, as the trace has it (the lines also tell the previous and next
  // states' changes).
  static void LineStates(const std::string& err, Road* road) {
    std::istringstream lines(err);
    std::string current;
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.find("game state @ boundary ");
      const size_t colon = line.find(": ", at);
      if (at == std::string::npos || colon == std::string::npos) continue;
      const std::string name = line.substr(colon + 2, line.find(" (", colon) - colon - 2);
      if (road->states.empty() || name != current) {
        road->states.push_back(name);
        road->entered.push_back(std::atoi(line.c_str() + at + std::strlen("game state @ boundary ")));
      }
      current = name;
    }
  }
  // A file of the last run's harness folder (frames.fhash, audio.ahash, frame_<key>.ppm, ...).
  std::string HarnessPath(const std::string& file) const { return dir_ / ("harness/" + file); }
  // The contents of a file the harness wrote in the last run (audio.ahash, run.meta, ...).
  std::string HarnessFile(const std::string& name) const { return ReadWhole(HarnessPath(name)); }
  // The `count` words from `address` at the end of boundary `boundary` (QR_DIAG_MEMDUMP), from a
  // run stopped at the boundary after it; `env` and `args` as for Run. Runs are deterministic, so
  // an address read in one run (a heap record's) holds in the next.
  std::vector<uint32_t> WordsAt(const qr::fixtures::TitleDisc& disc, int boundary, uint32_t address,
                                uint32_t count, const std::string& env = "", const std::string& args = "") {
    char spec[64];
    std::snprintf(spec, sizeof spec, "QR_DIAG_MEMDUMP=%d:%x+%x ", boundary, address, 4 * count);
    const Road road = Run(disc, boundary + 1, spec + env, args);
    std::vector<uint32_t> words;
    for (uint32_t at = address; at < address + 4 * count; at += 4) {
      // The dump's lines: 16 words of 8 digits from a 64-byte boundary, each after a space.
      char head[64];
      std::snprintf(head, sizeof head, "[qr.memdump] b %d 0x%08x:", boundary, at & ~63u);
      const size_t line = road.err.find(head);
      if (line == std::string::npos) {
        ADD_FAILURE() << "no dump of 0x" << std::hex << at << " at boundary " << std::dec << boundary
                      << "\n" << road.err;
        return std::vector<uint32_t>(count, 0);
      }
      const size_t word = line + std::strlen(head) + 9 * ((at & 63u) / 4) + 1;
      words.push_back(uint32_t(std::stoul(road.err.substr(word, 8), nullptr, 16)));
    }
    return words;
  }
  TempDir dir_;
  // Set before Run: keep the card folder the run before wrote (a second run on its saves).
  bool keep_cards_ = false;
  // Set before Run: draw into the window and present it, as a player's run does. Without it the
  // run draws the same frames headless (into its frame target, no window shown), which costs a
  // road about half; the harness's pictures are then the frame target's 512 x 448.
  bool windowed_ = false;
  // Set before Run: write the harness folder (pictures, their hashes, the audio hash and the state
  // trace; its pictures cost a run about as much as the rest of it). Without it the states come
  // from --trace-state's lines.
  bool harness_ = false;
  // Set before Run: draw with GL where DrawsWithGl cannot tell (a test of GL's own lines or of the
  // draw device). Otherwise a run that writes no picture has the null draw device: the same
  // frames recorded and handed over, nothing drawn (Mesa's software drawing was most of a road's
  // processor time).
  bool gl_ = false;
  // Set with harness_: the test reads the harness's audio hash, state trace or run record, never
  // its pictures; the run has the null draw device and the harness records each picture undrawn.
  bool harness_sounds_only_ = false;
  // Set before Run: the test expects the run to wait in one loading state for longer than
  // kMostLoadingBoundaries (without it the runner fails such a run).
  bool long_loading_expected_ = false;
  // Set before Run: let quillrun restart itself without address-space randomisation, as it does for
  // --save-state and --load-state, so that a state one run saves loads in another.
  bool restart_ = false;
};

inline bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

inline size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Whether `pixel` (0xBBGGRR) is a shade of `colour` (red in the low byte: a PSMCT32 word or a
// pixel): the two point the same way in colour space, as a texel drawn does, scaled by the vertex
// colour every channel alike. Black is no shade of anything.
inline bool IsShadeOf(uint32_t pixel, uint32_t colour) {
  double dot = 0, pixel_norm = 0, colour_norm = 0;
  for (int n = 0; n < 3; ++n) {
    const double p = double((pixel >> (8 * n)) & 0xFF), c = double((colour >> (8 * n)) & 0xFF);
    dot += p * c;
    pixel_norm += p * p;
    colour_norm += c * c;
  }
  if (pixel_norm < 64 || colour_norm == 0) return false;
  return dot / std::sqrt(pixel_norm * colour_norm) > 0.995;
}

// A hue a picture of the title disc may hold: a disc colour and its name.
struct Hue {
  const char* name;
  uint32_t colour;  // red in the low byte: a PSMCT32 word or a picture's 0xBBGGRR pixel
};

// The name of the first of `hues` that `pixel` is a shade of, or null: black, or a blend of two
// hues at an edge.
template <size_t N>
const char* HueOf(uint32_t pixel, const Hue (&hues)[N]) {
  for (const Hue& hue : hues) {
    if (IsShadeOf(pixel, hue.colour)) return hue.name;
  }
  return nullptr;
}

// The hues along row y from left to right, each run of one hue named once; pixels of no hue and
// runs narrower than 8 pixels (edges) are left out.
template <size_t N>
std::string HuesAlong(const qr::fixtures::Ppm& picture, int y, const Hue (&hues)[N]) {
  std::string out;
  const char* run = nullptr;
  const char* last = nullptr;
  int width = 0;
  auto close = [&] {
    if (run == nullptr || width < 8 || run == last) return;
    out += (out.empty() ? "" : " ") + std::string(run);
    last = run;
  };
  for (int x = 0; x < picture.width; ++x) {
    const char* hue = HueOf(picture.At(x, y), hues);
    if (hue == run) {
      ++width;
      continue;
    }
    close();
    run = hue;
    width = 1;
  }
  close();
  return out;
}

// The harness's file of the picture it saved at boundary `key` (QR_HARNESS_SAVE_AT).
inline std::string PictureName(int key) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%06d.ppm", key);
  return name;
}

// Where a picture holds shades of one colour: the box around those pixels (rows and columns, both
// ends in it) and how many there are; `pixels` 0 and the box empty when there are none.
struct HueBox {
  int left = 0, top = 0, right = -1, bottom = -1, pixels = 0;
};

inline HueBox HueBoxOf(const qr::fixtures::Ppm& picture, uint32_t colour) {
  HueBox box;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (!IsShadeOf(picture.At(x, y), colour)) continue;
      if (box.pixels++ == 0) box = {x, y, x, y, 1};
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.bottom = y;
    }
  }
  return box;
}

// The box of a picture's pixels that are not black.
inline HueBox LitBox(const qr::fixtures::Ppm& picture) {
  HueBox box;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (picture.At(x, y) == 0) continue;
      if (box.pixels++ == 0) box = {x, y, x, y, 1};
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.bottom = y;
    }
  }
  return box;
}

// One "[probe] @N pos (x y z) vel (x y z) face (..) mode M standing S ground G ... cam (x y z) look
// (x z) gstate N chunk NAME" line of --trace-player: the played character's sample.
struct PlayerSample {
  int boundary = 0;
  float pos[3] = {}, vel[3] = {}, cam[3] = {}, look[2] = {};  // look: the view's x and z
  unsigned standing = 0, ground = 0, game_state = 0;
  unsigned health = 0;  // its body's health bits (the line's "health", 0 without it)
  std::string chunk;
};

inline std::vector<PlayerSample> PlayerSamples(const std::string& err) {
  std::vector<PlayerSample> out;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    PlayerSample s;
    unsigned mode = 0, dead = 0;
    float face[2];
    char chunk[64] = {};
    const int n = std::sscanf(
        line.c_str(),
        "[probe] @%d pos (%f %f %f) vel (%f %f %f) face (%f %f) mode %u standing %u ground %u "
        "dead %u cam (%f %f %f) look (%f %f) gstate %u chunk %63s",
        &s.boundary, &s.pos[0], &s.pos[1], &s.pos[2], &s.vel[0], &s.vel[1], &s.vel[2], &face[0],
        &face[1], &mode, &s.standing, &s.ground, &dead, &s.cam[0], &s.cam[1], &s.cam[2],
        &s.look[0], &s.look[1], &s.game_state, chunk);
    if (n != 20) continue;
    s.chunk = chunk;
    const size_t health = line.find(" health ");
    if (health != std::string::npos) s.health = unsigned(std::strtoul(line.c_str() + health + 8, nullptr, 10));
    out.push_back(s);
  }
  return out;
}

// The crate's body heights by boundary, from the body trace's lines.
inline std::map<int, float> CrateHeights(const std::string& err) {
  std::map<int, float> out;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    int boundary = 0;
    float x = 0, y = 0, z = 0;
    const size_t pos = line.find(" pos (");
    if (!Has(line, " sphere 'crate' ") || pos == std::string::npos ||
        std::sscanf(line.c_str(), "[bodies] @%d", &boundary) != 1 ||
        std::sscanf(line.c_str() + pos, " pos (%f %f %f)", &x, &y, &z) != 3) {
      continue;
    }
    out[boundary] = y;
  }
  return out;
}

// The bytes of the archive file `name` of the disc (a test's damage goes there).
inline std::string& ArchiveBytes(qr::fixtures::TitleDisc* disc, const std::string& name) {
  for (qr::fixtures::ArchiveItem& item : disc->archive) {
    if (item.name == name) return item.bytes;
  }
  ADD_FAILURE() << "the disc has no " << name;
  return disc->archive.front().bytes;
}

// A hostile run's verdict: it ran to its stop (status 0) with no trap in game code, its last state
// is `state`, and it printed `line` (where one is given).
inline void ExpectRanOn(const Road& road, const std::string& state, const std::string& line) {
  EXPECT_EQ(road.status, 0) << road.err;
  EXPECT_FALSE(Has(road.err, "trap in game code")) << road.err;
  EXPECT_FALSE(state.empty()) << "a hostile case names the state it must reach";
  ASSERT_FALSE(road.states.empty()) << road.err;
  EXPECT_EQ(road.states.back(), state) << Joined(road.states) << "\n" << road.err;
  if (!line.empty()) {
    EXPECT_TRUE(Has(road.err, line)) << road.err;
  }
}

// A hostile run refused: it ended before its stop with `status`, no trap in game code, in `state`,
// having printed `line`.
inline void ExpectRefused(const Road& road, int status, const std::string& state, const std::string& line) {
  EXPECT_EQ(road.status, status) << road.err;
  EXPECT_FALSE(Has(road.err, "trap in game code")) << road.err;
  ASSERT_FALSE(road.states.empty()) << road.err;
  EXPECT_EQ(road.states.back(), state) << Joined(road.states) << "\n" << road.err;
  EXPECT_TRUE(Has(road.err, line)) << road.err;
}

// The hash of a chunk of silence, as the run's audio hash writes it.
inline std::string SilentChunk() {
  uint64_t silent = 0;
  orvo::verify::AudioHasher hasher([&silent](uint64_t, uint64_t h) { silent = h; });
  const std::vector<float> zeros(2 * orvo::verify::AudioHasher::kChunkFrames, 0.0f);
  hasher.Push(zeros.data(), orvo::verify::AudioHasher::kChunkFrames);
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(silent));
  return text;
}

// The audio hash's chunks {number, hash} (audio.ahash: a line per 4,800 mixed frames, six
// boundaries), the last (partial) chunk left out.
inline std::vector<std::pair<int, std::string>> Chunks(const std::string& ahash) {
  std::vector<std::pair<int, std::string>> chunks;
  std::istringstream lines(ahash);
  for (std::string line; std::getline(lines, line);) {
    const size_t comma = line.find(',');
    if (comma != std::string::npos)
      chunks.emplace_back(std::stoi(line.substr(0, comma)), line.substr(comma + 1));
  }
  if (!chunks.empty()) chunks.pop_back();
  return chunks;
}

// The autopilot plays the menus: start on the title opens the main menu, cross on its first row
// enters the new-game page, whose card dialogue measures the empty card folder (about two seconds)
// and then asks whether to make a save, its last row (go on without the card) chosen. The first
// down and cross fall while the card is measured and are lost; the second come round to the
// question's first row, cancel, which goes on without a card. NewGame plays movie 1, which the
// disc's movie table does not name (over at once), and StartingPlay leads into Playing; the pause
// Playing goes into on its second frame (the new game's notice page) is left by the cross the
// autopilot presses while it waits for Playing. Nothing names a level for a new game: Playing runs
// on in the title's chunk, which on the whole level (TitleDisc::PlaceLevel) holds the hero, the
// crate and the bell, and on the bare disc no objects.
inline constexpr char kMenusToNewGame[] =
    "at 560\nhold START 8\nidle 60\nhold CROSS 6\n"
    "idle 60\nhold DOWN 6\nidle 20\nhold CROSS 6\n"
    "idle 60\nhold DOWN 6\nidle 20\nhold CROSS 6\nwait 60\n";
// The new game with a save: cross on the main menu's first row starts the new-game card dialogue,
// which finds no save on the card and asks whether to make one; up from its last row (go on
// without) to its first choice makes the save's folder and files; on the slot page that follows,
// down from its last row wraps to slot 0, which is written. The game then goes on as without a
// card: NewGame, Movie, StartingPlay, Playing, its pause and the wait step's cross out of it.
inline constexpr char kNewGameWithASave[] =
    "at 560\nhold START 8\nidle 60\nhold CROSS 6\n"
    "idle 200\nhold UP 6\nidle 20\nhold CROSS 6\n"
    "idle 300\nhold DOWN 6\nidle 20\nhold CROSS 6\nwait 300\n";

// The load page: down and cross on the main menu's second row; the page reads the card's header and
// shows the slots, of which only those holding a save can be chosen: up from the last row comes to
// slot 0, and cross loads it.
inline constexpr char kLoadTheSave[] =
    "at 560\nhold START 8\nidle 60\nhold DOWN 6\nidle 20\nhold CROSS 6\n"
    "idle 450\nhold UP 6\nidle 20\nhold CROSS 6\nwait 300\n";

// The menus into Playing as kMenusToNewGame goes, but three boundaries into Playing (the crate
// still high) the hero walks ahead, and start, the stick still ahead, pauses the game; the plan
// then waits `idle` boundaries with the pause page shown.
inline std::string ToThePause(int idle) {
  std::string plan = kMenusToNewGame;
  plan.replace(plan.rfind("wait 60\n"), 8, "wait 3\n");
  return plan + "hold NONE 6 128 0 128 128\nhold START 8 128 0 128 128\nidle " +
         std::to_string(idle) + "\n";
}

// The save's folder on the card: the game's prefix and product code, then the disc's save name.
inline std::string SaveFolder(const TempDir& dir) {
  return dir / ("cards/mc0/BESLES-50000" + std::string(qr::fixtures::kTitleSaveFolder));
}

// The game states that plan goes through, as the state trace names them.
inline constexpr char kStatesToPlaying[] =
    "WaitingForLoader Starting WaitingForPad CheckingCard MallowbyLogo QuorrelLogo "
    "LoadingTitle Title MainMenu NewGame Movie StartingPlay Playing Paused Waiting Playing";

}  // namespace title_road

#endif  // QR_TESTS_INTEGRATION_TITLE_ROAD_H_
