/*
 * Measures where the bound game thread spends its time, in two ways that meet in Take. Nested
 * scopes charge their own time to per-site totals, and, while the census is on, a sampler thread
 * reads the game thread's call stack through a published view and tallies its frames. ArmOverrun
 * opens an interval and sets its deadline, Take closes it, copying and clearing the totals, and
 * Format prints the result. The site totals have no lock, so bound threads must take turns; the
 * census tables are shared under a mutex.
 */
#include "engine/ee/tick_profile.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <mutex>
#include <vector>

#include "engine/platform/host.h"

namespace orvo::ee {
namespace {

// The largest value doubles as "no deadline": no clock reading is greater, so nothing counts as
// late.
constexpr uint64_t kNoDeadline = std::numeric_limits<uint64_t>::max();

struct ThreadState {
  bool game = false;
  TickProfile::StackView view;
  uint64_t child_ns = 0;  // finished child scopes of the innermost open scope
};
thread_local ThreadState t_state;

// Game-thread data (only the bound thread writes or reads them).
struct SiteData {
  uint64_t ns[TickProfile::kSites] = {};
  uint32_t count[TickProfile::kSites] = {};
  uint64_t load_bytes = 0;
  uint32_t loads = 0;
  uint32_t chunk_events = 0;
  uint32_t chunk_bits = 0;
  uint32_t marks = 0;
  uint32_t marks_late = 0;
};
SiteData g_sites;

// Shared with the sampler thread.
std::atomic<uint64_t> g_deadline{kNoDeadline};
// Zero means not armed, and SampleOnce then does nothing.
std::atomic<uint64_t> g_armed_start{0};
std::atomic<bool> g_census{false};
std::atomic<const TickProfile::StackView*> g_sampled{nullptr};

// Fixed tables filled by SampleOnce and emptied by Take, on different threads, hence the mutex.
// Entries at or past a table's count are stale and must not be read.
struct Census {
  std::mutex mutex;
  uint32_t samples = 0;
  uint32_t samples_late = 0;
  uint32_t triple_count = 0;
  TickProfile::Triple triples[TickProfile::kMaxTriples];
  uint32_t self_count = 0;
  TickProfile::FrameCount self[TickProfile::kMaxSelf];
  uint32_t inclusive_count = 0;
  TickProfile::FrameCount inclusive[TickProfile::kMaxInclusive];

  // Resetting the counts is enough, since entries are rewritten when they are added again. The
  // caller holds the mutex.
  void ClearLocked() {
    samples = samples_late = 0;
    triple_count = self_count = inclusive_count = 0;
  }
};
Census& TheCensus() {
  static Census* census = new Census();  // kept until exit: the sampler may still hold it
  return *census;
}

std::mutex g_provider_mutex;
TickProfile::StackViewProvider g_provider;

// The sampler thread: started once, stopped and joined when the process exits.
struct Sampler {
  std::atomic<bool> stop{false};
  orvo::host::NativeThread thread = nullptr;
  std::once_flag started;

  // Sleeps at least 50 us between samples, so at most about 20,000 a second. With the census off
  // the thread keeps waking but takes no samples.
  static void Loop(void* self) {
    auto* s = static_cast<Sampler*>(self);
    while (!s->stop.load(std::memory_order_acquire)) {
      orvo::host::SleepForNs(50000);
      if (g_census.load(std::memory_order_acquire)) TickProfile::SampleOnce();
    }
  }
  void Start() {
    // Switching the census off and on again reuses the one thread.
    std::call_once(started, [this] { orvo::host::ThreadCreate(&thread, &Sampler::Loop, this, 0); });
  }
  ~Sampler() {
    // Set before the join, or Loop would not return.
    stop.store(true, std::memory_order_release);
    orvo::host::ThreadJoin(thread);
  }
};
Sampler g_sampler;

// Points the sampler at the calling thread's stack view. With several bound threads, the latest to
// open a scope, mark or arm is the one sampled.
void UseThreadViewIfCensus() {
  if (g_census.load(std::memory_order_relaxed)) g_sampled.store(&t_state.view, std::memory_order_release);
}

// Indices of the `n` largest counts, ties to the earlier entry.
template <typename T, typename CountOf>
std::vector<uint32_t> Largest(const T* entries, uint32_t size, size_t n, CountOf count_of) {
  // Sorts indices, not entries, so the caller's table stays as it is. Counts {3, 7, 7} with n = 2
  // give {1, 2}.
  std::vector<uint32_t> order(size);
  for (uint32_t i = 0; i < size; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return count_of(entries[a]) > count_of(entries[b]);
  });
  if (order.size() > n) order.resize(n);
  return order;
}

void AppendF(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// vsnprintf returns the length the full text needs, so the append is capped at what the buffer
// holds: a 200-character result adds its first 127.
void AppendF(std::string& out, const char* format, ...) {
  char buffer[128];
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n > 0) out.append(buffer, size_t(std::min<int>(n, int(sizeof buffer) - 1)));
}

}  // namespace

