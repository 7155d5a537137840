/*
 * Reads the disc on one background thread and hands the bytes to the threads that asked. Submit
 * first tries the extents and cached spans for a job that is not progressive, and otherwise queues
 * it; Run takes jobs from the front, reads them a step at a time without the lock, and announces
 * results. lock_ guards the queue, extents, spans, counters and job states; work_ wakes the reader
 * thread and done_ wakes those waiting on it. Queue classes run from 0, a caller's new job,
 * through 1, a job already begun, to 2 and 3 for read-ahead and linked chunks. The thread
 * namespace keeps the process-wide reader.
 */
#include "hle/disc/reader_thread.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "hle/diag/prof.h"
#include "hle/disc/card_model.h"
#include "hle/disc/disc_bench.h"
#include "hle/disc/job_wait.h"
#include "hle/disc/reader_thread_hook.h"
#include "hle/load/load_accounting.h"

namespace qr::io {
namespace {

// Longest single sleep in Drain and Idle before they look at their condition again.
constexpr auto kWaitSlice = std::chrono::milliseconds(100);
constexpr int kReaderSlot = 6;

uint16_t Section(const char* name) { return prof::Register(name); }

}  // namespace

// 32 gives 33,554,432 bytes and anything above 256 counts as 256. Zero or a negative number gives
// 0, which turns the extents off.
uint64_t ReaderSwitches::BudgetFromMb(int64_t mb) {
  if (mb <= 0) return 0;
  return uint64_t(std::min<int64_t>(mb, 256)) << 20;
}

// The limits are applied before the shift, so a huge setting cannot overflow: 0 becomes 64 KiB and
// 100,000 becomes 8 MiB.
uint64_t ReaderSwitches::PieceFromKb(int64_t kb) {
  if (kb > 8192) kb = 8192;
  if (kb <= 64) kb = 64;
  return uint64_t(kb) << 10;
}

ReaderSwitches ReaderSwitches::FromEnvironment() {
  ReaderSwitches s;
  s.async = orvo::env::BeginsWith1("QR_DISC_ASYNC");
  s.urgent = orvo::env::DefaultOn("QR_DISC_URGENT");
  s.early = orvo::env::DefaultOn("QR_DISC_EARLY");
  s.budget = BudgetFromMb(orvo::env::Integer("QR_DISC_AHEAD_MB", 32));
  s.piece = PieceFromKb(orvo::env::Integer("QR_DISC_PIECE_KB", 1024));
  return s;
}

Reader::Reader(const ReaderSwitches& switches) : switches_(switches) {}

Reader::~Reader() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  work_.notify_all();
  // The join has to come before the deletes below, since the thread uses the extents and the queue
  // until it returns.
  if (thread_ != nullptr) orvo::host::ThreadJoin(thread_);
  for (Extent* extent : extents_) delete extent;  // its queued piece goes with the queue
  for (Job* job : queue_) {
    // Other queued jobs still belong to their submitters, who release them.
    if (job->released || job->piece_of != nullptr) delete job;
  }
}

// Just the first call does the work; later ones report whether the thread is in use. The new
// thread needs lock_ to enter its loop, so it waits there until this call has finished with the
// settings.
bool Reader::Start() {
  std::unique_lock<std::mutex> hold(lock_);
  if (started_) return switches_.async;
  started_ = true;
  if (!switches_.async) return false;
  switches_.bench = orvo::env::BeginsWith1("QR_DISC_BENCH");
  const bool running = !switches_.fail_thread && orvo::host::ThreadCreate(&thread_, &Reader::Entry, this, 0);
  if (!running) {
    thread_ = nullptr;
    // From here on Submit sees the thread as off and reads on the calling thread, so a failed
    // start loses no reads.
    switches_.async = false;
    orvo::notice::Printf("[qr.io] the disc reader thread did not start: reads stay on the calling threads\n");
    return false;
  }
  if (switches_.census_at_exit) std::atexit([] { LogWindow(0, 0); });
  const std::string card = CardText(SlowCard());
  orvo::notice::Printf(
      "[qr.io] disc reads off the game thread: reader thread%s, read-ahead %u KB after reads up to %u KB, "
      "%d spans; ranges read ahead whole in %u KB pieces within a budget of %u MB (QR_DISC_AHEAD_MB)%s "
      "(QR_DISC_ASYNC=0: on the calling threads)\n",
      "", unsigned(kSpanAhead >> 10), unsigned(kSmallRead >> 10), kSpans, unsigned(switches_.piece >> 10),
      unsigned(switches_.budget >> 20), card.c_str());
  return true;
}

