/*
 * Checks how a plan turns the progress of weighted stages into one rising fraction, and how
 * hashing a file reports through such a plan. A recorder supplies the two callbacks, one that
 * stores the reports and one that answers whether to stop. The tests enter stages, step through
 * them and compare the stored reports with fractions worked out by hand. Entering a stage reports
 * too, so the counts include those calls.
 */
#include "modtool/formats/progress.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <string>
#include <utility>
#include <vector>

#include "engine/hash/sha256.h"
#include "modtool/formats/files.h"

namespace qr::modimport::detail {
namespace {

// The callbacks capture this, so a Recorder must stay where it was built: a copy would still write
// to the first one. stop is read at each poll, so a test can set it in the middle of a plan.
struct Recorder {
  std::vector<std::pair<std::string, double>> reports;
  bool stop = false;
  Progress progress;
  Recorder() {
    progress.report = [this](const std::string& s, double f) { reports.emplace_back(s, f); };
    progress.cancel = [this] { return stop; };
  }
};

TEST(ProgressPlan, WeightsMapStagesOntoTheWhole) {
  Recorder r;
  Plan plan(r.progress, {{"unpack", 0.1}, {"compare", 0.9}});
  EXPECT_DOUBLE_EQ(plan.total, 1.0);
  plan.Enter(0);
  plan.Enter(1);
  ASSERT_TRUE(plan.Step(0.5));
  ASSERT_EQ(r.reports.size(), 3u);
  EXPECT_EQ(r.reports[0], std::make_pair(std::string("unpack"), 0.0));
  EXPECT_EQ(r.reports[1].first, "compare");
  EXPECT_DOUBLE_EQ(r.reports[1].second, 0.1);
  // The first stage's 0.1 plus half of the second's 0.9 gives 0.55.
  EXPECT_DOUBLE_EQ(r.reports[2].second, 0.55);
  // A step of 1.5 counts as 1; 1 or more always reports.
  ASSERT_TRUE(plan.Step(1.5));
  EXPECT_DOUBLE_EQ(r.reports.back().second, 1.0);
  ASSERT_TRUE(plan.Step(1.0));
  EXPECT_EQ(r.reports.size(), 5u);
}

TEST(ProgressPlan, SmallMovesAreNotReported) {
  Recorder r;
  Plan plan(r.progress, {{"hash", 1.0}});
  plan.Enter(0);
  ASSERT_EQ(r.reports.size(), 1u);
  EXPECT_TRUE(plan.Step(0.001));  // under 0.2 % of the whole: nothing
  EXPECT_EQ(r.reports.size(), 1u);
  EXPECT_TRUE(plan.Step(0.0025));
  EXPECT_EQ(r.reports.size(), 2u);
  // 0.003 is above 0.002 but just 0.0005 past the last report; the distance from that report is
  // what counts.
  EXPECT_TRUE(plan.Step(0.003));
  EXPECT_EQ(r.reports.size(), 2u);
  EXPECT_TRUE(plan.Step(0.0));  // zero always reports, and never lower than before
  ASSERT_EQ(r.reports.size(), 3u);
  EXPECT_DOUBLE_EQ(r.reports.back().second, 0.0025);
  EXPECT_TRUE(plan.Step(-1.0));  // a negative step only polls
  EXPECT_EQ(r.reports.size(), 3u);
}

TEST(ProgressPlan, ReportsNeverGoDown) {
  Recorder r;
  Plan plan(r.progress, {{"a", 1.0}, {"b", 1.0}, {"c", 3.0}});
  plan.Enter(2);
  ASSERT_TRUE(plan.Step(0.2));
  // The weights add up to 5. The two stages before give 2/5, and 0.2 of the third adds 0.2 * 3/5,
  // so 0.52. Going back to stage 0 would give 0 and then 0.2, and both are held at 0.52.
  EXPECT_DOUBLE_EQ(r.reports.back().second, 0.52);
  plan.Enter(0);
  EXPECT_EQ(r.reports.back().first, "a");
  EXPECT_DOUBLE_EQ(r.reports.back().second, 0.52);
  ASSERT_TRUE(plan.Step(1.0));
  EXPECT_DOUBLE_EQ(r.reports.back().second, 0.52);
  // Past the end of the list: nothing reported, steps go on.
  const size_t n = r.reports.size();
  plan.Enter(7);
  EXPECT_TRUE(plan.Step(0.5));
  EXPECT_EQ(r.reports.size(), n);
}

TEST(ProgressPlan, EmptyAndZeroWeights) {
  Recorder r;
  Plan empty(r.progress, {});
  // Weights that add up to nothing give a total of 1, so a share of the whole can still be worked
  // out.
  EXPECT_DOUBLE_EQ(empty.total, 1.0);
  empty.Enter(0);
  EXPECT_TRUE(empty.Step(0.5));
  EXPECT_TRUE(empty.Step(1.0));
  EXPECT_TRUE(r.reports.empty());

  Plan zeros(r.progress, {{"a", 0.0}, {"b", 0.0}});
  EXPECT_DOUBLE_EQ(zeros.total, 1.0);
  zeros.Enter(0);
  zeros.Step(1.0);
  zeros.Enter(1);
  zeros.Step(0.5);
  ASSERT_FALSE(r.reports.empty());
  for (const auto& rep : r.reports) EXPECT_DOUBLE_EQ(rep.second, 0.0);
}

TEST(ProgressPlan, Cancellation) {
  Recorder r;
  Plan plan(r.progress, {{"a", 1.0}, {"b", 1.0}});
  EXPECT_FALSE(plan.Cancelled());
  r.stop = true;
  plan.Enter(1);
  EXPECT_EQ(plan.stage, 1u);  // the stage changes, nothing is reported
  // done_before is in units of weight, not a fraction of the whole: the total here is 2.
  EXPECT_DOUBLE_EQ(plan.done_before, 1.0);
  EXPECT_TRUE(r.reports.empty());
  EXPECT_FALSE(plan.Step(0.5));
  EXPECT_FALSE(plan.Step(-1.0));
  EXPECT_FALSE(plan.Step(1.0));
  EXPECT_TRUE(plan.Cancelled());
  EXPECT_TRUE(r.reports.empty());

  Progress none;  // both callbacks empty
  Plan quiet(none, {{"a", 1.0}});
  quiet.Enter(0);
  EXPECT_TRUE(quiet.Step(0.5));
  EXPECT_FALSE(quiet.Cancelled());
  // The position is kept even when there is no callback to report it to.
  EXPECT_DOUBLE_EQ(quiet.last, 0.5);
}

}  // namespace
}  // namespace qr::modimport::detail

