// Bits, memory, the process, native threads, clocks, CPU facts and backtraces (Linux forms).
#include <sys/resource.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "engine/platform/host.h"

namespace orvo::host {

// ---- Bits ----
int Ctz64(uint64_t v) { return v ? __builtin_ctzll(v) : 64; }
// The builtin is undefined for 0, so 0 is answered separately as 64; for 1 the result is 63.
int Clz64(uint64_t v) { return v ? __builtin_clzll(v) : 64; }
int Popcount64(uint64_t v) { return __builtin_popcountll(v); }
void Mul64x64(uint64_t a, uint64_t b, uint64_t* high, uint64_t* low) {
  // Widening a before the multiply keeps all 128 bits: 2^63 times 4 is 2^65, giving high 2 and low
  // 0.
  unsigned __int128 p = (unsigned __int128)a * b;
  if (high) *high = uint64_t(p >> 64);
  if (low) *low = uint64_t(p);
}

// ---- Memory ----
void* AlignedAlloc(size_t alignment, size_t size) {
  // posix_memalign takes only powers of two that are multiples of the pointer size, so small
  // requests are raised to 8.
  if (alignment < 8) alignment = 8;
  // Rounds up to the next power of two: for 24, Clz64 gives 59, and 1 << 5 is 32.
  if (alignment & (alignment - 1)) alignment = size_t(1) << (64 - Clz64(alignment));
  // posix_memalign may return null for a zero size; asking for one byte keeps null as the sign of
  // failure.
  if (size == 0) size = 1;
  void* p = nullptr;
  return ::posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}
void AlignedFree(void* p) { std::free(p); }
void* FrameAddress() { return __builtin_frame_address(0); }

// ---- Process ----
bool RaiseOpenFileLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur == limit.rlim_max) return true;
  limit.rlim_cur = limit.rlim_max;
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

int ProcessId() { return int(::getpid()); }

// Returns only when no exec succeeded, since a successful one replaces the process image. The
// given path is tried first, then argv[0] with execvp's PATH search.
int ExecReplaceProcess(const char* path, char* const argv[]) {
  if (path != nullptr && *path != '\0') ::execv(path, argv);
  if (argv != nullptr && argv[0] != nullptr) ::execvp(argv[0], argv);
  return -1;
}

namespace {
// A "Key:   123 kB" line of /proc/self/status, in bytes; 0 when absent or unreadable.
uint64_t StatusKiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t key_len = std::strlen(key);
  while (std::getline(in, line)) {
    // The colon must follow the key at once, so a key that is only a prefix of a longer name does
    // not match. strtoull skips the padding and stops at the unit: 123 kB gives 123 * 1024 =
    // 125952.
    if (line.compare(0, key_len, key) == 0 && line.size() > key_len && line[key_len] == ':')
      return std::strtoull(line.c_str() + key_len + 1, nullptr, 10) * 1024;
  }
  return 0;
}
}  // namespace

uint64_t ProcessFootprintBytes() { return StatusKiB("VmRSS"); }
uint64_t ProcessPeakFootprintBytes() { return StatusKiB("VmHWM"); }

std::string ExecutableImagePath(std::string* error) {
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) {
      if (error) *error = "readlink /proc/self/exe failed";
      return {};
    }
    // readlink neither terminates the text nor reports truncation, so a result that fills the
    // buffer counts as cut. A 256-byte target is therefore read again with 512 bytes.
    if (size_t(n) < buf.size()) {
      buf.resize(size_t(n));
      break;
    }
    if (buf.size() >= (1u << 20)) {
      if (error) *error = "readlink /proc/self/exe failed";
      return {};
    }
    buf.resize(buf.size() * 2);
  }
  // realpath allocates its result with malloc, hence the free. When it fails, for instance because
  // the running file has been deleted, the link text is returned as read.
  if (char* real = ::realpath(buf.c_str(), nullptr)) {
    std::string canonical = real;
    std::free(real);
    return canonical;
  }
  return buf;
}

