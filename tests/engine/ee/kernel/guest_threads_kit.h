#pragma once
// A fixture for tests that run real guest workers: small guest programs (host lambdas) chosen by
// the thread's entry address, a small worker stack, bounded waits, and in the tear-down
// TerminateAll, a JoinAll with a deadline and every singleton reset, so that a fault fails the test
// instead of hanging the run.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "engine/ee/kernel/alarms.h"
#include "engine/ee/kernel/event_flags.h"
#include "engine/ee/kernel/event_queue.h"
#include "engine/ee/kernel/run_token.h"
#include "engine/ee/kernel/semaphores.h"
#include "engine/ee/kernel/thread_manager.h"
#include "tests/engine/ee/kernel/kernel_test_kit.h"

namespace orvo::ee::kernel_test {

class GuestThreads : public ::testing::Test {
 public:
  using Program = std::function<void(int32_t tid, EmotionEngineState& state)>;
  static constexpr uint32_t kCreatorSp = 0x01F00000;  // what the starting "caller" passes
  static constexpr uint32_t kCreatorGp = 0x003A0000;

 protected:
  void SetUp() override {
    ResetAll();
    threads().SetStackBytes(256 * 1024);
    threads().SetGuestBody([this](int32_t tid, EmotionEngineState& state) {
      Program program;
      {
        std::lock_guard<std::mutex> lock(programs_mutex_);
        auto it = programs_.find(state.pc);
        if (it != programs_.end()) program = it->second;
      }
      if (program) program(tid, state);
    });
  }

  void TearDown() override {
    threads().TerminateAll();
    std::string stuck;
    if (threads().JoinAll(kWaitMs, &stuck) != 0) {
      // A detached worker may still run test code: stop here rather than crash later.
      std::fprintf(stderr, "guest workers did not finish: %s\n", stuck.c_str());
      std::abort();
    }
    ResetAll();
  }

  static void ResetAll() {
    threads().ResetForTest();
    threads().SetGuestBody(nullptr);
    EeRunToken::Instance().ResetForTest();
    EeEventQueue::Instance().ResetForTest();
    threads().InstallEventApplier();
    Semaphores::Instance().ResetForTest();
    EventFlags::Instance().ResetForTest();
    Alarms::Instance().ResetForTest();
  }

  static ThreadManager& threads() { return ThreadManager::Instance(); }

  void Define(uint32_t entry, Program program) {
    std::lock_guard<std::mutex> lock(programs_mutex_);
    programs_[entry] = std::move(program);
  }

  static int32_t Create(uint32_t entry, int32_t priority, uint32_t stack = 0, uint32_t stack_size = 0,
                        uint32_t gp = 0) {
    ThreadParam param;
    param.entry = entry;
    param.init_priority = priority;
    param.stack = stack;
    param.stack_size = stack_size;
    param.gp = gp;
    return threads().CreateThread(param);
  }

  // Defines the program at `entry`, creates a thread for it and starts it; the tid.
  int32_t Run(uint32_t entry, int32_t priority, Program program, uint32_t arg = 0) {
    Define(entry, std::move(program));
    const int32_t tid = Create(entry, priority);
    EXPECT_GT(tid, 0);
    EXPECT_EQ(threads().StartThread(tid, arg, kCreatorSp, kCreatorGp), 0);
    return tid;
  }

  static ThreadStatus Refer(int32_t tid) {
    ThreadStatus status;
    threads().ReferThreadStatus(tid, &status);
    return status;
  }

  static bool WaitStatus(int32_t tid, int32_t status, int32_t wait_type = -1) {
    return WaitUntil([&] {
      const ThreadStatus s = Refer(tid);
      return s.status == status && (wait_type < 0 || s.wait_type == wait_type);
    });
  }

  Log log_;

 private:
  std::mutex programs_mutex_;
  std::map<uint32_t, Program> programs_;
};

}  // namespace orvo::ee::kernel_test