namespace qr::modimport::detail {
namespace {

TEST(ProgressPlan, FileSha256StepsPerPiece) {
  // mkdtemp writes the folder's name over the X characters, so this must be a writable array.
  char tmpl[] = "/tmp/qr-modtool-sha-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  // Three bytes more than 4 MiB make a second, tiny piece. Its report at 1.0 must come through
  // although it moves far less than 0.2 %.
  std::string bytes((4u << 20) + 3, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + (i >> 12));
  io::File big;
  ASSERT_TRUE(big.Create(dir + "/big"));
  ASSERT_TRUE(big.WriteAt(0, bytes.data(), bytes.size()));
  ASSERT_TRUE(big.Close());
  ASSERT_TRUE(io::WriteWhole(dir + "/empty", ""));

  Recorder r;
  Plan plan(r.progress, {{"reading", 1.0}});
  plan.Enter(0);
  std::string hex;
  ASSERT_TRUE(FileSha256(dir + "/big", &plan, &hex));
  EXPECT_EQ(hex, orvo::hash::Sha256::HexOf(bytes.data(), bytes.size()));
  ASSERT_EQ(r.reports.size(), 3u);  // the start, after the first piece, at the end
  EXPECT_DOUBLE_EQ(r.reports[1].second, double(4u << 20) / double(bytes.size()));
  EXPECT_DOUBLE_EQ(r.reports[2].second, 1.0);

  ASSERT_TRUE(FileSha256(dir + "/empty", nullptr, &hex));
  EXPECT_EQ(hex, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  hex = "kept";
  EXPECT_FALSE(FileSha256(dir + "/missing", nullptr, &hex));
  EXPECT_EQ(hex, "kept");
  // A cancel ends the hashing after the piece in hand.
  int asked = 0;
  Progress stopping;
  // Asks to stop at the first poll. The file has two pieces, so a count of 1 shows that hashing
  // did not go on to the second.
  stopping.cancel = [&asked] { return ++asked >= 1; };
  Plan stopped(stopping, {{"reading", 1.0}});
  EXPECT_FALSE(FileSha256(dir + "/big", &stopped, &hex));
  EXPECT_EQ(asked, 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qr::modimport::detail