bool ExecutableImageRange(ExecutableImage* out) {
  if (out == nullptr) return false;
  *out = ExecutableImage{};
  // The first object dl_iterate_phdr reports is the main program.
  auto visit = [](struct dl_phdr_info* info, size_t, void* data) -> int {
    auto* image = static_cast<ExecutableImage*>(data);
    // Starting with lo above hi means that a program without a usable segment leaves size at 0,
    // which makes the function return false.
    uint64_t lo = UINT64_MAX, hi = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
      const ElfW(Phdr)& ph = info->dlpi_phdr[i];
      if (ph.p_type != PT_LOAD || ph.p_memsz == 0) continue;
      // Segment addresses are relative to the load bias. With bias 0x10000 and segments at 0x0
      // (0x1000 bytes) and 0x3000 (0x2000 bytes), start is 0x10000 and size 0x5000, gap included.
      const uint64_t begin = uint64_t(info->dlpi_addr) + ph.p_vaddr;
      lo = std::min(lo, begin);
      hi = std::max(hi, begin + ph.p_memsz);
    }
    if (hi > lo) {
      image->start = lo;
      image->size = hi - lo;
      image->slide = uint64_t(info->dlpi_addr);
    }
    return 1;  // stop after the main program
  };
  ::dl_iterate_phdr(visit, out);
  return out->size != 0;
}

// ---- Threads ----
struct NativeThreadRecord {
  pthread_t thread;
};

namespace {
struct StartRecord {
  ThreadEntry entry;
  void* argument;
};
void* ThreadStart(void* p) {
  StartRecord start = *static_cast<StartRecord*>(p);
  // Freed before the entry runs, so the record is not leaked when the entry ends the thread with
  // pthread_exit.
  delete static_cast<StartRecord*>(p);
  start.entry(start.argument);
  return nullptr;
}
}  // namespace

bool ThreadCreate(NativeThread* thread, ThreadEntry entry, void* argument, size_t stack_size) {
  if (thread) *thread = nullptr;
  if (thread == nullptr || entry == nullptr) return false;
  pthread_attr_t attr;
  if (::pthread_attr_init(&attr) != 0) return false;
  if (stack_size != 0 && ::pthread_attr_setstacksize(&attr, stack_size) != 0) {
    ::pthread_attr_destroy(&attr);
    return false;
  }
  auto* start = new StartRecord{entry, argument};
  auto* record = new NativeThreadRecord;
  int rc = ::pthread_create(&record->thread, &attr, ThreadStart, start);
  ::pthread_attr_destroy(&attr);
  // No thread ran, so both records are still owned here; after success the new thread frees start.
  // pthread_create returns its error without setting errno.
  if (rc != 0) {
    delete start;
    delete record;
    errno = rc;
    return false;
  }
  *thread = record;
  return true;
}

// Consumes the handle even when pthread_join fails, so it must not be used again.
int ThreadJoin(NativeThread thread) {
  if (thread == nullptr) return 0;
  int rc = ::pthread_join(thread->thread, nullptr);
  delete thread;
  return rc;
}

int ThreadDetach(NativeThread thread) {
  if (thread == nullptr) return 0;
  int rc = ::pthread_detach(thread->thread);
  delete thread;
  return rc;
}

void SetCurrentThreadName(const char* name) {
  if (name == nullptr || *name == '\0') return;
  char cut[16];  // the kernel keeps 15 characters and the NUL
  // pthread_setname_np rejects a longer name instead of cutting it; "render-worker-thread" becomes
  // "render-worker-t". strncpy adds no NUL when it cuts, so the next line does.
  std::strncpy(cut, name, sizeof cut - 1);
  cut[sizeof cut - 1] = '\0';
  ::pthread_setname_np(::pthread_self(), cut);
}

std::string CurrentThreadName() {
  char name[32] = {};
  if (::pthread_getname_np(::pthread_self(), name, sizeof name) != 0) return {};
  return name;
}

void PinCurrentThreadInteractive(int /*role*/) {}

// ---- Time ----
uint64_t MonotonicNowNs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

