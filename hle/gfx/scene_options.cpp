/*
 * Keeps the switches and measurements of the scene drawing in one state record reached through
 * S(). Environment switches are read once, on first use, and answered from that record afterwards.
 * While a picture is built, callers note repeat words and record box tests; PresentCensus then
 * closes the picture by gathering the deferred triangles, driving the timing bench, rolling the
 * repeat words over and printing a summary when one is due. Most summary figures are differences
 * against totals copied at the previous summary, so printing leaves those totals running. Nothing
 * here takes a lock.
 */
#include "hle/gfx/scene_options.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base/env.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"
#include "hle/gfx/culling.h"
#include "hle/gfx/scene.h"

namespace qr::gfx {

uint32_t g_seamCalls[kSeamCallCount] = {};
bool g_repeatCensus = false;

namespace {

// Indexed by SeamCall, so the order must follow the enum. A name left out would shift the later
// ones and leave a null pointer at the end.
constexpr const char* kSeamCallNames[kSeamCallCount] = {
    "get_bbox", "(points)", "triangle_bounds", "joint_matrix", "euler_rotation",
    "multiply_by_parent", "lerp", "multiply_matrices", "start_ray_triangle",
    "finish_ray_triangle", "particle_block_view", "draw_skin", "draw_blend_skin",
    "draw_shadow_mesh"};

constexpr uint32_t kFnvBasis = 0x811C9DC5u;
constexpr uint32_t kFnvPrime = 16777619u;

// Moves one way: unread, waiting for its picture, recording, done. Once done it does not run again
// unless the state is reset.
struct CullBench {
  int64_t picture = -2;  // -2 not read, -1 off
  bool recording = false;
  bool done = false;
  std::vector<CullBenchCase> cases;
};

// The values of the summarised counters at the last summary.
struct Window {
  // Number of the last picture summarised. The next window starts one later, so 0 makes the first
  // window begin at picture 1.
  uint64_t last = 0;
  Scene scene;
  CullCounts culls;
  uint32_t calls[kSeamCallCount] = {};
};

struct SceneState {
  bool options_read = false;
  SceneOptions options;
  bool diag_read = false;
  Diag diag;
  // Starts as the QR_GAMECPU2 option but can change at run time through SetGameCpuFast, while
  // options.gamecpu2 keeps what the environment said.
  bool gamecpu_fast = true;
  RepeatRecord repeat[kSeamCallCount];
  bool census_read = false;
  CullBench bench;
  int64_t summary_every = -1;  // -1 not read, 0 off
  Window window;
};

SceneState& S() {
  static SceneState state;
  return state;
}

// Continues the hash h over more bytes, so several buffers can be chained into one word. A length
// of 0 returns h unchanged.
uint32_t Mix(uint32_t h, const void* data, size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < length; ++i) h = (h ^ p[i]) * kFnvPrime;
  return h;
}

// Times three ways of doing the recorded box tests over the same cases, then empties the list.
// With no cases it returns early, since the time per test divides by their number.
void RunCullBench(int64_t picture, std::vector<CullBenchCase>& cases) {
  using title::CullingMath;
  const uint32_t c = static_cast<uint32_t>(cases.size());
  if (c == 0) return;
  constexpr int kPasses = 20;
  // sum collects a value from each timed result and is printed at the end, so the compiler cannot
  // drop the timed work as unused.
  uint32_t visible = 0, clipped = 0, sum = 0;
  for (const CullBenchCase& t : cases) {
    const auto r = CullingMath::TestBoxAtReference(t.frustum, t.link, t.box, t.matrix);
    if (r.culled == 0) ++visible;
    if (r.culled == 0 && r.clip != 0) ++clipped;
  }
  // Gives microseconds per single test: with 500 cases, 20 repetitions make 10000 tests and the
  // elapsed time is divided by 10000.
  auto timed = [&](auto pass) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPasses; ++i) {
      for (const CullBenchCase& t : cases) sum += pass(t);
    }
    const std::chrono::duration<double, std::micro> us = std::chrono::steady_clock::now() - start;
    return us.count() / (double(kPasses) * c);
  };
  const double reference = timed([](const CullBenchCase& t) {
    const auto r = CullingMath::TestBoxAtReference(t.frustum, t.link, t.box, t.matrix);
    return r.culled + r.clip + r.distance + (r.screen ? title::FloatBits((*r.screen)[3][3]) : 0u);
  });
  const double visibility = timed([](const CullBenchCase& t) {
    const auto r = CullingMath::TestBoxAtVisibility(t.frustum, t.link, t.box, t.matrix);
    return r.culled + r.clip + r.distance;
  });
  // Makes the matrices only where the result needs them: none for a culled box, the screen matrix
  // for a visible one, and the clip matrix as well when it is clipped.
  const double with_matrices = timed([](const CullBenchCase& t) {
    const auto r = CullingMath::TestBoxAtVisibility(t.frustum, t.link, t.box, t.matrix);
    uint32_t words = r.culled + r.clip + r.distance;
    if (r.culled == 0) {
      words += title::FloatBits(CullingMath::ScreenMatrix(t.link, t.matrix)[3][3]);
      if (r.clip != 0) words += title::FloatBits(CullingMath::ClipMatrix(t.link, t.matrix)[3][3]);
    }
    return words;
  });
  std::fprintf(stderr,
               "[qr.gfx.bench] present %ld: %u box tests (%u visible, %u clipped), %d repetitions: "
               "the previous TestBoxAt %.2f us a test; the visibility half %.2f us; the halves with "
               "every matrix made %.2f us (%u)\n",
               static_cast<long>(picture), c, visible, clipped, kPasses, reference, visibility,
               with_matrices, sum);
  cases.clear();
}

