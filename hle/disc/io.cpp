/*
 * Takes a disc job from submission to release through one process-wide Reader, made on first use.
 * Calls that act on a job look at `threaded` first: once the reader thread runs they pass the job
 * on to it, otherwise it is handled here. In that case Submit repeats Step until the job is
 * complete and then marks it kDone, so a later Done, Wait or WaitFor finds it finished.
 */
#include "hle/disc/io.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "hle/diag/prof.h"
#include "hle/disc/job_wait.h"
#include "hle/disc/reader_thread_hook.h"
#include "hle/load/load_accounting.h"

namespace qr::io {
namespace {

constexpr double kFallbackMs = 3000.0;

// The one disc reader of the process: its lock, its switches and its census.
struct Reader {
  // Guards job states and the counters, not the reading. Step takes it for its counters and
  // std::mutex is not recursive, so Step must be called without it.
  std::mutex lock;
  std::condition_variable done;
  Counters counters;
  int late_lines = 0;
  // Starts as the switch's value; Start replaces it with whether the thread came up, so Async can
  // turn from true to false.
  bool async = orvo::env::BeginsWith1("QR_DISC_ASYNC");
  bool started = false;
  // The reader thread runs: every job call goes to it (reader_thread_hook.h).
  std::atomic<bool> threaded{false};

