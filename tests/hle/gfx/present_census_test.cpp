// The present census and the presenter's figures: gaps over a field, the scale A/B switch, the
// interpolation items of a frame, the hand-over latency estimate and the paced fraction.
#include "hle/gfx/present_census.h"

#include <gtest/gtest.h>

#include <vector>

#include "hle/gfx/build_pool.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/presenter.h"
#include "tests/fixtures/env_scope.h"

namespace qr::gfx {
namespace {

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
  EXPECT_NE(w.Line().find("1 of 2 gaps over a field"), std::string::npos) << w.Line();
}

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
  const std::vector<std::pair<uint64_t, int32_t>> expected = {
      {100, 1}, {200, 2}, {300, 1}, {400, 2}};
  EXPECT_EQ(changes, expected);
  ScaleAb off(0);
  EXPECT_FALSE(off.Step(100, 2, &wanted));
}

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
  rows.SwapRows(copy);
  std::vector<orvo::orve::InterpItem> items;
  BuildInterpItems(copy, &items);
  BuildInterpItems(copy, &items);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].state, &copy[3].draws[0].state);
  EXPECT_EQ(items[1].state->texture, 7);
  EXPECT_EQ(items[1].count, 3u);
  EXPECT_TRUE(items[2].particle);
  EXPECT_EQ(items[0].matrices, nullptr);
}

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
  late.Add(-5);
  late.Add(-5);
  late.Add(-5);
  EXPECT_EQ(late.estimate(), kFieldNs);
}

TEST(PacedFraction, FractionsAreClampedAndSnapped) {
  const struct {
    double computed;
    double expected;
  } cases[] = {{0.5, 0.5}, {0.975, 1.0}, {1.4, 1.0}, {-0.3, 0.0}, {0.969, 0.969}};
  for (const auto& c : cases) {
    const int64_t now = 1000000000 + int64_t(c.computed * double(kFieldNs));
    EXPECT_NEAR(PacedFraction(now, 0, 1000000000), c.expected, 1e-6) << c.computed;
  }
  EXPECT_NEAR(PacedFraction(2 * kFieldNs, kFieldNs, kFieldNs / 2), 0.5, 1e-6)
      << "the latency estimate is taken off";
}

TEST(NotePresented, TheFirstPresentPrintsNothingEvenOnAnInterval) {
  fixtures::EnvScope every("QR_GFX_SUMMARY_EVERY", "1");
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
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  testing::ResetPresentCensus();
  testing::ResetFrameFront();
}

}  // namespace
}  // namespace qr::gfx
