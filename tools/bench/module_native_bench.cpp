// Module code against native code, in one run: the same workloads (the heap mix of
// tools/bench/module/heap_workload.cpp, the maths mix of maths_workload.cpp over the game-core
// maths, the imports mix of imports_workload.cpp, a frame's calls to the culling, VU0 matrix and
// stream imports, the route search, behaviour, chunk streaming and fast segment cast workloads
// of their own benchmarks, the physics world's step of 200 awake bodies of physics_workload.cpp, and
// 60 frames of play on the title disc's level of playing_frame_workload.cpp: the base game
// context's begin, update and end of a frame over the title chunk with the level's collision,
// crate, bell and trigger volume, placed camera and hero; and one frame of a level that grows, the
// same level with 10, 50 and 200 physics bodies, half of them resting on the floor and half kept
// moving, and 1, 10 and 50 agents walking a route network, timed in a run of their own: the update
// part of the game thread's frame only. The whole frame (the flow, the HUD and the renderer
// controller with its draw) keeps its renderers, controller and HUD in the game's globals, so a
// module holds one such level, where this comparison's one module and one native image hold
// every size (and both sides would share the host's one renderer front and stream service);
// level_frame_bench times the whole frame on the module alone, a fresh module a size, 200 bodies
// with 10 agents among them)
// run as the game module and as the same sources built natively for this machine at the same
// optimisation level (qr_native_game_code), on a guest image at the same guest addresses.
// The compilers: both sides' C++ is compiled by the same clang at -O3 with the same float flags
// (the module's to wasm32, the native side's to x32; no fused multiply-add, no errno, no
// -frounding-math). What differs is the module's translated C, compiled by the product's C
// compiler at the same level (gcc -O3 here, QR_MODULE_C_LEVEL) with -frounding-math, as the
// product builds it (docs/module.md): the benchmark holds the product's module to native code,
// and the translated C honours the thread's rounding mode as the product's must. The native side
// cannot take gcc instead: the game code uses clang's builtins. The run's header says which
// (module_c, native).
// The module reaches the host functions through its import entries; the native code calls the
// same host functions directly (native_game.cpp), and its class tables are filled by the module's
// own installer built natively. Each benchmark times both sides call by call in thread CPU time
// and reports module_us, native_us and ratio (module time / native time; the target is at most
// 1.15, median of the repetitions). Before timing, both sides run each workload from a fresh start
// and must leave the same guest memory (retail data and the heap: everything above the module's
// own statics; references to code and statics compared as references), else the benchmark fails
// naming the first differing address. Both sides then keep their state: one module instance and
// the one native image run the same calls in the same order from that fresh start, so every timed
// call meets the same heap and does the same work on both sides.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hle/module/indirect.h"
#include "tools/bench/module_bench.h"
#include "tools/bench/native_game.h"
#include "tools/bench/side_by_side.h"

extern "C" {
void Z_gameZ_maths(void* instance);
void Z_gameZ_imports(void* instance);
void Z_gameZ_route_searches(void* instance);
void Z_gameZ_behaviour(void* instance);
void Z_gameZ_chunk_streaming(void* instance);
uint32_t Z_gameZ_chunk_streaming_ready(void* instance);
void Z_gameZ_fast_casts(void* instance);
void Z_gameZ_physics_step(void* instance);
void Z_gameZ_playing_frame(void* instance);
void Z_gameZ_level_frame_10_1(void* instance);
void Z_gameZ_level_frame_10_10(void* instance);
void Z_gameZ_level_frame_10_50(void* instance);
void Z_gameZ_level_frame_50_1(void* instance);
void Z_gameZ_level_frame_50_10(void* instance);
void Z_gameZ_level_frame_50_50(void* instance);
void Z_gameZ_level_frame_200_1(void* instance);
void Z_gameZ_level_frame_200_50(void* instance);
void qrnat_HeapWorkload();
void qrnat_MathsWorkload();
void qrnat_ImportsWorkload();
void qrnat_RouteSearches();
void qrnat_BehaviourWorkload();
void qrnat_ChunkStreamingWorkload();
uint32_t qrnat_ChunkStreamingReady();
void qrnat_FastCasts();
void qrnat_PhysicsStepWorkload();
void qrnat_PlayingFrameWorkload();
void qrnat_LevelFrame10x1();
void qrnat_LevelFrame10x10();
void qrnat_LevelFrame10x50();
void qrnat_LevelFrame50x1();
void qrnat_LevelFrame50x10();
void qrnat_LevelFrame50x50();
void qrnat_LevelFrame200x1();
void qrnat_LevelFrame200x50();
void qrnat_QrInstallClassTables();
}