bool Reader::Async() {
  std::lock_guard<std::mutex> hold(lock_);
  return switches_.async;
}

void Reader::Entry(void* self) { static_cast<Reader*>(self)->Run(); }

// Only the reader thread goes through ReadCard; a job stepped on another thread reads the volume
// directly.
uint64_t Reader::Read(const IsoFs* volume, uint64_t offset, uint64_t count, void* destination) {
  if (count == 0) return 0;
  if (std::this_thread::get_id() == thread_id_) return ReadCard(volume, offset, count, destination);
  return volume->ReadBytes(offset, count, destination);
}

void Reader::CountRead(uint64_t bytes, double ms) {
  counters_.card_reads += 1;
  counters_.card_bytes += bytes;
  counters_.card_ms += ms;
}

// Called without the lock, which it takes at the end for the counters and the span cache. Returns
// true when the job needs no further step, including after a short read or without a volume.
bool Reader::Step(Job* job, std::vector<uint8_t>& scratch) {
  if (job->volume == nullptr) {
    job->done = 0;
    job->bytes.clear();
    return true;
  }
  const double start = NowMs();
  const bool progressive = job->Progressive();
  // The read-ahead comes in the same card read as the job. A whole job's bytes go into a span and
  // not into the job, as nobody collects them from it.
  if (job->cursor == 0 && ((job->cacheable && !progressive && job->length <= kSmallRead) || job->whole)) {
    // One read that brings the job and, for a caller's small read, the read-ahead behind it.
    const uint64_t want = job->whole ? job->length : job->length + kSpanAhead;
    std::vector<uint8_t> buffer(want, 0);
    const uint64_t got = Read(job->volume, job->offset, want, buffer.data());
    buffer.resize(got);
    if (!job->whole) {
      // The read may have brought more than the job asked for, or less at the end of the image;
      // the job gets its own part only.
      const uint64_t n = std::min(job->length, got);
      job->bytes.assign(buffer.begin(), buffer.begin() + n);
      job->done = n;
    }
    const double ms = NowMs() - start;
    std::lock_guard<std::mutex> hold(lock_);
    CountRead(got, ms);
    if (!buffer.empty()) CacheSpan(job->volume, job->offset, std::move(buffer));
    return true;
  }
  if (job->cursor == 0 && !progressive) job->bytes.assign(job->length, 0);
  uint64_t step = kChunk;
  if (job->cursor == 0 && job->first_chunk != 0 && job->first_chunk <= kChunk) step = job->first_chunk;
  // The inner minimum keeps the unsigned subtraction from wrapping if the cursor is past the
  // length.
  const uint64_t n = std::min(job->length - std::min(job->cursor, job->length), step);
  uint8_t* destination = nullptr;
  if (progressive) {
    if (scratch.size() < kChunk) scratch.resize(kChunk);
    destination = scratch.data();
  } else {
    destination = job->bytes.data() + job->cursor;
  }
  const uint64_t got = Read(job->volume, job->offset + job->cursor, n, destination);
  // The callback runs without the lock, and the bytes last only for the call because the next step
  // overwrites scratch.
  if (progressive && got > 0) job->OnChunk(job->cursor, destination, got);
  job->cursor += got;
  const bool complete = got < n || job->cursor >= job->length;
  if (complete) {
    job->done = job->cursor;
    if (progressive) {
      job->OnDone();
    } else {
      job->bytes.resize(job->done);
    }
  }
  const double ms = NowMs() - start;
  std::lock_guard<std::mutex> hold(lock_);
  CountRead(got, ms);
  return complete;
}

