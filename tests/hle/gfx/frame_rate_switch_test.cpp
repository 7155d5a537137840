// Frame-rate changes while a play-mode game hands its pictures to the render thread: the game's
// frames (a cleared frame each) go through its imports, the clock's pacer gives their field edges,
// spinning threads keep the cores busy, and the game has fired fields of its own without the
// pacer, as parks that time out on a loaded machine do. After every change of rate, made through
// the options page or the presenter's own call, a picture handed over after it reaches the screen
// within a few boundaries; a change of rate around a resize of the frame or the end of the window
// ends cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "engine/orve/present_pacer.h"
#include "hle/app/services.h"
#include "hle/clock/clock.h"
#include "hle/clock/clock_impl.h"
#include "hle/display/display.h"
#include "hle/gfx/frame_imports.h"
#include "tests/fixtures/env_scope.h"
#include "tests/fixtures/orve_draw_fake/orve_draw_fake.h"
#include "tests/hle/gfx/frame_fixture.h"

namespace qr::gfx {
namespace {

using orvo::orve::PresentPacer;

constexpr uint32_t kFrameStart = 0x30000;
// The most boundaries a change of rate may take before a picture handed over after it is shown.
constexpr int kMostBoundaries = 45;

// Threads that spin until the end of their scope, one for every other core (at least two).
class BusyMachine {
 public:
  BusyMachine() {
    const unsigned n = std::max(2u, std::thread::hardware_concurrency() / 2);
    for (unsigned i = 0; i < n; ++i) {
      spinners_.emplace_back([this] {
        volatile uint64_t sum = 0;
        while (!stop_.load(std::memory_order_relaxed)) sum = sum + 1;
      });
    }
  }
  ~BusyMachine() {
    stop_ = true;
    for (std::thread& t : spinners_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> spinners_;
};

// Runs `f` on a thread of its own and waits for it at most `limit`. A step still running then
// cannot be joined: the run ends here with the step's name, where a hang would never end.
template <class F>
void EndsWithin(std::chrono::milliseconds limit, const char* step, F f) {
  std::packaged_task<void()> task(f);
  std::future<void> ended = task.get_future();
  std::thread runner(std::move(task));
  if (ended.wait_for(limit) != std::future_status::ready) {
    // On standard output: the test holds standard error for the lines it reads.
    std::printf("%s did not end within %lld ms\n", step, static_cast<long long>(limit.count()));
    std::fflush(stdout);
    std::abort();
  }
  runner.join();
}

class RateSwitches : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    settings_.deterministic = false;  // the clock's pacer gives each picture its field edge
    SetSettings(settings_);
    Services::ResetForTest();
    Reset();
    ::testing::internal::CaptureStderr();
    orve_graphics_start_renderer(448, 0);
    Gfx& g = State();
    device_ = g.device;  // the fixture destroys it
    ASSERT_NE(device_, nullptr);
    ASSERT_TRUE(g.render_running.load());
    const int32_t start[6] = {1792, 1824, 512, 448, 512, 448};
    std::memcpy(At(kFrameStart), start, sizeof start);
    At(kFrameStart + 27)[0] = 1;  // the frame is cleared with its colour
  }
  void TearDown() override {
    State().StopRenderThread();
    lines_ += ::testing::internal::GetCapturedStderr();
    display::testing::ResetDisplay();
    FrameFixture::TearDown();
  }

  // One game frame: its picture (number handed_over_) handed over, then the boundary, which
  // parks until the pacer's next field edge.
  void GameFrame() {
    ++handed_over_;
    orve_graphics_start_frame(kFrameStart);
    orve_graphics_present(1);
  }

  // Fields the game fires itself with no pacer tick, as a park that timed out does.
  void FieldsWithoutThePacer(int n) {
    orvo::TickSync& sync = Services::Get().clock().impl().sync;
    for (int i = 0; i < n; ++i) sync.FireInline(orvo::TickSync::kBoundary);
  }

  // The game frames until a picture handed over after `after` has been presented; the frames
  // it took, or -1 when kMostBoundaries passed without one.
  int FramesUntilANewPictureIsShown(uint64_t after) {
    Gfx& g = State();
    uint64_t presents_then = 0;
    bool current_is_new = false;
    for (int n = 1; n <= kMostBoundaries; ++n) {
      GameFrame();
      if (!current_is_new) {
        std::lock_guard<std::mutex> lock(g.mutex);
        current_is_new = g.current >= 0 && g.slots[g.current].picture > after;
        // A present from here on shows the current picture or a newer one.
        presents_then = fake_draw::Count(device_, "present");
      } else if (fake_draw::Count(device_, "present") > presents_then) {
        return n;
      }
    }
    return -1;
  }

