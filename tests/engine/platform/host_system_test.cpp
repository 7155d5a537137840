/*
 * Tests the low-level host helpers, the platform::host facade above them and the Platform record
 * of function pointers. Thread names and pinning belong to a thread, so those tests work on
 * short-lived threads and read the results after joining. Registration belongs to the process: the
 * test of the empty record must come before the one that calls RegisterSelf. Limits, temporary
 * files and captured stderr are put back or removed by the test that changed them.
 */
#include <sys/resource.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <thread>

#include "engine/platform/host.h"
#include "engine/platform/platform.h"

namespace {

using namespace orvo;

TEST(HostBits, ZeroAndFullProducts) {
  // Zero has no set bit to find, and the compiler's count builtins leave that case undefined. The
  // wrappers promise the full width, 64.
  EXPECT_EQ(host::Clz64(0), 64);
  EXPECT_EQ(host::Ctz64(0), 64);
  EXPECT_EQ(host::Clz64(1), 63);
  EXPECT_EQ(host::Ctz64(uint64_t(1) << 63), 63);
  EXPECT_EQ(host::Popcount64(~uint64_t(0)), 64);
  uint64_t hi = 0, lo = 0;
  host::Mul64x64(~uint64_t(0), ~uint64_t(0), &hi, &lo);
  // (2^64 - 1)^2 is 2^128 - 2^65 + 1, so the high half is 2^64 - 2 and the low half is 1.
  EXPECT_EQ(hi, ~uint64_t(1));
  EXPECT_EQ(lo, 1u);
}

TEST(HostMemory, AlignedAllocRaisesAlignmentAndAcceptsZero) {
  for (size_t align : {1, 3, 8, 64, 4096}) {
    void* p = host::AlignedAlloc(align, 0);
    ASSERT_NE(p, nullptr) << align;
    // Alignments under 8 are expected to be raised to 8, so 1 and 3 both give 8 while 64 stays 64.
    const size_t want = align < 8 ? 8 : align;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % want, 0u) << align;
    host::AlignedFree(p);
  }
  EXPECT_NE(host::FrameAddress(), nullptr);
}

// Filled in by the new thread. Only ran is atomic; name and pinned may be read by the creator only
// after a join.
struct ThreadProbe {
  std::atomic<int> ran{0};
  std::string name;
  bool pinned = false;
};

void ProbeEntry(void* p) {
  auto* probe = static_cast<ThreadProbe*>(p);
  probe->name = host::CurrentThreadName();
  probe->pinned = platform::host::CurrentThreadPinned();
  probe->ran.fetch_add(1);
}

TEST(HostThreads, CreateJoinDetach) {
  ThreadProbe probe;
  host::NativeThread t = nullptr;
  ASSERT_TRUE(host::ThreadCreate(&t, ProbeEntry, &probe, 0));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(host::ThreadJoin(t), 0);
  EXPECT_EQ(probe.ran.load(), 1);
  EXPECT_FALSE(probe.pinned) << "a plain thread is not raised";

  ThreadProbe big;
  ASSERT_TRUE(host::ThreadCreate(&t, ProbeEntry, &big, 1 << 20));
  EXPECT_EQ(host::ThreadJoin(t), 0);
  EXPECT_EQ(big.ran.load(), 1);

  // t still holds the handle joined above, so the null check below proves that a failed create
  // resets it.
  EXPECT_FALSE(host::ThreadCreate(&t, ProbeEntry, &big, 1)) << "a stack below the minimum";
  EXPECT_EQ(t, nullptr);

  EXPECT_EQ(host::ThreadJoin(nullptr), 0);
  EXPECT_EQ(host::ThreadDetach(nullptr), 0);

  // Static because a detached thread may still be running when the test returns, and a probe on
  // the stack would be gone by then.
  static ThreadProbe detached;
  ASSERT_TRUE(host::ThreadCreate(&t, ProbeEntry, &detached, 0));
  EXPECT_EQ(host::ThreadDetach(t), 0);
}

