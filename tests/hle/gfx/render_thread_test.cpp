// The render thread and its job queue: inline without a thread, jobs before frames, the rate
// change with its presenter line, textures between pictures only when not paced, and stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hle/gfx/gfx.h"
#include "tests/fixtures/env_scope.h"
#include "tests/fixtures/gate.h"
#include "tests/fixtures/orve_draw_fake/orve_draw_fake.h"

namespace {

using qr::fixtures::Gate;

using qr::gfx::Gfx;

// Two render jobs in a row: the second runs in a turn that began after the first returned, so
// whatever was asked before the call has been applied at the top of a turn.
void Settle(Gfx& gfx) {
  gfx.OnRender([] {});
  gfx.OnRender([] {});
}

// Waits until the render thread has taken `n` frames.
void WaitFrames(Gfx& gfx, uint64_t n) {
  std::unique_lock<std::mutex> lock(gfx.mutex);
  gfx.done.wait(lock, [&] { return gfx.frames_taken >= n; });
}

// Spins until `value` is above 0 (at most 20 s).
void WaitAbove0(const std::atomic<int>& value) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (value.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
}

TEST(GfxRenderThread, WithoutThreadJobsRunInlineOnTheCaller) {
  Gfx gfx;
  const std::thread::id me = std::this_thread::get_id();
  std::thread::id on_render, posted;
  gfx.OnRender([&] { on_render = std::this_thread::get_id(); });
  gfx.PostRender([&] { posted = std::this_thread::get_id(); });
  EXPECT_EQ(on_render, me);
  EXPECT_EQ(posted, me);
  EXPECT_EQ(gfx.jobs_posted, 0u);
}

TEST(GfxRenderThread, JobsRunOnTheThreadAndNestedOnRenderRunsInline) {
  Gfx gfx;
  ASSERT_TRUE(gfx.StartRenderThread(nullptr));
  EXPECT_FALSE(gfx.StartRenderThread(nullptr));  // at most once
  std::thread::id outer, inner;
  bool inner_ran_first = false;
  gfx.OnRender([&] {
    outer = std::this_thread::get_id();
    bool ran = false;
    gfx.OnRender([&] {
      inner = std::this_thread::get_id();
      ran = true;
    });
    inner_ran_first = ran;
  });
  EXPECT_NE(outer, std::this_thread::get_id());
  EXPECT_EQ(inner, outer);
  EXPECT_TRUE(inner_ran_first);

  std::atomic<int> posted{0};
  for (int i = 0; i < 5; ++i) gfx.PostRender([&] { posted.fetch_add(1); });
  Settle(gfx);
  EXPECT_EQ(posted.load(), 5);
  std::lock_guard<std::mutex> lock(gfx.mutex);
  EXPECT_EQ(gfx.jobs_posted, gfx.jobs_run);
}

TEST(GfxRenderThread, JobsWaitingAtATurnRunBeforeAReadyFrame) {
  Gfx gfx;
  std::vector<std::string> order;  // render thread only
  gfx.steps.frame_step = [&](std::unique_lock<std::mutex>&) {
    order.push_back("frame " + std::to_string(gfx.ready.front()));
    gfx.free_slots.push_back(gfx.ready.front());
    gfx.ready.pop_front();
  };
  ASSERT_TRUE(gfx.StartRenderThread(nullptr));
  Gate gate;
  gfx.PostRender([&] {
    order.push_back("job a");
    gate.Wait();
  });
  gate.WaitEntered(1);
  {
    std::lock_guard<std::mutex> lock(gfx.mutex);
    ASSERT_EQ(gfx.free_slots.back(), 4);  // slot 4 is handed over first
    gfx.ready.push_back(gfx.free_slots.back());
    gfx.free_slots.pop_back();
  }
  gfx.work.notify_one();
  gfx.PostRender([&] { order.push_back("job b"); });
  gate.Open();
  WaitFrames(gfx, 1);
  EXPECT_EQ(order, (std::vector<std::string>{"job a", "job b", "frame 4"}));
  std::lock_guard<std::mutex> lock(gfx.mutex);
  EXPECT_EQ(gfx.frames_taken, 1u);
}

TEST(GfxRenderThread, RateChangePrintsOnePresenterLineAndResetsHistory) {
  struct Case {
    const char* label;
    bool interpolation;
    uint32_t rate;
    const char* line;
    bool interpolating;
  } cases[] = {
      {"interpolated", true, 3,
       "[qr.gfx] presenter: frame rate 144 (the frames between two pictures interpolated)\n", true},
      {"repeated", false, 4,
       "[qr.gfx] presenter: frame rate 240 (the newest picture repeated between pictures)\n",
       false},
      {"30 has no suffix", true, 0, "[qr.gfx] presenter: frame rate 30\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Gfx gfx;
    gfx.interpolation = c.interpolation;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(gfx.StartRenderThread(nullptr));
    Settle(gfx);
    const std::string first = testing::internal::GetCapturedStderr();
    EXPECT_NE(first.find("[qr.gfx] presenter: frame rate 60\n"), std::string::npos) << first;
    EXPECT_EQ(gfx.history_resets, 1u);

    testing::internal::CaptureStderr();
    gfx.SetFrameRate(c.rate);
    Settle(gfx);
    gfx.SetFrameRate(c.rate);  // the same index again: nothing
    Settle(gfx);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(gfx.history_resets, 2u);
    EXPECT_EQ(gfx.rows.Interpolating(), c.interpolating);
  }
}

// A new rate wakes the idle render thread itself: no picture or job comes to carry it, and
// each of many changes in a row is applied within two seconds.
TEST(GfxRenderThread, ANewRateIsAppliedWithoutAPictureOrAJob) {
  Gfx gfx;
  ASSERT_TRUE(gfx.StartRenderThread(nullptr));
  Settle(gfx);
  for (uint32_t i = 0; i < 200; ++i) {
    const uint32_t rate = i % 5;  // 30 .. 240; no picture on screen, so none paces
    gfx.SetFrameRate(rate);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    bool applied = false;
    while (!applied && std::chrono::steady_clock::now() < until) {
      {
        std::lock_guard<std::mutex> lock(gfx.mutex);
        applied = gfx.rate_in_force == rate;
      }
      if (!applied) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ASSERT_TRUE(applied) << "change " << i << " to rate " << rate << " was not applied";
  }
}

TEST(GfxRenderThread, TexturesBetweenPicturesOnlyWhenNotPaced) {
  for (uint32_t rate : {0u, 1u, 3u}) {
    SCOPED_TRACE(rate);
    Gfx gfx;
    std::atomic<int> made{0}, presents{0};
    gfx.steps.make_textures = [&](const std::function<bool()>&) {
      made.fetch_add(1);
      return false;
    };
    gfx.steps.current_has_edge = [] { return true; };
    gfx.steps.paced_present = [&](std::unique_lock<std::mutex>& lock) {
      presents.fetch_add(1);
      lock.unlock();  // a paced present sleeps to its slot with the mutex released
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      lock.lock();
    };
    gfx.requested_rate.store(rate);
    gfx.current = 2;  // a picture is on screen
    ASSERT_TRUE(gfx.StartRenderThread(nullptr));
    Settle(gfx);
    gfx.NoteTexturesReady();
    if (rate < 2) {
      WaitAbove0(made);
      EXPECT_EQ(made.load(), 1);
    } else {
      WaitAbove0(presents);
      for (int i = 0; i < 5; ++i) Settle(gfx);  // turns that would have made them
      EXPECT_EQ(made.load(), 0);
    }
    gfx.StopRenderThread();
    EXPECT_EQ(presents.load() > 0, rate >= 2);
  }
}

// The wait for the render thread's queue at exit: nothing to wait for without a thread, the
// deadline ends it while a job is still running, and it returns once the job has run.
TEST(GfxRenderThread, FinishPicturesWaitsForTheQueueUpToItsDeadline) {
  Gfx gfx;
  gfx.FinishPictures(60000);  // no render thread: returns at once
  ASSERT_TRUE(gfx.StartRenderThread(nullptr));
  Gate gate;
  std::atomic<bool> ran{false};
  gfx.PostRender([&] {
    gate.Wait();
    ran = true;
  });
  gate.WaitEntered(1);  // taken off the list and running
  gfx.FinishPictures(0);
  gfx.FinishPictures(30);
  EXPECT_FALSE(ran.load()) << "the deadlines passed with the job still running";
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.Open();
  });
  gfx.FinishPictures(60000);
  EXPECT_TRUE(ran.load()) << "returned once the job had run";
  opener.join();
  gfx.StopRenderThread();
}

TEST(GfxRenderThread, StopEndsTheWaitingThread) {
  for (bool paced : {false, true}) {
    SCOPED_TRACE(paced);
    Gfx gfx;
    std::atomic<int> presents{0};
    if (paced) {
      gfx.steps.current_has_edge = [] { return true; };
      gfx.steps.paced_present = [&](std::unique_lock<std::mutex>& lock) {
        presents.fetch_add(1);
        lock.unlock();  // uncapped: presents at once, with the mutex released meanwhile
        std::this_thread::yield();
        lock.lock();
      };
      gfx.requested_rate.store(5);
      gfx.current = 0;
    }
    ASSERT_TRUE(gfx.StartRenderThread(nullptr));
    Settle(gfx);
    if (paced) WaitAbove0(presents);
    gfx.StopRenderThread();  // hangs when the thread does not see stop
    EXPECT_FALSE(gfx.render_running.load());
    EXPECT_EQ(presents.load() > 0, paced);
    bool inline_ran = false;
    gfx.OnRender([&] { inline_ran = true; });  // after the stop: inline
    EXPECT_TRUE(inline_ran);
  }
}

TEST(GfxRenderThread, HoldsTheContextOnItsThreadUntilStop) {
  struct Case {
    const char* label;
    int32_t bind_result;
    bool line;
  } cases[] = {{"binds", 1, false}, {"does not bind", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const orve_draw_config config{512, 448, 0, 0, 1, "test", 0, 24, 0};
    orve_draw* device = orve_draw_create(&config);
    ASSERT_NE(device, nullptr);
    qr::fake_draw::SetBindResult(device, c.bind_result);
    testing::internal::CaptureStderr();
    {
      Gfx gfx;
      ASSERT_TRUE(gfx.StartRenderThread(device));
      Settle(gfx);
    }  // the state object's end stops the thread
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("[qr.gfx] render thread: the GL context did not bind\n") !=
                  std::string::npos,
              c.line)
        << err;
    const qr::fake_draw::Record r = qr::fake_draw::Snapshot(device);
    ASSERT_EQ(r.binds.size(), 2u);
    EXPECT_EQ(r.binds[0].first, 1);
    EXPECT_EQ(r.binds[1].first, 0);
    EXPECT_EQ(r.binds[0].second, r.binds[1].second);
    EXPECT_NE(r.binds[0].second, std::this_thread::get_id());
    orve_draw_destroy(device);
  }
}

TEST(GfxRenderThread, SummaryCarriesTheRenderThreadGroup) {
  Gfx gfx;
  gfx.render_wanted = true;
  gfx.counters.presents = 7;
  ASSERT_TRUE(gfx.StartRenderThread(nullptr));
  for (int i = 0; i < 2; ++i) {
    {
      std::lock_guard<std::mutex> lock(gfx.mutex);
      gfx.ready.push_back(gfx.free_slots.back());
      gfx.free_slots.pop_back();
    }
    gfx.work.notify_one();
    WaitFrames(gfx, i + 1);
  }
  gfx.StopRenderThread();
  const std::string line = gfx.SummaryLine();
  EXPECT_EQ(line.rfind("[qr.gfx] summary: presents 7 (with draws 0), vblanks 0,", 0), 0u);
  EXPECT_NE(line.find("; render thread on (frames 2, waits 0, 0.0 ms, max 0.0)\n"),
            std::string::npos)
      << line;
}

// The process's state object: its render thread stopped and free to start, no build pool, its
// switches not read and no device, before and after each test.
class GfxState : public testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  static void Clean() {
    Gfx& gfx = qr::gfx::State();
    gfx.AllowRestartForTesting();
    qr::gfx::testing::EndPool();  // the render thread's turns may have made it
    gfx.device = nullptr;
    qr::gfx::ResetOptionsForTesting();
  }
};