  uint64_t handed_over_ = 0;
  std::string lines_;
  fixtures::EnvScope render_thread_{"QR_GFX_RENDER_THREAD", "1"};
};

TEST_F(RateSwitches, NewPicturesAreShownAfterEveryChangeOfRate) {
  BusyMachine busy;
  for (int i = 0; i < 10; ++i) GameFrame();
  FieldsWithoutThePacer(12);
  // 0 30, 1 60, 2 120, 3 144, 4 240.
  const uint32_t rates[] = {2, 3, 4, 1, 4, 2, 1, 3, 2, 4, 3, 1, 0, 2};
  for (size_t i = 0; i < std::size(rates); ++i) {
    const uint32_t rate = rates[i];
    const bool page = i % 2 == 0;
    const std::string name = PresentPacer::Name(PresentPacer::Rate(rate));
    SCOPED_TRACE(name + (page ? " through the options page" : " through the presenter's call"));
    FieldsWithoutThePacer(2);  // the machine stays loaded: the game goes on ahead of the pacer
    const uint64_t before = handed_over_;
    if (page) {
      display::Set(4, rate);
    } else {
      SetFrameRate(int32_t(rate));
    }
    EXPECT_NE(FramesUntilANewPictureIsShown(before), -1)
        << "no picture handed over after the change was shown within " << kMostBoundaries
        << " boundaries";
    for (int n = 0; n < 6; ++n) GameFrame();  // a few pictures at the new rate
  }
  State().StopRenderThread();
  lines_ = ::testing::internal::GetCapturedStderr();
  ::testing::internal::CaptureStderr();
  // Each change of rate was applied, in order.
  size_t at = 0;
  for (uint32_t rate : rates) {
    const std::string line = std::string("[qr.gfx] presenter: frame rate ") +
                             PresentPacer::Name(PresentPacer::Rate(rate));
    const size_t found = lines_.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << " in order\n" << lines_;
    if (found != std::string::npos) at = found + line.size();
  }
}

TEST_F(RateSwitches, AChangeOfRateAroundAResizeOrTheWindowsEndEndsCleanly) {
  BusyMachine busy;
  for (int i = 0; i < 4; ++i) GameFrame();
  FieldsWithoutThePacer(12);
  // A new renderer height resizes the frame on the render thread, the game waiting for it, with
  // the rate changed just before, and pictures go on being shown after it.
  const struct {
    uint32_t rate;
    uint32_t height;
  } resizes[] = {{4, 512}, {2, 448}, {3, 480}, {1, 448}, {4, 448}};
  for (const auto& r : resizes) {
    SCOPED_TRACE(r.height);
    SetFrameRate(int32_t(r.rate));
    const uint64_t before = handed_over_;
    EndsWithin(std::chrono::milliseconds(2000), "the resize of the frame",
               [&] { orve_graphics_start_renderer(r.height, 0); });
    EXPECT_NE(FramesUntilANewPictureIsShown(before), -1) << "after the resize";
  }
  EXPECT_EQ(fake_draw::Snapshot(device_).frame_height, 448);

  // The window's end (the program stops the render thread) just after a change of rate, from a
  // paced rate to another and from a paced rate to 60, and once more after the change to 60 has
  // been applied (the thread back in its untimed wait): the thread ends at once, and a change
  // asked for afterwards is only stored.
  Gfx& g = State();
  const struct {
    uint32_t from, to;
    bool applied;
  } ends[] = {{4, 2, false}, {2, 1, false}, {2, 1, true}};
  for (const auto& e : ends) {
    SCOPED_TRACE(std::to_string(e.to) + (e.applied ? " applied" : " just asked for"));
    if (!g.render_running.load()) {
      g.AllowRestartForTesting();
      {
        // As at the program's start: the thread fills the free stack with every slot.
        std::lock_guard<std::mutex> lock(g.mutex);
        g.ready.clear();
        g.current = g.previous = -1;
      }
      ASSERT_TRUE(g.StartRenderThread(device_));
    }
    SetFrameRate(int32_t(e.from));
    for (int i = 0; i < 3; ++i) GameFrame();
    SetFrameRate(int32_t(e.to));
    for (int spins = 0; e.applied && spins < 2000; ++spins) {
      {
        std::lock_guard<std::mutex> lock(g.mutex);
        if (g.rate_in_force == e.to && g.ready.empty()) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (e.applied) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EndsWithin(std::chrono::milliseconds(2000), "the render thread's stop",
               [&] { g.StopRenderThread(); });
    EXPECT_FALSE(g.render_running.load());
  }
  EndsWithin(std::chrono::milliseconds(2000), "a change of rate after the stop",
             [&] { SetFrameRate(3); });
  EXPECT_EQ(g.requested_rate.load(), 3u);
  bool inline_ran = false;
  g.OnRender([&] { inline_ran = true; });
  EXPECT_TRUE(inline_ran) << "with the thread gone, render jobs run on the caller";
}

}  // namespace
}  // namespace qr::gfx
