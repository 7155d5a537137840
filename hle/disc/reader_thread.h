#pragma once
// The disc reader thread (QR_DISC_ASYNC beginning with "1"). It takes the submitted jobs off the
// callers' threads into one queue ordered by class, reads them through the card model, serves
// small reads from a cache of six spans filled by reading 256 KiB past each small read, delivers a
// small read before reading ahead of it, and reads the read-ahead extents (read_ahead.h) piece by
// piece. One lock guards the queue, the caches, the extents, the counters and the queued jobs'
// state; the thread holds it except while it reads.
//
// Queue classes: 0 a caller's fresh job (or a piece a caller waits for, or a job handed back by an
// extent), 1 a caller's job between two steps, 2 a read-ahead job or an idle archive-window
// piece, 3 an idle linked-chunk piece. With QR_DISC_URGENT on (the default) a job goes in front of
// every job of a higher class.
//
// The process-wide reader is made on first use when the switch is on, and runs until the process
// ends; qr::io (io.h) hands its jobs to it. Tests make their own readers and stop them.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/host.h"
#include "hle/disc/io.h"
#include "hle/disc/read_ahead.h"

namespace qr::io {

// Reads up to this size are followed by a span of read-ahead.
inline constexpr uint64_t kSmallRead = 0x28000;
// The read-ahead after a small read, and the length of a read-ahead job.
inline constexpr uint64_t kSpanAhead = 0x40000;
// A span with less than this left after a hit queues the next read-ahead.
inline constexpr uint64_t kSpanLow = 0x20000;
inline constexpr int kSpans = 6;

struct ReaderSwitches {
  bool async = false;
  bool urgent = true;
  bool early = true;
  bool bench = false;  // read when the thread starts
  uint64_t budget = 32ull << 20;
  uint64_t piece = 1024ull << 10;
  bool census_at_exit = false;  // the process-wide reader registers the exit census
  bool fail_thread = false;     // tests: the thread "cannot start"
  double fallback_ms = 3000;    // a waiter reads a job still queued after this long itself

  // QR_DISC_ASYNC, QR_DISC_URGENT, QR_DISC_EARLY, QR_DISC_AHEAD_MB, QR_DISC_PIECE_KB, QR_DISC_BENCH.
  static ReaderSwitches FromEnvironment();
  // The budget and piece rules, from the variables' integer values (absent: the defaults).
  static uint64_t BudgetFromMb(int64_t mb);
  static uint64_t PieceFromKb(int64_t kb);
};

class Reader {
 public:
  explicit Reader(const ReaderSwitches& switches);
  // Stops and joins the thread (tests; the process-wide reader is never destroyed).
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Starts the thread once; false when the switch is off or the thread did not start (one line).
  bool Start();
  void Submit(Job* job, const IsoFs* volume);
  bool Done(const Job* job);
  bool Wait(Job* job, const char* place, double timeout_ms);
  void Release(Job* job);
  Counters Count();
  bool Async();
  // Drops every extent and waits until the queue is empty and the thread idle; empties the spans.
  void Idle();
  // Waits until the queue is empty and the thread idle, keeping spans and extents.
  void Drain();

  bool ReadAhead(const IsoFs* volume, uint64_t begin, uint64_t end, Ahead kind,
                 const std::string& name, uint64_t first_piece);
  bool AheadHas(const IsoFs* volume, uint64_t begin, uint64_t end);
  void KeepAhead(Ahead kind, const std::vector<std::string>& names);
  uint64_t AheadBudget();
  void PauseLinks(bool pause);

  // Times reads of three sizes across the image and prints one line (images of 64 MiB and up).
  static void Bench(const IsoFs* volume);

  const ReaderSwitches& switches() const { return switches_; }

  // Test views, taken under the lock.
  struct SpanView {
    uint64_t start = 0, end = 0, stamp = 0;
  };
  std::vector<SpanView> Spans();
  // Offsets and classes of the queued jobs, front first.
  std::vector<std::pair<uint64_t, uint8_t>> Queue();
  size_t ExtentCount();
  // Runs `fn` under the reader's lock (tests that stage a state).
  template <typename Fn>
  void Locked(Fn fn) {
    std::lock_guard<std::mutex> hold(lock_);
    fn();
  }

 private:
  friend struct ReaderPeer;  // tests
  struct Span {
    const IsoFs* volume = nullptr;
    uint64_t start = 0;
    uint64_t end = 0;
    std::vector<uint8_t> data;
    uint64_t stamp = 0;
  };
  enum class Served { kNo, kServed, kAttached };

  static void Entry(void* self);
  void Run();
  bool Step(Job* job, std::vector<uint8_t>& scratch);
  uint64_t Read(const IsoFs* volume, uint64_t offset, uint64_t count, void* destination);
  void RunEarly(Job* job, std::unique_lock<std::mutex>& hold);
  // A new job served without a read step of its own (from an extent or the span cache, or read
  // at once when early reads are on, timed in `read_section`); true when it is dealt with.
  bool ServeFresh(Job* job, uint16_t read_section, std::unique_lock<std::mutex>& hold);
  void Insert(Job* job, bool counted);
  void Unqueue(Job* job);
  bool FromCache(Job* job);
  void CacheSpan(const IsoFs* volume, uint64_t offset, std::vector<uint8_t> data);
  void Prefetch(const IsoFs* volume, uint64_t offset);
  // A caller's job served from (or attached to) the first extent that covers it.
  Served FromExtents(Job* job);
  // A job that has become done: destroyed outside the lock when its owner released it.
  void Finish(Job* job, std::unique_lock<std::mutex>& hold);
  void CountRead(uint64_t bytes, double ms);

  // Extents (read_ahead.cpp).
  bool Attach(Extent* extent, Job* job);
  void Drop(Extent* extent);
  bool MakeRoom(uint64_t bytes, Ahead kind, const Extent* keep);
  void QueuePiece(Extent* extent);
  void RunPiece(Job* piece, std::unique_lock<std::mutex>& hold);
  uint64_t LinkedHeld() const;

  std::mutex lock_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Job*> queue_;
  Span spans_[kSpans];
  std::vector<Extent*> extents_;
  uint64_t held_ = 0;
  uint64_t stamp_ = 0;
  std::vector<uint8_t> scratch_;
  std::thread::id thread_id_;
  orvo::host::NativeThread thread_ = nullptr;
  Counters counters_;
  int late_lines_ = 0;
  ReaderSwitches switches_;
  bool started_ = false;
  bool links_paused_ = false;
  bool busy_ = false;
  bool stop_ = false;
};

// Drains the process-wide reader: drops every extent, waits for the queue and the thread, empties
// the spans. Nothing in the program calls it; a harness may.
void Idle();

namespace thread {
// The process-wide reader, made from the environment on first use; null while QR_DISC_ASYNC is
// off. The job calls reach it through reader_thread_hook.h.
Reader* Get();
namespace testing {
// Stops and forgets the process-wide reader (after io::testing::Reset).
void Reset();
}  // namespace testing
}  // namespace thread

}  // namespace qr::io