uint64_t TickProfile::Sample::Sum() const {
  uint64_t sum = 0;
  for (uint64_t us : site_us) sum += us;
  return sum;
}

// The names must stay in the order of the Site values, which index them.
const char* TickProfile::Name(int site) {
  static const char* const kNames[kSites] = {"loader", "tex",      "mesh",     "shadow",
                                             "sky",    "save",     "alloc",    "gs",
                                             "boundary", "vu1wait", "gifdrain"};
  return site >= 0 && site < kSites ? kNames[site] : "?";
}

// Whether the scope counts is fixed here, so a thread bound while it is open does not make the
// destructor use a start time that was not taken.
TickProfile::Scope::Scope(Site site) : site_(site), game_(t_state.game) {
  if (!game_) return;
  start_ns_ = orvo::host::MonotonicNowNs();
  // Sets the parent's child total aside and starts from zero for this scope; the destructor puts
  // it back. Scopes must therefore close in reverse order of opening.
  saved_child_ns_ = t_state.child_ns;
  t_state.child_ns = 0;
  UseThreadViewIfCensus();
}

TickProfile::Scope::~Scope() {
  if (!game_) return;
  const uint64_t elapsed = orvo::host::MonotonicNowNs() - start_ns_;
  // Own time is elapsed time minus finished children: 100 us with a 30 us child charges 70. The
  // comparison keeps the unsigned difference from wrapping.
  const uint64_t own = elapsed > t_state.child_ns ? elapsed - t_state.child_ns : 0;
  if (site_ < kSites) {
    g_sites.ns[site_] += own;
    g_sites.count[site_] += 1;
  }
  // The parent is told the full elapsed time, not the own time, because it must also leave out
  // this scope's children.
  t_state.child_ns = saved_child_ns_ + elapsed;
}

// Marks the calling thread as a game thread and asks the provider for its stack view. A provider
// installed later does not reach threads already bound.
void TickProfile::BindGameThread() {
  t_state.game = true;
  std::lock_guard<std::mutex> lock(g_provider_mutex);
  // A provider that reports failure may have filled part of the view, so the view is emptied. It
  // runs under the mutex and must not set a new provider.
  if (g_provider && !g_provider(t_state.view)) t_state.view = StackView{};
}

bool TickProfile::IsGameThread() { return t_state.game; }

void TickProfile::NoteLoad(uint64_t bytes) {
  if (!t_state.game) return;
  g_sites.load_bytes += bytes;
  g_sites.loads += 1;
}

void TickProfile::NoteChunkEvent(uint32_t bits) {
  if (!t_state.game) return;
  g_sites.chunk_events += 1;
  g_sites.chunk_bits |= bits;
}

void TickProfile::SetFrameReader(std::function<void()>) {}

void TickProfile::SetStackViewProvider(StackViewProvider provider) {
  std::lock_guard<std::mutex> lock(g_provider_mutex);
  g_provider = std::move(provider);
}

void TickProfile::EnableCensus(bool on) {
  // Stored before the thread starts, so that its first pass already sees the census on.
  g_census.store(on, std::memory_order_release);
  if (on) g_sampler.Start();
}

bool TickProfile::CensusOn() { return g_census.load(std::memory_order_acquire); }

// The start is stored last because it is the gate SampleOnce tests: a sampler that sees it also
// sees this deadline. A start of 5,000,000 ns with a budget of 16,000 us gives 21,000,000; the
// budget is widened first, as the product can exceed 32 bits.
void TickProfile::ArmOverrun(uint64_t start_ns, uint32_t budget_us) {
  g_deadline.store(start_ns + uint64_t(budget_us) * 1000, std::memory_order_release);
  if (t_state.game) UseThreadViewIfCensus();
  g_armed_start.store(start_ns, std::memory_order_release);
}

