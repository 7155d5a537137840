// The host's sampling profiler (QR_PROF): where the game, render, build, disc, movie and audio
// threads spend their time.
//
// Instrumented code registers a section name once and, while inside, keeps the section's id in
// its thread's entry of the current-section table. Once started, a sampler thread ("qr-prof")
// wakes every QR_PROF_US microseconds and counts, for every bound slot, the section it finds
// there; every QR_PROF_EVERY presents the render thread prints one line per slot and the game
// thread's seam groups. The clock and the renderer ask which sections filled a tick or a picture.
//
// Threads: each thread writes only its own slot's entry (a relaxed 16-bit store); the sampler
// reads the table without locks and adds to atomic counters; the tick and picture queries read
// their rings without locks, so a sample written meanwhile may be missed. Registration takes a
// mutex. Environment values are read as far as they go and clamped; no table entry of 1,280 or
// more is ever used as a counter index.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct orve_draw;

namespace qr::prof {

inline constexpr int kSlots = 9;
inline constexpr int kMaxNames = 256;
inline constexpr uint16_t kFirstNamed = 1024;                     // the first registered name's id
inline constexpr uint16_t kCountedIds = kFirstNamed + kMaxNames;  // ids below this are counted

// The report names of the slots: "game", "render", "build0".."build3", "io", "movie", "audio".
const char* SlotName(int slot);

// The settings QR_PROF_EVERY, QR_PROF_US, QR_PROF_ROWS and QR_PROF_MIN give.
struct Settings {
  uint64_t every = 300;       // report period in presents, at least 1
  int64_t interval_us = 500;  // sample interval, 100 .. 100,000
  int rows = 16;              // entries per report line, 1 .. 64
  double min_share = 0.5;     // percent; entries after the fourth stop below it; at least 0
};
// The settings as the environment gives them now (defaults for unset or unreadable values).
Settings ReadSettings();

// Start-up calls it on the game thread just before the run loop: binds the calling thread as slot
// 0, runs the machine benchmark when QR_PROF_BENCH begins with "1" or "2", and, when QR_PROF begins
// with "1", registers the seam sections and starts the sampler thread (detached; it never stops).
void StartFromEnv();

bool Active();
// A section id for `name`, from 1024 up: the same id for the same text. The text is copied (kept
// to the end of the process), so a name built at run time may go away after the call. 0 when
// QR_PROF (read at the first call) does not begin with "1", or once 256 names are registered.
uint16_t Register(const char* name);
// The registered name, "(own code)" for 0, "(seam ?)" below 1024 and "(host ?)" for an id in the
// registered range without a name (never null).
const char* SectionName(uint16_t section);

// The calling thread's slot 0..8; -1 when it has none. BindThread with 0..8 binds the calling
// thread (a build thread n binds n + 2, so 4 to 6 share slots 6 to 8); any other value leaves it
// unbound.
int ThreadSlot();
void BindThread(int slot);
// The current-section entry of a slot (a caller stores its section id there for the duration of
// its work and puts the previous value back); null for a slot outside 0..8.
uint16_t* CurrentSection(int slot);
// Records a thread's name; does nothing.
void NoteThread(const char* name);

// The tick the game thread is in (the clock gives boundary count + 1) and the picture the render
// thread draws; kept only while the profiler runs.
void TickBegin(uint64_t tick);
void PictureBegin(uint64_t picture);
// The name of the section with the most samples of that tick or picture; null when the profiler
// does not run or no sample has that number.
const char* TickTopSection(uint64_t tick);
const char* PictureTopSection(uint64_t picture);
// "name share% (count)" of the number's top `n` sections, ", " between them; empty when the
// profiler does not run or no sample has that number.
std::string TickSections(uint64_t tick, int n);
std::string PictureSections(uint64_t picture, int n);

// The render thread calls it after each presented picture with the number presented so far: at
// every multiple of the report period it prints the report of the presents since the last one.
void OnPresent(uint64_t presents);
// The CPU census at presents: empty.
std::string CpuCensus(uint64_t presents);
// Whether QR_PROF_BENCH asks the renderer for its draw benchmark (it begins with "2"), and the
// draw benchmark itself, which does nothing.
bool DrawBenchWanted();
void DrawBench(orve_draw* device);

// The machine benchmark's lines ("[qr.prof] bench: ..."), as StartFromEnv prints them.
void RunMachineBench();

// The seam families of host calls from the game, in this order; each has a section id (0 while the
// profiler is off, so nothing is marked) and a call count that its host functions add to.
enum Seam : int {
  kSeamRays, kSeamCollision, kSeamCulling, kSeamModels, kSeamSkins, kSeamJoints, kSeamVu0Matrices,
  kSeamBounds, kSeamShadowMeshes, kSeamParticleViews, kSeamDecals, kSeamSky, kSeamCount
};
extern uint16_t g_seam_id[kSeamCount];
extern uint32_t g_seam_calls[kSeamCount];

namespace detail {
extern thread_local constinit int t_slot;
extern uint16_t g_section[kSlots];  // the current-section table
}  // namespace detail

// Marks a section on the calling thread for the lifetime of the object (nothing without a slot or
// with section 0) and puts the previous one back. Costs a thread-local read and two stores.
class SectionScope {
 public:
  explicit SectionScope(uint16_t section) {
    if (section == 0) return;  // the profiler is off: no thread-local read
    const int slot = detail::t_slot;
    if (slot < 0) return;
    entry_ = &detail::g_section[slot];
    std::atomic_ref<uint16_t> entry(*entry_);
    previous_ = entry.load(std::memory_order_relaxed);
    entry.store(section, std::memory_order_relaxed);
  }
  ~SectionScope() {
    if (entry_) std::atomic_ref<uint16_t>(*entry_).store(previous_, std::memory_order_relaxed);
  }
  SectionScope(const SectionScope&) = delete;
  SectionScope& operator=(const SectionScope&) = delete;

 private:
  uint16_t* entry_ = nullptr;
  uint16_t previous_ = 0;
};

// A host call of seam `family`: while the seam has a section id, the section is current for the
// scope and, when `count` is set, the call is added to the seam's count.
class SeamScope {
 public:
  // Inline, so that with the profiler off (section id 0) a seam costs one load and a branch.
  explicit SeamScope(int family, bool count = true) : scope_(g_seam_id[family]) {
    if (!count || g_seam_id[family] == 0) return;
    // Only the game thread adds; the report reads the counter from the render thread.
    std::atomic_ref<uint32_t> calls(g_seam_calls[family]);
    calls.store(calls.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }

 private:
  SectionScope scope_;
};

// For tests: one pass of the sampler over the bound slots; the report at `presents` as if the
// monotonic clock read `now_us`; running without a sampler thread from `now_us` with `settings`
// (the seam sections registered as StartFromEnv does); everything back to the state at process
// start, the calling thread unbound and QR_PROF to be read again.
void SampleOnce();
void ReportAt(uint64_t presents, uint64_t now_us);
void RunWithoutSamplerForTesting(const Settings& settings, uint64_t now_us);
void ResetForTesting();

}  // namespace qr::prof
