// The present census and the presenter's figures: gaps over a field, the scale A/B switch, the
// interpolation items of a frame, the hand-over latency estimate and the paced fraction.
#include "hle/gfx/present_census.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/gl_census.h"
#include "hle/gfx/build_pool.h"
#include "hle/gfx/frame_hooks.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/presenter.h"
#include "tests/fixtures/env_scope.h"

namespace qr::gfx {
namespace {

// Works out the limit with no rounding in the way: the first gap runs from 0.0, so the difference
// is 17.666666666666668 itself and a strict comparison must refuse it. The next gap of 17.7 ms is
// over. That time is a rounded sum, hence the comparison of the longest gap as nearly equal
// doubles.
TEST(PaceWindow, AGapOverAFieldIsLongerThanOneFieldAndAMillisecond) {
  PaceWindow w;
  w.Note(1, 0.0, 0, 0);
  EXPECT_FALSE(w.HasGap()) << "the first present only starts the window";
  w.Note(2, 17.666666666666668, 1, 1);
  EXPECT_EQ(w.gaps_over_field(), 0u) << "exactly 17.666666666666668 ms is not over";
  w.Note(3, 17.666666666666668 + 17.7, 1, 1);
  EXPECT_EQ(w.gaps_over_field(), 1u);
  EXPECT_TRUE(w.HasGap());
  EXPECT_DOUBLE_EQ(w.longest_gap_ms(), 17.7);
  EXPECT_NE(w.Line().find("presents 1-3"), std::string::npos) << w.Line();
  // Three presents enclose two gaps, so the total in the line is one less than the number of
  // presents.
  EXPECT_NE(w.Line().find("1 of 2 gaps over a field"), std::string::npos) << w.Line();
}

// The pool's times are running totals, so the line takes the difference since the window started
// and divides by the presents after the first: (40 - 10) / 2 = 15.00 ms built and (10 - 4) / 2 =
// 3.00 ms waited.
TEST(PaceWindow, TheBuildPoolsTimesAreThoseOfTheWindowPerPresent) {
  PaceWindow w;
  w.Note(5, 0.0, 0, 0, 10.0, 4.0);  // the pool's totals when the window starts
  w.Note(6, 16.0, 0, 0, 25.0, 5.0);
  w.Note(7, 32.0, 0, 0, 40.0, 10.0);
  EXPECT_NE(w.Line(40.0, 10.0).find("; builds 15.00 ms (waited on 3.00)\n"), std::string::npos)
      << w.Line(40.0, 10.0);
}

// The caller applies each change and passes the new scale back in. At present 200 both the scale
// and the last wanted value are 1, so the 2 has to come from what the switch remembered of the
// first scale.
TEST(ScaleAb, PeriodsAlternateBetweenOneAndTheFirstScale) {
  ScaleAb ab(100);
  int32_t scale = 2, wanted = 0;
  std::vector<std::pair<uint64_t, int32_t>> changes;
  for (uint64_t p = 1; p <= 450; ++p) {
    if (ab.Step(p, scale, &wanted)) {
      scale = wanted;
      changes.emplace_back(p, wanted);
    }
  }
  // Changes fall on multiples of the period only; 450 lies inside the fifth period and adds
  // nothing.
  const std::vector<std::pair<uint64_t, int32_t>> expected = {
      {100, 1}, {200, 2}, {300, 1}, {400, 2}};
  EXPECT_EQ(changes, expected);
  // A period of 0 turns the switch off, even at present 100, which was a boundary above.
  ScaleAb off(0);
  EXPECT_FALSE(off.Step(100, 2, &wanted));
}

// Items come out in row order, then in draw order within a row: two from row 3, then the particle
// draw from row 20. The two draws of row 3 differ only in texture, which tells them apart below.
TEST(InterpItems, AFramesDrawsAreListedOnce) {
  Buckets rows;
  orve_draw_state a{}, b{};
  b.texture = 7;
  for (const auto& [row, state] : {std::pair{3u, a}, std::pair{3u, b}, std::pair{20u, a}}) {
    Draw& d = rows.NewDraw(row, state);
    d.vertices.resize(3);
    d.particle = row == 20;
  }
  Bucket copy[kRows];
  // After the swap the draws live in the copy, and the items point into it, so the copy must
  // outlive the list.
  rows.SwapRows(copy);
  std::vector<orvo::orve::InterpItem> items;
  BuildInterpItems(copy, &items);
  // The second call must replace the list, not add to it: 3 items, not 6.
  BuildInterpItems(copy, &items);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].state, &copy[3].draws[0].state);
  EXPECT_EQ(items[1].state->texture, 7);
  EXPECT_EQ(items[1].count, 3u);
  EXPECT_TRUE(items[2].particle);
  EXPECT_EQ(items[0].matrices, nullptr);
}

