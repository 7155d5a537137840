// The frame slots between the game thread and the render thread, with the recording draw device:
// the order slots are used in, the fourth hand-over that waits behind a render thread holding two,
// the slot two frames back freed with its retired meshes, frames drawn without the send flag or
// skipped for the harness, the paced presents of a single frame above 60 pictures a second, and
// whole frames from the game's imports through a running render thread.
#include "hle/gfx/frame_slots.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Two sent frames at 144 pictures a second with the interpolation switch on: slot 3 the
// previous picture, slot 4 the current one, each with one vertex run of the same key.
class InterpolatedPresents : public FrameSlots {
 protected:
  void Pictures(uint64_t picture) {
    for (int number : {3, 4}) {
      State().slots[number].rows[3].draws.clear();
      State().slots[number].items.clear();
      Frame& f = Filled(number, true);
      f.rows[3].draws[0].tag = {0x5150, 2, 2, 0};
      // The whole run 20 px further right in the newer picture.
      for (orve_draw_vertex& v : f.rows[3].draws[0].vertices) v.x += number == 3 ? 10.0f : 30.0f;
      f.has_edge = true;
      // An edge ahead of now: the fraction is 0 whenever the present runs.
      f.edge_ns = orvo::orve::PresentPacer::NowNs() + 10'000'000'000;
      f.picture = number == 3 ? picture - 1 : picture;
    }
    Gfx& g = State();
    g.pacer.SetRate(orvo::orve::PresentPacer::k144);
    g.rate_in_force = 3;
    g.interpolation = true;
    g.current = 4;
    g.previous = 3;
  }
};

TEST_F(InterpolatedPresents, TheInterpolatedPictureIsDumpedAndDiagnosed) {
  fixtures::EnvScope dir("QR_GFX_DUMP_DIR", "/dumps");
  fixtures::EnvScope dump("QR_GFX_DUMP_INTERP", "1");
  fixtures::EnvScope diag("QR_GFX_INTERP_DIAG", "1");
  fixtures::EnvScope to("QR_GFX_DUMP_TO", "600");
  FreshDevice();
  Pictures(600);
  ::testing::internal::CaptureStderr();
  {
    std::unique_lock<std::mutex> lock(State().mutex);
    PacedPresent(lock);
  }
  const std::string lines = ::testing::internal::GetCapturedStderr();
  const fake_draw::Record r = fake_draw::Snapshot(device_);
  ASSERT_EQ(r.submitted.size(), 1u);
  EXPECT_EQ(r.submitted[0].vertices[1].x, 10.0f) << "fraction 0: the older picture's place";
  EXPECT_EQ(r.written, std::vector<std::string>{"/dumps/frame_000600_i000.ppm"});
  EXPECT_EQ(Presenter().interpolated, 1u);
  EXPECT_NE(lines.find("[qr.gfx.interp] slot: picture 600 edge yes age "), std::string::npos)
      << lines;
  const char* const wanted[] = {
      "[qr.gfx.interp] picture 600 fraction-1 check: 3 vertices re-projected, worst 0.000 px "
      "(item 0 v 0 | no matrices; tag 5150 count 3)\n",
      "[qr.gfx.interp] picture 600 items: rigid 0 vertex runs 1 untagged 0 (splitting 0)\n",
      "[qr.gfx.interp]   vertex run 5150 part 2 count 3\n",
      "[qr.gfx.interp] picture 600 fraction 0.000 interpolated: rigid 0 vertices 1 newest 0 ",
  };
  size_t at = 0;
  for (const char* w : wanted) {
    const size_t found = lines.find(w, at);
    EXPECT_NE(found, std::string::npos) << "in order: " << w << "\n" << lines;
    if (found != std::string::npos) at = found;
  }

  // Past QR_GFX_DUMP_TO and off the diagnostic multiples: drawn, neither dumped nor diagnosed
  // but for the counters line.
  fake_draw::Clear(device_);
  Pictures(601);
  ::testing::internal::CaptureStderr();
  {
    std::unique_lock<std::mutex> lock(State().mutex);
    PacedPresent(lock);
  }
  const std::string later = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fake_draw::Snapshot(device_).written.empty());
  EXPECT_EQ(later.find("fraction-1 check"), std::string::npos) << later;
  EXPECT_EQ(later.find("vertex run 5150"), std::string::npos) << later;
  EXPECT_NE(later.find("[qr.gfx.interp] picture 601 items: "), std::string::npos) << later;
}