// Turns the words of the picture just finished into the ones the next picture is compared with, as
// a list in call order and as a hash set. The set has at least 16 slots and twice as many as there
// are words, so it is at most half full and probing always meets an empty slot. For example, 20
// words get 64 slots.
void RollRepeats() {
  for (RepeatRecord& r : S().repeat) {
    size_t size = 16;
    while (size < 2 * r.current.size()) size *= 2;
    r.previous_set.assign(size, 0);
    for (uint32_t w : r.current) {
      // The size is a power of two, so the mask replaces a modulo. A taken slot moves the word on
      // to the next, wrapping at the end; a word already present lands on itself, so duplicates
      // take one slot.
      size_t slot = w & (size - 1);
      while (r.previous_set[slot] != 0 && r.previous_set[slot] != w) slot = (slot + 1) & (size - 1);
      r.previous_set[slot] = w;
    }
    // Swapping hands the older list's storage to current, where it is emptied and reused for the
    // next picture.
    std::swap(r.previous, r.current);
    r.current.clear();
  }
}

// Prints the averages for pictures first to n, both included. It leaves the window alone; the
// caller moves it on afterwards.
void PrintSummaries(uint64_t first, uint64_t n) {
  SceneState& st = S();
  const Scene& now = TheScene();
  const Scene& was = st.window.scene;
  const CullCounts& c = CullingCounts();
  const CullCounts& cw = st.window.culls;
  const double pictures = double(n - first + 1);
  auto per = [pictures](uint64_t a, uint64_t b) { return double(a - b) / pictures; };
  std::fprintf(
      stderr,
      "[qr.gfx.seams] presents %llu-%llu per present (%s): placed %.1f, rigid %.1f, native draws "
      "%.1f; box tests %.1f (visible %.1f, clipped %.1f; matrices made %.1f to the screen + %.1f to "
      "the clip space, read %.1f times), model loads %.1f, cell tests %.1f, results %.1f; decals "
      "aged %.1f (unclamped %.1f); materials cached %.1f, read %.1f; placements in short %.1f, "
      "material slots compared %.1f; placements wholly in view past an unused clip matrix not "
      "finite %llu in the window\n",
      static_cast<unsigned long long>(first), static_cast<unsigned long long>(n),
      st.gamecpu_fast ? "QR_GAMECPU2 on" : "QR_GAMECPU2=0", per(now.placed, was.placed),
      per(now.rigid, was.rigid), per(now.native_draws, was.native_draws),
      per(c.box_tests, cw.box_tests), per(c.visible, cw.visible), per(c.clipped, cw.clipped),
      per(c.screen_made, cw.screen_made), per(c.clip_made, cw.clip_made), per(c.read, cw.read),
      per(c.model_loads, cw.model_loads), per(c.cell_tests, cw.cell_tests),
      per(c.results, cw.results), per(now.decals_aged, was.decals_aged),
      per(now.decals_unclamped, was.decals_unclamped),
      per(now.materials_cached, was.materials_cached), per(now.materials_read, was.materials_read),
      per(now.placements_in_short, was.placements_in_short),
      per(now.material_slots_compared, was.material_slots_compared),
      static_cast<unsigned long long>(now.placements_past_unused_clip -
                                      was.placements_past_unused_clip));
  double calls[kSeamCallCount];
  for (int i = 0; i < kSeamCallCount; ++i) {
    // The subtraction is done in 32 bits so that a counter that wrapped still gives the right
    // difference: from 4294967290 to 10 is 16 calls.
    calls[i] = double(uint32_t(g_seamCalls[i] - st.window.calls[i])) / pictures;
  }
  std::fprintf(stderr,
               "[qr.gfx.calls] presents %llu-%llu per present: get_bbox %.1f (points %.1f), "
               "triangle_bounds %.1f, joint_matrix %.1f, euler_rotation %.1f, multiply_by_parent "
               "%.1f, lerp %.1f, multiply_matrices %.1f, start_ray_triangle %.1f, "
               "finish_ray_triangle %.1f, particle_block_view %.1f, draw_skin %.1f, "
               "draw_blend_skin %.1f, draw_shadow_mesh %.1f\n",
               static_cast<unsigned long long>(first), static_cast<unsigned long long>(n), calls[0],
               calls[1], calls[2], calls[3], calls[4], calls[5], calls[6], calls[7], calls[8],
               calls[9], calls[10], calls[11], calls[12], calls[13]);
  if (g_repeatCensus) {
    std::string text;
    for (int i = 0; i < kSeamCallCount; ++i) {
      RepeatRecord& r = st.repeat[i];
      // Skips calls with nothing noted, which would otherwise divide by zero below.
      if (r.calls == 0) continue;
      char entry[200];
      std::snprintf(entry, sizeof entry,
                    "%s%s %llu calls: %.1f%% as the previous picture's at the same place, %.1f%% "
                    "as one of them",
                    text.empty() ? "" : "; ", kSeamCallNames[i],
                    static_cast<unsigned long long>(r.calls), 100.0 * double(r.same_place) / double(r.calls),
                    100.0 * double(r.seen) / double(r.calls));
      text += entry;
      // These three counts restart with each printed summary instead of being compared with the
      // window.
      r.calls = r.same_place = r.seen = 0;
    }
    std::fprintf(stderr, "[qr.gfx.repeat] presents %llu-%llu (QR_GFX_REPEAT_CENSUS): %s\n",
                 static_cast<unsigned long long>(first), static_cast<unsigned long long>(n),
                 text.c_str());
  }
}

}  // namespace