TEST_F(GfxState, ReadOptionsTakesTheSwitchesOnce) {
  {
    qr::fixtures::EnvScope thread("QR_GFX_RENDER_THREAD", "1");
    qr::fixtures::EnvScope join("QR_GFX_JOIN_BLENDED", "1x");
    qr::gfx::ReadOptions();
  }
  qr::fixtures::EnvScope thread("QR_GFX_RENDER_THREAD", "0");
  qr::gfx::ReadOptions();  // a second call reads nothing
  Gfx& gfx = qr::gfx::State();
  EXPECT_TRUE(gfx.render_wanted.load());
  EXPECT_TRUE(gfx.switches.render_thread);
  EXPECT_TRUE(gfx.rows.join_blended.load());
}

TEST_F(GfxState, VideoSettingsReachTheDeviceOnTheRenderThread) {
  const orve_draw_config config{512, 448, 0, 0, 1, "test", 0, 24, 0};
  orve_draw* device = orve_draw_create(&config);
  ASSERT_NE(device, nullptr);
  Gfx& gfx = qr::gfx::State();
  ASSERT_TRUE(gfx.StartRenderThread(device));
  qr::gfx::ApplyVideoSettings(device, 3, 8);
  qr::gfx::ApplyVideoSettings(nullptr, 1, 1);  // no device: nothing
  gfx.StopRenderThread();
  const qr::fake_draw::Record r = qr::fake_draw::Snapshot(device);
  const std::vector<std::pair<std::string, int32_t>> want = {{"video_texture_filter", 3},
                                                             {"video_anisotropy", 8}};
  EXPECT_EQ(r.options, want);
  orve_draw_destroy(device);
}

}  // namespace
