// The machine benchmark QR_PROF_BENCH asks for: what the host's everyday operations cost, printed
// once at start on the game thread before anything is sampled.
#include <cfenv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "engine/base/notice.h"
#include "hle/diag/prof.h"
#include "hle/diag/prof_state.h"

namespace qr::prof {
namespace {

// Sums every measure's results so that the compiler keeps each loop.
struct Check {
  unsigned long long value = 0;  // wraps rather than overflows
};

template <typename Op>
void Measure(const char* label, int count, Op op) {
  const uint64_t start = state::NowMicros();
  for (int i = 0; i < count; ++i) op(i);
  const long long elapsed = (long long)(state::NowMicros() - start);
  const state::HostRounding rounding;  // the measures ran in the game thread's own mode
  orvo::notice::Printf("[qr.prof] bench: %-44s %9.1f ns/op (%d ops, %lld us)\n", label,
                       double(elapsed) * 1000.0 / count, count, elapsed);
}

void MeasureTime(Check& check) {
  Measure("timer (sceKernelGetProcessTimeWide / steady)", 20'000,
          [&](int) { check.value += state::NowMicros(); });
  Measure("std::chrono::steady_clock::now", 20'000, [&](int) {
    check.value += uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  });
}

void MeasureAllocation(Check& check) {
  for (const auto& [label, base] :
       {std::pair{"malloc(48) + free", 48}, std::pair{"malloc(320) + free", 320}}) {
    Measure(label, 20'000, [&, base = base](int i) {
      void* volatile p = std::malloc(size_t(base + (i & 7)));
      check.value += p != nullptr;
      std::free(p);
    });
  }
  Measure("std::function(224-byte capture) + call + destroy", 20'000, [&](int i) {
    struct Capture {
      long long words[28];
    } capture{};
    capture.words[i % 28] = i;
    std::function<long long()> f = [capture] { return capture.words[0] + capture.words[27]; };
    check.value += uint64_t(f());
  });
  std::mutex mutex;
  Measure("std::mutex lock + unlock", 20'000, [&](int) {
    mutex.lock();
    ++check.value;
    mutex.unlock();
  });
}

void MeasureFloatingPoint(Check& check) {
  Measure("fegetenv + fesetenv", 20'000, [&](int) {
    fenv_t env;
    check.value += uint64_t(fegetenv(&env) + fesetenv(&env));
  });
  Measure("fegetround + fesetround x2", 20'000, [&](int) {
    const int mode = fegetround();
    check.value += uint64_t(fesetround(FE_TOWARDZERO) + fesetround(mode));
  });
  double x = 1;
  Measure("float multiply-add (1 op, dependent)", 1'000'000, [&](int) { x = x * 1.0001 + 0.5; });
  check.value += x > 0;
  volatile long long sum = 0;
  Measure("integer add (1 op, dependent, volatile)", 1'000'000, [&](int i) { sum = sum + i; });
  check.value += uint64_t(sum);
  double y = 3;
  Measure("float divide", 200'000, [&](int i) { y = 1.0 / (y + double(i & 3)); });
  check.value += uint64_t(y * 1000);
}

}  // namespace

void RunMachineBench() {
  Check check;
  MeasureTime(check);
  MeasureAllocation(check);
  MeasureFloatingPoint(check);
  orvo::notice::Printf("[qr.prof] bench done (%lld)\n", (long long)check.value);
}

}  // namespace qr::prof