// Needs the lock. A job goes behind all jobs of its own class, so equals keep their order: with
// classes 0, 2, 3 queued, a new 2 lands before the 3. With the urgent switch off the queue is
// plain first in, first out.
void Reader::Insert(Job* job, bool counted) {
  if (switches_.urgent) {
    auto at = queue_.begin();
    while (at != queue_.end() && (*at)->queue_class <= job->queue_class) ++at;
    const uint64_t behind = uint64_t(queue_.end() - at);
    queue_.insert(at, job);
    // A counted class 0 job put before two queued jobs adds 1 to put_ahead and 2 to passing.
    if (counted && behind > 0) {
      counters_.put_ahead += 1;
      counters_.passing += behind;
    }
  } else {
    queue_.push_back(job);
  }
  counters_.queue_max = std::max<uint32_t>(counters_.queue_max, uint32_t(queue_.size()));
}

// A waiting job is in an extent's waiters or in the queue, not both. For a job in neither, such as
// a running one, this does nothing.
void Reader::Unqueue(Job* job) {
  if (Extent* extent = job->waiting_on) {
    auto& w = extent->waiters;
    w.erase(std::remove(w.begin(), w.end(), job), w.end());
    job->waiting_on = nullptr;
    return;
  }
  auto at = std::find(queue_.begin(), queue_.end(), job);
  if (at != queue_.end()) queue_.erase(at);
}

// The range must lie inside one span; a read that straddles two neighbouring spans is a miss.
bool Reader::FromCache(Job* job) {
  const uint64_t end = job->offset + job->length;
  for (Span& span : spans_) {
    if (span.volume != job->volume || span.data.empty()) continue;
    if (span.start > job->offset || end > span.end) continue;
    const uint8_t* from = span.data.data() + (job->offset - span.start);
    job->bytes.assign(from, from + job->length);
    job->done = job->length;
    span.stamp = ++stamp_;
    // A hit near the span's end queues the bytes behind it, so a sequential reader keeps finding
    // its data in memory.
    if (span.end - end < kSpanLow && span.end < job->volume->ImageBytes()) Prefetch(job->volume, span.end);
    return true;
  }
  return false;
}

// Takes the first empty slot, else the one with the lowest stamp, meaning least recently stored or
// hit.
void Reader::CacheSpan(const IsoFs* volume, uint64_t offset, std::vector<uint8_t> data) {
  Span* slot = nullptr;
  for (Span& span : spans_) {
    if (span.data.empty()) {
      slot = &span;
      break;
    }
  }
  if (slot == nullptr) {
    slot = &spans_[0];
    for (Span& span : spans_) {
      if (span.stamp < slot->stamp) slot = &span;
    }
  }
  slot->volume = volume;
  slot->start = offset;
  // The end follows the bytes really read, so a short read is not taken for a full span.
  slot->end = offset + data.size();
  slot->data = std::move(data);
  slot->stamp = ++stamp_;
}

void Reader::Prefetch(const IsoFs* volume, uint64_t offset) {
  for (const Span& span : spans_) {
    if (span.volume == volume && !span.data.empty() && span.start <= offset && offset < span.end) return;
  }
  for (const Job* queued : queue_) {
    if (queued->whole && queued->piece_of == nullptr && queued->volume == volume && queued->offset == offset) {
      return;
    }
  }
  Job* job = new Job();
  job->offset = offset;
  job->length = kSpanAhead;
  job->kind = "read-ahead";
  job->whole = true;
  // Nobody waits for this job, so it is born released and Run deletes it after its step.
  job->released = true;
  job->volume = volume;
  job->queue_class = 2;
  job->state = Job::kQueued;
  Insert(job, false);
  counters_.read_aheads += 1;
  work_.notify_one();
}

// Needs the lock. The first extent covering the range decides: its bytes are copied if already
// read, else the job is attached to wait for them. If Attach refuses, no other extent is tried.
Reader::Served Reader::FromExtents(Job* job) {
  const uint64_t end = job->offset + job->length;
  for (Extent* extent : extents_) {
    if (extent->volume != job->volume || extent->dead) continue;
    if (extent->start > job->offset || end > extent->end) continue;
    if (extent->start + extent->filled >= end) {
      const uint8_t* from = extent->buffer.get() + (job->offset - extent->start);
      job->bytes.assign(from, from + job->length);
      job->done = job->length;
      extent->stamp = ++stamp_;
      extent->used = true;
      if (extent->kind == Ahead::EntryWindow && end + kConsumedNear >= extent->end) extent->consumed = true;
      // The bytes are already copied, so the window can go. While a piece is being read or jobs
      // wait, it stays, and RunPiece drops it later. Drop erases from extents_, which is harmless
      // here because the loop is left at once.
      if (extent->consumed && extent->waiters.empty() && !extent->reading) Drop(extent);
      counters_.served_from_extents += 1;
      job->state = Job::kDone;
      return Served::kServed;
    }
    return Attach(extent, job) ? Served::kAttached : Served::kNo;
  }
  return Served::kNo;
}

