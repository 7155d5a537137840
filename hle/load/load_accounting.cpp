#include "hle/load/load_accounting.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/base/env.h"

namespace qr::load {
namespace {

using Counter = std::atomic<uint64_t>;

uint64_t Micros(double ms) { return ms > 0 ? uint64_t(ms * 1000.0 + 0.5) : 0; }
double Ms(uint64_t micros) { return double(micros) / 1000.0; }
double Kb(uint64_t bytes) { return double(bytes) / 1024.0; }

void RaiseTo(Counter& max, uint64_t value) {
  uint64_t seen = max.load(std::memory_order_relaxed);
  while (value > seen && !max.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

// A one-byte spin lock.
class SpinLock {
 public:
  void lock() {
    while (flag_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }
  bool try_lock() { return !flag_.test_and_set(std::memory_order_acquire); }
  void unlock() { flag_.clear(std::memory_order_release); }

 private:
  std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

struct Switches {
  double long_ms = 25;
  int64_t tick_cap = 0;
  int64_t picture_cap = 0;
};

int64_t ReadCap(const char* name) {
  const int64_t cap = orvo::env::Integer(name, 0);
  return cap < 1 ? 0 : cap;
}

Switches ReadSwitches() {
  Switches s;
  const double long_ms = orvo::env::Number("QR_LOAD_LONG_MS", 25);
  s.long_ms = long_ms > 0 ? long_ms : 25;
  s.tick_cap = ReadCap("QR_TICK_LOG_CAP");
  s.picture_cap = ReadCap("QR_PICTURE_LOG_CAP");
  return s;
}

Switches& GetSwitches() {
  static Switches switches = ReadSwitches();
  return switches;
}

// The game thread, recorded on the first EndTick.
std::atomic<bool> g_thread_known{false};
std::thread::id g_thread;

struct TickNotes {
  double ms[kWorkKinds] = {};
  uint32_t count[kWorkKinds] = {};
  uint64_t bytes[kWorkKinds] = {};
  bool noted = false;
};
TickNotes g_tick;

struct Window {
  Counter ticks{0}, tick_us{0}, long_ticks{0}, long_us{0}, longest_us{0}, longest_boundary{0};
  Counter kind_us[kWorkKinds] = {}, kind_count[kWorkKinds] = {}, kind_bytes[kWorkKinds] = {};
  Counter long_kind_us[kWorkKinds] = {}, long_kind_count[kWorkKinds] = {};
  Counter gpu_allocs{0}, gpu_bytes{0}, gpu_frees{0};
  Counter long_gpu_allocs{0}, long_gpu_bytes{0}, long_gpu_frees{0};
  Counter render_textures{0}, render_texture_us{0}, render_batches{0}, render_meshes{0},
      render_mesh_us{0}, render_longest_us{0};
  Counter decoded{0}, decoded_us{0}, decoded_bytes{0};
  char longest_text[512] = {};
  SpinLock text_lock;
};
Window g_window;

std::function<GpuAllocs()> g_gpu_source;
GpuAllocs g_gpu_last;

struct SlowLog {
  const char* cap_name;
  const char* label;
  const char* at;
  const char* threshold_name;
  Counter seen{0}, logged{0}, longest_us{0}, threshold_us{0};
  Counter not_logged{0}, not_logged_us{0}, not_logged_longest_us{0}, not_logged_longest_at{0};
  Counter dropped{0}, dropped_us{0};
  struct Row {
    const char* name = nullptr;
    uint32_t count = 0;
    uint64_t us = 0;
  };
  Row rows[6];
  uint32_t other_count = 0;
  uint64_t other_us = 0;
  SpinLock lock;

  SlowLog(const char* cap, const char* l, const char* a, const char* t)
      : cap_name(cap), label(l), at(a), threshold_name(t) {}
};
SlowLog g_ticks("QR_TICK_LOG_CAP", "slow ticks", "boundary", "QR_TICK_LOG_MS");
SlowLog g_pictures("QR_PICTURE_LOG_CAP", "slow pictures", "present", "QR_PICTURE_LOG_MS");

bool ValidKind(Work kind) { return uint32_t(kind) < kWorkKinds; }

void AddNote(Work kind, double ms, uint32_t count, uint64_t bytes) {
  if (!ValidKind(kind) || !OnGameThread()) return;
  const uint32_t k = uint32_t(kind);
  g_tick.ms[k] += ms;
  g_tick.count[k] += count;
  g_tick.bytes[k] += bytes;
  g_tick.noted = true;
}

// Appends "; " (between pieces) and one piece of at most 255 characters.
void AddPiece(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AddPiece(std::string& text, const char* format, ...) {
  char piece[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  if (!text.empty()) text += "; ";
  text += piece;
}

std::string Describe(const TickNotes& t, const GpuAllocs& gpu) {
  std::string text;
  if (t.count[0] != 0 || t.count[1] != 0) {
    AddPiece(text, "textures %u decoded (%.0f KB, %.1f ms), made %u (waited %.1f ms)", t.count[0],
             Kb(t.bytes[0]), t.ms[0], t.count[1], t.ms[1]);
  }
  if (t.count[2] != 0) AddPiece(text, "texture releases %u (waited %.1f ms)", t.count[2], t.ms[2]);
  if (t.count[3] != 0 || t.ms[4] > 0) {
    AddPiece(text, "model parts %u (%.1f ms; waits %.1f ms)", t.count[3], t.ms[3], t.ms[4]);
  }
  if (t.count[5] != 0 || t.count[6] != 0 || t.ms[7] > 0) {
    AddPiece(text, "meshes asked %u, posted %u (%llu vertices, %.1f ms), waited %.1f ms",
             t.count[5], t.count[6], (unsigned long long)t.bytes[6], t.ms[6], t.ms[7]);
  }
  if (t.count[9] != 0) AddPiece(text, "model releases %u (%.1f ms)", t.count[9], t.ms[9]);
  if (t.count[8] != 0) AddPiece(text, "disc waits %u (%.1f ms)", t.count[8], t.ms[8]);
  if (gpu.allocations != 0 || gpu.frees != 0) {
    AddPiece(text, "GPU memory allocations %llu (%.0f KB, %.1f ms), frees %llu",
             (unsigned long long)gpu.allocations, Kb(gpu.bytes), Ms(gpu.micros),
             (unsigned long long)gpu.frees);
  }
  return text;
}

// Appends a formatted piece while the text so far is below `limit`.
void Append(std::string& text, size_t limit, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void Append(std::string& text, size_t limit, const char* format, ...) {
  if (text.size() >= limit) return;
  char piece[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  text += piece;
}

void Cut(std::string& text, size_t limit) {
  if (text.size() >= limit) {
    text.resize(limit - 2);
    text += "\n";
  }
}

uint64_t Take(Counter& counter) { return counter.exchange(0, std::memory_order_relaxed); }

bool LineWanted(SlowLog& log, int64_t cap, double ms, double threshold_ms) {
  if (cap == 0) return true;
  log.seen.fetch_add(1, std::memory_order_relaxed);
  log.threshold_us.store(Micros(threshold_ms), std::memory_order_relaxed);
  const uint64_t us = Micros(ms);
  bool wanted = false;
  uint64_t longest = log.longest_us.load(std::memory_order_relaxed);
  if (us > longest) {
    RaiseTo(log.longest_us, us);
    wanted = true;
  } else {
    wanted = ms >= 2 * threshold_ms ||
             log.logged.load(std::memory_order_relaxed) < uint64_t(cap);
  }
  if (wanted) log.logged.fetch_add(1, std::memory_order_relaxed);
  return wanted;
}

void NotLogged(SlowLog& log, uint64_t at, double ms, const char* section) {
  const uint64_t us = Micros(ms);
  log.not_logged.fetch_add(1, std::memory_order_relaxed);
  log.not_logged_us.fetch_add(us, std::memory_order_relaxed);
  if (us > log.not_logged_longest_us.load(std::memory_order_relaxed)) {
    log.not_logged_longest_us.store(us, std::memory_order_relaxed);
    log.not_logged_longest_at.store(at, std::memory_order_relaxed);
  }
  if (!log.lock.try_lock()) {
    log.dropped.fetch_add(1, std::memory_order_relaxed);
    log.dropped_us.fetch_add(us, std::memory_order_relaxed);
    return;
  }
  const char* name = section != nullptr ? section : "(no samples)";
  SlowLog::Row* row = nullptr;
  for (SlowLog::Row& r : log.rows) {
    if (r.name != nullptr && std::strcmp(r.name, name) == 0) {
      row = &r;
      break;
    }
  }
  if (row == nullptr) {
    for (SlowLog::Row& r : log.rows) {
      if (r.name == nullptr) {
        r.name = name;
        row = &r;
        break;
      }
    }
  }
  if (row != nullptr) {
    row->count += 1;
    row->us += us;
  } else {
    log.other_count += 1;
    log.other_us += us;
  }
  log.lock.unlock();
}

std::string LogPart(SlowLog& log, int64_t cap, uint64_t first, uint64_t last) {
  if (cap < 1) return {};
  const uint64_t seen = Take(log.seen), logged = Take(log.logged);
  const uint64_t not_logged = Take(log.not_logged), not_logged_us = Take(log.not_logged_us);
  const uint64_t longest_us = Take(log.not_logged_longest_us);
  const uint64_t longest_at = Take(log.not_logged_longest_at);
  log.longest_us.store(0, std::memory_order_relaxed);
  SlowLog::Row rows[6];
  uint32_t other = 0;
  uint64_t other_us = 0;
  {
    std::lock_guard<SpinLock> hold(log.lock);
    std::copy(std::begin(log.rows), std::end(log.rows), rows);
    for (SlowLog::Row& r : log.rows) r = SlowLog::Row{};
    other = log.other_count;
    other_us = log.other_us;
    log.other_count = 0;
    log.other_us = 0;
  }
  other += uint32_t(Take(log.dropped));
  other_us += Take(log.dropped_us);
  if (not_logged == 0) return {};
  const double threshold = Ms(log.threshold_us.load(std::memory_order_relaxed));
  std::string text;
  constexpr size_t kLimit = 1536;
  Append(text, kLimit,
         "[qr.load] presents %llu-%llu: %s not logged %llu of %llu over %g ms (%s=%g, %s=%ld: "
         "%llu logged, the first %ld and then the ones of %g ms or more and the window's longest "
         "so far); the ones not logged %.0f ms, the longest %.1f ms at %s %llu; by the top "
         "section of their profile:",
         (unsigned long long)first, (unsigned long long)last, log.label,
         (unsigned long long)not_logged, (unsigned long long)seen, threshold, log.threshold_name,
         threshold, log.cap_name, long(cap), (unsigned long long)logged, long(cap),
         2 * threshold, Ms(not_logged_us), Ms(longest_us), log.at,
         (unsigned long long)longest_at);
  std::sort(std::begin(rows), std::end(rows),
            [](const SlowLog::Row& a, const SlowLog::Row& b) { return a.us > b.us; });
  bool first_row = true;
  for (const SlowLog::Row& r : rows) {
    if (r.name == nullptr) continue;
    Append(text, kLimit, "%s %s %u (%.0f ms)", first_row ? "" : ",", r.name, r.count, Ms(r.us));
    first_row = false;
  }
  if (other != 0) Append(text, kLimit, ", other %u (%.0f ms)", other, Ms(other_us));
  Append(text, kLimit, "\n");
  Cut(text, kLimit);
  return text;
}

}  // namespace

int64_t NowNs() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

bool OnGameThread() {
  return !g_thread_known.load(std::memory_order_acquire) || std::this_thread::get_id() == g_thread;
}

double LongTickMs() { return GetSwitches().long_ms; }

void Note(Work kind, double ms, uint32_t count, uint64_t bytes) { AddNote(kind, ms, count, bytes); }

Timed::Timed(Work kind, uint32_t c, uint64_t b) : count(c), bytes(b), kind_(kind), start_ns_(NowNs()) {}

Timed::~Timed() { AddNote(kind_, double(NowNs() - start_ns_) / 1e6, count, bytes); }

void NoteRenderTexture(double ms) {
  g_window.render_textures.fetch_add(1, std::memory_order_relaxed);
  g_window.render_texture_us.fetch_add(Micros(ms), std::memory_order_relaxed);
}

void NoteRenderMeshes(uint32_t meshes, double ms) {
  g_window.render_batches.fetch_add(1, std::memory_order_relaxed);
  g_window.render_meshes.fetch_add(meshes, std::memory_order_relaxed);
  g_window.render_mesh_us.fetch_add(Micros(ms), std::memory_order_relaxed);
}

void NoteRenderJob(double ms) { RaiseTo(g_window.render_longest_us, Micros(ms)); }

void NoteDecodeElsewhere(double ms, uint64_t bytes) {
  g_window.decoded.fetch_add(1, std::memory_order_relaxed);
  g_window.decoded_us.fetch_add(Micros(ms), std::memory_order_relaxed);
  g_window.decoded_bytes.fetch_add(bytes, std::memory_order_relaxed);
}

void SetGpuAllocSource(std::function<GpuAllocs()> source) {
  g_gpu_source = std::move(source);
  g_gpu_last = g_gpu_source ? g_gpu_source() : GpuAllocs{};
}

void EndTick(uint64_t boundary, double ms, std::string* detail) {
  if (!g_thread_known.load(std::memory_order_acquire)) {
    g_thread = std::this_thread::get_id();
    g_thread_known.store(true, std::memory_order_release);
  }
  GpuAllocs gpu;
  if (g_gpu_source) {
    const GpuAllocs now = g_gpu_source();
    gpu = {now.allocations - g_gpu_last.allocations, now.bytes - g_gpu_last.bytes,
           now.frees - g_gpu_last.frees, now.micros - g_gpu_last.micros};
    g_gpu_last = now;
  }
  Window& w = g_window;
  const bool is_long = ms > LongTickMs();
  const uint64_t tick_us = Micros(ms);
  w.ticks.fetch_add(1, std::memory_order_relaxed);
  w.tick_us.fetch_add(tick_us, std::memory_order_relaxed);
  w.gpu_allocs.fetch_add(gpu.allocations, std::memory_order_relaxed);
  w.gpu_bytes.fetch_add(gpu.bytes, std::memory_order_relaxed);
  w.gpu_frees.fetch_add(gpu.frees, std::memory_order_relaxed);
  for (uint32_t k = 0; k < kWorkKinds; ++k) {
    if (g_tick.count[k] == 0 && !(g_tick.ms[k] > 0)) continue;
    const uint64_t us = Micros(g_tick.ms[k]);
    w.kind_us[k].fetch_add(us, std::memory_order_relaxed);
    w.kind_count[k].fetch_add(g_tick.count[k], std::memory_order_relaxed);
    w.kind_bytes[k].fetch_add(g_tick.bytes[k], std::memory_order_relaxed);
    if (is_long) {
      w.long_kind_us[k].fetch_add(us, std::memory_order_relaxed);
      w.long_kind_count[k].fetch_add(g_tick.count[k], std::memory_order_relaxed);
    }
  }
  std::string description;
  bool described = false;
  if (is_long) {
    w.long_ticks.fetch_add(1, std::memory_order_relaxed);
    w.long_us.fetch_add(tick_us, std::memory_order_relaxed);
    w.long_gpu_allocs.fetch_add(gpu.allocations, std::memory_order_relaxed);
    w.long_gpu_bytes.fetch_add(gpu.bytes, std::memory_order_relaxed);
    w.long_gpu_frees.fetch_add(gpu.frees, std::memory_order_relaxed);
    if (tick_us > w.longest_us.load(std::memory_order_relaxed)) {
      w.longest_us.store(tick_us, std::memory_order_relaxed);
      w.longest_boundary.store(boundary, std::memory_order_relaxed);
      description = Describe(g_tick, gpu);
      described = true;
      std::lock_guard<SpinLock> hold(w.text_lock);
      std::snprintf(w.longest_text, sizeof w.longest_text, "%s",
                    description.empty() ? "no load work" : description.c_str());
    }
  }
  if (detail != nullptr && (g_tick.noted || gpu.allocations != 0 || gpu.frees != 0)) {
    if (!described) description = Describe(g_tick, gpu);
    if (!description.empty()) *detail = " load: " + description;
  }
  g_tick = TickNotes{};
}

std::string WindowLine(uint64_t first, uint64_t last) {
  Window& w = g_window;
  const uint64_t ticks = Take(w.ticks), tick_us = Take(w.tick_us);
  const uint64_t long_ticks = Take(w.long_ticks), long_us = Take(w.long_us);
  const uint64_t longest_us = Take(w.longest_us), longest_boundary = Take(w.longest_boundary);
  uint64_t us[kWorkKinds], count[kWorkKinds], bytes[kWorkKinds], lus[kWorkKinds],
      lcount[kWorkKinds];
  for (uint32_t k = 0; k < kWorkKinds; ++k) {
    us[k] = Take(w.kind_us[k]);
    count[k] = Take(w.kind_count[k]);
    bytes[k] = Take(w.kind_bytes[k]);
    lus[k] = Take(w.long_kind_us[k]);
    lcount[k] = Take(w.long_kind_count[k]);
  }
  const uint64_t ga = Take(w.gpu_allocs), gb = Take(w.gpu_bytes), gf = Take(w.gpu_frees);
  const uint64_t lga = Take(w.long_gpu_allocs), lgb = Take(w.long_gpu_bytes),
                 lgf = Take(w.long_gpu_frees);
  const uint64_t rt = Take(w.render_textures), rtu = Take(w.render_texture_us);
  const uint64_t rb = Take(w.render_batches), rm = Take(w.render_meshes),
                 rmu = Take(w.render_mesh_us), rl = Take(w.render_longest_us);
  const uint64_t dc = Take(w.decoded), du = Take(w.decoded_us), db = Take(w.decoded_bytes);
  char longest_text[512];
  {
    std::lock_guard<SpinLock> hold(w.text_lock);
    std::memcpy(longest_text, w.longest_text, sizeof longest_text);
    w.longest_text[0] = '\0';
  }
  if (ticks == 0) return {};
  using ull = unsigned long long;
  constexpr size_t kLimit = 2400;
  std::string text;
  Append(text, kLimit,
         "[qr.load] presents %llu-%llu: %llu ticks (%.1f ms of work); over %.0f ms %llu (%.0f ms)",
         ull(first), ull(last), ull(ticks), Ms(tick_us), LongTickMs(), ull(long_ticks),
         Ms(long_us));
  if (long_ticks != 0) {
    Append(text, kLimit, ", the longest %.1f ms at boundary %llu (%s)", Ms(longest_us),
           ull(longest_boundary), longest_text[0] != '\0' ? longest_text : "no load work");
  }
  Append(text, kLimit,
         "; texture decode: %llu textures, %.0f KB, %.1f ms this window on the game thread + "
         "%llu, %.0f KB, %.1f ms off it (the game thread's time to have them made %.1f ms over "
         "%llu; %llu releases waited %.1f ms); model parts %llu decoded in %.1f ms (waits %.1f "
         "ms); native meshes asked %llu, posted %llu (%llu vertices) in %.1f ms, waited %.1f ms; "
         "disc waits %llu (%.1f ms); model releases %llu (%.1f ms)",
         ull(count[0]), Kb(bytes[0]), Ms(us[0]), ull(dc), Kb(db), Ms(du), Ms(us[1]),
         ull(count[1]), ull(count[2]), Ms(us[2]), ull(count[3]), Ms(us[3]), Ms(us[4]),
         ull(count[5]), ull(count[6]), ull(bytes[6]), Ms(us[6]), Ms(us[7]), ull(count[8]),
         Ms(us[8]), ull(count[9]), Ms(us[9]));
  if (long_ticks != 0) {
    Append(text, kLimit,
           "; in the long ticks: textures %llu (%.1f ms decoding, %.1f ms waiting), model parts "
           "%llu (%.1f ms, waits %.1f ms), meshes posted %llu (%.1f ms, waited %.1f ms), disc "
           "waits %.1f ms, GPU memory allocations %llu (%.0f KB) frees %llu",
           ull(lcount[0]), Ms(lus[0]), Ms(lus[1]), ull(lcount[3]), Ms(lus[3]), Ms(lus[4]),
           ull(lcount[6]), Ms(lus[6]), Ms(lus[7]), Ms(lus[8]), ull(lga), Kb(lgb), ull(lgf));
  }
  Append(text, kLimit,
         "; GPU memory allocations %llu (%.0f KB) frees %llu; the drawing thread made %llu "
         "textures in %.1f ms and %llu mesh batches (%llu meshes) in %.1f ms, its longest job "
         "%.1f ms\n",
         ull(ga), Kb(gb), ull(gf), ull(rt), Ms(rtu), ull(rb), ull(rm), Ms(rmu), Ms(rl));
  Cut(text, kLimit);
  return text;
}

bool TickLineWanted(double ms, double threshold_ms) {
  return LineWanted(g_ticks, GetSwitches().tick_cap, ms, threshold_ms);
}

void NoteTickNotLogged(uint64_t boundary, double ms, const char* section) {
  NotLogged(g_ticks, boundary, ms, section);
}

bool PictureLineWanted(double ms, double threshold_ms) {
  return LineWanted(g_pictures, GetSwitches().picture_cap, ms, threshold_ms);
}

void NotePictureNotLogged(uint64_t present, double ms, const char* section) {
  NotLogged(g_pictures, present, ms, section);
}

std::string TickLogLine(uint64_t first, uint64_t last) {
  return LogPart(g_ticks, GetSwitches().tick_cap, first, last) +
         LogPart(g_pictures, GetSwitches().picture_cap, first, last);
}

namespace testing {
void Reset() {
  GetSwitches() = ReadSwitches();
  g_thread_known.store(false);
  g_tick = TickNotes{};
  g_gpu_source = nullptr;
  g_gpu_last = GpuAllocs{};
  WindowLine(0, 0);
  for (SlowLog* log : {&g_ticks, &g_pictures}) {
    LogPart(*log, 1, 0, 0);
    log->threshold_us.store(0);
  }
}
}  // namespace testing

}  // namespace qr::load