// The position is the sample count times 9 / 10, rounded down and counted from 0 in sorted order:
// 10 samples give 9, and 64 give 57, which is 37 + 57 = 94 thousand.
TEST(LatencyWindow, TheEstimateIsThe90thPercentileOfTheLast64) {
  LatencyWindow ten;
  for (int i = 1; i <= 10; ++i) ten.Add(int64_t(i) * 1000);
  EXPECT_EQ(ten.estimate(), 10000) << "of 10 samples position 9: the largest";
  LatencyWindow many;
  for (int i = 1; i <= 100; ++i) many.Add(int64_t(i) * 1000);
  // The last 64 are 37..100 thousand; position 57 of them is 94 thousand.
  EXPECT_EQ(many.estimate(), 94000);
  LatencyWindow late;
  late.Add(50000000);
  EXPECT_EQ(late.estimate(), kFieldNs) << "at most one field";
  // Negative samples can't pull the estimate down here: even with all three kept, position 4 * 9 /
  // 10 = 3 is still the largest sample, cut to one field again.
  late.Add(-5);
  late.Add(-5);
  late.Add(-5);
  EXPECT_EQ(late.estimate(), kFieldNs);
}

// The fraction is the time since the third argument, less the second, in fields. It is held to
// 0..1, and a value just short of 1 becomes 1: 0.975 snaps, while 0.969 stays as it is.
TEST(PacedFraction, FractionsAreClampedAndSnapped) {
  const struct {
    double computed;
    double expected;
  } cases[] = {{0.5, 0.5}, {0.975, 1.0}, {1.4, 1.0}, {-0.3, 0.0}, {0.969, 0.969}};
  for (const auto& c : cases) {
    // The cast drops less than a nanosecond, which the tolerance of 1e-6 of a field absorbs.
    const int64_t now = 1000000000 + int64_t(c.computed * double(kFieldNs));
    EXPECT_NEAR(PacedFraction(now, 0, 1000000000), c.expected, 1e-6) << c.computed;
  }
  // In fields: 2 - 1 - 0.5 = 0.5.
  EXPECT_NEAR(PacedFraction(2 * kFieldNs, kFieldNs, kFieldNs / 2), 0.5, 1e-6)
      << "the latency estimate is taken off";
}

// Present 1 falls on an interval of 1 but has no gap to report yet, so the first pace line covers
// presents 1-2.
TEST(NotePresented, TheFirstPresentPrintsNothingEvenOnAnInterval) {
  fixtures::EnvScope every("QR_GFX_SUMMARY_EVERY", "1");
  // The counts outlive a test, so they are reset on both sides; the numbers expected below rely on
  // starting from zero.
  testing::ResetFrameFront();
  testing::ResetPresentCensus();
  ::testing::internal::CaptureStderr();
  NotePresented();
  const std::string first = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(first.find("[qr.gfx] pace"), std::string::npos) << first;
  ::testing::internal::CaptureStderr();
  NotePresented();
  const std::string second = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(second.find("[qr.gfx] pace: presents 1-2"), std::string::npos) << second;
  // The space after the 2 keeps a count such as 20 from matching.
  EXPECT_NE(second.find("[qr.gfx] summary: presents 2 "), std::string::npos)
      << "the summary follows every interval's census: " << second;
  EXPECT_EQ(PresentCount(), 2u);
  testing::ResetPresentCensus();
  testing::ResetFrameFront();
}