// Clears the results of an earlier run, so a finished job can be submitted again. On return the
// job may already be done.
void Reader::Submit(Job* job, const IsoFs* volume) {
  if (job == nullptr) return;
  job->cursor = 0;
  job->done = 0;
  job->bytes.clear();
  job->waiting_on = nullptr;
  job->volume = volume;
  Start();
  std::unique_lock<std::mutex> hold(lock_);
  counters_.submitted += 1;
  if (volume == nullptr || !switches_.async) {
    // Read here, as with the thread off; a job without a volume completes empty.
    counters_.on_calling_thread += 1;
    hold.unlock();
    const bool cacheable = job->cacheable;
    // With cacheable off, Step reads just the job's own range in chunks instead of making the
    // caller pay for read-ahead too. The flag is put back afterwards.
    job->cacheable = false;
    std::vector<uint8_t> scratch;
    while (!Step(job, scratch)) {
    }
    job->cacheable = cacheable;
    hold.lock();
    job->state = Job::kDone;
    return;
  }
  // Progressive jobs take their bytes through OnChunk, while extents and spans fill job->bytes, so
  // they go straight to the queue.
  if (!job->Progressive()) {
    const Served served = FromExtents(job);
    if (served != Served::kNo) return;
    if (job->cacheable && FromCache(job)) {
      job->state = Job::kDone;
      counters_.from_cache += 1;
      return;
    }
  }
  job->state = Job::kQueued;
  job->queue_class = 0;
  Insert(job, true);
  work_.notify_one();
}

// A null job and one not yet submitted both count as done, so a polling loop on them ends.
bool Reader::Done(const Job* job) {
  if (job == nullptr) return true;
  std::lock_guard<std::mutex> hold(lock_);
  return job->state == Job::kNew || job->state == Job::kDone;
}

// A timeout of 0 only polls. A null job answers true unless the timeout is negative.
bool Reader::Wait(Job* job, const char* place, double timeout_ms) {
  if (job == nullptr) return timeout_ms >= 0;
  std::unique_lock<std::mutex> hold(lock_);
  if (job->state == Job::kNew || job->state == Job::kDone) return true;
  if (timeout_ms == 0) return false;
  // The site lends the held lock and the means to take the job off the queue and step it on the
  // waiting thread.
  WaitSite site{hold, done_, counters_, late_lines_, switches_.fallback_ms,
                [this](Job* j) { Unqueue(j); },
                [this](Job* j, std::vector<uint8_t>& scratch) { return Step(j, scratch); }};
  return WaitOnJob(site, job, place, timeout_ms);
}

// Ends the caller's ownership. A running job cannot be deleted under the reader thread, so it is
// only marked; a queued or attached one is first unlinked so that no list keeps a pointer to it.
void Reader::Release(Job* job) {
  if (job == nullptr) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (job->state == Job::kRunning) {
      job->released = true;  // the reader destroys it when its step ends
      return;
    }
    if (job->state == Job::kQueued) Unqueue(job);
  }
  delete job;
}

Counters Reader::Count() {
  std::lock_guard<std::mutex> hold(lock_);
  Counters copy = counters_;
  copy.held_now = held_;
  copy.linked_held_now = LinkedHeld();
  return copy;
}

// Entered and left with the lock held, but lets go of it to delete a released job, so lists may
// have changed on return and the job must not be used again.
void Reader::Finish(Job* job, std::unique_lock<std::mutex>& hold) {
  job->state = Job::kDone;
  if (job->released) {
    hold.unlock();
    delete job;
    hold.lock();
  }
  done_.notify_all();
}