// Marks are counted with the census off too, but the clock is read and lateness judged only while
// it is on.
void TickProfile::Mark() {
  if (!t_state.game) return;
  g_sites.marks += 1;
  if (!g_census.load(std::memory_order_relaxed)) return;
  g_sampled.store(&t_state.view, std::memory_order_release);
  if (orvo::host::MonotonicNowNs() > g_deadline.load(std::memory_order_acquire)) g_sites.marks_late += 1;
}

// Returns the totals since the last call and starts over. Off the game thread it returns an empty
// sample and clears nothing.
TickProfile::Sample TickProfile::Take() {
  Sample s;
  if (!t_state.game) return s;
  // Disarms the sampler first. A sample already past that gate may still land in the next
  // interval.
  g_armed_start.store(0, std::memory_order_release);
  for (int i = 0; i < kSites; ++i) {
    // Nanoseconds are summed and divided only here, so short scopes are not lost: 1,000 scopes of
    // 400 ns give 400 us, not 0.
    s.site_us[i] = g_sites.ns[i] / 1000;
    s.site_count[i] = g_sites.count[i];
  }
  s.load_bytes = g_sites.load_bytes;
  s.loads = g_sites.loads;
  s.chunk_events = g_sites.chunk_events;
  s.chunk_bits = g_sites.chunk_bits;
  s.marks_late = g_sites.marks_late;
  s.marks = g_sites.marks;
  g_sites = SiteData{};
  g_deadline.store(kNoDeadline, std::memory_order_release);
  if (g_census.load(std::memory_order_acquire)) {
    Census& c = TheCensus();
    // Copy and clear share one lock, so no sample can fall between them and be lost.
    std::lock_guard<std::mutex> lock(c.mutex);
    s.samples = c.samples;
    s.samples_late = c.samples_late;
    s.triple_count = c.triple_count;
    std::copy(c.triples, c.triples + c.triple_count, s.triples.begin());
    s.self_count = c.self_count;
    std::copy(c.self, c.self + c.self_count, s.self.begin());
    s.inclusive_count = c.inclusive_count;
    std::copy(c.inclusive, c.inclusive + c.inclusive_count, s.inclusive.begin());
    c.ClearLocked();
  }
  return s;
}

void TickProfile::SampleOnce() {
  if (g_armed_start.load(std::memory_order_acquire) == 0) return;
  const StackView* view = g_sampled.load(std::memory_order_acquire);
  if (!view || !view->depth) return;
  // The game thread keeps changing the stack while it is sampled: every word is read once, as a
  // relaxed atomic load; a torn picture only costs one sample's accuracy.
  const uint64_t d = __atomic_load_n(view->depth, __ATOMIC_RELAXED);
  // The depth comes from a stack in motion, so it is checked against the capacity before it is
  // used as an index.
  if (d == 0 || d > view->capacity || !view->base) return;
  auto frame_at = [&](uint64_t i) { return __atomic_load_n(view->base + i * view->stride, __ATOMIC_RELAXED); };
  uint32_t top3[3] = {0, 0, 0};  // outermost first
  // Missing callers stay 0: a stack of A calling B gives {0, A, B}. The innermost frame is thus in
  // top3[2], which the self table uses.
  for (uint64_t k = 0; k < 3; ++k) {
    if (d >= k + 1) top3[2 - k] = frame_at(d - 1 - k);
  }
  // A recursive frame counts once per sample: A, B, A gives {A, B}. The walk goes from the
  // innermost frame outwards and stops after 32 distinct ones.
  uint32_t distinct[32];
  uint32_t distinct_count = 0;
  for (uint64_t i = d; i-- > 0 && distinct_count < 32;) {
    const uint32_t id = frame_at(i);
    if (std::find(distinct, distinct + distinct_count, id) == distinct + distinct_count) {
      distinct[distinct_count++] = id;
    }
  }
  // Judged before the mutex is taken, so waiting for it cannot make a sample late.
  const bool late = orvo::host::MonotonicNowNs() > g_deadline.load(std::memory_order_acquire);

  Census& c = TheCensus();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.samples += 1;
  if (late) c.samples_late += 1;
  for (uint32_t i = 0; i < distinct_count; ++i) {
    auto* end = c.inclusive + c.inclusive_count;
    auto* it = std::find_if(c.inclusive, end, [&](const FrameCount& f) { return f.frame == distinct[i]; });
    if (it != end) {
      it->count += 1;
    } else if (c.inclusive_count < kMaxInclusive) {
      c.inclusive[c.inclusive_count++] = FrameCount{distinct[i], 1};
    }
  }
  {
    auto* end = c.triples + c.triple_count;
    auto* it = std::find_if(c.triples, end, [&](const Triple& t) {
      return t.frames[0] == top3[0] && t.frames[1] == top3[1] && t.frames[2] == top3[2];
    });
    Triple* hit = it != end ? it : nullptr;
    if (!hit && c.triple_count < kMaxTriples) {  // a full table drops new triples
      hit = &c.triples[c.triple_count++];
      *hit = Triple{{top3[0], top3[1], top3[2]}, 0, 0};
    }
    if (hit) {
      hit->count += 1;
      if (late) hit->late += 1;
    }
  }
  {
    auto* end = c.self + c.self_count;
    auto* it = std::find_if(c.self, end, [&](const FrameCount& f) { return f.frame == top3[2]; });
    if (it != end) {
      it->count += 1;
    } else if (c.self_count < kMaxSelf) {
      c.self[c.self_count++] = FrameCount{top3[2], 1};
    }
  }
}

