#pragma once
// qr::io: disc read jobs. The host services that read the disc behind the game (the stream
// service, the music windows, the movie slices) allocate a Job, fill in its offset, length and
// kind, submit it with the volume, wait for it or poll it, take its bytes and give it back with
// Release.
//
// By default every job is read whole inside Submit, on the submitting thread, in steps of at most
// kChunk bytes: nothing is queued and nothing is read ahead. With QR_DISC_ASYNC beginning with "1"
// the disc reader thread (reader_thread.h) takes the jobs once it has started; when it cannot
// start, reads stay on the calling threads.
//
// A job whose range runs past the image's end completes short: `done` says how many bytes came.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/app/host/iso_fs.h"

namespace qr::io {

using orvo::app::IsoFs;

// The largest step of a stepwise read.
inline constexpr uint64_t kChunk = 0x40000;

struct Extent;

class Job {
 public:
  enum State : uint8_t { kNew = 0, kQueued = 1, kRunning = 2, kDone = 3 };

  Job() = default;
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  virtual ~Job() = default;

  // A progressive job receives its bytes chunk by chunk and never fills `bytes`.
  virtual bool Progressive() const { return false; }
  // Called for each chunk that brought at least one byte: its offset within the job, its bytes.
  virtual void OnChunk(unsigned long offset, const unsigned char* data, unsigned long count) {
    (void)offset;
    (void)data;
    (void)count;
  }
  // Called once when a progressive job finishes, full or short.
  virtual void OnDone() {}

  uint64_t offset = 0;          // first byte, in the volume's user-data space
  uint64_t length = 0;          // bytes wanted
  std::vector<uint8_t> bytes;   // a plain job's result: `done` bytes once done
  uint64_t done = 0;            // bytes delivered; below length only after a short volume read
  const char* kind = "read";    // static text naming the read in diagnostics
  bool cacheable = true;
  uint64_t first_chunk = 0;     // most bytes of the first step; 0 or above kChunk: kChunk
  uint8_t state = kNew;
  bool released = false;
  bool whole = false;           // a reader's own job: read in one step into its cache
  uint8_t queue_class = 0;      // queue class 0..3
  uint64_t cursor = 0;          // bytes read so far
  const IsoFs* volume = nullptr;
  Extent* piece_of = nullptr;
  Extent* waiting_on = nullptr;
};

// Gives a job back through Release when it leaves its owning pointer.
struct JobReleaser {
  void operator()(Job* job) const;
};
using JobPtr = std::unique_ptr<Job, JobReleaser>;

// The reader's census counters, counted from the reader's creation.
struct Counters {
  uint64_t submitted = 0;
  uint64_t from_cache = 0;
  uint64_t on_calling_thread = 0;
  uint64_t card_reads = 0;
  uint64_t card_bytes = 0;
  uint64_t read_aheads = 0;
  uint64_t waits = 0;
  uint64_t waits_over_2ms = 0;
  uint64_t fallbacks = 0;
  double wait_ms = 0;
  double largest_wait_ms = 0;
  double card_ms = 0;
  uint32_t queue_max = 0;
  uint64_t put_ahead = 0;
  uint64_t passing = 0;
  uint64_t done_before_read_ahead = 0;
  uint64_t found_in_span = 0;
  // Waits by bucket: stream landings, music windows, the movie thread, other, polls.
  uint64_t bucket_waits[5] = {};
  double bucket_ms[5] = {};
  uint64_t linked_chunks_made = 0;
  uint64_t entry_windows_made = 0;
  uint64_t refused_by_budget = 0;
  uint64_t extent_bytes = 0;
  uint64_t served_from_extents = 0;
  uint64_t waited_on_piece = 0;
  uint64_t let_go = 0;
  uint64_t let_go_unread = 0;
  uint64_t held_now = 0;
  uint64_t held_max = 0;
  uint64_t linked_held_now = 0;
};

// Starts the job's read; the job is done when Submit returns. A null job is ignored.
void Submit(Job* job, const IsoFs* volume);
// True when the job is new or done, and for no job.
bool Done(const Job* job);
// Waits without limit; `place` names the waiting place. False for no job.
bool Wait(Job* job, const char* place);
// Waits at most `ms` milliseconds (negative counts as 0; 0 only polls). True for no job.
bool WaitFor(Job* job, double ms, const char* place);
// Gives the job back and destroys it.
void Release(Job* job);
// Whether the reader thread is on.
bool Async();
// Starts the reader once; the disc service calls it when the image has opened.
void Start();
// A copy of the reader's counters.
Counters Count();

namespace testing {
// Whether the reader has been started (Start, or a first Submit).
bool Started();
// Forgets the reader: the next use makes a new one (switches read again). Tests only.
void Reset();
}  // namespace testing

}  // namespace qr::io