// Asks the extents and spans again, because they may have gained the bytes since Submit queued the
// job. True means Run has nothing more to do with it; false leaves the job to Step. The lock is
// held on entry and on return.
bool Reader::ServeFresh(Job* job, uint16_t read_section, std::unique_lock<std::mutex>& hold) {
  const Served served = FromExtents(job);
  if (served == Served::kServed) {
    Finish(job, hold);
    return true;
  }
  // RunPiece completes the job when its bytes arrive, or requeues it if they do not.
  if (served == Served::kAttached) return true;
  if (job->cacheable && job->length <= kSmallRead) {
    if (FromCache(job)) {
      counters_.found_in_span += 1;
      Finish(job, hold);
      return true;
    }
    job->state = Job::kRunning;
    // With early off the job keeps the running state, and Run's ordinary step reads it together
    // with its read-ahead.
    if (switches_.early) {
      hold.unlock();
      prof::SectionScope mark(read_section);
      RunEarly(job, hold);
      return true;
    }
  }
  return false;
}

void Reader::Run() {
  prof::BindThread(kReaderSlot);
  static const uint16_t idle_section = Section("io idle");
  static const uint16_t read_section = Section("io read (the card)");
  std::unique_lock<std::mutex> hold(lock_);
  // Read compares against this id to tell the reader thread from callers.
  thread_id_ = std::this_thread::get_id();
  bool bench_pending = switches_.bench;
  for (;;) {
    // Clearing busy_ and notifying before each sleep is what lets Drain and Idle see that the last
    // job has ended.
    busy_ = false;
    done_.notify_all();
    {
      prof::SectionScope mark(idle_section);
      work_.wait(hold, [&] {
        // With the urgent order on, a class 3 job at the front means nothing of a lower class is
        // queued, so sleeping through a pause holds up no caller.
        return stop_ || (!queue_.empty() && !(links_paused_ && queue_.front()->queue_class == 3));
      });
    }
    if (stop_) return;
    busy_ = true;
    Job* job = queue_.front();
    if (bench_pending) {
      const IsoFs* volume = job->volume;
      hold.unlock();
      if (volume != nullptr) Bench(volume);
      hold.lock();
      bench_pending = false;
      // The front job may have been released while the lock was away, so the loop picks again
      // rather than use the old pointer. It was not popped yet and is not lost.
      continue;
    }
    queue_.pop_front();
    if (job->piece_of != nullptr) {
      job->state = Job::kRunning;
      prof::SectionScope mark(read_section);
      RunPiece(job, hold);
      continue;
    }
    // Jobs already begun, progressive jobs and span read-aheads skip the cache lookups.
    const bool fresh = !job->whole && job->cursor == 0 && !job->Progressive();
    if (fresh && ServeFresh(job, read_section, hold)) continue;
    job->state = Job::kRunning;
    hold.unlock();
    bool complete = false;
    {
      prof::SectionScope mark(read_section);
      complete = Step(job, scratch_);
    }
    hold.lock();
    // The owner let go during the step, or it was a prefetch nobody owned. A partly read job is
    // abandoned here instead of being queued again.
    if (job->released) {
      const bool whole = job->whole;
      if (whole) job->state = Job::kDone;
      hold.unlock();
      delete job;
      hold.lock();
      if (whole) done_.notify_all();
      continue;
    }
    if (complete) {
      job->state = Job::kDone;
      done_.notify_all();
    } else {
      // Class 1 lets new callers' jobs in between the chunks of a long read, yet keeps that read
      // ahead of idle read-ahead.
      job->queue_class = 1;
      job->state = Job::kQueued;
      Insert(job, false);
    }
  }
}

// Entered without the lock and left with it held. It reads the job's own bytes first and wakes the
// caller, then reads what follows, so the caller does not wait for the read-ahead. Offset, length
// and volume are copied because Finish may delete the job.
void Reader::RunEarly(Job* job, std::unique_lock<std::mutex>& hold) {
  const IsoFs* volume = job->volume;
  const uint64_t offset = job->offset;
  const uint64_t length = job->length;
  std::vector<uint8_t> buffer(length + kSpanAhead, 0);
  double start = NowMs();
  uint64_t got = volume != nullptr ? Read(volume, offset, length, buffer.data()) : 0;
  hold.lock();
  CountRead(got, NowMs() - start);
  counters_.done_before_read_ahead += 1;
  const uint64_t n = std::min(length, got);
  job->bytes.assign(buffer.begin(), buffer.begin() + n);
  job->done = n;
  Finish(job, hold);  // the job may be gone from here on
  hold.unlock();
  uint64_t more = 0;
  start = NowMs();
  // A short first read or the end of the image means nothing follows, so the second read is left
  // out.
  if (volume != nullptr && got == length && offset + length < volume->ImageBytes()) {
    more = Read(volume, offset + length, kSpanAhead, buffer.data() + length);
    got += more;
  }
  buffer.resize(got);
  hold.lock();
  if (more > 0) CountRead(more, NowMs() - start);
  // The buffer holds both reads back to back, so one span covers the job and what lies behind it.
  if (!buffer.empty()) CacheSpan(volume, offset, std::move(buffer));
}