namespace {

constexpr uint32_t kCompareFrom = 0x100000;  // above the data stack and the module's statics
constexpr int kCheckRounds = 40;

void ModuleHeap(qr::bench::ModuleBench& m) { m.RunEntry(); }
void ModuleMaths(qr::bench::ModuleBench& m) { m.Run(&Z_gameZ_maths); }
void ModuleImports(qr::bench::ModuleBench& m) { m.Run(&Z_gameZ_imports); }
void ModuleRouteSearches(qr::bench::ModuleBench& m) { m.Run(&Z_gameZ_route_searches); }
void ModuleBehaviour(qr::bench::ModuleBench& m) { m.Run(&Z_gameZ_behaviour); }
void ModuleChunkStreaming(qr::bench::ModuleBench& m) { m.Run(&Z_gameZ_chunk_streaming); }
void ModuleFastCasts(qr::bench::ModuleBench& m) { m.Run(&Z_gameZ_fast_casts); }
void ModulePhysicsStep(qr::bench::ModuleBench& m) { m.Run(&Z_gameZ_physics_step); }
void ModulePlayingFrame(qr::bench::ModuleBench& m) { m.Run(&Z_gameZ_playing_frame); }

// A frame of the level that grows, of each size, on both sides. Its levels and the other
// workloads are never set up in one run: the game heap's pages of small items do not hold both
// (the other workloads leave about a seventh of them free). A run of the levels is one whose
// filter selects BM_LevelFrame alone.
struct LevelFrame {
  unsigned bodies, agents;
  void (*module)(void*);
  void (*native)();
};
constexpr LevelFrame kLevelFrames[] = {
    {10, 1, &Z_gameZ_level_frame_10_1, &qrnat_LevelFrame10x1},
    {10, 10, &Z_gameZ_level_frame_10_10, &qrnat_LevelFrame10x10},
    {10, 50, &Z_gameZ_level_frame_10_50, &qrnat_LevelFrame10x50},
    {50, 1, &Z_gameZ_level_frame_50_1, &qrnat_LevelFrame50x1},
    {50, 10, &Z_gameZ_level_frame_50_10, &qrnat_LevelFrame50x10},
    {50, 50, &Z_gameZ_level_frame_50_50, &qrnat_LevelFrame50x50},
    {200, 1, &Z_gameZ_level_frame_200_1, &qrnat_LevelFrame200x1},
    {200, 50, &Z_gameZ_level_frame_200_50, &qrnat_LevelFrame200x50},
};

// A stored reference to code or to the code's own statics: a method word of a class table holds
// a function-table index in the module and the native code's address in the native image (linked
// at 128 MiB), and a pointer to a static holds an address among the module's statics (0x40000 to
// 0x100000) or among the native program's. The two are the same reference; every other word must
// be equal.
bool SameReference(const uint8_t* a, const uint8_t* b, size_t at) {
  const size_t word = at & ~size_t(3);
  uint32_t module_word, native_word;
  std::memcpy(&module_word, a + word, 4);
  std::memcpy(&native_word, b + word, 4);
  const bool module_side = (module_word != 0 && module_word < 0x10000) ||
                           (module_word >= 0x40000 && module_word < kCompareFrom);
  return module_side && native_word >= 0x8000000u && native_word < 0x10000000u;
}

// The first address above kCompareFrom where the two images differ otherwise than in such a
// reference; 0 when there is none.
size_t FirstDifference(const uint8_t* a, const uint8_t* b, size_t size) {
  for (size_t at = 0; at < size; ++at) {
    if (a[at] == b[at]) continue;
    if (SameReference(a, b, at)) {
      at |= 3;
      continue;
    }
    return kCompareFrom + at;
  }
  return 0;
}

// The one module instance, the counterpart of the one native image.
qr::bench::ModuleBench& Module() {
  static qr::bench::ModuleBench module;
  return module;
}

// Whether the chunk streaming set-up reached its loaded steady state, on both sides (the first
// call makes the set-up on each). When it did not, its benchmark fails with a line saying so and
// the workload is left out of the same-end-state check, so that the others still run.
uint32_t g_native_streaming_ready = 0;
void NativeStreamingReady() { g_native_streaming_ready = qrnat_ChunkStreamingReady(); }
bool StreamingReady() {
  static const bool ready = [] {
    qr::bench::NativeGame::Get().Run(&NativeStreamingReady);
    return Module().Answer(&Z_gameZ_chunk_streaming_ready) == 1 && g_native_streaming_ready == 1;
  }();
  return ready;
}
constexpr char kStreamingNotReady[] =
    "the chunk streaming set-up does not leave every one of its 64 loaders loaded";

// Installs the class tables on both sides (the module's when it is made) before any workload runs;
// false when the native image could not be mapped.
bool BothSidesReady() {
  static const bool ready = [] {
    qr::bench::NativeGame& native = qr::bench::NativeGame::Get();
    if (!native.Ready()) return false;
    Module();
    native.Run(&qrnat_QrInstallClassTables);
    return true;
  }();
  return ready;
}

// Runs a round of the group's workloads kCheckRounds times on the fresh module and on the (still
// fresh) native image, and compares the guest memory they leave; empty when equal.
std::string CompareAfter(void (*module_round)(qr::bench::ModuleBench&), void (*native_round)()) {
  qr::bench::NativeGame& native = qr::bench::NativeGame::Get();
  if (!BothSidesReady()) return native.Error();
  qr::bench::ModuleBench& module = Module();
  for (int i = 0; i < kCheckRounds; ++i) module_round(module);
  for (int i = 0; i < kCheckRounds; ++i) native_round();
  const uint8_t* a = qr::GuestMemory() + kCompareFrom;
  const uint8_t* b = native.Guest(kCompareFrom);
  const size_t at = FirstDifference(a, b, MainMemory::kSize - kCompareFrom);
  if (at == 0) return std::string();
  char line[160];
  uint32_t mw = 0, nw = 0;
  std::memcpy(&mw, qr::GuestMemory() + (at & ~size_t(3)), 4);
  std::memcpy(&nw, native.Guest(static_cast<uint32_t>(at & ~size_t(3))), 4);
  std::snprintf(line, sizeof line,
                "the module and the native build differ at guest 0x%zx (words 0x%x and 0x%x)", at,
                mw, nw);
  return std::string(line);
}

// Which of the two groups this run set up (0: neither yet).
enum class Group { kNone, kOthers, kLevels };
Group g_group = Group::kNone;
constexpr char kOtherGroup[] =
    "the level that grows runs alone (--benchmark_filter=BM_LevelFrame): the game heap does not "
    "hold its levels beside the other workloads";

// The check for every workload but the level that grows, done once, before the first timing.
const std::string& SameEndState() {
  static const std::string verdict = [] {
    if (g_group == Group::kLevels) return std::string(kOtherGroup);
    g_group = Group::kOthers;
    static bool streaming = false;
    if (BothSidesReady()) streaming = StreamingReady();
    static bool adapted = false;
    std::string compared = CompareAfter(
        [](qr::bench::ModuleBench& module) {
          const uint64_t before = qr::AdaptedCalls().calls;
          ModuleHeap(module);
          ModuleMaths(module);
          ModuleImports(module);
          ModuleRouteSearches(module);
          ModuleBehaviour(module);
          if (streaming) ModuleChunkStreaming(module);
          ModuleFastCasts(module);
          ModulePhysicsStep(module);
          // A workload's fill whose method has another signature than its slot's sends the
          // module's call through the call adapter, work the native side has no counterpart of.
          // The playing frame's entries are the disc data image's, whose adapted calls are the
          // product's too.
          if (qr::AdaptedCalls().calls != before) adapted = true;
          ModulePlayingFrame(module);
        },
        [] {
          qr::bench::NativeGame& native = qr::bench::NativeGame::Get();
          native.Run(&qrnat_HeapWorkload);
          native.Run(&qrnat_MathsWorkload);
          native.Run(&qrnat_ImportsWorkload);
          native.Run(&qrnat_RouteSearches);
          native.Run(&qrnat_BehaviourWorkload);
          if (streaming) native.Run(&qrnat_ChunkStreamingWorkload);
          native.Run(&qrnat_FastCasts);
          native.Run(&qrnat_PhysicsStepWorkload);
          native.Run(&qrnat_PlayingFrameWorkload);
        });
    if (adapted) {
      return std::string("a workload's module side went through the call adapter (a class-table"
                         " method of another signature than its slot's)");
    }
    return compared;
  }();
  return verdict;
}

// The same for the level that grows.
const std::string& LevelsSameEndState() {
  static const std::string verdict = [] {
    if (g_group == Group::kOthers) return std::string(kOtherGroup);
    g_group = Group::kLevels;
    return CompareAfter(
        [](qr::bench::ModuleBench& module) {
          for (const LevelFrame& level : kLevelFrames) module.Run(level.module);
        },
        [] {
          qr::bench::NativeGame& native = qr::bench::NativeGame::Get();
          for (const LevelFrame& level : kLevelFrames) native.Run(level.native);
        });
  }();
  return verdict;
}

// Times `calls` calls of the workload a side at a time: several for the short ones, so that the
// clock's own cost (a system call per reading) stays small beside them.
template <class ModuleRun>
void SideBySide(benchmark::State& state, ModuleRun&& module_run, void (*native_entry)(),
                int calls = 1, const std::string& (*check)() = &SameEndState) {
  const std::string& verdict = check();
  if (!verdict.empty()) return state.SkipWithError(verdict.c_str());
  qr::bench::NativeGame& native = qr::bench::NativeGame::Get();
  qr::bench::ModuleBench& module = Module();
  module_run(module);  // both sides past their first call's set-up
  native.Run(native_entry);
  qr::bench::TimeInTurn(
      state, "module", [&] { for (int i = 0; i < calls; ++i) module_run(module); }, "native",
      [&] { for (int i = 0; i < calls; ++i) native.Run(native_entry); });
}

void BM_HeapMix(benchmark::State& state) { SideBySide(state, &ModuleHeap, &qrnat_HeapWorkload); }
void BM_MathsMix(benchmark::State& state) {
  SideBySide(state, &ModuleMaths, &qrnat_MathsWorkload);
}
void BM_ImportsMix(benchmark::State& state) {
  SideBySide(state, &ModuleImports, &qrnat_ImportsWorkload);
}
void BM_RouteSearch(benchmark::State& state) {
  SideBySide(state, &ModuleRouteSearches, &qrnat_RouteSearches);
}
void BM_Behaviour(benchmark::State& state) {
  SideBySide(state, &ModuleBehaviour, &qrnat_BehaviourWorkload, 8);
}
void BM_ChunkStreaming(benchmark::State& state) {
  if (!SameEndState().empty() || !StreamingReady()) {
    return state.SkipWithError(SameEndState().empty() ? kStreamingNotReady : SameEndState().c_str());
  }
  SideBySide(state, &ModuleChunkStreaming, &qrnat_ChunkStreamingWorkload, 16);
}
void BM_FastCast(benchmark::State& state) { SideBySide(state, &ModuleFastCasts, &qrnat_FastCasts); }
void BM_PhysicsStep(benchmark::State& state) {
  SideBySide(state, &ModulePhysicsStep, &qrnat_PhysicsStepWorkload);
}
// A second of play (60 frames) on the title disc's level.
void BM_PlayingFrame(benchmark::State& state) {
  SideBySide(state, &ModulePlayingFrame, &qrnat_PlayingFrameWorkload);
}
// One frame of the level that grows (the update part of the game thread's Playing frame: the
// update of its instances, bodies and agents, and the world's step and queries; the whole frame
// with its draw is level_frame_bench's).
void BM_LevelFrame(benchmark::State& state, const LevelFrame* level) {
  SideBySide(
      state, [level](qr::bench::ModuleBench& m) { m.Run(level->module); }, level->native, 1,
      &LevelsSameEndState);
  state.counters["bodies"] = level->bodies;
  state.counters["agents"] = level->agents;
}
double Least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
const bool kCompilers = [] {
  benchmark::AddCustomContext("module_c", QR_BENCH_MODULE_C);
  benchmark::AddCustomContext("native",
                              "clang -O3 (x32), the module's wasm32 compile's clang and float flags");
  return true;
}();

BENCHMARK(BM_HeapMix)->Repetitions(7)->ReportAggregatesOnly(true)->ComputeStatistics("min", Least);
BENCHMARK(BM_MathsMix)->Repetitions(7)->ReportAggregatesOnly(true)->ComputeStatistics("min", Least);
BENCHMARK(BM_ImportsMix)->Repetitions(7)->ReportAggregatesOnly(true)->ComputeStatistics("min", Least);
BENCHMARK(BM_RouteSearch)->Repetitions(7)->ReportAggregatesOnly(true)->ComputeStatistics("min", Least);
BENCHMARK(BM_Behaviour)->Repetitions(7)->ReportAggregatesOnly(true)->ComputeStatistics("min", Least);
BENCHMARK(BM_ChunkStreaming)->Repetitions(7)->ReportAggregatesOnly(true)->ComputeStatistics("min", Least);
BENCHMARK(BM_FastCast)->Repetitions(7)->ReportAggregatesOnly(true)->ComputeStatistics("min", Least);
BENCHMARK(BM_PhysicsStep)->Repetitions(7)->ReportAggregatesOnly(true)->ComputeStatistics("min", Least);
BENCHMARK(BM_PlayingFrame)->Repetitions(7)->ReportAggregatesOnly(true)->ComputeStatistics("min", Least);
// The level's sizes after the others, five runs each.
const bool kLevelFramesRegistered = [] {
  for (const LevelFrame& level : kLevelFrames) {
    const std::string name = "BM_LevelFrame/bodies:" + std::to_string(level.bodies) +
                             "/agents:" + std::to_string(level.agents);
    benchmark::RegisterBenchmark(name.c_str(), &BM_LevelFrame, &level)->Apply(qr::bench::FiveRuns);
  }
  return true;
}();


}  // namespace