  void Start();
  // Reads one piece of the job; true when the job is complete. Runs outside the lock.
  bool Step(Job* job, std::vector<uint8_t>& scratch);
  bool Wait(Job* job, const char* place, double timeout_ms);
};

Reader*& Instance() {
  static Reader* reader = nullptr;
  return reader;
}

Reader& Get() {
  Reader*& reader = Instance();
  if (reader == nullptr) reader = new Reader();  // never destroyed: jobs may outlive main
  return *reader;
}

void Reader::Start() {
  {
    // `started` is set under the lock before the thread is made, so later calls return here and
    // thread::Start runs at most once per Reader.
    std::lock_guard<std::mutex> hold(lock);
    if (started) return;
    started = true;
    if (!async) return;
  }
  // The thread prints its own start line, or the line that reads stay on the calling threads.
  const bool running = thread::Start();
  std::lock_guard<std::mutex> hold(lock);
  async = running;
  threaded = running;
}

bool Reader::Step(Job* job, std::vector<uint8_t>& scratch) {
  if (job->volume == nullptr) {
    job->done = 0;
    job->bytes.clear();
    return true;
  }
  const double start = NowMs();
  const bool progressive = job->Progressive();
  // A plain job's buffer gets its full length first because each step writes straight into it at
  // the cursor; the last step cuts it to the bytes that came.
  if (job->cursor == 0 && !progressive) job->bytes.assign(job->length, 0);
  uint64_t step = kChunk;
  if (job->cursor == 0 && job->first_chunk != 0 && job->first_chunk <= kChunk) {
    step = job->first_chunk;
  }
  // The inner min keeps the unsigned subtraction from wrapping. A job of 0x90000 bytes with
  // first_chunk 0x8000 goes in steps of 0x8000, 0x40000, 0x40000 and 0x8000.
  const uint64_t n = std::min(job->length - std::min(job->cursor, job->length), step);
  uint8_t* destination = nullptr;
  if (progressive) {
    if (scratch.size() < kChunk) scratch.resize(kChunk);
    destination = scratch.data();
  } else {
    destination = job->bytes.data() + job->cursor;
  }
  const uint64_t got = n == 0 ? 0 : job->volume->ReadBytes(job->offset + job->cursor, n, destination);
  if (progressive && got > 0) job->OnChunk(job->cursor, destination, got);
  job->cursor += got;
  // A read that brings less than asked ends the job, so a range past the image's end cannot loop
  // forever. A job of length 0 has n = 0 and completes in its first step.
  const bool complete = got < n || job->cursor >= job->length;
  if (complete) {
    job->done = job->cursor;
    if (progressive) {
      job->OnDone();
    } else {
      job->bytes.resize(job->done);
    }
  }
  const double elapsed = NowMs() - start;
  std::lock_guard<std::mutex> hold(lock);
  // Counts steps, not jobs; the time includes what OnChunk and OnDone take.
  counters.card_reads += 1;
  counters.card_bytes += got;
  counters.card_ms += elapsed;
  return complete;
}

bool Reader::Wait(Job* job, const char* place, double timeout_ms) {
  std::unique_lock<std::mutex> hold(lock);
  if (job->state == Job::kNew || job->state == Job::kDone) return true;
  if (timeout_ms == 0) return false;
  // Nothing else reads a job in this build: no queue to take it from.
  WaitSite site{hold, done, counters, late_lines, kFallbackMs, nullptr,
                [this](Job* j, std::vector<uint8_t>& scratch) { return Step(j, scratch); }};
  return WaitOnJob(site, job, place, timeout_ms);
}

}  // namespace

void JobReleaser::operator()(Job* job) const { Release(job); }

void Submit(Job* job, const IsoFs* volume) {
  if (job == nullptr) return;
  Reader& reader = Get();
  reader.Start();
  if (reader.threaded) {
    thread::Submit(job, volume);
    return;
  }
  job->cursor = 0;
  job->done = 0;
  job->bytes.clear();
  job->waiting_on = nullptr;
  job->volume = volume;
  {
    std::lock_guard<std::mutex> hold(reader.lock);
    reader.counters.submitted += 1;
    reader.counters.on_calling_thread += 1;
  }
  const bool cacheable = job->cacheable;
  job->cacheable = false;
  std::vector<uint8_t> scratch;
  while (!reader.Step(job, scratch)) {
  }
  job->cacheable = cacheable;
  std::lock_guard<std::mutex> hold(reader.lock);
  // Set under the lock after the last byte, so a thread that sees kDone under the same lock also
  // sees the finished bytes.
  job->state = Job::kDone;
  reader.done.notify_all();
}

bool Done(const Job* job) {
  if (job == nullptr) return true;
  Reader& reader = Get();
  if (reader.threaded) return thread::Done(job);
  std::lock_guard<std::mutex> hold(reader.lock);
  return job->state == Job::kNew || job->state == Job::kDone;
}

bool Wait(Job* job, const char* place) {
  if (job == nullptr) return false;
  Reader& reader = Get();
  if (reader.threaded) return thread::Wait(job, place, -1);
  return reader.Wait(job, place, -1);
}

bool WaitFor(Job* job, double ms, const char* place) {
  if (job == nullptr) return true;
  Reader& reader = Get();
  // A negative limit must become 0 here, because below zero means an open wait further down.
  if (reader.threaded) return thread::Wait(job, place, ms > 0 ? ms : 0);
  return reader.Wait(job, place, ms > 0 ? ms : 0);
}

void Release(Job* job) {
  if (job == nullptr) return;
  Reader& reader = Get();
  if (reader.threaded) {
    thread::Release(job);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(reader.lock);
    if (job->state == Job::kRunning) {
      // Whoever reads it destroys it when its step ends.
      job->released = true;
      return;
    }
  }
  delete job;
}

bool Async() {
  Reader& reader = Get();
  std::lock_guard<std::mutex> hold(reader.lock);
  return reader.async;
}

void Start() { Get().Start(); }

Counters Count() {
  Reader& reader = Get();
  if (reader.threaded) return thread::Count();
  std::lock_guard<std::mutex> hold(reader.lock);
  return reader.counters;
}

namespace testing {

bool Started() {
  Reader& reader = Get();
  std::lock_guard<std::mutex> hold(reader.lock);
  return reader.started;
}

// Destroys the Reader together with its mutex, so no other thread may be inside a call.
void Reset() {
  delete Instance();
  Instance() = nullptr;
}

}  // namespace testing
}  // namespace qr::io