// Waits until the thread has no work it may run; returns at once with the thread off.
void Reader::Drain() {
  std::unique_lock<std::mutex> hold(lock_);
  if (!switches_.async) return;
  // Held-back linked pieces at the front do not count: the thread sleeps with them queued.
  while (busy_ || (!queue_.empty() && !(links_paused_ && queue_.front()->queue_class == 3))) {
    done_.wait_for(hold, kWaitSlice);
  }
}

// The order matters. Dropping the extents removes their queued pieces, so a paused linked piece
// cannot keep the queue from emptying, and sends their waiters to the queue, which is then
// drained. The spans come last because those last jobs can still fill them.
void Reader::Idle() {
  std::unique_lock<std::mutex> hold(lock_);
  if (!switches_.async) return;
  while (!extents_.empty()) Drop(extents_.back());
  while (!queue_.empty() || busy_) done_.wait_for(hold, kWaitSlice);
  for (Span& span : spans_) {
    span.data.clear();
    // clear alone would keep the memory allocated; an empty vector also marks the slot as free.
    span.data.shrink_to_fit();
  }
}

// Returns a copy in slot order, leaving out empty slots.
std::vector<Reader::SpanView> Reader::Spans() {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<SpanView> out;
  for (const Span& span : spans_) {
    if (!span.data.empty()) out.push_back({span.start, span.end, span.stamp});
  }
  return out;
}

std::vector<std::pair<uint64_t, uint8_t>> Reader::Queue() {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<std::pair<uint64_t, uint8_t>> out;
  for (const Job* job : queue_) out.emplace_back(job->offset, job->queue_class);
  return out;
}

size_t Reader::ExtentCount() {
  std::lock_guard<std::mutex> hold(lock_);
  return extents_.size();
}

// ---- The process-wide reader ----

namespace thread {
namespace {

Reader*& Instance() {
  static Reader* reader = nullptr;
  return reader;
}

std::mutex& InstanceLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

// While the setting is off this returns null and reads the environment again at the next call;
// once a reader exists its switches stay as they were. Creating it does not start the thread,
// which is left to Start.
Reader* Get() {
  std::lock_guard<std::mutex> hold(InstanceLock());
  Reader*& reader = Instance();
  if (reader == nullptr) {
    ReaderSwitches switches = ReaderSwitches::FromEnvironment();
    if (!switches.async) return nullptr;
    switches.census_at_exit = true;
    reader = new Reader(switches);  // never destroyed: the thread runs until the process ends
  }
  return reader;
}

bool Start() {
  Reader* reader = Get();
  return reader != nullptr && reader->Start();
}

// These forwarders use Get's result directly, so they are for callers that know the reader is
// switched on. If the thread failed to start the reader still exists, and Submit reads on the
// calling thread.
void Submit(Job* job, const IsoFs* volume) { Get()->Submit(job, volume); }
bool Done(const Job* job) { return Get()->Done(job); }
bool Wait(Job* job, const char* place, double timeout_ms) { return Get()->Wait(job, place, timeout_ms); }
void Release(Job* job) { Get()->Release(job); }
Counters Count() { return Get()->Count(); }

namespace testing {
// The delete joins the thread, so no read is under way afterwards. The next Get reads the switches
// from the environment again.
void Reset() {
  std::lock_guard<std::mutex> hold(InstanceLock());  // io::testing::Reset first: io forgets the hand-off
  delete Instance();
  Instance() = nullptr;
}
}  // namespace testing
}  // namespace thread

void Idle() {
  if (Reader* reader = thread::Get()) reader->Idle();
}

}  // namespace qr::io
