/*
 * Samples what the program's threads are doing: a background thread wakes at a set interval and
 * reads the section id held for each bound thread slot. Every sample adds to a count per slot and
 * section, and those of slots 0 and 1 also go into a ring tagged with the current tick or picture
 * number. The tick and picture queries scan these rings and rank the sections found for one
 * number. Names become ids through a registry that hands out ids only when QR_PROF is on. Begin
 * registers the seams and stores the settings before it raises the running flag, and until then
 * the queries return nothing.
 */
#include "hle/diag/prof.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "engine/platform/host.h"
#include "engine/platform/platform.h"
#include "hle/diag/prof_state.h"

namespace qr::prof {

// These ids stay 0, the id of a thread's own code, until Begin registers the seam names.
uint16_t g_seam_id[kSeamCount] = {};
uint32_t g_seam_calls[kSeamCount] = {};

namespace detail {
// -1 marks a thread that has no slot. Being constant-initialised, the variable needs no first-use
// setup on a new thread.
thread_local constinit int t_slot = -1;
uint16_t g_section[kSlots] = {};
}  // namespace detail

namespace state {
std::atomic<bool> g_running{false};
std::atomic<uint32_t> g_bound{0};
std::atomic<uint32_t> g_counts[kSlots][kCountedIds] = {};

// Allocated once and never deleted, so no destructor at exit can remove it while another thread
// still uses it.
ReportState& Report() {
  static ReportState* report = new ReportState;
  return *report;
}

uint64_t NowMicros() { return orvo::host::MonotonicNowNs() / 1000; }
}  // namespace state

namespace {

using state::g_bound;
using state::g_counts;
using state::g_running;
using state::Ring;

// The position is the seam's number, since Begin registers entry k for seam k; reordering the
// names would label the seams wrongly. An entry left out at the end would be null and get id 0.
constexpr const char* kSeamNames[kSeamCount] = {
    "seam: rays (SetRay / Start / FinishRayTriangle)",
    "seam: collision maths (edge tests, hulls)",
    "seam: culling (views, links, box / cell tests)",
    "seam: placed + rigid models (draws recorded)",
    "seam: skins (DrawSkin / DrawBlendSkin)",
    "seam: joint maths (joint matrix, Euler, parent)",
    "seam: VU0 matrices (products, transforms)",
    "seam: bounds (GetBbox / TriangleBounds)",
    "seam: shadow meshes",
    "seam: particle views",
    "seam: decals",
    "seam: sky",
};

// The registry: names are copied once and never freed, so the pointers stay valid for readers
// that take the count first and read without the mutex.
struct Registry {
  std::mutex mutex;
  std::atomic<uint32_t> count{0};
  std::atomic<const char*> names[kMaxNames] = {};
  int enabled = -1;  // QR_PROF read at the first registration: 1 on, 0 off, -1 not read yet
};
Registry& Names() {
  static Registry* registry = new Registry;
  return *registry;
}

Ring g_tick_ring;
Ring g_picture_ring;
std::atomic<uint64_t> g_tick{0};
std::atomic<uint64_t> g_picture{0};
std::atomic<int64_t> g_interval_us{500};

// Appends one sample, overwriting the oldest when the ring is full. The count is loaded and then
// stored, not atomically incremented, so a ring can have only one writer at a time. The number's
// low 32 bits share a word with the section above them: number 7 in section 3 is stored as
// 0x300000007.
void Write(Ring& ring, uint64_t number, uint16_t section) {
  const uint64_t at = ring.written.load(std::memory_order_relaxed);
  ring.places[at % state::kRingSamples].store(uint64_t(uint32_t(number)) | uint64_t(section) << 32,
                                              std::memory_order_relaxed);
  // Published after the sample with release order, so a reader that acquires this count also sees
  // the place it covers.
  ring.written.store(at + 1, std::memory_order_release);
}

struct Ranked {
  uint16_t section;
  uint32_t count;
};

// The sections of the ring's samples of `number` (compared as 32-bit numbers), most first, and
// their total.
std::vector<Ranked> CountNumber(const Ring& ring, uint64_t number, uint32_t* total) {
  // Reads while the sampler may be writing. Each place is a single atomic word, so number and
  // section always belong together, and a place reused for a newer number simply stops matching.
  std::array<uint32_t, kCountedIds> counts{};
  const uint64_t written =
      std::min<uint64_t>(ring.written.load(std::memory_order_acquire), state::kRingSamples);
  *total = 0;
  for (uint64_t i = 0; i < written; ++i) {
    const uint64_t sample = ring.places[i].load(std::memory_order_relaxed);
    const uint16_t section = uint16_t(sample >> 32);
    if (uint32_t(sample) != uint32_t(number) || section >= kCountedIds) continue;
    ++counts[section];
    ++*total;
  }
  std::vector<Ranked> ranked;
  for (uint16_t s = 0; s < kCountedIds; ++s)
    if (counts[s] != 0) ranked.push_back({s, counts[s]});
  // The list is built in ascending id order and the sort is stable, so sections with equal counts
  // keep the lower id first and the top section does not flicker on ties.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Ranked& a, const Ranked& b) { return a.count > b.count; });
  return ranked;
}

// Null when the profiler is off, and also when no sample of this number remains, be it because the
// work was shorter than the interval or because the ring has moved on.
const char* TopSection(const Ring& ring, uint64_t number) {
  if (!Active()) return nullptr;
  uint32_t total = 0;
  const std::vector<Ranked> ranked = CountNumber(ring, number, &total);
  return ranked.empty() ? nullptr : SectionName(ranked.front().section);
}

// Percentages are of all the number's counted samples, not just those listed: counts 6, 3 and 1
// with n = 2 print 60% and 30%. A total of 0 means an empty list, so the division is never
// reached.
std::string Sections(const Ring& ring, uint64_t number, int n) {
  if (!Active()) return {};
  const state::HostRounding rounding;
  uint32_t total = 0;
  const std::vector<Ranked> ranked = CountNumber(ring, number, &total);
  std::string text;
  char entry[320];
  for (int i = 0; i < n && size_t(i) < ranked.size(); ++i) {
    std::snprintf(entry, sizeof entry, "%s%s %.0f%% (%u)", i == 0 ? "" : ", ",
                  SectionName(ranked[i].section), 100.0 * ranked[i].count / total, ranked[i].count);
    text += entry;
  }
  return text;
}

// Never returns, which is why its thread is detached. The sleep comes on top of the time spent
// sampling, so the real period is somewhat longer than the interval.
void SamplerLoop() {
  if (orvo::env::IsSet("QR_NO_QOS")) {
    orvo::host::SetCurrentThreadName("qr-prof");
  } else {
    orvo::platform::host::PinCurrentThreadInteractive("qr-prof",
                                                      orvo::platform::ThreadRole::kTiming);
  }
  for (;;) {
    orvo::host::SleepForNs(uint64_t(g_interval_us.load(std::memory_order_relaxed)) * 1000);
    SampleOnce();
  }
}

// Registers the seam sections and sets the profiler running with `settings` from `now_us`.
void Begin(const Settings& settings, uint64_t now_us) {
  // Done before the report mutex is taken, as Register locks the registry's own mutex; the two are
  // never held together here.
  for (int k = 0; k < kSeamCount; ++k) g_seam_id[k] = Register(kSeamNames[k]);
  state::ReportState& report = state::Report();
  {
    std::lock_guard<std::mutex> lock(report.mutex);
    report.settings = settings;
    report.last_report_us = now_us;
    // Takes the present call counts as the baseline, so calls made before the start can be left
    // out of later differences.
    for (int k = 0; k < kSeamCount; ++k) report.last_calls[k] = g_seam_calls[k];
  }
  g_interval_us.store(settings.interval_us, std::memory_order_relaxed);
  // Last, with release order: a thread that sees Active() return true also sees the seam ids and
  // settings written above.
  g_running.store(true, std::memory_order_release);
}

template <typename T>
T Clamp(T value, T low, T high) {
  return std::min(std::max(value, low), high);
}

}  // namespace

const char* SlotName(int slot) {
  static constexpr const char* kNames[kSlots] = {"game",   "render", "build0", "build1", "build2",
                                                 "build3", "io",     "movie",  "audio"};
  return slot >= 0 && slot < kSlots ? kNames[slot] : "?";
}

// Out-of-range values are pulled to the nearest limit, not rejected: QR_PROF_US of 50 becomes 100,
// and QR_PROF_EVERY of 0 becomes 1. A negative QR_PROF_MIN gives 0.
Settings ReadSettings() {
  Settings s;
  if (auto every = orvo::env::IntegerIfAny("QR_PROF_EVERY"))
    s.every = uint64_t(std::max<int64_t>(*every, 1));
  if (auto us = orvo::env::IntegerIfAny("QR_PROF_US"))
    s.interval_us = Clamp<int64_t>(*us, 100, 100'000);
  if (auto rows = orvo::env::IntegerIfAny("QR_PROF_ROWS"))
    s.rows = int(Clamp<int64_t>(*rows, 1, 64));
  if (auto min = orvo::env::NumberIfAny("QR_PROF_MIN")) s.min_share = *min > 0 ? *min : 0.0;
  return s;
}

// Binds the calling thread to slot 0, "game", so it has to be called from that thread. The bench
// runs even with QR_PROF off. The Active() test keeps a second call from starting another sampler,
// which would give the rings two writers.
void StartFromEnv() {
  BindThread(0);
  const char bench = orvo::env::FirstChar("QR_PROF_BENCH");
  if (bench == '1' || bench == '2') RunMachineBench();
  if (!orvo::env::BeginsWith1("QR_PROF") || Active()) return;
  const Settings settings = ReadSettings();
  Begin(settings, state::NowMicros());
  std::thread(SamplerLoop).detach();
  const state::HostRounding rounding;
  orvo::notice::Printf(
      "[qr.prof] sampling the game / render / build threads every %.1f ms (QR_PROF_US); a report "
      "every %ld presents\n",
      double(settings.interval_us) / 1000.0, long(settings.every));
}

bool Active() { return g_running.load(std::memory_order_acquire); }

// The same text gives the same id, so separate call sites can share a section. Null, a full
// registry and a profiler that is off all give 0, which counts as own code. The environment is
// consulted once, so QR_PROF must be set before the first registration.
uint16_t Register(const char* name) {
  if (name == nullptr) return 0;
  Registry& r = Names();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (r.enabled < 0) r.enabled = orvo::env::BeginsWith1("QR_PROF") ? 1 : 0;
  if (r.enabled == 0) return 0;
  const uint32_t count = r.count.load(std::memory_order_relaxed);
  for (uint32_t i = 0; i < count; ++i)
    if (std::strcmp(r.names[i].load(std::memory_order_relaxed), name) == 0)
      return uint16_t(kFirstNamed + i);
  if (count == kMaxNames) return 0;
  r.names[count].store(strdup(name), std::memory_order_relaxed);
  // The name is stored before the count grows, so SectionName, which takes no lock, cannot find an
  // index without its pointer.
  r.count.store(count + 1, std::memory_order_release);
  return uint16_t(kFirstNamed + count);
}

const char* SectionName(uint16_t section) {
  if (section == 0) return "(own code)";
  if (section < kFirstNamed) return "(seam ?)";
  const Registry& r = Names();
  const uint32_t index = section - kFirstNamed;
  if (index >= r.count.load(std::memory_order_acquire)) return "(host ?)";
  return r.names[index].load(std::memory_order_relaxed);
}

int ThreadSlot() { return detail::t_slot; }

// An invalid slot unbinds the calling thread only; the bit its former slot set in g_bound stays,
// and that slot goes on being sampled.
void BindThread(int slot) {
  if (slot < 0 || slot >= kSlots) {
    detail::t_slot = -1;
    return;
  }
  detail::t_slot = slot;
  g_bound.fetch_or(1u << slot, std::memory_order_relaxed);
}

// The pointer refers to a static array, so a caller may keep it; null for a slot out of range.
uint16_t* CurrentSection(int slot) {
  return slot >= 0 && slot < kSlots ? &detail::g_section[slot] : nullptr;
}

void NoteThread(const char*) {}

void TickBegin(uint64_t tick) {
  if (Active()) g_tick.store(tick, std::memory_order_relaxed);
}

void PictureBegin(uint64_t picture) {
  if (Active()) g_picture.store(picture, std::memory_order_relaxed);
}

const char* TickTopSection(uint64_t tick) { return TopSection(g_tick_ring, tick); }
const char* PictureTopSection(uint64_t picture) { return TopSection(g_picture_ring, picture); }
std::string TickSections(uint64_t tick, int n) { return Sections(g_tick_ring, tick, n); }
std::string PictureSections(uint64_t picture, int n) {
  return Sections(g_picture_ring, picture, n);
}

std::string CpuCensus(uint64_t) { return {}; }

bool DrawBenchWanted() { return orvo::env::FirstChar("QR_PROF_BENCH") == '2'; }

void DrawBench(orve_draw*) {}

// One pass over the slots. A section id beyond the counted range is left out of the counts but
// still enters the ring, where CountNumber skips it. The atomic_ref makes the sampler's read of
// the plain 16-bit entry a single whole load.
void SampleOnce() {
  const uint32_t bound = g_bound.load(std::memory_order_relaxed);
  for (int slot = 0; slot < kSlots; ++slot) {
    if ((bound & (1u << slot)) == 0) continue;
    const uint16_t section =
        std::atomic_ref<uint16_t>(detail::g_section[slot]).load(std::memory_order_relaxed);
    if (section < kCountedIds) g_counts[slot][section].fetch_add(1, std::memory_order_relaxed);
    if (slot == 0) Write(g_tick_ring, g_tick.load(std::memory_order_relaxed), section);
    if (slot == 1) Write(g_picture_ring, g_picture.load(std::memory_order_relaxed), section);
  }
}

// Starts no thread, so the caller drives sampling through SampleOnce and remains the rings' only
// writer.
void RunWithoutSamplerForTesting(const Settings& settings, uint64_t now_us) {
  Begin(settings, now_us);
}

// Frees the registered names, so pointers from SectionName and ids from Register are void
// afterwards, and no sampler may be running. Setting `enabled` to -1 makes the next registration
// read QR_PROF again. Only the calling thread's slot binding is cleared.
void ResetForTesting() {
  g_running.store(false);
  Registry& r = Names();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    for (uint32_t i = 0; i < r.count.load(); ++i)
      std::free(const_cast<char*>(r.names[i].exchange(nullptr)));
    r.count.store(0);
    r.enabled = -1;
  }
  g_bound.store(0);
  for (auto& slot : g_counts)
    for (auto& count : slot) count.store(0);
  for (Ring* ring : {&g_tick_ring, &g_picture_ring}) {
    for (auto& place : ring->places) place.store(0);
    ring->written.store(0);
  }
  g_tick.store(0);
  g_picture.store(0);
  for (int k = 0; k < kSeamCount; ++k) {
    g_seam_id[k] = 0;
    g_seam_calls[k] = 0;
  }
  for (uint16_t& entry : detail::g_section) entry = 0;
  detail::t_slot = -1;
  state::ReportState& report = state::Report();
  std::lock_guard<std::mutex> lock(report.mutex);
  report.settings = Settings{};
  report.last_present = 0;
  report.last_report_us = 0;
  for (uint32_t& calls : report.last_calls) calls = 0;
}

}  // namespace qr::prof
