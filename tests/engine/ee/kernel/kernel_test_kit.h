#pragma once
// Helpers of the guest kernel model's tests: bounded waits, a thread-safe log of what each thread
// did, a group of host threads joined with a deadline that fails the test, a guest memory of the
// test's own bound for the kernel calls, and parks run on threads left parked. Every wait here is
// bounded, so a fault fails a test instead of hanging the run.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/ee/kernel/address_map.h"
#include "engine/ee/kernel/guest_park.h"
#include "engine/ee/kernel/recomp_abi.h"
#include "engine/ee/kernel/ringlog.h"

namespace orvo::ee::kernel_test {

constexpr int kWaitMs = 10000;  // how long any wait of a test may take

// True once `ready` holds, false when `ms` milliseconds pass first (polled every millisecond).
inline bool WaitUntil(const std::function<bool()>& ready, int ms = kWaitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// What the threads of a test did, in order.
class Log {
 public:
  void Add(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry);
  }
  std::vector<std::string> Entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }
  size_t Size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
  }
  bool Has(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& e : entries_) {
      if (e == entry) return true;
    }
    return false;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
  }
  bool WaitFor(const std::string& entry, int ms = kWaitMs) {
    return WaitUntil([&] { return Has(entry); }, ms);
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
};

// A flag one thread raises and another waits for, with a bound.
class Latch {
 public:
  // Notifies under the lock: once a waiter has seen the latch open, the opener no longer touches
  // it, so the latch may go away with the waiter's scope.
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  bool Wait(int ms = kWaitMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Host threads of one test. `Join` waits for all within the deadline; a thread still running then
// fails the test and `unblock` (which ends whatever it waits on) is called; one that still does
// not finish aborts the run rather than hang it.
class Threads {
 public:
  ~Threads() { Join([] {}); }
  void Start(std::function<void()> body) {
    auto done = std::make_shared<Latch>();
    done_.push_back(done);
    threads_.emplace_back([body = std::move(body), done] {
      body();
      done->Open();
    });
  }
  void Join(const std::function<void()>& unblock, int ms = kWaitMs) {
    for (size_t i = 0; i < threads_.size(); ++i) {
      if (!done_[i]->Wait(ms)) {
        ADD_FAILURE() << "thread " << i << " did not finish in time";
        unblock();
        if (!done_[i]->Wait(ms)) {
          std::fprintf(stderr, "thread %zu is stuck; stopping the run\n", i);
          std::abort();
        }
      }
      threads_[i].join();
    }
    threads_.clear();
    done_.clear();
  }

 private:
  std::vector<std::thread> threads_;
  std::vector<std::shared_ptr<Latch>> done_;
};

// Hardware registers that keep what is written to them (by address), so a write reads back.
class RegisterFile : public MmioHandler {
 public:
  uint64_t Read(uint32_t address, uint32_t size) override {
    reads.push_back(address);
    auto it = values.find(address);
    return it != values.end() ? it->second : 0;
  }
  void Write(uint32_t address, uint32_t size, uint64_t value) override {
    writes.emplace_back(address, value);
    values[address] = value;
  }
  std::map<uint32_t, uint64_t> values;
  std::vector<uint32_t> reads;
  std::vector<std::pair<uint32_t, uint64_t>> writes;
};

// A guest memory of the test's own (RAM, scratchpad, address map, a router whose fallback is a
// register file), bound as the kernel model's memory while the object lives.
class BoundMemory {
 public:
  BoundMemory() : map(ram, scratchpad), router(registers), mem{&ram, &map, &router} { RecompAbi::BindMemory(&mem); }
  ~BoundMemory() { RecompAbi::BindMemory(nullptr); }
  BoundMemory(const BoundMemory&) = delete;
  BoundMemory& operator=(const BoundMemory&) = delete;

  uint32_t Word(uint32_t address) { return mem.Read32(address); }
  void SetWord(uint32_t address, uint32_t value) { mem.Write32(address, value); }
  uint8_t* Ram(uint32_t offset) { return ram.begin() + offset; }

  MainMemory ram;
  Scratchpad scratchpad;
  AddressMap map;
  RegisterFile registers;
  MmioRouter router;
  FastMem mem;
};

// What a park recorded, copied out of the parked thread.
struct Parked {
  bool parked = false;  // false: the body returned, or did not park in time
  std::string reason;
  uint32_t pc = 0;
  std::string detail;
  bool has_detail = false;
};

// Runs `body` on a host thread that is left parked for good (GuestPark::Forever never returns)
// and waits, bounded, for its park. The parked thread never touches the test's objects again.
inline Parked ParkOn(std::function<void()> body) {
  struct Shared {
    Latch done;
    std::mutex mutex;
    Parked parked;
  };
  auto shared = std::make_shared<Shared>();
  GuestPark::SetSink([shared](const ParkRecord& record) {
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      shared->parked.parked = true;
      shared->parked.reason = record.reason != nullptr ? record.reason : "";
      shared->parked.pc = record.pc;
      shared->parked.has_detail = record.detail != nullptr;
      shared->parked.detail = record.detail != nullptr ? record.detail : "";
    }
    shared->done.Open();
  });
  std::thread([shared, body = std::move(body)] {
    body();
    shared->done.Open();
  }).detach();
  const bool finished = shared->done.Wait();
  GuestPark::SetSink(nullptr);
  std::lock_guard<std::mutex> lock(shared->mutex);
  EXPECT_TRUE(finished) << "the body neither parked nor returned in time";
  return shared->parked;
}

// Every ring as a dump to `path` holds it, read back (the test fails when either step does).
inline ringlog::DecodedFile DumpRings(const std::string& path, uint32_t reason = ringlog::kTest) {
  ringlog::DecodedFile file;
  std::string error;
  EXPECT_TRUE(ringlog::RingLog::DumpAllToPath(path.c_str(), reason)) << path;
  EXPECT_TRUE(ringlog::RingDecoder::ReadRlog(path.c_str(), &file, &error, false)) << error;
  return file;
}

// The first decoded ring of that name, or null.
inline const ringlog::DecodedRing* FindRing(const ringlog::DecodedFile& file, const std::string& name) {
  for (const ringlog::DecodedRing& ring : file.decoded) {
    if (ring.name == name) return &ring;
  }
  return nullptr;
}

}  // namespace orvo::ee::kernel_test