TEST(HostThreads, NamesAreCutToFifteenCharacters) {
  std::string seen;
  std::thread th([&] {
    // Linux keeps 15 characters and a terminator. This name has 20, so the last five, "78901", are
    // lost.
    host::SetCurrentThreadName("qr-build-12345678901");
    seen = host::CurrentThreadName();
    host::SetCurrentThreadName("");
    host::SetCurrentThreadName(nullptr);
    EXPECT_EQ(host::CurrentThreadName(), seen) << "empty and null names are ignored";
  });
  th.join();
  EXPECT_EQ(seen, "qr-build-123456");
}

TEST(PlatformFacade, PinNamesEveryCallAndRaisesOnce) {
  std::string first, second;
  // Each flag starts at the opposite of the expected value, so a lambda that failed to set it
  // would show.
  bool before = true, after_first = false, after_second = false;
  // A new thread is needed because the first check wants one that has not been pinned, and it
  // keeps the test runner's own thread out of this.
  std::thread th([&] {
    before = platform::host::CurrentThreadPinned();
    platform::host::PinCurrentThreadInteractive("qr-render", platform::ThreadRole::kRender);
    first = host::CurrentThreadName();
    after_first = platform::host::CurrentThreadPinned();
    platform::host::PinCurrentThreadInteractive("qr-pacer", 1);
    second = host::CurrentThreadName();
    after_second = platform::host::CurrentThreadPinned();
  });
  th.join();
  EXPECT_FALSE(before);
  EXPECT_EQ(first, "qr-render");
  EXPECT_TRUE(after_first);
  EXPECT_EQ(second, "qr-pacer");
  EXPECT_TRUE(after_second);
}

TEST(PlatformFacade, RecordThreadCreateNamesAndRaises) {
  const platform::Platform& p = platform::host::Instance();
  ThreadProbe probe;
  static const char kName[] = "qr-prof";
  platform::ThreadDesc desc;
  desc.name = kName;
  desc.interactive = true;
  host::NativeThread t = p.thread_create(ProbeEntry, &probe, &desc);
  ASSERT_NE(t, nullptr);
  // The join must come before the probe is read, since it is what orders the thread's writes
  // before these checks.
  p.thread_join(t);
  EXPECT_EQ(probe.name, "qr-prof");
  EXPECT_TRUE(probe.pinned);
  p.thread_join(nullptr);
}

TEST(HostTime, MonotonicSleepAndCpuTime) {
  const uint64_t t0 = host::MonotonicNowNs();
  host::SleepForNs(0);
  host::SleepForNs(2'000'000);
  const uint64_t t1 = host::MonotonicNowNs();
  EXPECT_GE(t1 - t0, 2'000'000u);
  // Compares the facade's clock with the host clock: a reading taken after t1 may not be lower
  // than t1.
  EXPECT_EQ(platform::host::NowNs() >= t1, true);

  platform::host::SleepUntil(t1);  // already passed: returns at once
  const uint64_t deadline = host::MonotonicNowNs() + 1'000'000;
  platform::host::SleepUntil(deadline);
  EXPECT_GE(host::MonotonicNowNs(), deadline);

  // volatile stops the compiler from removing the loop, which has to burn CPU time because
  // sleeping would not advance the thread's CPU clock.
  volatile uint64_t sink = 0;
  const uint64_t c0 = host::ThreadCpuTimeNs();
  for (int i = 0; i < 2'000'000; ++i) sink = sink + i;
  EXPECT_GT(host::ThreadCpuTimeNs(), c0);
  host::RaiseTimerResolution();
}

TEST(HostTime, GmTimeUtc) {
  std::tm tm{};
  ASSERT_TRUE(host::GmTimeUtc(0, &tm));
  EXPECT_EQ(tm.tm_year, 70);
  EXPECT_EQ(tm.tm_mday, 1);
  // 1700000000 seconds are 19675 days and 80000 seconds, and 80000 is 22 h 13 min 20 s. tm_year
  // counts from 1900 and tm_mon from 0, hence the additions below.
  ASSERT_TRUE(host::GmTimeUtc(1700000000, &tm));
  EXPECT_EQ(tm.tm_year + 1900, 2023);
  EXPECT_EQ(tm.tm_mon + 1, 11);
  EXPECT_EQ(tm.tm_mday, 14);
  EXPECT_EQ(tm.tm_hour, 22);
  EXPECT_EQ(tm.tm_min, 13);
  EXPECT_EQ(tm.tm_sec, 20);
  EXPECT_FALSE(host::GmTimeUtc(0, nullptr));
}

