// The front's C surface for other subsystems over the recording draw device and the process's
// render thread: render jobs from and on the render thread, the wait for queued pictures, the
// census text and its truncation, the movie quads of one frame, CT16 and the exit summary's end,
// and the handheld GPU hooks.
#include "hle/gfx/host_hooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "hle/gfx/present_phases.h"
#include "tests/fixtures/gate.h"
#include "tests/fixtures/orve_draw_fake/orve_draw_fake.h"
#include "tests/hle/gfx/frame_fixture.h"

namespace qr::gfx {
namespace {

// Drives the C hooks that other subsystems call and checks their effects through the shared front
// state, the recording device and captured stderr. The fixture gives each test its front. The
// tests of jobs and waits also start a real render thread, while the census, movie quad and CT16
// tests run without one. Jobs get a plain pointer to data on the test's stack, so a test must not
// return before its job has finished.
class HostHooks : public FrameFixture {
 protected:
  // The process's render thread over a recording device.
  void StartRenderThread() {
    orve_draw* device = MakeDevice();
    // Must precede the start, as more than one test here starts the process's render thread. A
    // failed ASSERT below leaves only this helper, not the calling test.
    State().AllowRestartForTesting();
    ASSERT_TRUE(State().StartRenderThread(device));
  }
};

// Default-constructed ids stand for no thread, so a job that never ran can be told apart.
struct Threads {
  std::thread::id outer, inner;
};

TEST_F(HostHooks, OnRenderRunsOnTheRenderThreadAndAtOnceWhenCalledThere) {
  StartRenderThread();
  Threads t;
  // The results are read right after this call without a lock, which relies on it returning only
  // once the job has run.
  qr_graphics_on_render(
      [](void* data) {
        Threads* t = static_cast<Threads*>(data);
        t->outer = std::this_thread::get_id();
        // A second call from the render thread itself would wait on its own turn forever.
        qr_graphics_on_render(
            [](void* data) { static_cast<Threads*>(data)->inner = std::this_thread::get_id(); },
            data);
      },
      &t);
  // Checked first because two untouched ids would pass both comparisons below.
  EXPECT_NE(t.outer, std::thread::id());
  EXPECT_NE(t.outer, std::this_thread::get_id());
  EXPECT_EQ(t.inner, t.outer);
  qr_graphics_on_render(nullptr, nullptr);  // nothing to run
}

TEST_F(HostHooks, FinishPicturesWaitsForTheQueueToDrain) {
  qr_graphics_finish_pictures(500);  // no render thread: nothing to wait for
  StartRenderThread();
  fixtures::Gate gate;
  std::atomic<bool> ran{false};
  struct Job {
    fixtures::Gate* gate;
    std::atomic<bool>* ran;
  } job{&gate, &ran};
  // Posting does not wait for the job, so `job`, `gate` and `ran` must outlive it.
  qr_graphics_post_render(
      [](void* data) {
        Job* j = static_cast<Job*>(data);
        j->gate->Wait();
        j->ran->store(true);
      },
      &job);
  // From here the job is known to be running and held at the gate, not merely queued.
  gate.WaitEntered(1);
  qr_graphics_finish_pictures(0);  // returns at once, the job still waiting at the gate
  EXPECT_FALSE(ran.load());
  // The 20 ms delay lets the wait below begin before the gate opens, well inside its 500 limit.
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.Open();
  });
  qr_graphics_finish_pictures(500);
  EXPECT_TRUE(ran.load()) << "returned before the job had run";
  opener.join();
}

TEST_F(HostHooks, TheCensusIsCutToTheBufferAndNothingIsWrittenWithoutOne) {
  char small[8];
  std::memset(small, 'x', sizeof small);
  qr_graphics_present_census(small, sizeof small);
  // "present=" has eight characters; a buffer of eight keeps seven and the terminator.
  EXPECT_EQ(std::string(small), "present");
  char untouched[4] = {'x', 'x', 'x', 'x'};
  qr_graphics_present_census(untouched, 0);
  EXPECT_EQ(untouched[0], 'x');
  qr_graphics_present_census(nullptr, 100);
  char full[2048];
  qr_graphics_present_census(full, sizeof full);
  const std::string line = full;
  EXPECT_EQ(line, PresentCensusLine());
  EXPECT_EQ(line.rfind("present=", 0), 0u) << line;
  EXPECT_NE(line.find(" (pictures 0, presents 0, re-presented 0, latency max "), std::string::npos)
      << line;
  EXPECT_NE(line.find("; displacement checks 0 violations 0)"), std::string::npos) << line;
}