// The displacement checks are a diagnostic: the front's start has the presenter's interpolator
// run them only when QR_GFX_INTERP_CHECK or QR_GFX_INTERP_DIAG asks, and the census counts them.
TEST_F(InterpolatedPresents, TheDisplacementChecksRunOnlyWhenSwitchedOn) {
  const struct {
    const char* name;
    const char* check;
    const char* diag;
    bool checked;
  } cases[] = {
      {"neither switch", nullptr, nullptr, false},
      {"QR_GFX_INTERP_CHECK", "1", nullptr, true},
      {"QR_GFX_INTERP_CHECK=0", "0", nullptr, false},
      {"QR_GFX_INTERP_DIAG", nullptr, "1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::EnvScope check("QR_GFX_INTERP_CHECK", c.check);
    fixtures::EnvScope diag("QR_GFX_INTERP_DIAG", c.diag);
    FreshDevice();
    ResetOptionsForTesting();  // the front's start as in the program, the checks at their default
    ReadOptions();
    ::testing::internal::CaptureStderr();
    Pictures(601);
    for (int i = 0; i < 3; ++i) {  // the same pair each time: its moving run is checked
      std::unique_lock<std::mutex> lock(State().mutex);
      PacedPresent(lock);
    }
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Presenter().interpolated, 3u);
    const std::string census = PresentCensusLine();
    if (c.checked) {
      EXPECT_EQ(census.find("displacement checks 0 "), std::string::npos) << census;
      EXPECT_NE(census.find("displacement checks "), std::string::npos) << census;
    } else {
      EXPECT_NE(census.find("; displacement checks 0 violations 0)"), std::string::npos)
          << census;
    }
  }
}

// The probe: at 144 pictures a second each frame step after the first draws the picture halfway
// between the previous frame and the new one into the capture and writes it.
TEST_F(FrameSlots, TheInterpolationProbeWritesTheHalfwayPictureOnlyWhenAllItNeedsIsThere) {
  const struct {
    const char* name;
    const char* probe;
    const char* dir;
    bool previous_sent;
    const char* dump_to;
    bool written;
  } cases[] = {
      {"everything there", "1", "/probe", true, "0", true},
      {"the probe off", nullptr, "/probe", true, "0", false},
      {"no dump folder", "1", nullptr, true, "0", false},
      {"the previous frame not sent", "1", "/probe", false, "0", false},
      {"past the dump range", "1", "/probe", true, "1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::EnvScope probe("QR_GFX_INTERP_PROBE", c.probe);
    fixtures::EnvScope dir("QR_GFX_DUMP_DIR", c.dir);
    fixtures::EnvScope to("QR_GFX_DUMP_TO", c.dump_to);
    FreshDevice();
    for (int i = 0; i < 2; ++i) {
      State().rows.NewDraw(3, orve_draw_state{}).vertices.resize(3);
      HandOver(i == 1 || c.previous_sent, 1, uint64_t(i));
    }
    Gfx& g = State();
    g.rate_in_force = 3;
    g.pacer.SetRate(orvo::orve::PresentPacer::k144);
    g.last_submitted = 4;
    ::testing::internal::CaptureStderr();
    {
      std::unique_lock<std::mutex> lock(g.mutex);
      FrameStep(lock);
      fake_draw::Clear(device_);
      FrameStep(lock);
    }
    ::testing::internal::GetCapturedStderr();
    const fake_draw::Record r = fake_draw::Snapshot(device_);
    const std::vector<std::string> want =
        c.written ? std::vector<std::string>{"/probe/frame_000002_i500.ppm"}
                  : std::vector<std::string>{};
    EXPECT_EQ(r.written, want);
    EXPECT_EQ(r.presents, 0u) << "above 60 a second only the paced presents show pictures";
    if (c.written) {
      EXPECT_EQ(LastSubmittedSlot(), -1) << "the target holds the probe's picture";
      EXPECT_EQ(std::count(r.calls.begin(), r.calls.end(), "capture_frame"), 2)
          << "the frame's own capture, then the probe's";
    }
  }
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
