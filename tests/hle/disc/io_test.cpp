/*
 * Checks how io jobs are read when no reader thread is in use: Submit then reads the whole job on
 * the calling thread before it returns. The reads go out in steps of at most kChunk, which
 * MemoryVolume records; a plain job gathers the result in bytes, while a progressive one receives
 * it through OnChunk and OnDone. States that a reader thread would cause are set by hand, so
 * waiting and releasing can be tested without one. Counters and cached environment values are
 * process-wide, so the fixture resets both around each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/base/env.h"
#include "hle/disc/io.h"
#include "tests/hle/disc/disc_fixture.h"

namespace qr {
namespace {

// A volume over bytes in memory that records every read asked of it.
class MemoryVolume : public orvo::app::IsoFs {
 public:
  explicit MemoryVolume(std::string bytes) : bytes_(std::move(bytes)) {}
  uint64_t ReadBytes(uint64_t offset, uint64_t length, void* buffer) const override {
    reads.emplace_back(offset, length);
    // Must come before the subtraction below, which is unsigned and would wrap to a huge length
    // for an offset past the end.
    if (offset >= bytes_.size()) return 0;
    const uint64_t n = std::min<uint64_t>(length, bytes_.size() - offset);
    std::memcpy(buffer, bytes_.data() + offset, n);
    return n;
  }
  uint64_t ImageBytes() const override { return bytes_.size(); }
  const std::string& bytes() const { return bytes_; }
  // Mutable because ReadBytes is const in the base class but still has to record.
  mutable std::vector<std::pair<uint64_t, uint64_t>> reads;

 private:
  std::string bytes_;
};

class MusicJob : public io::Job {
 public:
  bool Progressive() const override { return true; }
  void OnChunk(unsigned long offset, const unsigned char* data, unsigned long count) override {
    // The offset counts from the start of the job and not from the start of the volume.
    chunks.emplace_back(offset, count);
    // Copies the bytes, so the test doesn't depend on how long the reader keeps its buffer.
    received.append(reinterpret_cast<const char*>(data), count);
  }
  void OnDone() override { done_calls += 1; }
  std::vector<std::pair<uint64_t, uint64_t>> chunks;
  std::string received;
  int done_calls = 0;
};

class Jobs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Removed before the cache is reset, or the old value could be cached again.
    unsetenv("QR_DISC_ASYNC");
    orvo::env::ResetCacheForTesting();
    io::testing::Reset();
  }
  void TearDown() override {
    unsetenv("QR_DISC_ASYNC");
    orvo::env::ResetCacheForTesting();
    io::testing::Reset();
  }
  // 3 MiB, more than any job here asks for, so a read comes up short only where a test starts near
  // or past the end.
  MemoryVolume volume_{disctest::Pattern(3 << 20, 3)};
};

TEST_F(Jobs, ALongJobIsReadInStepsInsideSubmit) {
  io::JobPtr job(new io::Job());
  job->offset = 4096;
  job->length = 1 << 20;
  ::testing::internal::CaptureStderr();
  io::Submit(job.get(), &volume_);
  EXPECT_EQ(job->state, io::Job::kDone);
  EXPECT_EQ(job->done, job->length);
  EXPECT_TRUE(job->cacheable);  // put back after the read
  // 1 MiB in steps of 256 KiB makes four reads, at 4,096, 266,240 and so on.
  EXPECT_EQ(volume_.reads.size(), 4u);
  for (size_t i = 0; i < volume_.reads.size(); ++i) {
    EXPECT_EQ(volume_.reads[i], std::make_pair(4096 + i * io::kChunk, io::kChunk));
  }
  EXPECT_EQ(std::string(job->bytes.begin(), job->bytes.end()), volume_.bytes().substr(4096, 1 << 20));
  EXPECT_TRUE(io::Done(job.get()));
  // Submit has already finished the job, so both waits return at once, print nothing and leave the
  // wait count at 0.
  EXPECT_TRUE(io::Wait(job.get(), "a test"));
  EXPECT_TRUE(io::WaitFor(job.get(), 10, "a test"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  const io::Counters c = io::Count();
  EXPECT_EQ(c.submitted, 1u);
  EXPECT_EQ(c.on_calling_thread, 1u);
  EXPECT_EQ(c.card_reads, 4u);
  EXPECT_EQ(c.card_bytes, uint64_t(1) << 20);
  EXPECT_EQ(c.waits, 0u);
  EXPECT_FALSE(io::Async());
}

TEST_F(Jobs, ShortAndEmptyReads) {
  // An offset and length with the number of bytes that can really be had. Running short is a
  // normal end: the job still becomes kDone, and done tells how much came.
  struct Case {
    uint64_t offset;
    uint64_t length;
    uint64_t done;
  };
  const uint64_t size = volume_.bytes().size();
  const Case cases[] = {
      {size - 100, 300 << 10, 100},  // runs past the end
      {size, 10, 0},                 // starts at the end
      {size + 5000, 10, 0},
      {0, 0, 0},                     // nothing wanted
  };
  for (const Case& c : cases) {
    io::Job job;
    job.offset = c.offset;
    job.length = c.length;
    // Three stale bytes, which must be gone afterwards even if nothing is read.
    job.bytes.assign(3, 1);
    io::Submit(&job, &volume_);
    EXPECT_EQ(job.state, io::Job::kDone);
    EXPECT_EQ(job.done, c.done) << c.offset;
    EXPECT_EQ(job.bytes.size(), c.done) << c.offset;
    if (c.done > 0) {
      EXPECT_EQ(std::string(job.bytes.begin(), job.bytes.end()),
                volume_.bytes().substr(c.offset, c.done));
    }
  }
  io::Job orphan;
  orphan.length = 100;
  // Without a volume the job still finishes, with 0 bytes, so whoever waits for it isn't left
  // hanging.
  io::Submit(&orphan, nullptr);
  EXPECT_EQ(orphan.state, io::Job::kDone);
  EXPECT_EQ(orphan.done, 0u);
  EXPECT_TRUE(orphan.bytes.empty());
}

TEST_F(Jobs, AProgressiveJobGetsItsChunksInSteps) {
  MusicJob job;
  job.kind = "music window";
  job.cacheable = false;
  // Only the first step has this size, so the first data arrives early. Of 300 KiB, 32 come first,
  // then a full step of 256, then the remaining 12.
  job.first_chunk = 32 << 10;
  job.offset = 777;
  job.length = 300 << 10;
  io::Submit(&job, &volume_);
  const std::vector<std::pair<uint64_t, uint64_t>> want = {
      {0, 32 << 10}, {32 << 10, 256 << 10}, {288 << 10, 12 << 10}};
  EXPECT_EQ(job.chunks, want);
  EXPECT_EQ(job.done_calls, 1);
  EXPECT_EQ(job.received, volume_.bytes().substr(777, 300 << 10));
  // The data went out through OnChunk and isn't kept a second time.
  EXPECT_TRUE(job.bytes.empty());
  EXPECT_EQ(job.done, uint64_t(300) << 10);

  // A first chunk above kChunk counts as kChunk; a short read ends the job with OnDone.
  MusicJob tail;
  tail.first_chunk = io::kChunk + 1;
  // Only 1,000 bytes are left here, so the first step already comes up short and no further read
  // is tried.
  tail.offset = volume_.bytes().size() - 1000;
  tail.length = 600 << 10;
  io::Submit(&tail, &volume_);
  EXPECT_EQ(tail.chunks, (std::vector<std::pair<uint64_t, uint64_t>>{{0, 1000}}));
  EXPECT_EQ(tail.done_calls, 1);
  EXPECT_EQ(tail.done, 1000u);
}

TEST_F(Jobs, WaitsOnAJobNotYetInCountAndPrintUnderACap) {
  io::Job job;
  job.kind = "stream";
  job.offset = 0x1234;
  job.length = 2048;
  job.state = io::Job::kQueued;  // as if a reader held it
  // A limit of 0 or less only asks: it returns at once and isn't counted as a wait.
  EXPECT_FALSE(io::WaitFor(&job, 0, "poll"));
  EXPECT_FALSE(io::WaitFor(&job, -5, "poll"));
  EXPECT_FALSE(io::Done(&job));
  EXPECT_EQ(io::Count().waits, 0u);

  std::string err;
  // The output is captured anew each time, so err holds what this one wait printed. The first 40
  // slow waits print a line, the 40th says that it is the last, and the 41st is silent but still
  // counted.
  for (int i = 0; i < 41; ++i) {
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(io::WaitFor(&job, 3, "the stream's landing"));
    err = ::testing::internal::GetCapturedStderr();
    if (i == 0) {
      // The measured time varies, so only the text on either side of it is compared.
      EXPECT_EQ(err.rfind("[qr.io] waited ", 0), 0u) << err;
      EXPECT_NE(err.find(" ms at the stream's landing for a stream read (2048 bytes at +0x1234)"
                         " -- not in yet: the frame went on\n"),
                std::string::npos)
          << err;
    }
    if (i == 39) {
      EXPECT_NE(err.find(" (further waits only in the census)\n"), std::string::npos) << err;
    }
  }
  EXPECT_EQ(err, "");  // the 41st slow wait
  const io::Counters c = io::Count();
  EXPECT_EQ(c.waits, 41u);
  // Each wait runs out its 3 ms, so all of them are above the 2 ms mark.
  EXPECT_EQ(c.waits_over_2ms, 41u);
  EXPECT_EQ(c.bucket_waits[4], 41u);  // polls
  EXPECT_GE(c.largest_wait_ms, 3.0);
  job.state = io::Job::kDone;
}

TEST_F(Jobs, NullJobsAndRelease) {
  io::Submit(nullptr, &volume_);
  EXPECT_TRUE(io::Done(nullptr));
  // The three calls differ on null: Done and WaitFor treat it as nothing left to wait for, while
  // Wait reports that there is no result.
  EXPECT_FALSE(io::Wait(nullptr, "x"));
  EXPECT_TRUE(io::WaitFor(nullptr, 5, "x"));
  io::Release(nullptr);

  // A running job is only marked: whoever reads it destroys it.
  io::Job* running = new io::Job();
  // Set by hand, as if a reader were in the middle of the job. Release must not destroy it then,
  // so the test may still look at it and has to delete it itself.
  running->state = io::Job::kRunning;
  io::Release(running);
  EXPECT_TRUE(running->released);
  delete running;

  // Owning pointers give their jobs back.
  struct Counted : io::Job {
    explicit Counted(int* gone) : gone_(gone) {}
    // Counts destructions, so a job that is leaked or destroyed twice would show.
    ~Counted() override { *gone_ += 1; }
    int* gone_;
  };
  int gone = 0;
  {
    io::JobPtr job(new Counted(&gone));
    io::Submit(job.get(), &volume_);
  }
  // The job was finished when its pointer went out of scope, so it was destroyed right there, and
  // once.
  EXPECT_EQ(gone, 1);
}

TEST_F(Jobs, OnlyALeadingOneAsksForTheReaderThread) {
  // Set, but not starting with "1", so reading stays on the calling thread.
  setenv("QR_DISC_ASYNC", "true", 1);
  // The value read earlier may be cached, so without this the new one could go unseen.
  orvo::env::ResetCacheForTesting();
  io::testing::Reset();
  ::testing::internal::CaptureStderr();
  io::Start();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(io::Async());
  io::Job job;
  job.length = 10;
  io::Submit(&job, &volume_);
  EXPECT_EQ(job.done, 10u);
  // Even after Start, the job was read inside Submit.
  EXPECT_EQ(io::Count().on_calling_thread, 1u);
}

}  // namespace
}  // namespace qr
