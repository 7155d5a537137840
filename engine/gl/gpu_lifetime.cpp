/*
 * Counts changes to GPU storage by whether the GPU still had unfinished presents at that moment.
 * OnSwap puts one fence per present into a ring of 64, and Count first retires the passed ones,
 * then files the event as idle or deferred by what remains. Events go into two tallies: a window,
 * which WindowLine reports and clears, and a run, which lasts until ResetForTesting. Nothing is
 * counted until Init has found the switch on.
 */
#include "engine/gl/gpu_lifetime.h"

#include <cstdio>

#include "engine/base/env.h"
#include "engine/base/notice.h"

namespace orvo::render::gpu_lifetime {
namespace {

constexpr int kRing = 64;
constexpr uint64_t kWaitNs = 1000000000ull;

// The order must match kCatNames, which WindowLine indexes with these values. kCats stays last
// because it is their count and sizes the arrays.
enum Cat {
  kTexFreed, kTexRedefined, kTexWritten, kBufFreed, kBufRedefined, kBufWritten, kRingSlice,
  kCats
};
constexpr const char* kCatNames[kCats] = {
    "texture freed", "texture re-specified", "texture written by the CPU", "buffer freed",
    "buffer re-specified", "buffer written by the CPU", "vertex ring slice rewritten",
};

struct Counts {
  uint64_t idle = 0, deferred = 0, unprotected = 0;
};

struct State {
  bool initialised = false;
  bool on = false;
  GpuSync* sync = nullptr;
  GpuFence fences[kRing] = {};
  // Both only grow; a present's slot is its number modulo 64 and the difference is what is in
  // flight. With 70 issued and 67 retired, three fences sit in slots 3, 4 and 5.
  uint64_t issued = 0, retired = 0;
  Counts window[kCats], run[kCats];
  uint64_t window_presents = 0, run_presents = 0;
  uint32_t window_max = 0, run_max = 0;
};

State& S() {
  static State s;
  return s;
}

GpuSync& Sync() { return S().sync ? *S().sync : GlGpuSync(); }

void RetirePassed() {
  State& s = S();
  while (s.retired < s.issued) {
    GpuFence& f = s.fences[s.retired % kRing];
    if (f != nullptr) {
      // Fences pass in the order they were made, so the first one still pending ends the search.
      // An empty slot is taken as passed.
      if (!Sync().FencePassed(f)) break;
      Sync().DeleteFence(f);
      f = nullptr;
    }
    ++s.retired;
  }
}

void Count(Cat cat) {
  State& s = S();
  // Retiring first keeps presents that have finished since the last call from being counted as in
  // flight.
  RetirePassed();
  const uint64_t in_flight = s.issued - s.retired;
  if (in_flight == 0) {
    ++s.window[cat].idle, ++s.run[cat].idle;
  } else {
    ++s.window[cat].deferred, ++s.run[cat].deferred;
  }
  if (in_flight > s.window_max) s.window_max = uint32_t(in_flight);
  if (in_flight > s.run_max) s.run_max = uint32_t(in_flight);
}

}  // namespace

void Init() {
  State& s = S();
  if (s.initialised) return;
  s.initialised = true;
  s.on = env::BeginsWith1("QR_GFX_GPU_LIFETIME");
  if (s.on)
    notice::Write(
        "[qr.gfx] GPU lifetime audit on (QR_GFX_GPU_LIFETIME=1): every free, re-speci"
        "fication and CPU write of GPU storage counted with the presents the GPU had not "
        "finished (the GL driver keeps what the GPU still reads)\n");
}

bool On() { return S().on; }

void OnSwap() {
  State& s = S();
  if (!s.on) return;
  ++s.window_presents, ++s.run_presents;
  RetirePassed();
  // Keeps a slot free for the new fence. With 64 issued and none retired, the next would land in
  // slot 0, which still holds the oldest. After at most kWaitNs that one is dropped and counted as
  // retired, whether it passed or not.
  if (s.issued - s.retired >= uint64_t(kRing)) {
    GpuFence& oldest = s.fences[s.retired % kRing];
    if (oldest != nullptr) {
      Sync().WaitFence(oldest, kWaitNs);
      Sync().DeleteFence(oldest);
      oldest = nullptr;
    }
    ++s.retired;
  }
  s.fences[s.issued % kRing] = Sync().InsertFence();
  ++s.issued;
}

void Texture(uint32_t id, int32_t, int32_t, Event event, const char*) {
  // Id 0 is GL's "no object", so there is no storage to account for.
  if (!S().on || id == 0) return;
  Count(event == kFreed ? kTexFreed : event == kRedefined ? kTexRedefined : kTexWritten);
}

void Buffer(uint32_t id, uint64_t, Event event, const char*) {
  if (!S().on || id == 0) return;
  Count(event == kFreed ? kBufFreed : event == kRedefined ? kBufRedefined : kBufWritten);
}

void RingSlice(uint32_t, uint32_t, uint32_t, uint64_t) {
  if (S().on) Count(kRingSlice);
}

std::string WindowLine() {
  State& s = S();
  if (!s.on) return std::string();
  std::string line = "[qr.gfx] GPU lifetime (QR_GFX_GPU_LIFETIME=1) in the window: ";
  for (int c = 0; c < kCats; ++c) {
    const Counts& n = s.window[c];
    char part[160];
    // snprintf cuts a long part at the buffer's size instead of writing past it.
    std::snprintf(part, sizeof part, "%s%s %llu (in flight %llu: deferred %llu, UNPROTECTED %llu)",
                  c ? "; " : "", kCatNames[c],
                  (unsigned long long)(n.idle + n.deferred + n.unprotected),
                  (unsigned long long)(n.deferred + n.unprotected),
                  (unsigned long long)n.deferred, (unsigned long long)n.unprotected);
    line += part;
  }
  char tail[128];
  std::snprintf(tail, sizeof tail,
                " -- the GPU at most %u presents behind (the GL driver keeps what it still reads)",
                s.window_max);
  line += tail;
  // Only the window starts again; the run tallies keep adding up.
  for (Counts& n : s.window) n = Counts{};
  s.window_presents = 0;
  s.window_max = 0;
  return line;
}

void SetSyncForTesting(GpuSync* sync) { S().sync = sync; }

void ResetForTesting() {
  // The assignment below resets the sync pointer as well, so it is saved and put back for the test
  // that set it.
  GpuSync* sync = S().sync;
  S() = State{};
  S().sync = sync;
}

}  // namespace orvo::render::gpu_lifetime
