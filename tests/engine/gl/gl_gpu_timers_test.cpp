/*
 * Drives the phase timers through whole frames and checks which GL queries they begin, when
 * results are read and what text comes out. Five of the tests pass in a ControlledSync, which
 * counts the queries and lets the test choose when results are ready and what they hold; the last
 * one uses real GL. A frame is a run of Mark calls, each with a phase and the running count of
 * issued work, closed by EndFrame. SetMode has to come before the first Mark, because a new object
 * is off. Lines then prints the window and empties it.
 */
#include "engine/gl/gl_gpu_timers.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/gl/gl_api.h"
#include "tests/fixtures/gl/controlled_sync.h"
#include "tests/fixtures/gl/gl_test.h"

namespace {

using orvo::render::GlGpuTimers;

TEST(GlGpuTimers, ModesAndNames) {
  struct Case {
    int32_t value;
    bool tile;
    int32_t mode;
  } cases[] = {{1, true, 3}, {1, false, 2}, {7, false, 3}, {-2, true, 0}, {2, true, 2}, {0, false, 0}};
  for (const Case& c : cases) {
    GlGpuTimers t;
    t.SetMode(c.value, c.tile);
    EXPECT_EQ(t.mode(), c.mode) << c.value << (c.tile ? " tile-based" : "");
  }
  EXPECT_STREQ(GlGpuTimers::Name(4), "volumes");
  EXPECT_STREQ(GlGpuTimers::Name(10), "?");
  EXPECT_STREQ(GlGpuTimers::ModeName(3), "cut where the frame's render pass ends");
  EXPECT_STREQ(GlGpuTimers::ModeName(1), "off");
}

TEST(GlGpuTimers, OffDoesNothing) {
  qr::fixtures::ControlledSync sync;
  GlGpuTimers t(&sync);
  t.Mark(2, 1);
  t.EndFrame(2);
  EXPECT_EQ(sync.begins, 0u);
  EXPECT_EQ(t.Lines(16.0), "");
}

TEST(GlGpuTimers, WaitPhaseStartsNoQuery) {
  qr::fixtures::ControlledSync sync;
  GlGpuTimers t(&sync);
  t.SetMode(2, false);
  // Phases 9, 11 and -1 all leave the query count at 0, so the first real phase below starts from
  // nothing. That phase begins two queries at once, one for samples and one for time.
  t.Mark(9, 0);
  t.Mark(11, 0);
  t.Mark(-1, 0);
  EXPECT_EQ(sync.begins, 0u);
  EXPECT_EQ(t.Lines(16.0), "") << "nothing read and nothing ended";
  t.Mark(2, 0);
  EXPECT_EQ(sync.begins, 2u) << "samples and time";
  t.Mark(2, 1);
  EXPECT_EQ(sync.begins, 2u) << "the current phase with its query running";
}

TEST(GlGpuTimers, LateResultsWaitAndTheNinthFrameDropsOne) {
  qr::fixtures::ControlledSync sync;
  GlGpuTimers t(&sync);
  t.SetMode(1, false);
  // Results never become ready here, so each ended frame keeps its slot. Frames 0 to 7 fill eight
  // slots with two queries each, 16 in all, and frame 8 takes slot 0 back, which drops the oldest
  // frame instead of waiting for it.
  for (int frame = 0; frame < 9; ++frame) {
    t.Mark(2, uint64_t(2 * frame));
    t.EndFrame(uint64_t(2 * frame + 1));
  }
  EXPECT_EQ(t.waiting(), 8u);
  EXPECT_EQ(t.frames_dropped(), 1u);
  EXPECT_EQ(t.frames_read(), 0u);
  // Query names are pooled per slot: the ninth frame reused slot 0's two.
  EXPECT_EQ(sync.queries_made, 16u);
  sync.results_ready = true;
  // No phase was marked since the last EndFrame, so this call adds no frame of its own and only
  // collects the eight that wait.
  t.EndFrame(100);
  EXPECT_EQ(t.waiting(), 0u);
  EXPECT_EQ(t.frames_read(), 8u);
}

// Three phases in one frame with known results, read at the frame end.
TEST(GlGpuTimers, ReportLines) {
  qr::fixtures::ControlledSync sync;
  sync.results_ready = true;
  GlGpuTimers t(&sync);
  t.SetMode(2, false);
  t.Mark(2, 0);          // scene: time query 2, samples 1
  t.AddFill(2, 2e6, 10);
  t.Mark(4, 5);          // volumes: work moved during scene
  t.AddFill(4, 1e6, 3);
  t.Mark(6, 5);          // copies: no work during volumes, so its segment is still credited
  t.AddFill(6, 5e5, 2);
  // Keys are query names in the order they were made: odd ones count samples, even ones hold
  // nanoseconds. Name 4 is the time of volumes, 1500000 ns or 1.50 ms, and name 3 its samples,
  // 1.00 Mpx. Name 5, the samples of copies, has no entry and prints as 0.00 passed.
  sync.values = {{2, 4000000}, {4, 1500000}, {6, 500000}, {1, 3000000}, {3, 1000000}};
  t.EndFrame(9);
  ASSERT_EQ(t.frames_read(), 1u);
  const std::string lines = t.Lines(16.67);
  const std::string want_phases =
      "[qr.gfx] gpu phases per frame (QR_GFX_GPU_TIMERS, cut at every phase): scene 4.00, "
      "volumes 1.50 (3.0 draws), copies 0.50 (2.0, 0.50 Mpx) ms; total 6.00 of 16.67 ms wall "
      "(1 frames read, 0 dropped)\n";
  const std::string want_worst =
      "[qr.gfx] gpu worst frame of the window: 6.00 ms = scene 4.00, volumes 1.50, copies 0.50; "
      "Mpx passed: scene 3.00, volumes 1.00\n";
  const std::string want_fill =
      "[qr.gfx] gpu fill per frame (Mpx; passed = fragments through the depth / stencil tests): "
      "scene 2.00 drawn 3.00 passed, volumes 1.00 drawn 1.00 passed (3.0 draws), copies 0.50 "
      "drawn 0.00 passed (2.0 passes)\n";
  // The phase line must open the report, while the later lines may stand anywhere after it.
  EXPECT_EQ(lines.substr(0, want_phases.size()), want_phases) << lines;
  EXPECT_NE(lines.find(want_worst), std::string::npos) << lines;
  EXPECT_NE(lines.find(want_fill), std::string::npos) << lines;
  EXPECT_NE(lines.find("[qr.gfx] gl cpu per frame (the drawing thread, ms):"), std::string::npos);
  EXPECT_EQ(lines.back(), '\n');
  EXPECT_EQ(t.Lines(16.67), "") << "a new window starts from zero";
}

TEST(GlGpuTimers, PassEndModeSharesOneSegmentAcrossPhases) {
  qr::fixtures::ControlledSync sync;
  sync.results_ready = true;
  // Every query returns 2 ms, so the number of segments can be read off the printed times.
  sync.default_value = 2000000;
  GlGpuTimers t(&sync);
  t.SetMode(3, true);
  t.Mark(1, 0);
  t.Mark(2, 1);  // sky issued work; the time query goes on
  t.Break(2);    // a framebuffer change: scene's work closes the segment "sky+scene"
  t.Mark(7, 2);
  // Two segments come out of three phases: sky and scene share one query and one 2.00, since no
  // framebuffer change came between them, and hud gets the other.
  t.EndFrame(2);  // hud issued nothing: its segment is still credited to hud
  const std::string lines = t.Lines(10.0);
  EXPECT_NE(lines.find("sky+scene 2.00, hud 2.00 ms"), std::string::npos) << lines;
}

using GlGpuTimersOnGl = qr::fixtures::GlTest;

TEST_F(GlGpuTimersOnGl, OneRealFrameGivesItsLines) {
  GlGpuTimers t;
  t.SetMode(1, false);
  t.Mark(0, 0);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  t.Mark(8, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  t.EndFrame(2);
  // Waits until the GPU is done, so that the results are available when the next EndFrame asks for
  // them.
  glFinish();
  t.EndFrame(2);  // reads the finished frame
  EXPECT_EQ(t.frames_read(), 1u);
  const std::string lines = t.Lines(16.0);
  EXPECT_NE(lines.find("[qr.gfx] gpu phases per frame (QR_GFX_GPU_TIMERS, cut at every phase): "
                       "clear "),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("(1 frames read, 0 dropped)"), std::string::npos) << lines;
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
