/*
 * Runs the disc reader over a PatternVolume and checks the bytes delivered, the counters and the
 * volume's own list of reads. The usual path is Submit, Wait for the job, then Drain, because a
 * job can be delivered while its read-ahead is still on the way. Where order matters, the volume
 * holds a read at one offset: the thread is then known to be busy while the test fills the queue,
 * and Let sets it going again. Jobs owned by a unique_ptr are declared after the reader and freed
 * before it, so they have to be finished before the test ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/base/env.h"
#include "hle/disc/io.h"
#include "hle/disc/reader_thread.h"
#include "tests/hle/disc/reader_fixture.h"

namespace qr {
namespace {

using io::Job;
using io::Reader;
using readertest::PatternVolume;

constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = 1024 * 1024;

// The job comes back as a bare pointer that the caller owns. The tests put it in a unique_ptr, or
// in an io::JobPtr when it goes through the free functions.
Job* NewJob(uint64_t offset, uint64_t length, const char* kind = "stream") {
  Job* job = new Job();
  job->offset = offset;
  job->length = length;
  job->kind = kind;
  return job;
}

// Counts its destruction, to show a job is destroyed exactly once.
struct CountedJob : Job {
  explicit CountedJob(int* gone) : gone_(gone) {}
  ~CountedJob() override { *gone_ += 1; }
  int* gone_;
};

TEST(ReaderSwitches, EnvironmentRules) {
  struct Case {
    const char* name;
    const char* value;
  };
  const Case cases[] = {{"QR_DISC_ASYNC", "true"}, {"QR_DISC_URGENT", "no"}, {"QR_DISC_EARLY", "0"},
                        {"QR_DISC_AHEAD_MB", "1000"}, {"QR_DISC_PIECE_KB", "10"}};
  for (const Case& c : cases) setenv(c.name, c.value, 1);
  // The environment is read through a cache, so it is reset once the variables are set, and again
  // after they are unset so that later tests do not see these values.
  orvo::env::ResetCacheForTesting();
  const io::ReaderSwitches s = io::ReaderSwitches::FromEnvironment();
  for (const Case& c : cases) unsetenv(c.name);
  orvo::env::ResetCacheForTesting();
  EXPECT_FALSE(s.async);  // only a first character "1" switches it on
  EXPECT_TRUE(s.urgent);  // only a first character "0" switches it off
  EXPECT_FALSE(s.early);
  // Sizes out of range are clamped, not refused: 1000 MB comes down to 256 and a 10 KB piece goes
  // up to 64.
  EXPECT_EQ(s.budget, 256 * MiB);
  EXPECT_EQ(s.piece, 64 * KiB);

  // A negative budget becomes 0 instead of wrapping to a huge unsigned size.
  EXPECT_EQ(io::ReaderSwitches::BudgetFromMb(-3), 0u);
  EXPECT_EQ(io::ReaderSwitches::BudgetFromMb(0), 0u);
  EXPECT_EQ(io::ReaderSwitches::BudgetFromMb(32), 32 * MiB);
  // Between the limits a piece size is kept as given, with no rounding to a multiple of 64.
  EXPECT_EQ(io::ReaderSwitches::PieceFromKb(65), 65 * KiB);
  EXPECT_EQ(io::ReaderSwitches::PieceFromKb(9000), 8192 * KiB);
}

TEST(ReaderThread, SwitchedOffStartsNoThread) {
  unsetenv("QR_DISC_ASYNC");
  orvo::env::ResetCacheForTesting();
  // The free functions share state across the process, so both parts of it are reset before the
  // first call.
  io::testing::Reset();
  io::thread::testing::Reset();
  PatternVolume volume(4 * MiB);
  io::JobPtr job(NewJob(0, MiB));
  io::Submit(job.get(), &volume);
  // With the switch unset Submit reads before it returns, so the job is done without a Wait.
  EXPECT_EQ(job->state, Job::kDone);
  EXPECT_EQ(io::thread::Get(), nullptr);
  EXPECT_FALSE(io::Async());
  EXPECT_EQ(io::AheadBudget(), 0u);
  EXPECT_FALSE(io::ReadAhead(&volume, 0, MiB, io::Ahead::LinkedChunk, "c", 0));
  io::testing::Reset();
}

TEST(ReaderThread, ThatCannotStartLeavesReadsOnTheCallers) {
  io::ReaderSwitches s = readertest::On();
  s.fail_thread = true;
  Reader reader(s);
  PatternVolume volume(MiB);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(reader.Start());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[qr.io] the disc reader thread did not start: reads stay on the calling threads\n");
  // A failed start overrules the async switch that On() set: the budget drops to 0, Submit does
  // the whole read itself, and no span is left behind.
  EXPECT_FALSE(reader.Async());
  EXPECT_EQ(reader.AheadBudget(), 0u);
  std::unique_ptr<Job> job(NewJob(100, 300 * KiB));
  reader.Submit(job.get(), &volume);
  EXPECT_EQ(job->state, Job::kDone);
  EXPECT_EQ(job->done, 300 * KiB);
  EXPECT_TRUE(readertest::Matches(job->bytes, 100));
  EXPECT_EQ(reader.Count().on_calling_thread, 1u);
  EXPECT_TRUE(reader.Spans().empty());
}

// A small read is delivered, then a span of it and 256 KiB behind it; later reads inside the span
// are served at submit time, and the one that leaves less than 128 KiB queues the next read-ahead.
TEST(ReaderThread, SmallReadsAreServedFromTheSpanTheyLeftBehind) {
  Reader reader(readertest::On());
  PatternVolume volume(8 * MiB);
  const uint64_t x = 2 * MiB;
  std::unique_ptr<Job> first(NewJob(x, 100 * KiB));
  reader.Submit(first.get(), &volume);
  ASSERT_TRUE(reader.Wait(first.get(), "a test", -1));
  EXPECT_TRUE(readertest::Matches(first->bytes, x));
  EXPECT_EQ(first->done, 100 * KiB);
  // Wait returns as soon as the job has its bytes. The span is complete only after its read-ahead,
  // so it is looked at after the drain.
  reader.Drain();
  auto spans = reader.Spans();
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].start, x);
  // The job's 100 KiB plus 256 KiB of read-ahead.
  EXPECT_EQ(spans[0].end, x + 356 * KiB);
  EXPECT_EQ(reader.Count().done_before_read_ahead, 1u);

  std::unique_ptr<Job> second(NewJob(x + 100 * KiB, 100 * KiB));
  reader.Submit(second.get(), &volume);
  EXPECT_EQ(second->state, Job::kDone);  // no queueing
  EXPECT_TRUE(readertest::Matches(second->bytes, x + 100 * KiB));
  // The second read ends at x + 200 KiB and the span at x + 356 KiB. That leaves 156 KiB, which is
  // above the 128 KiB mark, so nothing is queued.
  EXPECT_EQ(reader.Count().read_aheads, 0u);  // 156 KiB remain

  std::unique_ptr<Job> third(NewJob(x + 200 * KiB, 100 * KiB));
  reader.Submit(third.get(), &volume);
  EXPECT_EQ(third->state, Job::kDone);
  EXPECT_EQ(reader.Count().read_aheads, 1u);  // 56 KiB remain
  reader.Drain();
  // The next read-ahead has to start exactly where the span ended. The 1 KiB window picks out a
  // read that begins there.
  const auto ahead = volume.ReadsIn(x + 356 * KiB, x + 357 * KiB);
  ASSERT_EQ(ahead.size(), 1u);
  EXPECT_EQ(ahead[0].second, 256 * KiB);
  const io::Counters c = reader.Count();
  // The two later jobs came from the span. The read-ahead is not counted as submitted, which
  // leaves the three caller jobs.
  EXPECT_EQ(c.from_cache, 2u);
  EXPECT_EQ(c.submitted, 3u);
}

// With early delivery off the combined read brings the job and its read-ahead in one call.
TEST(ReaderThread, WithoutEarlyDeliveryOneCombinedRead) {
  io::ReaderSwitches s = readertest::On();
  s.early = false;
  Reader reader(s);
  PatternVolume volume(8 * MiB);
  std::unique_ptr<Job> job(NewJob(MiB, 10 * KiB));
  reader.Submit(job.get(), &volume);
  ASSERT_TRUE(reader.Wait(job.get(), "a test", -1));
  EXPECT_TRUE(readertest::Matches(job->bytes, MiB));
  reader.Drain();
  const auto reads = volume.Reads();
  ASSERT_EQ(reads.size(), 1u);
  // 10 KiB for the job and 256 KiB behind it, in a single call.
  EXPECT_EQ(reads[0], std::make_pair(MiB, 266 * KiB));
  EXPECT_EQ(reader.Count().done_before_read_ahead, 0u);
}

TEST(ReaderThread, TheSeventhSpanReplacesTheLeastRecentlyUsed) {
  Reader reader(readertest::On());
  PatternVolume volume(64 * MiB);
  // The drain after each job lets its span land before the next read, so the order of use is the
  // order of the calls.
  auto read = [&](uint64_t offset) {
    std::unique_ptr<Job> job(NewJob(offset, 4 * KiB));
    reader.Submit(job.get(), &volume);
    ASSERT_TRUE(reader.Wait(job.get(), "a test", -1));
    reader.Drain();
  };
  for (int i = 0; i < 6; ++i) read(uint64_t(i + 1) * 4 * MiB);
  // This read ends 12 KiB into a 260 KiB span, so 248 KiB remain and no read-ahead is queued to
  // disturb the spans. It makes the span at 8 MiB the oldest, and that is the one missing from the
  // expected list.
  read(4 * MiB + 8 * KiB);  // a hit protects the first span
  read(40 * MiB);
  std::vector<uint64_t> starts;
  for (const auto& span : reader.Spans()) starts.push_back(span.start);
  std::sort(starts.begin(), starts.end());
  const std::vector<uint64_t> want = {4 * MiB, 12 * MiB, 16 * MiB, 20 * MiB, 24 * MiB, 40 * MiB};
  EXPECT_EQ(starts, want);
}

// Caller jobs go in front of read-ahead jobs with ordering on, and to the back with it off.
TEST(ReaderThread, CallerJobsPassReadAheadsWhenUrgent) {
  for (const bool urgent : {true, false}) {
    SCOPED_TRACE(urgent);
    io::ReaderSwitches s = readertest::On();
    s.urgent = urgent;
    Reader reader(s);
    PatternVolume volume(64 * MiB);
    volume.HoldAt(0);
    std::unique_ptr<Job> busy(NewJob(0, 512 * KiB));
    reader.Submit(busy.get(), &volume);
    ASSERT_TRUE(volume.WaitHeld());  // the thread is reading it
    for (int i = 1; i <= 3; ++i) io::ReaderPeer::Prefetch(reader, &volume, uint64_t(i) * 8 * MiB);
    std::unique_ptr<Job> caller(NewJob(40 * MiB, 512 * KiB));
    reader.Submit(caller.get(), &volume);
    const auto queue = reader.Queue();
    // The job being read has left the queue: three read-aheads and the caller's job remain.
    ASSERT_EQ(queue.size(), 4u);
    EXPECT_EQ(urgent ? queue.front().first : queue.back().first, 40 * MiB);
    const io::Counters c = reader.Count();
    EXPECT_EQ(c.put_ahead, urgent ? 1u : 0u);
    // The caller's job overtook the three read-aheads. With ordering off it waits behind them and
    // passes none.
    EXPECT_EQ(c.passing, urgent ? 3u : 0u);
    EXPECT_EQ(c.queue_max, 4u);
    // The held read has to be let go before the waits, or they would sit out the volume's five
    // seconds. Both jobs are then waited for because the thread fills them and the unique_ptrs
    // free them.
    volume.Let();
    ASSERT_TRUE(reader.Wait(caller.get(), "a test", -1));
    ASSERT_TRUE(reader.Wait(busy.get(), "a test", -1));
    EXPECT_TRUE(readertest::Matches(busy->bytes, 0));
    EXPECT_TRUE(readertest::Matches(caller->bytes, 40 * MiB));
    reader.Drain();
  }
}

TEST(ReaderThread, PollingAQueuedJobCountsNothing) {
  Reader reader(readertest::On());
  PatternVolume volume(64 * MiB);
  volume.HoldAt(0);
  std::unique_ptr<Job> busy(NewJob(0, 512 * KiB));
  reader.Submit(busy.get(), &volume);
  ASSERT_TRUE(volume.WaitHeld());
  std::unique_ptr<Job> queued(NewJob(MiB, 512 * KiB));
  reader.Submit(queued.get(), &volume);
  EXPECT_FALSE(reader.Done(queued.get()));
  // A limit of 0 makes Wait a poll: it returns false at once and leaves the count of waits alone.
  EXPECT_FALSE(reader.Wait(queued.get(), "a test", 0));
  EXPECT_EQ(reader.Count().waits, 0u);
  volume.Let();
  ASSERT_TRUE(reader.Wait(queued.get(), "a test", -1));
  ASSERT_TRUE(reader.Wait(busy.get(), "a test", -1));
  reader.Drain();
}

// A job released while the thread reads it is destroyed by the thread, once; a queued job released
// leaves the queue and is destroyed at once.
TEST(ReaderThread, ReleaseOfRunningAndQueuedJobs) {
  Reader reader(readertest::On());
  PatternVolume volume(64 * MiB);
  int running_gone = 0, queued_gone = 0;
  // Held by bare pointers because Release takes the jobs over. A unique_ptr here would destroy
  // them a second time.
  auto* running = new CountedJob(&running_gone);
  running->offset = 0;
  running->length = 600 * KiB;
  auto* queued = new CountedJob(&queued_gone);
  queued->offset = 8 * MiB;
  queued->length = 600 * KiB;
  volume.HoldAt(0);
  reader.Submit(running, &volume);
  ASSERT_TRUE(volume.WaitHeld());
  reader.Submit(queued, &volume);
  reader.Release(queued);
  EXPECT_EQ(queued_gone, 1);
  EXPECT_TRUE(reader.Queue().empty());
  reader.Release(running);
  // The read is still held, so the thread is using the job and its destruction has to be put off.
  EXPECT_EQ(running_gone, 0);
  volume.Let();
  reader.Drain();
  EXPECT_EQ(running_gone, 1);
}

// A long job gives way between its steps to a fresh caller job.
TEST(ReaderThread, LongReadsGiveWayBetweenSteps) {
  Reader reader(readertest::On());
  PatternVolume volume(64 * MiB);
  volume.HoldAt(0);
  // Three chunks give the thread a point between steps at which it can look at the queue again.
  std::unique_ptr<Job> lengthy(NewJob(0, 3 * io::kChunk));
  reader.Submit(lengthy.get(), &volume);
  ASSERT_TRUE(volume.WaitHeld());
  std::unique_ptr<Job> fresh(NewJob(20 * MiB, 512 * KiB));
  reader.Submit(fresh.get(), &volume);
  volume.Let();
  ASSERT_TRUE(reader.Wait(lengthy.get(), "a test", -1));
  ASSERT_TRUE(reader.Wait(fresh.get(), "a test", -1));
  EXPECT_TRUE(readertest::Matches(lengthy->bytes, 0));
  const auto reads = volume.Reads();
  ASSERT_GE(reads.size(), 2u);
  // The volume notes a read before it holds it, so this list is in the order the reads began.
  EXPECT_EQ(reads[0].first, 0u);
  EXPECT_EQ(reads[1].first, 20 * MiB);  // before the long job's second step
  reader.Drain();
}

TEST(ReaderThread, ShortReadsCompleteShort) {
  Reader reader(readertest::On());
  PatternVolume volume(MiB);
  // The job starts 10 KiB before the end of the image, so 10 of its 600 KiB exist. The buffer is
  // cut to what was read, and the wait still succeeds.
  std::unique_ptr<Job> job(NewJob(MiB - 10 * KiB, 600 * KiB));
  reader.Submit(job.get(), &volume);
  ASSERT_TRUE(reader.Wait(job.get(), "a test", -1));
  EXPECT_EQ(job->done, 10 * KiB);
  EXPECT_EQ(job->bytes.size(), 10 * KiB);
  std::unique_ptr<Job> none(NewJob(0, 100));
  // Without a volume the job completes inside Submit with no bytes, so there is nothing to wait
  // for.
  reader.Submit(none.get(), nullptr);
  EXPECT_EQ(none->state, Job::kDone);
  EXPECT_EQ(none->done, 0u);
  reader.Drain();
}

// With links paused the thread sleeps behind an idle linked piece (ordering off puts the caller
// behind it); a caller waiting without limit reads its job itself once the fallback time passed.
TEST(ReaderThread, AWaiterReadsAJobTheThreadDoesNotReach) {
  io::ReaderSwitches s = readertest::On();
  // With ordering on, the caller's job would go in front of the paused piece and the thread would
  // reach it, so the fallback would not be tested.
  s.urgent = false;
  s.fallback_ms = 1;
  Reader reader(s);
  PatternVolume volume(64 * MiB);
  reader.PauseLinks(true);
  ASSERT_TRUE(reader.ReadAhead(&volume, 0, MiB, io::Ahead::LinkedChunk, "chunk", 0));
  std::unique_ptr<Job> job(NewJob(8 * MiB, 4 * KiB, "movie slice"));
  reader.Submit(job.get(), &volume);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(reader.Wait(job.get(), "the movie thread's next slice", -1));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(readertest::Matches(job->bytes, 8 * MiB));
  EXPECT_EQ(err.rfind("[qr.io] waited ", 0), 0u) << err;
  EXPECT_NE(err.find(" ms at the movie thread's next slice for a movie slice read (4096 bytes at +0x800000) -- the "
                     "reader had not started it: read on this thread\n"),
            std::string::npos)
      << err;
  const io::Counters c = reader.Count();
  EXPECT_EQ(c.fallbacks, 1u);
  EXPECT_EQ(c.bucket_waits[2], 1u);  // the movie thread
  EXPECT_EQ(reader.Queue().size(), 1u);  // only the held-back piece
  // Nothing was read from the linked piece's range: the fallback read the caller's job and left
  // the piece queued.
  EXPECT_TRUE(volume.ReadsIn(0, MiB).empty());
}

TEST(ReaderThread, IdleDropsExtentsAndEmptiesSpans) {
  Reader reader(readertest::On());
  PatternVolume volume(64 * MiB);
  std::unique_ptr<Job> job(NewJob(0, 4 * KiB));
  reader.Submit(job.get(), &volume);
  ASSERT_TRUE(reader.Wait(job.get(), "a test", -1));
  ASSERT_TRUE(reader.ReadAhead(&volume, 8 * MiB, 12 * MiB, io::Ahead::EntryWindow, "entry", 0));
  // There is no drain before this, so the extent just accepted may still be queued or in the
  // middle of a read when Idle drops it.
  reader.Idle();
  EXPECT_EQ(reader.ExtentCount(), 0u);
  EXPECT_TRUE(reader.Spans().empty());
  EXPECT_EQ(reader.Count().held_now, 0u);
}

// The bench runs once, on the volume of the first job the thread reaches, before that job.
TEST(ReaderThread, BenchBeforeTheFirstJob) {
  setenv("QR_DISC_BENCH", "1", 1);
  orvo::env::ResetCacheForTesting();
  Reader reader(readertest::On());
  PatternVolume volume(96 * MiB);
  ::testing::internal::CaptureStderr();
  std::unique_ptr<Job> job(NewJob(5 * MiB, 4 * KiB));
  reader.Submit(job.get(), &volume);
  ASSERT_TRUE(reader.Wait(job.get(), "a test", -1));
  // The read-ahead is the thirteenth read and comes after the job is delivered, so it has to
  // finish before the reads are counted.
  reader.Drain();
  const std::string err = ::testing::internal::GetCapturedStderr();
  unsetenv("QR_DISC_BENCH");
  orvo::env::ResetCacheForTesting();
  EXPECT_NE(err.find("\n[qr.io] card: 64 KB reads "), std::string::npos) << err;
  const auto reads = volume.Reads();
  ASSERT_EQ(reads.size(), 13u);  // eleven bench reads, the job, its read-ahead
  EXPECT_EQ(reads[11], std::make_pair(5 * MiB, 4 * KiB));
  EXPECT_TRUE(readertest::Matches(job->bytes, 5 * MiB));
}

}  // namespace
}  // namespace qr
