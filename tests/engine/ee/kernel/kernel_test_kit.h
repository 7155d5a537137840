#pragma once
// Helpers of the guest kernel model's threaded tests: bounded waits, a thread-safe log of what
// each thread did, and a group of host threads joined with a deadline that fails the test. Every
// wait here is bounded, so a fault fails a test instead of hanging the run.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

}  // namespace orvo::ee::kernel_test
