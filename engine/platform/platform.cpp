/*
 * Holds the process-wide pointer to the current platform record and supplies this Linux host's own
 * record. Register publishes the pointer with release order and Current reads it with acquire
 * order, so a reader that sees a record also sees its contents; before that, Current hands out an
 * empty record. Instance fills its table with operations from orvo::host and FiberPosix, and with
 * stubs that print one line on stderr and return failure or a neutral state. The host facade calls
 * orvo::host directly, so it does not depend on RegisterSelf. The raised flag is per thread, set
 * by thread_create and PinCurrentThreadInteractive alike.
 */
#include "engine/platform/platform.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <initializer_list>

namespace orvo::platform {
namespace {

// Only the pointer is kept, so a registered record must outlive its use.
std::atomic<const Platform*> g_current{nullptr};
thread_local bool pinned = false;

// The interactive scheduling class. Linux has none that an unprivileged process may ask for, so
// the once-flag is all there is.
void RaiseOnce() {
  if (pinned) return;
  pinned = true;
}

const char* RegisteredName() {
  const Platform* p = g_current.load(std::memory_order_acquire);
  return (p && p->name) ? p->name : "?";
}

void StubLine(std::atomic<bool>& once, const char* operation) {
  // exchange returns the old value, so of several threads arriving together exactly one prints.
  if (once.exchange(true)) return;
  std::fprintf(stderr, "platform: %s unimplemented on %s\n", operation, RegisteredName());
}

std::atomic<bool> once_surface{false}, once_input{false}, once_audio{false}, once_timer{false},
    once_reserve{false}, once_protect{false};

void* StubCreateSurface(const VideoConfig*) {
  StubLine(once_surface, "create_surface");
  return nullptr;
}
void StubPollInput(InputState* state) {
  StubLine(once_input, "poll_input");
  if (state) *state = InputState{};
}
bool StubAudioOpen(const AudioSpec*) {
  StubLine(once_audio, "audio_open");
  return false;
}
bool StubTimerCreate(uint64_t, void (*)(void*), void*) {
  StubLine(once_timer, "timer_create");
  return false;
}
void* StubMapReserve(size_t, MapFlags) {
  StubLine(once_reserve, "map_reserve");
  return nullptr;
}
bool StubMapProtect(void*, size_t, Prot) {
  StubLine(once_protect, "map_protect");
  return false;
}

FILE* OpenStream(const char* path, int mode) {
  if (path == nullptr) return nullptr;
  return std::fopen(path, mode == 0 ? "rb" : mode == 1 ? "wb" : "ab");
}

struct StartRecord {
  void (*entry)(void*);
  void* argument;
  const char* name;
  bool interactive;
};

void NamedThreadStart(void* p) {
  StartRecord start = *static_cast<StartRecord*>(p);
  delete static_cast<StartRecord*>(p);
  // Naming and raising act on the calling thread, so they are done here in the new thread and not
  // in ThreadCreateNamed.
  if (start.name && *start.name) orvo::host::SetCurrentThreadName(start.name);
  if (start.interactive) RaiseOnce();
  start.entry(start.argument);
}

orvo::host::NativeThread ThreadCreateNamed(void (*entry)(void*), void* argument,
                                           const ThreadDesc* desc) {
  if (entry == nullptr) return nullptr;
  ThreadDesc d = desc ? *desc : ThreadDesc{};
  auto* start = new StartRecord{entry, argument, d.name, d.interactive};
  orvo::host::NativeThread thread = nullptr;
  if (!orvo::host::ThreadCreate(&thread, NamedThreadStart, start, d.stack_size)) {
    // NamedThreadStart never ran, so the record is still owned here; after success the new thread
    // frees it.
    delete start;
    return nullptr;
  }
  return thread;
}

void ThreadJoinQuiet(orvo::host::NativeThread thread) { orvo::host::ThreadJoin(thread); }

void CpuRelax() { ::sched_yield(); }

}  // namespace

void Register(const Platform* record) { g_current.store(record, std::memory_order_release); }

const Platform& Current() {
  // Lets Current return a valid reference before any registration; a caller must still check an
  // operation for null before calling it.
  static const Platform kEmpty = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, 0,       "",      0,
                                  0,       0};
  const Platform* p = g_current.load(std::memory_order_acquire);
  return p ? *p : kEmpty;
}

bool Registered() { return g_current.load(std::memory_order_acquire) != nullptr; }

void ResetStubLinesForTesting() {
  for (std::atomic<bool>* once :
       {&once_surface, &once_input, &once_audio, &once_timer, &once_reserve, &once_protect}) {
    once->store(false);
  }
}

namespace host {

const Platform& Instance() {
  // The initialisers are positional and must keep the order of Platform's fields.
  static const Platform record = {
      StubCreateSurface,
      StubPollInput,
      StubAudioOpen,
      OpenStream,
      ThreadCreateNamed,
      ThreadJoinQuiet,
      FiberPosix::Create,
      FiberPosix::Switch,
      FiberPosix::Current,
      FiberPosix::Destroy,
      orvo::host::MonotonicNowNs,
      StubTimerCreate,
      CpuRelax,
      StubMapReserve,
      StubMapProtect,
      FiberPosix::PageSize(),
      "linux",
      2048,
      3,
      1,
  };
  return record;
}

void RegisterSelf() { Register(&Instance()); }

const char* Name() { return "linux"; }

void PinCurrentThreadInteractive(const char* name, ThreadRole /*role*/) {
  if (name && *name) orvo::host::SetCurrentThreadName(name);
  RaiseOnce();
}

bool CurrentThreadPinned() { return pinned; }

void RaiseTimerResolution() { orvo::host::RaiseTimerResolution(); }

void SleepUntil(uint64_t deadline_ns) {
  for (;;) {
    const uint64_t now = orvo::host::MonotonicNowNs();
    // Tested before the subtraction, which is unsigned and would wrap for a deadline already
    // passed. With now 3000 and deadline 5000 it sleeps 2000 ns, then reads the clock again.
    if (now >= deadline_ns) return;
    orvo::host::SleepForNs(deadline_ns - now);
  }
}

const CpuFacts& Cpu() {
  // The static initialiser runs once even when several threads call together, and later calls
  // share its result.
  static const CpuFacts facts = [] {
    CpuFacts f;
    orvo::host::CpuDetect(&f.sse4_2, &f.avx2, &f.fma3, &f.neon, &f.arch);
    return f;
  }();
  return facts;
}

std::string CpuFeaturesCensus() {
  const CpuFacts& f = Cpu();
  std::string s = "arch=" + f.arch;
  s += ",sse4_2=";
  s += f.sse4_2 ? '1' : '0';
  s += ",avx2=";
  s += f.avx2 ? '1' : '0';
  s += ",fma3=";
  s += f.fma3 ? '1' : '0';
  s += ",neon=";
  s += f.neon ? '1' : '0';
  return s;
}

uint64_t PhysFootprintBytes() { return orvo::host::ProcessFootprintBytes(); }

std::string ExecutablePath(std::string* error) { return orvo::host::ExecutableImagePath(error); }

uint64_t NowNs() { return orvo::host::MonotonicNowNs(); }

void WriteBacktrace(int fd, int skip) {
  void* frames[64];
  const int n = orvo::host::Backtrace(frames, 64);
  if (skip < 0) skip = 0;
  // With 20 frames and skip 3, the 17 from index 3 on are written; a skip of 20 or more writes
  // nothing.
  if (n > skip) orvo::host::BacktraceSymbolsFd(frames + skip, n - skip, fd);
}

}  // namespace host
}  // namespace orvo::platform