uint64_t ThreadCpuTimeNs() {
  struct timespec ts;
  if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return 0;
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

void RaiseTimerResolution() {}

void SleepForNs(uint64_t ns) {
  if (ns == 0) return;
  struct timespec want, left;
  want.tv_sec = time_t(ns / 1000000000ull);
  want.tv_nsec = long(ns % 1000000000ull);
  while (::nanosleep(&want, &left) != 0) {
    if (errno != EINTR) return;
    // A signal ended the sleep early; left holds the time still to go.
    want = left;
  }
}

bool GmTimeUtc(int64_t seconds_since_1970, std::tm* out) {
  if (out == nullptr) return false;
  time_t t = time_t(seconds_since_1970);
  // Where time_t is narrower than 64 bits, a time that does not fit is refused here instead of
  // becoming another date.
  if (int64_t(t) != seconds_since_1970) return false;
  return ::gmtime_r(&t, out) != nullptr;
}

// ---- Machine ----
bool CpuHasShaExtensions() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = (c >> 9) & 1, sse41 = (c >> 19) & 1;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return ssse3 && sse41 && ((b >> 29) & 1);
#else
  return false;
#endif
}

bool CpuDetect(bool* sse4_2, bool* avx2, bool* fma3, bool* neon, std::string* arch) {
  bool s = false, a = false, f = false, n = false;
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    s = (ecx >> 20) & 1;
    const bool fma_bit = (ecx >> 12) & 1;
    const bool avx_bit = (ecx >> 28) & 1;
    const bool osxsave = (ecx >> 27) & 1;
    // AVX state (XMM and YMM) must be enabled by the OS before AVX2 or FMA can be used.
    bool ymm_enabled = false;
    if (osxsave) {
      unsigned lo, hi;
      // xgetbv faults unless the OS has enabled it, which the osxsave bit reports.
      __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
      // Bits 1 and 2 stand for XMM and YMM state: lo = 7 passes, lo = 3 fails.
      ymm_enabled = (lo & 6) == 6;
    }
    f = fma_bit && avx_bit && ymm_enabled;
    unsigned max_leaf = __get_cpuid_max(0, nullptr);
    // cpuid asked for a leaf above its maximum can return unrelated data, so leaf 7 is read only
    // when it exists.
    if (max_leaf >= 7) {
      __cpuid_count(7, 0, eax, ebx, ecx, edx);
      a = ((ebx >> 5) & 1) && avx_bit && ymm_enabled;
    }
  }
#elif defined(__aarch64__)
  n = true;
#endif
  if (sse4_2) *sse4_2 = s;
  if (avx2) *avx2 = a;
  if (fma3) *fma3 = f;
  if (neon) *neon = n;
  if (arch) {
#if defined(__x86_64__)
    *arch = "x86_64";
#elif defined(__aarch64__)
    *arch = "arm64";
#elif defined(__i386__)
    *arch = "x86";
#else
    *arch = "unknown";
#endif
  }
  return true;
}

const char* HostArmName() { return "posix"; }

// ---- Diagnostics ----
int Backtrace(void** frames, int max_frames) {
  if (frames == nullptr || max_frames <= 0) return 0;
  return ::backtrace(frames, max_frames);
}

void BacktraceSymbolsFd(void* const* frames, int count, int fd) {
  if (frames == nullptr || count <= 0) return;
  ::backtrace_symbols_fd(frames, count, fd);
}

std::string SymbolForAddress(const void* address) {
  Dl_info info;
  // dladdr can find the containing object without finding a symbol, so a null name also yields an
  // empty string.
  if (address == nullptr || ::dladdr(address, &info) == 0 || info.dli_sname == nullptr) return {};
  return info.dli_sname;
}

// ---- Coroutines ----
bool CoroutineCreate(Coroutine* coroutine, void (*entry)(void*), void* argument, size_t stack_size) {
  if (coroutine == nullptr) return false;
  // The result is stored even when null, so a failed creation leaves no stale handle behind.
  Coroutine made = orvo::platform::FiberPosix::Create(entry, argument, stack_size);
  *coroutine = made;
  return made != nullptr;
}
Coroutine CoroutineCurrent() { return orvo::platform::FiberPosix::Current(); }
void CoroutineSwitch(Coroutine coroutine) { orvo::platform::FiberPosix::Switch(coroutine); }
void CoroutineDestroy(Coroutine coroutine) { orvo::platform::FiberPosix::Destroy(coroutine); }

}  // namespace orvo::host