TEST_F(HostHooks, TheExitSummaryEndsWithTheCensusWithoutARenderThread) {
  MakeDevice();
  ASSERT_TRUE(EnsureDevice());
  ::testing::internal::CaptureStderr();
  State().PrintSummary();
  const std::string out = ::testing::internal::GetCapturedStderr();
  const size_t summary = out.find("[qr.gfx] summary: ");
  const size_t census = out.find("[qr.gfx] present=");
  // Both must be found before comparing: npos is the largest size_t, so a missing census would
  // pass the order check.
  ASSERT_NE(summary, std::string::npos) << out;
  ASSERT_NE(census, std::string::npos) << out;
  EXPECT_LT(summary, census);
  EXPECT_EQ(out.find('\n', census), out.size() - 1) << "the census is the last line: " << out;
}

TEST_F(HostHooks, MovieQuadsOfOneTextureMergeAndMarkTheFrame) {
  ASSERT_FALSE(Front().movie_picture);
  qr_graphics_record_movie_quad(9, 0, 0, 256, 224, 0, 0, 1, 0.5f);
  qr_graphics_record_movie_quad(9, 256, 224, 512, 448, 0, 0.5f, 1, 1);
  const Bucket& row = State().rows.row(27);
  ASSERT_EQ(row.live, 1u);
  const Draw& d = row.draws[0];
  // Six vertices a quad: index 6 is the second quad's first vertex, at x 256 and t 0.5, and index
  // 10 lies on its bottom edge, y 448.
  ASSERT_EQ(d.vertices.size(), 12u);
  EXPECT_EQ(d.state.texture, 9);
  EXPECT_EQ(d.vertices[6].x, 256.0f);
  EXPECT_EQ(d.vertices[6].t, 0.5f);
  EXPECT_EQ(d.vertices[10].y, 448.0f);
  EXPECT_TRUE(Front().movie_picture);
  qr_graphics_record_movie_quad(10, 0, 0, 1, 1, 0, 0, 1, 1);
  EXPECT_EQ(State().rows.row(27).live, 2u) << "another texture opens another Draw";
}

TEST_F(HostHooks, Ct16IsStoredAndSetOnTheDevice) {
  orve_draw* device = MakeDevice();
  EXPECT_EQ(qr_graphics_set_present_ct16(1), 1);
  EXPECT_EQ(qr_graphics_present_ct16(), 1);
  EXPECT_EQ(fake_draw::Count(device, "set_present_ct16"), 1u);
  ::testing::internal::CaptureStderr();
  // Returns 1 for a stored 0 too, so the result is not the stored value.
  EXPECT_EQ(qr_graphics_set_present_ct16(0), 1);
  const std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(qr_graphics_present_ct16(), 0);
  EXPECT_EQ(fake_draw::Count(device, "set_present_ct16"), 2u);
  // Capture began after the first set, so a line logged by that call is not in `out`.
  EXPECT_EQ(out.find("[qr.gfx] present:"), std::string::npos) << "logged once per process";
}

TEST(LuskGpu, TheHooksGiveNoFigures) {
  lusk_gpu::OnPresented();
  lusk_gpu::SampleGpuBusy();
  EXPECT_EQ(lusk_gpu::FramesInFlight(), 0xFFFFFFFFu);
  // Distinct non-zero values show that the outputs are left untouched.
  uint64_t submitted = 5, completed = 6;
  EXPECT_EQ(lusk_gpu::SceneFence(&submitted, &completed), 0);
  EXPECT_EQ(submitted, 5u);
  EXPECT_EQ(completed, 6u);
  EXPECT_TRUE(lusk_gpu::WindowLines(1.0).empty());
  // Here the outputs are overwritten with zero, and null is accepted for the figures not wanted.
  uint64_t buffers = 1, bytes = 3;
  lusk_gpu::AllocsSoFar(&buffers, nullptr, &bytes, nullptr);
  EXPECT_EQ(buffers, 0u);
  EXPECT_EQ(bytes, 0u);
}

}  // namespace
}  // namespace qr::gfx
