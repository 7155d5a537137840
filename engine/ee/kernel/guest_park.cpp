#include "engine/ee/kernel/guest_park.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace orvo::ee {
namespace {

struct ParkState {
  std::mutex record_lock;
  std::condition_variable forever_wait;  // nothing ever signals it
  ParkRecord last;
  std::atomic<uint32_t> park_count{0};
  GuestPark::Sink sink;
};

// Never destroyed: destroying a condition variable that parked threads wait on would hang exit.
ParkState& State() {
  static ParkState* const state = new ParkState;
  return *state;
}

// Built before main, as the recompiled code expects.
[[maybe_unused]] ParkState& g_built_at_start = State();

}  // namespace

void GuestPark::Forever(const char* reason, uint32_t pc, const char* detail) {
  ParkState& state = State();
  ParkRecord record{reason, pc, detail};
  Sink sink;
  {
    std::lock_guard<std::mutex> lock(state.record_lock);
    state.last = record;
    state.park_count.fetch_add(1);
    sink = state.sink;
  }
  if (sink) sink(record);
  std::unique_lock<std::mutex> lock(state.record_lock);
  for (;;) state.forever_wait.wait(lock);
}

void GuestPark::SetSink(Sink sink) {
  ParkState& state = State();
  std::lock_guard<std::mutex> lock(state.record_lock);
  state.sink = std::move(sink);
}

ParkRecord GuestPark::Last() {
  ParkState& state = State();
  std::lock_guard<std::mutex> lock(state.record_lock);
  return state.last;
}

uint32_t GuestPark::Count() { return State().park_count.load(); }

}  // namespace orvo::ee