TEST(HostProcess, ExecutablePathAndFootprint) {
  std::string error;
  const std::string path = platform::host::ExecutablePath(&error);
  EXPECT_TRUE(error.empty());
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path[0], '/');
  // With a null buffer realpath allocates the result, which is why it is freed below.
  char* real = realpath("/proc/self/exe", nullptr);
  ASSERT_NE(real, nullptr);
  EXPECT_EQ(path, real);
  std::free(real);
  EXPECT_EQ(host::ExecutableImagePath(nullptr), path);

  const uint64_t rss = host::ProcessFootprintBytes();
  EXPECT_GT(rss, 0u);
  EXPECT_EQ(rss % 1024, 0u);
  // The peak is read after rss, so growth between the two calls can only raise it.
  EXPECT_GE(host::ProcessPeakFootprintBytes(), rss);
  EXPECT_GT(platform::host::PhysFootprintBytes(), 0u);
  EXPECT_EQ(host::ProcessId(), int(getpid()));
}

// The non-zero initialiser places it in the executable's data section, giving the range test an
// address outside the code.
int g_data_in_image = 1;

TEST(HostProcess, ExecutableImageCoversItsCodeAndData) {
  host::ExecutableImage image;
  ASSERT_TRUE(host::ExecutableImageRange(&image));
  EXPECT_GT(image.size, 0u);
  for (const void* p : {reinterpret_cast<const void*>(&host::ExecutableImageRange),
                        static_cast<const void*>(&g_data_in_image)}) {
    const uint64_t a = reinterpret_cast<uintptr_t>(p);
    EXPECT_GE(a, image.start);
    // The range is half-open: start + size is the first address past the image.
    EXPECT_LT(a, image.start + image.size);
  }
  EXPECT_LE(image.slide, image.start);
  EXPECT_FALSE(host::ExecutableImageRange(nullptr));
}

TEST(HostMachine, CpuCensusNamesThisMachine) {
  const std::string census = platform::host::CpuFeaturesCensus();
  EXPECT_TRUE(std::regex_match(census, std::regex("arch=[a-z0-9_]+,sse4_2=[01],avx2=[01],fma3=[01],neon=[01]")))
      << census;
  EXPECT_EQ(&platform::host::Cpu(), &platform::host::Cpu()) << "detected once";
#if defined(__x86_64__)
  // Fills the compiler runtime's CPU data that the __builtin_cpu_supports calls below read.
  __builtin_cpu_init();
  const std::string want = std::string("arch=x86_64,sse4_2=") +
                           (__builtin_cpu_supports("sse4.2") ? "1" : "0") +
                           ",avx2=" + (__builtin_cpu_supports("avx2") ? "1" : "0") +
                           ",fma3=" + (__builtin_cpu_supports("fma") ? "1" : "0") + ",neon=0";
  EXPECT_EQ(census, want);
#endif
  EXPECT_STREQ(host::HostArmName(), "posix");
}

