/*
 * Holds the installed clock and wait callables and builds the guest's timed wait on them.
 * InstallKernelClocks has to run before guest code waits, because a wait without a clock parks the
 * thread. The wait turns a float into ticks, adds them to the current count and loops until the
 * clock gets there.
 */
#include "engine/ee/kernel/kernl_timer.h"

#include <atomic>
#include <mutex>

#include "engine/ee/emu_domain.h"
#include "engine/ee/kernel/guest_park.h"
#include "engine/ee/kernel/recomp_abi.h"
#include "engine/ee/kernel/sdk_binding_manifest.h"
#include "engine/ee/kernel/syscall_table.h"

namespace orvo::ee {
namespace {

using S = EmotionEngineState;

struct TimerState {
  std::mutex lock;  // the callables are set before guest code runs; the lock only orders that
  KernlTimer::Clock clock;
  KernlTimer::Wait wait;
  std::atomic<uint64_t> last_deadline{0};
};

// Allocated on first use and never freed, so a thread still running at process exit cannot meet a
// destroyed mutex.
TimerState& Timer() {
  static TimerState* const timer = new TimerState;
  return *timer;
}

void ReturnZero(EmotionEngineState& state) { state.SetSigned(S::kV0, 0); }

}  // namespace

void KernlTimer::SetClock(Clock clock, Wait wait) {
  std::lock_guard<std::mutex> lock(Timer().lock);
  Timer().clock = std::move(clock);
  Timer().wait = std::move(wait);
}

bool KernlTimer::HasClock() {
  std::lock_guard<std::mutex> lock(Timer().lock);
  return bool(Timer().clock);
}

uint32_t KernlTimer::TargetTicks(float x, uint32_t rate) {
  volatile float p = float(rate) * x;
  // Written as a negated test so that a NaN product gives 0 too.
  if (!(p > 0.0f)) return 0;
  // 4294967040 is the largest float below 2^32. A larger product would not fit the cast, which is
  // undefined behaviour in C++.
  if (p >= 4294967040.0f) return 0xFFFFFFFFu;
  return uint32_t(p);
}

void KernlTimer::TimerWaitMicroseconds(EmotionEngineState& state) {
  Clock clock;
  Wait wait;
  {
    // Works on copies so that the lock is not held through a long wait.
    std::lock_guard<std::mutex> lock(Timer().lock);
    clock = Timer().clock;
    wait = Timer().wait;
  }
  if (!clock) GuestPark::Forever("tick_clock_absent", state.pc, nullptr);
  const float x = state.fpr[12];
  FastMem* mem = RecompAbi::Memory();
  // Without guest memory the rate is 0, so the deadline is the current tick.
  const uint32_t rate = mem != nullptr ? mem->Read32(state.Low(S::kA0) + 0x70) : 0;
  // The 64-bit sum keeps a large tick count from wrapping.
  const uint64_t deadline = clock() + TargetTicks(x, rate);
  Timer().last_deadline.store(deadline);
  // The clock decides, not the callable: a wait that returns early just goes round again.
  while (clock() < deadline) {
    if (!wait) GuestPark::Forever("tick_clock_stalled", state.pc, nullptr);
    wait(deadline);
  }
  state.SetLow(S::kV0, 1);
}

uint64_t KernlTimer::LastDeadline() { return Timer().last_deadline.load(); }

void KernlTimer::ResetForTest() {
  SetClock(nullptr, nullptr);
  Timer().last_deadline.store(0);
}

void KernlTimer::Register(SdkBindingManifest& manifest) {
  for (const char* name : {"InitTimer", "StartTimerSystemTime"}) manifest.Register("libkernl.a", name, &ReturnZero);
}

}  // namespace orvo::ee

namespace orvo {

// Declared with the clocks; defined here, with the kernel model's types it installs into.
void DerivedClocks::InstallKernelClocks(ee::SyscallTable& table, std::function<void(uint64_t)> wait) const {
  ee::KernlTimer::SetClock(KernelTimerClock(), std::move(wait));
  table.SetTickClock(SyscallTickClock());
}

}  // namespace orvo