TEST(NotePresented, AnIntervalOfZeroPrintsNoCensus) {
  fixtures::EnvScope every("QR_GFX_SUMMARY_EVERY", "0");
  testing::ResetFrameFront();
  testing::ResetPresentCensus();
  Builds();  // a present starts the build pool: its line is not the census's
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 5; ++i) NotePresented();
  // The whole captured text is compared, so a line from any source would fail this; that is why
  // the pool is started before the capture.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  testing::ResetPresentCensus();
  testing::ResetFrameFront();
  testing::EndPool();  // its workers end with the test
}

// Switched off, the line is printed even with nothing counted; switched on, it is empty until a
// frame has been examined.
TEST(SkyCensusLine, OffOrTheMovedFramesWithTheirFlushReasons) {
  EXPECT_EQ(SkyCensusLine(false, SkyStatistics{}),
            "[qr.gfx] the sky after the opaque scene: off (QR_GFX_SKY_LAST=0)\n");
  EXPECT_EQ(SkyCensusLine(true, SkyStatistics{}), "") << "no frame examined since the last line";
  // With no frame moved the averages must read 0.0, not the result of a division by zero, and the
  // list of reasons is a dash.
  SkyStatistics none;
  none.examined = 5;
  none.without_pattern = 5;
  EXPECT_EQ(SkyCensusLine(true, none),
            "[qr.gfx] the sky after the opaque scene (QR_GFX_SKY_LAST): 0 of 5 frames (5 without "
            "the sky + depth reset pattern); per moved frame 0.0 sky layers drawn after 0.0 scene "
            "draws, at z 0 with a GEQUAL test: shaded only where nothing opaque covers them; "
            "drawn before: -\n");
  // The averages are per moved frame, not per examined one: 20 / 8 = 2.5 layers and 100 / 8 = 12.5
  // draws.
  SkyStatistics sky;
  sky.examined = 10;
  sky.without_pattern = 2;
  sky.moved = 8;
  sky.layers = 20;
  sky.scene_draws = 100;
  // The slot number selects the wording, and slots at zero are left out. The three counts add up
  // to the 8 moved frames.
  sky.reasons[0] = 5;
  sky.reasons[4] = 2;
  sky.reasons[11] = 1;
  EXPECT_EQ(SkyCensusLine(true, sky),
            "[qr.gfx] the sky after the opaque scene (QR_GFX_SKY_LAST): 8 of 10 frames (2 without "
            "the sky + depth reset pattern); per moved frame 2.5 sky layers drawn after 12.5 scene "
            "draws, at z 0 with a GEQUAL test: shaded only where nothing opaque covers them; "
            "drawn before: the frame's end 5, a blended draw 2, a depth near the far value 1\n");
}

// The census prints the PS2 fragment programs' draws per present only when the back end's counts
// moved since its last line.
TEST(NotePresented, TheFragmentProgramLineFollowsTheBackEndsCounts) {
  fixtures::EnvScope every("QR_GFX_SUMMARY_EVERY", "2");
  testing::ResetFrameFront();
  testing::ResetPresentCensus();
  // Two presents make one whole interval of 2, so each call returns the text of exactly one
  // census.
  auto census = [] {
    ::testing::internal::CaptureStderr();
    NotePresented();
    NotePresented();
    return ::testing::internal::GetCapturedStderr();
  };
  census();  // the counts as they stand are the starting point
  // Spread over the two presents of the next interval: 30 / 2 = 15.0 fast and 5 / 2 = 2.5 full.
  orvo::render::CensusAdd(orvo::render::g_gl_census.fast_draws, 30);
  orvo::render::CensusAdd(orvo::render::g_gl_census.full_draws, 5);
  const std::string moved = census();
  EXPECT_NE(moved.find("[qr.gfx] PS2 fragment programs per present (QR_GFX_PS2_FAST): fast 15.0, "
                       "full 2.5 draws\n"),
            std::string::npos)
      << moved;
  const std::string still = census();
  EXPECT_EQ(still.find("PS2 fragment programs"), std::string::npos) << still;
  // The pace line shows that the census did run, so the missing program line means unchanged
  // counts.
  EXPECT_NE(still.find("[qr.gfx] pace: "), std::string::npos) << still;
  testing::ResetPresentCensus();
  testing::ResetFrameFront();
}

}  // namespace
}  // namespace qr::gfx
