/*
 * Blocks the calling thread on one job under the owner's lock, then accounts for the time that
 * took. WaitOnJob uses Poll for a positive limit and WaitOrRead otherwise, and reads the job's
 * state afterwards to learn whether it is done. Census runs while the lock is still held; the load
 * note and the late line follow its release.
 */
#include "hle/disc/job_wait.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/base/notice.h"
#include "hle/diag/prof.h"
#include "hle/load/load_accounting.h"

namespace qr::io {
namespace {

constexpr int kLateLines = 40;
constexpr double kLateMs = 2.0;
constexpr auto kWaitSlice = std::chrono::milliseconds(100);

enum Bucket { kStreamBucket = 0, kMusicBucket, kMovieBucket, kOtherBucket, kPollBucket };

void Poll(WaitSite& site, Job* job, double timeout_ms, double start) {
  for (;;) {
    const double remaining = timeout_ms - (NowMs() - start);
    if (remaining <= 0) return;
    // Waits go in slices of at most 100 ms: a limit of 250 ms gives about 100, 100 and 50. The
    // cast drops fractions of a microsecond, so the added one keeps a tiny remainder from becoming
    // a zero wait that spins.
    const auto slice = std::chrono::duration<double, std::milli>(std::min(remaining, 100.0));
    site.done.wait_for(site.hold, std::chrono::duration_cast<std::chrono::microseconds>(slice) +
                                      std::chrono::microseconds(1));
    if (job->state == Job::kDone) return;
  }
}

// Waits until done; true when the job was read here because the reader had not started it.
bool WaitOrRead(WaitSite& site, Job* job, double start) {
  for (;;) {
    site.done.wait_for(site.hold, kWaitSlice);
    if (job->state == Job::kDone) return false;
    // Only a job still queued is taken over; one in kRunning is being read elsewhere and is waited
    // for without limit. The time is checked after a wake, so the takeover can come about one
    // slice late.
    if (job->state != Job::kQueued || NowMs() - start <= site.fallback_ms) continue;
    if (site.unqueue) site.unqueue(job);
    // kRunning is set before the lock drops, so nobody checking the state under the lock still
    // sees the job as queued. The lock must drop because the Step in io.cpp takes the same mutex.
    job->state = Job::kRunning;
    site.hold.unlock();
    const bool fresh = job->cursor == 0;
    const bool cacheable = job->cacheable;
    if (fresh) job->cacheable = false;
    std::vector<uint8_t> scratch;
    while (!site.step(job, scratch)) {
    }
    if (fresh) job->cacheable = cacheable;
    site.hold.lock();
    job->state = Job::kDone;
    site.counters.fallbacks += 1;
    return true;
  }
}

int BucketOf(const Job* job, double timeout_ms) {
  // The limit is tested before the kind, so a timed wait for a "stream" job counts as a poll.
  if (timeout_ms > 0) return kPollBucket;
  if (std::strcmp(job->kind, "stream") == 0 || std::strcmp(job->kind, "sound bank") == 0)
    return kStreamBucket;
  if (std::strcmp(job->kind, "music window") == 0) return kMusicBucket;
  if (std::strcmp(job->kind, "movie slice") == 0) return kMovieBucket;
  return kOtherBucket;
}

// Counts the wait; the number of its late line, or 0 for none.
int Census(WaitSite& site, const Job* job, double timeout_ms, double elapsed, bool fell_back) {
  Counters& c = site.counters;
  c.waits += 1;
  c.wait_ms += elapsed;
  c.largest_wait_ms = std::max(c.largest_wait_ms, elapsed);
  const int bucket = BucketOf(job, timeout_ms);
  c.bucket_waits[bucket] += 1;
  c.bucket_ms[bucket] += elapsed;
  bool line = fell_back;
  if (elapsed > kLateMs) {
    c.waits_over_2ms += 1;
    line = true;
  }
  if (line && site.late_lines < kLateLines) return ++site.late_lines;
  return 0;
}

}  // namespace

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

bool WaitOnJob(WaitSite& site, Job* job, const char* place, double timeout_ms) {
  const double start = NowMs();
  static const uint16_t section = prof::Register("disc: waiting for the reader thread");
  bool fell_back = false;
  {
    prof::SectionScope mark(section);
    if (timeout_ms > 0) {
      Poll(site, job, timeout_ms, start);
    } else {
      fell_back = WaitOrRead(site, job, start);
    }
  }
  const double elapsed = NowMs() - start;
  const int number = Census(site, job, timeout_ms, elapsed, fell_back);
  // Copied while the lock is held: once it is released another thread may give the job back and
  // destroy it, so nothing below may touch `job`.
  const bool is_done = job->state == Job::kDone;
  const uint64_t length = job->length;
  const uint64_t offset = job->offset;
  const char* kind = job->kind;
  site.hold.unlock();
  load::Note(load::Work::DiscWait, elapsed, 1, 0);
  if (number > 0) {
    orvo::notice::Printf("[qr.io] waited %.1f ms at %s for a %s read (%u bytes at +0x%llX)%s%s%s\n",
                         elapsed, place != nullptr ? place : "", kind, unsigned(length),
                         (unsigned long long)offset,
                         fell_back ? " -- the reader had not started it: read on this thread" : "",
                         is_done ? "" : " -- not in yet: the frame went on",
                         number == kLateLines ? " (further waits only in the census)" : "");
  }
  return is_done;
}

}  // namespace qr::io