TEST(HostDiagnostics, BacktraceAndSymbols) {
  void* frames[16];
  const int n = host::Backtrace(frames, 16);
  EXPECT_GT(n, 0);
  EXPECT_EQ(host::Backtrace(nullptr, 4), 0);
  // Only a substring is required, as the C library may know this address by a longer name such as
  // __getpid.
  EXPECT_NE(host::SymbolForAddress(reinterpret_cast<const void*>(&::getpid)).find("getpid"), std::string::npos);
  EXPECT_EQ(host::SymbolForAddress(nullptr), "");

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  platform::host::WriteBacktrace(fds[1], 0);
  platform::host::WriteBacktrace(fds[1], 1000);  // more to skip than there are: nothing
  // The write end must be closed before the loop, or read would wait for more data instead of
  // returning 0. Both backtraces are written before anything is read, so they have to fit in the
  // pipe's buffer.
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t r;
  while ((r = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(r));
  close(fds[0]);
  EXPECT_NE(out.find('\n'), std::string::npos);
}

// Keep these two in this order: the first needs a process where nothing has registered yet.
TEST(PlatformRecord, CurrentBeforeRegistrationIsEmpty) {
  if (platform::Registered()) GTEST_SKIP() << "a platform was registered earlier in this process";
  const platform::Platform& p = platform::Current();
  // The name is an empty string and not null, while the function pointers below are null, so they
  // cannot be called before registration.
  EXPECT_STREQ(p.name, "");
  EXPECT_EQ(p.page_size, 0u);
  EXPECT_EQ(p.open, nullptr);
  EXPECT_EQ(p.fiber_switch, nullptr);
  EXPECT_EQ(p.now_ns, nullptr);
}

TEST(PlatformRecord, RegisterSelfAndStubsPrintOnce) {
  platform::host::RegisterSelf();
  ASSERT_TRUE(platform::Registered());
  const platform::Platform& p = platform::Current();
  // Current() must hand out the very object Instance() returns, not a copy.
  EXPECT_EQ(&p, &platform::host::Instance());
  EXPECT_STREQ(p.name, "linux");
  EXPECT_STREQ(platform::host::Name(), "linux");
  EXPECT_EQ(p.page_size, size_t(sysconf(_SC_PAGESIZE)));
  EXPECT_EQ(p.fiber_create, &platform::FiberPosix::Create);

  platform::ResetStubLinesForTesting();  // an earlier test may have called a stub already
  testing::internal::CaptureStderr();
  platform::InputState state;
  // Set to values other than the expected ones, so the checks below prove that poll_input
  // overwrote them.
  state.buttons = 0x1234;
  state.axes[2] = 7;
  // The second pass must give the same results but add no second line to stderr.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(p.create_surface(nullptr), nullptr);
    p.poll_input(&state);
    EXPECT_FALSE(p.audio_open(nullptr));
    EXPECT_FALSE(p.timer_create(1, nullptr, nullptr));
    EXPECT_EQ(p.map_reserve(4096, platform::MapFlags::kNone), nullptr);
    EXPECT_FALSE(p.map_protect(nullptr, 0, platform::Prot::kRead));
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(state.buttons, 0xFFFF);
  EXPECT_EQ(state.axes[2], 0x80);
  for (const char* op :
       {"create_surface", "poll_input", "audio_open", "timer_create", "map_reserve", "map_protect"}) {
    const std::string line = std::string("platform: ") + op + " unimplemented on linux\n";
    const size_t at = err.find(line);
    EXPECT_NE(at, std::string::npos) << op << " in:\n" << err;
    // Searches on from just past the first hit. If there was none, npos + 1 wraps to 0 and the
    // search simply finds nothing again.
    EXPECT_EQ(err.find(line, at + 1), std::string::npos) << op << " printed twice";
  }
  EXPECT_GT(p.now_ns(), 0u);
  p.cpu_relax();
}

TEST(PlatformRecord, OpenModes) {
  char tmpl[] = "/tmp/qr_plat_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string path = std::string(tmpl) + "/f";
  const platform::Platform& p = platform::host::Instance();
  FILE* f = p.open(path.c_str(), 1);
  ASSERT_NE(f, nullptr);
  std::fputs("ab", f);
  std::fclose(f);
  // Mode 2 appends: "ab" from mode 1 and "c" here make the three bytes that mode 0 reads.
  f = p.open(path.c_str(), 2);
  std::fputs("c", f);
  std::fclose(f);
  f = p.open(path.c_str(), 0);
  char buf[8] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 3u);
  std::fclose(f);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(p.open(nullptr, 0), nullptr);
  // The file has to go first, since rmdir removes only an empty directory.
  unlink(path.c_str());
  rmdir(tmpl);
}

TEST(HostProcess, RaiseOpenFileLimitLiftsTheSoftLimitToTheHardOne) {
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit low = saved;
  // Takes the smaller of 64 and the hard limit, because setrlimit refuses a soft limit above the
  // hard one. The hard limit is left alone, as an unprivileged process could not raise it again.
  low.rlim_cur = saved.rlim_max < 64 ? saved.rlim_max : 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  EXPECT_TRUE(orvo::host::RaiseOpenFileLimit());
  struct rlimit now {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
  EXPECT_EQ(now.rlim_cur, saved.rlim_max);
  setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace
