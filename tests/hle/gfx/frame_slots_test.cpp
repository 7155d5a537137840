// The frame slots between the game thread and the render thread, with the recording draw device:
// the order slots are used in, the fourth hand-over that waits behind a render thread holding two,
// the slot two frames back freed with its retired meshes, frames drawn without the send flag or
// skipped for the harness, the paced presents of a single frame above 60 pictures a second, and
// whole frames from the game's imports through a running render thread.
#include "hle/gfx/frame_slots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/gl/orve_draw.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/frame_imports.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/present_census.h"
#include "hle/gfx/present_phases.h"
#include "hle/gfx/submission.h"
#include "tests/fixtures/env_scope.h"
#include "tests/fixtures/orve_draw_fake/orve_draw_fake.h"
#include "tests/hle/gfx/frame_fixture.h"

namespace qr::gfx {
namespace {

class FrameSlots : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    MakeDevice();
  }
  std::vector<int> Ready() {
    Gfx& g = State();
    std::lock_guard<std::mutex> lock(g.mutex);
    return std::vector<int>(g.ready.begin(), g.ready.end());
  }
  // Puts one triangle in row 3 of slot `number` and makes it a 512 x 448 frame.
  Frame& Filled(int number, bool send) {
    Frame& f = State().slots[number];
    f.number = number;
    f.send = send;
    f.width = 512;
    f.height = 448;
    Draw& d = f.rows[3].draws.emplace_back();
    d.vertices.resize(3);
    f.rows[3].live = 1;
    return f;
  }
};

TEST_F(FrameSlots, TheFirstFiveHandOversUseSlotsFourToZero) {
  for (int i = 0; i < 5; ++i) {
    State().rows.NewDraw(2, orve_draw_state{}).vertices.resize(3);  // the frame's one draw
    HandOver(true, 1, uint64_t(i));
    EXPECT_EQ(State().rows.row(2).live, 0u) << "the live rows are the slot's old, empty ones";
  }
  EXPECT_EQ(Ready(), (std::vector<int>{4, 3, 2, 1, 0}));
  EXPECT_EQ(State().slots[4].picture, 1u);
  EXPECT_EQ(State().slots[4].rows[2].live, 1u);
  EXPECT_EQ(State().slots[0].picture, 5u);
  EXPECT_EQ(State().slots[0].boundary, 5u);
}

TEST_F(FrameSlots, BehindARenderThreadHoldingTwoSlotsTheFourthHandOverWaits) {
  Gfx& g = State();
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    g.free_slots = {2, 3, 4};  // 0 and 1 are the current and previous pictures
    g.current = 0;
    g.previous = 1;
  }
  for (int i = 0; i < 3; ++i) HandOver(true, 1, uint64_t(i));
  std::atomic<bool> passed{false};
  std::thread fourth([&] {
    HandOver(true, 2, 3);
    passed = true;
  });
  {
    // The fourth waits until the render thread frees a slot (here: slot 1, two frames back).
    std::unique_lock<std::mutex> lock(g.mutex);
    while (g.handover_waits == 0) {
      lock.unlock();
      std::this_thread::yield();
      lock.lock();
    }
    EXPECT_FALSE(passed.load());
    g.free_slots.push_back(1);
    g.done.notify_all();
  }
  fourth.join();
  EXPECT_TRUE(passed.load());
  EXPECT_EQ(Ready(), (std::vector<int>{4, 3, 2, 1}));
  EXPECT_EQ(g.handover_waits, 1u);
}

TEST_F(FrameSlots, TheFrameStepFreesTheSlotTwoFramesBackWithItsMeshes) {
  const orve_draw_mesh_vertex vertices[3] = {};
  std::vector<uint32_t> meshes;
  for (int i = 0; i < 3; ++i) {
    meshes.push_back(orve_draw_mesh_create(device_, vertices, 3));
    RetireMesh(meshes.back());  // released while frame i was built
    HandOver(true, 1, uint64_t(i));
  }
  Gfx& g = State();
  g.rate_in_force = 1;
  g.pacer.SetRate(orvo::orve::PresentPacer::k60);
  std::unique_lock<std::mutex> lock(g.mutex);
  FrameStep(lock);
  FrameStep(lock);
  EXPECT_TRUE(fake_draw::Snapshot(device_).destroyed_meshes.empty())
      << "frames 1 and 2 may still be on the screen";
  FrameStep(lock);
  EXPECT_EQ(fake_draw::Snapshot(device_).destroyed_meshes, std::vector<uint32_t>{meshes[0]});
  EXPECT_EQ(g.current, 2);
  EXPECT_EQ(g.previous, 3);
  EXPECT_EQ(g.free_slots, (std::vector<int>{0, 1, 4}));
  lock.unlock();
  EXPECT_EQ(fake_draw::Snapshot(device_).presents, 3u) << "60 pictures a second: each shown";
}

TEST_F(FrameSlots, FramesWithoutTheSendFlagOrSkippedForTheHarness) {
  Frame& f = Filled(2, false);
  RenderFrame(f, 0);
  fake_draw::Record r = fake_draw::Snapshot(device_);
  EXPECT_TRUE(r.submitted.empty()) << "presented without a submission";
  EXPECT_EQ(r.presents, 1u);
  EXPECT_EQ(LastSubmittedSlot(), 2);

  f.send = true;
  fake_draw::Clear(device_);
  RenderFrame(f, 2);  // the harness is not armed: skipped
  r = fake_draw::Snapshot(device_);
  EXPECT_TRUE(r.calls.empty());
  EXPECT_EQ(LastSubmittedSlot(), -1);
}

TEST_F(FrameSlots, OneFrameAtRate144IsSubmittedOnceThenPresentedAgain) {
  Gfx& g = State();
  Frame& f = Filled(4, true);
  f.has_edge = true;
  f.edge_ns = orvo::orve::PresentPacer::NowNs();
  std::unique_lock<std::mutex> lock(g.mutex);
  g.pacer.SetRate(orvo::orve::PresentPacer::k144);
  g.current = 4;
  for (int i = 0; i < 3; ++i) PacedPresent(lock);
  lock.unlock();
  const fake_draw::Record r = fake_draw::Snapshot(device_);
  EXPECT_EQ(r.submitted.size(), 1u);
  EXPECT_EQ(r.presents, 3u);
  EXPECT_EQ(Presenter().repeats, 2u);
  EXPECT_EQ(PresentCount(), 3u);
  const std::string census = PresentCensusLine();
  EXPECT_EQ(census.rfind("present=", 0), 0u) << census;
  EXPECT_NE(census.find("presents 3, re-presented 2,"), std::string::npos) << census;
}

// Whole frames through the game's imports with the render thread running.
class FramesOnTheRenderThread : public FrameFixture {
 protected:
  void PutI32(uint32_t address, int32_t v) { std::memcpy(At(address), &v, 4); }
};

TEST_F(FramesOnTheRenderThread, TheRenderThreadDrawsAndPresentsEveryHandedOverFrame) {
  fixtures::EnvScope thread("QR_GFX_RENDER_THREAD", "1");
  Reset();
  ::testing::internal::CaptureStderr();
  orve_graphics_start_renderer(448, 0);
  Gfx& g = State();
  orve_draw* device = g.device;
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(g.render_running.load());
  constexpr uint32_t kStart = 0x30000;
  const int32_t start[6] = {1792, 1824, 512, 448, 512, 448};
  for (int i = 0; i < 6; ++i) PutI32(kStart + 4 * i, start[i]);
  At(kStart + 27)[0] = 1;  // clear the colour
  constexpr int kFrames = 4;
  for (int i = 0; i < kFrames; ++i) {
    orve_graphics_start_frame(kStart);
    orve_graphics_present(1);
  }
  for (int spins = 0; PresentCount() < kFrames && spins < 5000; ++spins) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  g.StopRenderThread();
  const std::string lines = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(lines.find(", render thread on\n"), std::string::npos) << lines;
  const fake_draw::Record r = fake_draw::Snapshot(device);
  EXPECT_EQ(r.presents, uint64_t(kFrames));
  EXPECT_EQ(r.submitted.size(), size_t(kFrames)) << "each frame's clear quad";
  EXPECT_EQ(qr_graphics_vblanks(), uint64_t(kFrames));
  ASSERT_GE(r.binds.size(), 2u);
  EXPECT_EQ(r.binds[0].first, 0) << "the game thread lets the context go";
  EXPECT_EQ(r.binds[1].first, 1);
  EXPECT_NE(r.binds[1].second, std::this_thread::get_id()) << "the render thread takes it";
  const std::vector<std::pair<std::string, int32_t>> options = {{"video_texture_filter", 0},
                                                                {"video_anisotropy", 1}};
  EXPECT_EQ(r.options, options);
}

// Waits up to five seconds for `done` to hold.
template <class F>
bool Eventually(F done) {
  for (int spins = 0; spins < 5000; ++spins) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

TEST_F(FramesOnTheRenderThread, TheInterpolationSwitchReachesThePresenterAtItsNextTurn) {
  fixtures::EnvScope thread("QR_GFX_RENDER_THREAD", "1");
  Reset();
  ::testing::internal::CaptureStderr();
  orve_graphics_start_renderer(448, 0);
  ASSERT_TRUE(State().render_running.load());
  SetFrameRate(3);
  EXPECT_TRUE(Eventually([] {
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().rate_in_force == 3;
  }));
  EXPECT_FALSE(Interpolating()) << "144 pictures a second, the newest repeated";
  SetInterpolation(true);
  EXPECT_TRUE(Eventually([] { return Interpolating(); }));
  SetInterpolation(false);
  EXPECT_TRUE(Eventually([] { return !Interpolating(); }));
  State().StopRenderThread();
  const std::string lines = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(lines.find("[qr.gfx] presenter: frame rate 144 (the frames between two pictures "
                       "interpolated)\n"),
            std::string::npos)
      << lines;
}

}  // namespace
}  // namespace qr::gfx
