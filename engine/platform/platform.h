// orvo::platform: the process-wide platform record (a table of operations a port of the framework
// fills in) and the facade orvo::platform::host over this host's record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/platform/fiber.h"
#include "engine/platform/host.h"

namespace orvo::platform {

// Passed with PinCurrentThreadInteractive; this host ignores it.
enum class ThreadRole : int {
  kOther = 0,
  kTiming = 1,  // pacer, profiler
  kGame = 2,
  kRender = 3,  // render and build threads
};

struct ThreadDesc {
  const char* name = nullptr;  // kept as a pointer: alive until the new thread has named itself
  bool interactive = false;    // raise the new thread's scheduling class
  size_t stack_size = 0;       // 0: the system's default
};

struct InputState {
  uint16_t buttons = 0xFFFF;                          // active low: 0xFFFF means nothing pressed
  uint8_t axes[4] = {0x80, 0x80, 0x80, 0x80};         // 0x80: centred
};

// Only the stubs take these on this host.
struct VideoConfig {
  int width = 0;
  int height = 0;
};
struct AudioSpec {
  int rate = 0;
  int channels = 0;
};
enum class MapFlags : uint32_t { kNone = 0 };
enum class Prot : uint32_t { kNone = 0, kRead = 1, kWrite = 2, kExec = 4 };

struct Platform {
  void* (*create_surface)(const VideoConfig* config);
  void (*poll_input)(InputState* state);
  bool (*audio_open)(const AudioSpec* spec);
  FILE* (*open)(const char* path, int mode);  // 0 "rb", 1 "wb", other "ab"
  orvo::host::NativeThread (*thread_create)(void (*entry)(void*), void* argument,
                                            const ThreadDesc* desc);
  void (*thread_join)(orvo::host::NativeThread thread);
  Fiber (*fiber_create)(void (*entry)(void*), void* argument, size_t stack_size);
  void (*fiber_switch)(Fiber fiber);
  Fiber (*fiber_current)();
  void (*fiber_destroy)(Fiber fiber);
  uint64_t (*now_ns)();
  bool (*timer_create)(uint64_t ns, void (*callback)(void*), void* argument);
  void (*cpu_relax)();
  void* (*map_reserve)(size_t size, MapFlags flags);
  bool (*map_protect)(void* address, size_t size, Prot prot);
  size_t page_size;
  const char* name;
  // Carried for other ports; nothing on this host reads them.
  uint64_t reserved_wide;
  uint32_t reserved_a;
  uint32_t reserved_b;
};

// Makes `record` the current platform. Not locked: register before other threads read it.
void Register(const Platform* record);
// The registered record, or a built-in empty one (every operation null, page size 0, name "").
const Platform& Current();
bool Registered();
// Tests: the stub operations print their "unimplemented" line again at their next call.
void ResetStubLinesForTesting();

struct CpuFacts {
  bool sse4_2 = false;
  bool avx2 = false;
  bool fma3 = false;
  bool neon = false;
  std::string arch;
};

namespace host {

const Platform& Instance();  // this host's record, built on first use
void RegisterSelf();
const char* Name();  // "linux"

// Names the calling thread (when the name is not null or empty) on every call, and once per
// thread raises it to the interactive scheduling class. Linux has no such class: the once-flag is
// kept, but no call is made. The role is not used.
void PinCurrentThreadInteractive(const char* name, ThreadRole role);
inline void PinCurrentThreadInteractive(const char* name, int role) {
  PinCurrentThreadInteractive(name, static_cast<ThreadRole>(role));
}
// Whether the calling thread has been raised (by the call above or by thread_create).
bool CurrentThreadPinned();

void RaiseTimerResolution();
// Sleeps until the monotonic clock reaches `deadline_ns`, again after an early wake-up.
void SleepUntil(uint64_t deadline_ns);
const CpuFacts& Cpu();  // detected once
// "arch=x86_64,sse4_2=1,avx2=1,fma3=1,neon=0" (the flags of this machine).
std::string CpuFeaturesCensus();
uint64_t PhysFootprintBytes();  // 0 when it cannot be read
std::string ExecutablePath(std::string* error);
uint64_t NowNs();
// Writes up to 64 return addresses of the calling thread with their symbols, less the first
// `skip` frames, to `fd`.
void WriteBacktrace(int fd, int skip);

}  // namespace host
}  // namespace orvo::platform