void SceneOptions::Read() {
  SceneState& st = S();
  if (st.options_read) return;
  st.options_read = true;
  SceneOptions& o = st.options;
  o.no_draw = orvo::env::IsSet("QR_GFX_NO_DRAW");
  o.no_passes = orvo::env::IsSet("QR_GFX_NO_PASSES");
  o.cull_all_out = orvo::env::IsSet("QR_GFX_CULL_ALL_OUT");
  o.cull_all_in = orvo::env::IsSet("QR_GFX_CULL_ALL_IN");
  o.cull_boxes_out = orvo::env::IsSet("QR_GFX_CULL_BOXES_OUT");
  const auto skip = orvo::env::Text("QR_GFX_DIAG_SKIP_BUCKET");
  // The added commas let SkipsBucket search for whole numbers: in ",12,3," the text ",3," is found
  // but ",1," is not.
  o.skip_bucket = skip ? "," + *skip + "," : "";
  o.gamecpu2 = orvo::env::DefaultOn("QR_GAMECPU2");
  st.gamecpu_fast = o.gamecpu2;
}

const SceneOptions& Options() {
  SceneOptions::Read();
  return S().options;
}

bool SkipsBucket(int row) {
  const std::string& list = Options().skip_bucket;
  return !list.empty() && list.find("," + std::to_string(row) + ",") != std::string::npos;
}

void Diag::Read() {
  SceneState& st = S();
  if (st.diag_read) return;
  st.diag_read = true;
  Diag& d = st.diag;
  d.present = orvo::env::Integer("QR_GFX_DIAG_PRESENT", -1);
  d.flat = orvo::env::IsSet("QR_GFX_DIAG_FLAT");
  d.verts = orvo::env::IsSet("QR_GFX_DIAG_VERTS");
  const auto floors = orvo::env::Text("QR_GFX_DIAG_FLOORS");
  d.floors = orvo::env::IsSet("QR_GFX_DIAG_FLOORS");
  d.floors_paint = floors && *floors == "paint";
  d.mark_bucket = 0;
  // Reads comma-separated rows into a bit mask: "3,5" gives 0x28. A row outside 0 to 31 is passed
  // over, because shifting by it would be undefined or hit no bit; the first text that is not a
  // number, or a separator other than a comma, ends the list.
  if (const auto list = orvo::env::Text("QR_GFX_DIAG_MARK_BUCKET")) {
    const char* p = list->c_str();
    for (;;) {
      char* end = nullptr;
      const long row = std::strtol(p, &end, 10);
      if (end == p) break;
      if (row >= 0 && row <= 31) d.mark_bucket |= 1u << row;
      if (*end != ',') break;
      p = end + 1;
    }
  }
}

const Diag& Diag::Get() {
  Read();
  return S().diag;
}

bool Diag::Logging() {
  const int64_t present = Get().present;
  // presents counts finished pictures, so the one being built is one higher: with 41 handed over,
  // picture 42 is under way.
  return present >= 0 && TheScene().presents + 1 == static_cast<uint64_t>(present);
}

bool GameCpuFast() {
  SceneOptions::Read();
  return S().gamecpu_fast;
}

// Reads the options first, because a later first read would overwrite the value set here. The
// pending matrices are made while the switch is still on, before anything can take the reference
// path.
void SetGameCpuFast(bool on) {
  SceneOptions::Read();
  SceneState& st = S();
  if (st.gamecpu_fast == on) return;
  // The reference path expects the matrices current.
  if (!on) FlushPendingCullMatrices();
  st.gamecpu_fast = on;
}

const char* SeamCallName(int call) {
  return call >= 0 && call < kSeamCallCount ? kSeamCallNames[call] : "";
}

const RepeatRecord& Repeat(SeamCall call) { return S().repeat[call]; }

void NoteRepeatWords(SeamCall call, const void* input, size_t input_length, const void* output1,
                     size_t output1_length, const void* output2, size_t output2_length) {
  if (call < 0 || call >= kSeamCallCount) return;
  uint32_t w = kFnvBasis;
  // The marker mixed in after a buffer ends it, so moving a byte from the end of the input to the
  // start of an output changes the word. A missing input gets a different marker.
  w = input ? (Mix(w, input, input_length) ^ 0x5Au) * kFnvPrime : (w ^ 0xA5u) * kFnvPrime;
  const void* outputs[2] = {output1, output2};
  const size_t lengths[2] = {output1_length, output2_length};
  for (int k = 0; k < 2; ++k) {
    // A null output with length 0 adds nothing, so a call with one output can leave the second
    // out.
    if (outputs[k]) {
      w = (Mix(w, outputs[k], lengths[k]) ^ 0x5Au) * kFnvPrime;
    } else if (lengths[k] != 0) {
      w = (w ^ 0xA5u) * kFnvPrime;
    }
  }
  // Zero marks an empty slot in the set, so the low bit is forced on. Two hashes that differ only
  // in that bit count as equal.
  w |= 1u;
  RepeatRecord& r = S().repeat[call];
  // Taken before the push, this is the call's place in the picture, compared with the same place
  // in the previous one. If that picture had words A, B, C and this one has B, B, both calls count
  // as seen but only the second as same_place.
  const size_t i = r.current.size();
  r.current.push_back(w);
  ++r.calls;
  if (i < r.previous.size() && r.previous[i] == w) ++r.same_place;
  if (!r.previous_set.empty()) {
    const size_t mask = r.previous_set.size() - 1;
    // Probes as RollRepeats inserted: an empty slot proves the word absent. The set is empty until
    // the first roll-over, hence the check above.
    for (size_t slot = w & mask, n = 0; n < r.previous_set.size(); slot = (slot + 1) & mask, ++n) {
      if (r.previous_set[slot] == w) {
        ++r.seen;
        break;
      }
      if (r.previous_set[slot] == 0) break;
    }
  }
}

bool CullBenchRecording() { return S().bench.recording; }

void RecordCullBenchCase(const CullBenchCase& c) {
  if (S().bench.recording) S().bench.cases.push_back(c);
}

void PresentCensus() {
  SceneState& st = S();
  Scene& scene = TheScene();
  // The exchange reads and clears in one atomic step, so triangles added by a job meanwhile are
  // kept for the next present.
  scene.triangles += DeferredTriangles().exchange(0);

  CullBench& bench = st.bench;
  if (bench.picture == -2) {
    // Unset gives -1 and a value below 1 gives 0, a picture number that the test below never
    // matches.
    const int64_t v = orvo::env::Integer("QR_GAMECPU2_BENCH", -1);
    bench.picture = !orvo::env::IsSet("QR_GAMECPU2_BENCH") ? -1 : (v < 1 ? 0 : v);
  }
  if (bench.picture >= 0 && !bench.done) {
    // Recording starts at the present before the wanted picture and stops at that picture's own.
    // For picture 100 it starts with presents at 98, while picture 99 is handed over, and the
    // tests run one present later.
    if (bench.recording) {
      bench.recording = false;
      RunCullBench(bench.picture, bench.cases);
      bench.cases.clear();
      bench.done = true;
    } else if (int64_t(scene.presents) + 2 == bench.picture) {
      bench.recording = true;
    }
  }

  if (!st.census_read) {
    st.census_read = true;
    g_repeatCensus = orvo::env::IsSet("QR_GFX_REPEAT_CENSUS");
  }
  if (g_repeatCensus) RollRepeats();

  if (st.summary_every < 0) {
    const int64_t every = orvo::env::Integer("QR_GFX_SUMMARY_EVERY", 600);
    st.summary_every = every < 1 ? 0 : every;
  }
  const uint64_t n = scene.presents + 1;
  // The last condition stops a repeated call at the same count from printing again, where the
  // window would hold 0 pictures and the averages would divide by zero.
  if (st.summary_every > 0 && n % uint64_t(st.summary_every) == 0 && n > st.window.last) {
    PrintSummaries(st.window.last + 1, n);
    st.window.last = n;
    st.window.scene = scene;
    st.window.culls = CullingCounts();
    std::memcpy(st.window.calls, g_seamCalls, sizeof g_seamCalls);
  }
}

// The totals and the window that remembers them are cleared together; clearing only the totals
// would make the next differences wrap.
void ResetSceneForTesting() {
  S() = SceneState{};
  g_repeatCensus = false;
  std::memset(g_seamCalls, 0, sizeof g_seamCalls);
  TheScene() = Scene{};
  DeferredTriangles() = 0;
  ResetCullingForTesting();
}

}  // namespace qr::gfx
