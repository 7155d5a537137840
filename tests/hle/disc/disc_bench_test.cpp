/*
 * Checks the start-up read benchmark and the census lines that sum up disc activity. The benchmark
 * runs against a PatternVolume that records its reads, so their positions and sizes can be
 * compared exactly. The line builders get hand-filled counters, and the last test goes through the
 * real counters, which outlive a test and so are reset around it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/base/env.h"
#include "hle/disc/disc_bench.h"
#include "hle/disc/io.h"
#include "hle/disc/reader_thread.h"
#include "tests/hle/disc/reader_fixture.h"

namespace qr {
namespace {

using readertest::PatternVolume;
constexpr uint64_t MiB = 1024 * 1024;

// The benchmark declines before touching the volume, so a small image costs no reads.
TEST(Bench, SmallImagesAreNotBenched) {
  PatternVolume volume(40 * MiB);
  io::BenchResult result;
  EXPECT_FALSE(io::RunBench(&volume, &result));
  EXPECT_TRUE(volume.Reads().empty());
}

TEST(Bench, ReadsThreeSizesAcrossTheImage) {
  const uint64_t image = 96 * MiB + 12345;
  PatternVolume volume(image);
  io::BenchResult result;
  ASSERT_TRUE(io::RunBench(&volume, &result));
  const auto reads = volume.Reads();
  ASSERT_EQ(reads.size(), 11u);
  // Eleven reads cut the image into twelve steps, which keeps them off both ends. The step here is
  // 8389636, and the first read is rounded down to a sector boundary at 4096 * 2048 = 8388608.
  const uint64_t step = image / 12;
  for (size_t i = 0; i < reads.size(); ++i) {
    const uint64_t size = i < 6 ? 0x10000 : i < 9 ? 0x40000 : 0x100000;
    EXPECT_EQ(reads[i], std::make_pair(step * (i + 1) / 2048 * 2048, size)) << i;
  }
  EXPECT_EQ(result.bytes[0], 6u * 0x10000);
  EXPECT_EQ(result.bytes[1], 3u * 0x40000);
  EXPECT_EQ(result.bytes[2], 2u * 0x100000);
}

// 393216 bytes in 60 ms is 6.25 MB/s, printed as 6.2, and 60 ms over 6 reads is 10.0 ms. A time of
// 0 must print 0.0 MB/s instead of dividing by zero.
TEST(Bench, Line) {
  io::BenchResult r;
  r.bytes[0] = 6 * 65536;
  r.ms[0] = 60;
  r.bytes[1] = 3 * 262144;
  r.ms[1] = 0;
  r.bytes[2] = 2 * MiB;
  r.ms[2] = 1000;
  r.total_ms = 1061.4;
  EXPECT_EQ(io::BenchLine(r),
            "[qr.io] card: 64 KB reads 6.2 MB/s (10.0 ms a read), 256 KB reads 0.0 MB/s (0.0 ms), 1 MB reads 2.0 "
            "MB/s (500.0 ms); 1061 ms once at start-up (QR_DISC_BENCH=0 skips it)\n");
}

// Counts and times are printed as now minus before: 15 - 10 gives 5 reads submitted. Maxima and
// held bytes are printed as they stand, so the larger maxima in before must not show up.
TEST(Census, LinesPrintDifferencesAndWhatStands) {
  io::Counters before;
  before.submitted = 10;
  before.largest_wait_ms = 99;
  before.queue_max = 50;
  before.bucket_waits[0] = 1;
  before.bucket_ms[0] = 1;
  // Starting from a copy makes the difference 0 for the counters not set below.
  io::Counters now = before;
  now.submitted = 15;
  now.from_cache = 2;
  now.card_reads = 4;
  now.card_bytes = 3 * MiB / 2;
  now.card_ms = 12.4;
  now.waits = 3;
  now.wait_ms = 7.25;
  now.largest_wait_ms = 5;  // printed as it stands
  now.queue_max = 7;
  now.bucket_waits[0] = 3;  // stream landings
  now.bucket_ms[0] = 4;
  now.bucket_waits[2] = 1;  // the movie thread
  now.bucket_ms[2] = 2;
  now.bucket_waits[4] = 2;  // polls
  now.bucket_ms[4] = 1.5;
  now.linked_chunks_made = 1;
  // With the one read that waited on a piece this makes the 5 reads served in the second line.
  now.served_from_extents = 4;
  now.waited_on_piece = 1;
  now.held_now = 2 * MiB;
  now.linked_held_now = MiB;
  now.held_max = 3 * MiB;
  EXPECT_EQ(io::CensusLine1(now, before, 0, 0),
            "[qr.io] presents 0-0: 5 reads submitted (2 from the read-ahead cache, 0 read on the calling thread), 4 "
            "card reads 1.5 MB in 12 ms on the reader thread, 0 read-aheads; the callers waited 3 times 7.2 ms (max "
            "5.0 ms, 0 over 2 ms, 0 fallbacks); queue max 7; put ahead of read-aheads / later pieces 0 (passing 0), "
            "done before their read-ahead 0, found in a span when reached 0\n");
  EXPECT_EQ(io::CensusLine2(now, before, 0, 0, 32 * MiB),
            "[qr.io] presents 0-0: the game waited for the card 2 times, 3.0 ms (stream landings 2, 3.0 ms; music "
            "windows 0, 0.0 ms; other 0, 0.0 ms; and behind the loading picture, within the frames' time, 2 polls "
            "1.5 ms), the movie thread 1 times 2.0 ms; read ahead: 1 linked chunks and 0 archive-entry windows made "
            "(0 refused by the budget), 0.0 MB read in them, 5 reads served from them (1 of those waited on a "
            "piece), 0 let go of (0 unread); held now 2.0 MB (the linked chunks 1.0 MB) of the 32 MB budget, at "
            "most 3.0 MB\n");
}

// A window with no activity prints nothing while the reader thread is off. A single submitted read
// is enough to bring the lines back, counted as read on the calling thread.
TEST(Census, SilentWhileTheThreadIsOffAndNothingWasSubmitted) {
  unsetenv("QR_DISC_ASYNC");
  // Environment values are cached, so the cache has to be dropped after unsetenv for the change to
  // be seen.
  orvo::env::ResetCacheForTesting();
  io::testing::Reset();
  io::thread::testing::Reset();
  io::testing::ResetCensus();
  ::testing::internal::CaptureStderr();
  io::LogWindow(0, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  PatternVolume volume(MiB);
  io::JobPtr job(new io::Job());
  job->length = 10;
  io::Submit(job.get(), &volume);
  ::testing::internal::CaptureStderr();
  io::LogWindow(0, 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[qr.io] presents 0-0: 1 reads submitted (0 from the read-ahead cache, 1 read on the calling"),
            std::string::npos);
  EXPECT_NE(err.find("of the 0 MB budget"), std::string::npos);
  // Clears the read counted here so that later tests start from an empty census.
  io::testing::ResetCensus();
  io::testing::Reset();
}

}  // namespace
}  // namespace qr
