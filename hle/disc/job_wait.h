// The one wait on a disc job, shared by the calling-thread reader (io.cpp) and the reader thread
// (reader_thread.cpp): a poll with a time limit, or an open wait that reads the job on the
// waiting thread when the reader has not started it in time; then the census of the wait, the
// load accounting and a capped line for a late read. Runs under the owner's lock, which it drops
// for the fallback read and releases before printing.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "hle/disc/io.h"

namespace qr::io {

// Milliseconds of the steady clock.
double NowMs();

// What the owner of the job queue lends the wait.
struct WaitSite {
  std::unique_lock<std::mutex>& hold;  // the owner's lock: held on entry, released on return
  std::condition_variable& done;       // signalled when a job completes
  Counters& counters;
  int& late_lines;                     // late-read lines printed so far
  double fallback_ms;                  // an open wait reads a still-queued job itself after this
  std::function<void(Job*)> unqueue;   // takes the job off the owner's queue (under the lock)
  std::function<bool(Job*, std::vector<uint8_t>&)> step;  // one piece; true when complete
};

// Waits for `job` (not null, not new or done): `timeout_ms` > 0 polls that long, < 0 waits
// until done. True when the job is done.
bool WaitOnJob(WaitSite& site, Job* job, const char* place, double timeout_ms);

}  // namespace qr::io