// Writes one line: sites as name=us/count, then the time outside them, then marks and samples as
// late/total.
std::string TickProfile::Format(const Sample& s, uint64_t total_us) {
  std::string out;
  out.reserve(256);
  for (int i = 0; i < kSites; ++i) {
    if (i) out += ',';
    AppendF(out, "%s=%" PRIu64 "/%u", Name(i), s.site_us[i], s.site_count[i]);
  }
  const uint64_t sum = s.Sum();
  // Prints 0 when the sites add up to more than the given total, where the unsigned difference
  // would wrap.
  AppendF(out, ",other=%" PRIu64, total_us > sum ? total_us - sum : 0);
  if (s.marks || s.samples) AppendF(out, ",marks=%u/%u", s.marks_late, s.marks);
  // Also keeps the division in `estimate` from meeting zero samples.
  if (!s.samples) return out;
  AppendF(out, ",samples=%u/%u", s.samples_late, s.samples);
  // Turns a share of the samples into time: 25 of 100 samples in 16,000 us is 4,000 us.
  auto estimate = [&](uint32_t count) {
    return (unsigned long long)(total_us * count / s.samples);
  };
  for (uint32_t i : Largest(s.triples.data(), s.triple_count, 10, [](const Triple& t) { return t.count; })) {
    const Triple& t = s.triples[i];
    AppendF(out, ":%x>%x>%x:%llu:%u:%u", t.frames[0], t.frames[1], t.frames[2], estimate(t.count),
            t.count, t.late);
  }
  auto frames = [&](const FrameCount* entries, uint32_t size, size_t n) {
    bool first = true;
    for (uint32_t i : Largest(entries, size, n, [](const FrameCount& f) { return f.count; })) {
      AppendF(out, "%s%x:%llu:%u", first ? "" : ":", entries[i].frame, estimate(entries[i].count),
              entries[i].count);
      first = false;
    }
  };
  out += ",self=";
  frames(s.self.data(), s.self_count, 10);
  out += ",incl=";
  // These times can add up to more than the total, since one sample counts for several frames.
  frames(s.inclusive.data(), s.inclusive_count, 16);
  return out;
}

// Only the calling thread's binding is cleared. A sampler thread already started keeps running,
// idle while the census is off.
void TickProfile::ResetForTesting() {
  g_census.store(false);
  g_sampled.store(nullptr);
  g_armed_start.store(0);
  g_deadline.store(kNoDeadline);
  t_state = ThreadState{};
  g_sites = SiteData{};
  {
    Census& c = TheCensus();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.ClearLocked();
  }
  std::lock_guard<std::mutex> lock(g_provider_mutex);
  g_provider = nullptr;
}

}  // namespace orvo::ee
