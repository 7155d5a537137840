// The loading-period hook "loads": while the game shows a loading screen with disc speed
// "device", the stream service reads at the device's speed; one line per loading period.
#include <chrono>

#include "engine/base/notice.h"
#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/clock/clock.h"
#include "hle/diag/harness.h"
#include "hle/load/load_accounting.h"
#include "hle/stream/stream_service.h"

namespace qr::loading {
namespace {

constexpr uint32_t kLoadingTitle = 6;
constexpr uint32_t kLoadingLevel = 9;

struct Period {
  bool open = false;
  uint32_t state = 0;
  bool device = false;
  uint64_t first = 0;
  double start_s = 0;
  uint64_t device_reads = 0;
  uint64_t device_bytes = 0;
  double device_ms = 0;
  uint64_t reads_done = 0;
};

Period g_period;
bool g_device_speed = false;

double NowS() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Periods open only in the two loading screens.
const char* StateName(uint32_t state) {
  return state == kLoadingTitle ? "LoadingTitle" : state == kLoadingLevel ? "LoadingLevel" : "?";
}

void Close(uint64_t n) {
  const stream::StreamService& s = stream::Service();
  if (g_period.device) {
    orvo::notice::Printf(
        "[qr.load] %s @%llu-%llu: %llu boundaries in %.3f s at the device's speed: %llu reads, "
        "%.1f MB (%.1f ms reading in the calls); LoadReadsDone 1 to the loader %llu times\n",
        StateName(g_period.state), (unsigned long long)g_period.first, (unsigned long long)n,
        (unsigned long long)(n - g_period.first), NowS() - g_period.start_s,
        (unsigned long long)(s.report().device_reads - g_period.device_reads),
        double(s.report().device_bytes - g_period.device_bytes) / 1e6,
        s.report().device_ms - g_period.device_ms, (unsigned long long)g_period.reads_done);
  } else {
    orvo::notice::Printf("[qr.load] %s @%llu-%llu: %llu boundaries in %.3f s at the console's pace\n",
                         StateName(g_period.state), (unsigned long long)g_period.first,
                         (unsigned long long)n, (unsigned long long)(n - g_period.first),
                         NowS() - g_period.start_s);
  }
  g_period.open = false;
}

}  // namespace

void CountReadsDone() { g_period.reads_done += 1; }

void Install(Clock* clock) {
  g_period = Period{};
  g_device_speed = false;
  Clock& target = clock != nullptr ? *clock : Services::Get().clock();
  target.AddBoundaryHook("loads", [](uint64_t n) { OnBoundary(n); });
  orvo::notice::Printf(
      "[quillrun] loads: %s\n",
      GetSettings().disc_speed_device
          ? "the disc at the device's speed behind the loading picture, the loader on as soon as "
            "its reads are in (disc.speed = device)"
          : "the disc at the console's pace (disc.speed = console: the modelled DVD and the "
            "loader's waits)");
}

void OnBoundary(uint64_t n) {
  uint32_t state = 0;
  const bool read = harness::ReadGameState(&state, nullptr, nullptr);
  const bool loading = read && (state == kLoadingTitle || state == kLoadingLevel);
  const bool device = loading && GetSettings().disc_speed_device;
  bool keep = false;
  if (g_period.open && g_period.first > n) {
    g_period.open = false;  // the count went back (a savestate was loaded): no line
  } else if (g_period.open) {
    if (loading && state == g_period.state) {
      keep = true;
    } else {
      Close(n);
    }
  }
  if (!keep && loading) {
    const stream::StreamService& s = stream::Service();
    g_period = Period{true, state, device, n, NowS(), s.report().device_reads,
                      s.report().device_bytes, s.report().device_ms, 0};
  }
  if (device != g_device_speed) {
    g_device_speed = device;
    stream::Service().SetLoading(device);
  }
}

bool DeviceSpeed() { return g_device_speed; }

bool ReadsDone() { return g_device_speed && stream::Service().pendings_count() == 0; }

namespace testing {
void Reset() {
  g_period = Period{};
  g_device_speed = false;
}
}  // namespace testing

}  // namespace qr::loading

namespace qr::loading {
void CountReadsDone();
}

namespace qr {

int32_t orve_system_load_reads_done() {
  if (!loading::ReadsDone()) return 0;
  loading::CountReadsDone();
  return 1;
}

}  // namespace qr
