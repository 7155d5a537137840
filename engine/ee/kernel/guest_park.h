#pragma once
// GuestPark: stops the calling guest thread for good when guest execution cannot go on, leaving a
// record of why. The run token is not given up: a thread that parks while holding it keeps it,
// so no other guest thread runs afterwards, while host threads (and the sink's report) go on.
//
// Threading: the record is written under a lock; the sink runs outside it, on the parking thread.
// The state is built on first use and never destroyed, so a process with parked threads can exit.

#include <cstdint>
#include <functional>

namespace orvo::ee {

struct ParkRecord {
  const char* reason = nullptr;  // a reason word, "unrecompiled_pc", "sdk_unimplemented", ...
  uint32_t pc = 0;               // the guest address concerned
  const char* detail = nullptr;  // may be null
};

class GuestPark {
 public:
  using Sink = std::function<void(const ParkRecord&)>;

  // Records {reason, pc, detail}, counts the park, tells the sink, then blocks forever. The texts
  // must outlive the call (they are kept as the last record).
  [[noreturn]] static void Forever(const char* reason, uint32_t pc, const char* detail);
  static void SetSink(Sink sink);
  // The most recent park (all zero before the first) and the number of parks so far.
  static ParkRecord Last();
  static uint32_t Count();
};

}  // namespace orvo::ee
