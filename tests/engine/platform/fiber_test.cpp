#include "engine/platform/fiber.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/platform/host.h"

namespace {

using orvo::platform::Fiber;
using orvo::platform::FiberPosix;

struct PingPong {
  Fiber main = nullptr;
  Fiber self = nullptr;
  std::vector<int> trace;
  Fiber seen_current = nullptr;
};

void PingPongBody(void* p) {
  auto* s = static_cast<PingPong*>(p);
  s->seen_current = FiberPosix::Current();
  for (int i = 0;; ++i) {
    s->trace.push_back(i);
    FiberPosix::Switch(s->main);  // parks between rounds; never returns
  }
}

void Park(void* p) {
  for (;;) FiberPosix::Switch(static_cast<Fiber>(p));
}

TEST(Fiber, SwitchRunsTheFiberAndComesBack) {
  PingPong s;
  s.main = FiberPosix::Current();
  Fiber f = FiberPosix::Create(PingPongBody, &s, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(s.trace.empty()) << "created, not started";
  for (int round = 0; round < 3; ++round) {
    FiberPosix::Switch(f);
    EXPECT_EQ(FiberPosix::Current(), s.main) << "current is restored after the switch back";
  }
  EXPECT_EQ(s.trace, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(s.seen_current, f) << "inside, current is the fiber itself";
  FiberPosix::Destroy(f);
}

TEST(Fiber, StackIsRaisedToTheMinimumAndRoundedToPages) {
  const size_t page = FiberPosix::PageSize();
  ASSERT_GE(page, 1u);
  ASSERT_EQ(page & (page - 1), 0u);
  struct Case {
    size_t request;
    size_t want;
  };
  const Case cases[] = {
      {0, 65536}, {1, 65536}, {65536, 65536}, {65537, 65536 + page}, {65536 + page, 65536 + page},
      {200000, (200000 + page - 1) / page * page},
  };
  Fiber main = FiberPosix::Current();
  for (const Case& c : cases) {
    Fiber f = FiberPosix::Create(Park, main, c.request);
    ASSERT_NE(f, nullptr) << c.request;
    EXPECT_EQ(FiberPosix::StackSize(f), c.want) << "request " << c.request;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(FiberPosix::StackBase(f)) % page, 0u);
    FiberPosix::Switch(f);  // the whole stack is usable
    FiberPosix::Destroy(f);
  }
}

TEST(Fiber, NullAndSelfAreNoOps) {
  EXPECT_EQ(FiberPosix::Create(nullptr, nullptr, 0), nullptr);
  Fiber self = FiberPosix::Current();
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(FiberPosix::Current(), self) << "the same record on every call";
  FiberPosix::Switch(nullptr);
  FiberPosix::Switch(self);
  EXPECT_EQ(FiberPosix::Current(), self);
  FiberPosix::Destroy(nullptr);
  FiberPosix::Destroy(self);  // a thread's own record is left alone
  EXPECT_EQ(FiberPosix::Current(), self);
  EXPECT_EQ(FiberPosix::StackSize(self), 0u);
}

TEST(Fiber, EachThreadHasItsOwnRecord) {
  Fiber mine = FiberPosix::Current();
  Fiber theirs = nullptr;
  Fiber theirs_again = nullptr;
  std::thread t([&] {
    theirs = FiberPosix::Current();
    theirs_again = FiberPosix::Current();
  });
  t.join();
  EXPECT_NE(theirs, nullptr);
  EXPECT_NE(theirs, mine);
  EXPECT_EQ(theirs, theirs_again);
}

struct Chain {
  Fiber main, a, b;
  std::vector<char> trace;
};
void ChainA(void* p) {
  auto* c = static_cast<Chain*>(p);
  for (;;) {
    c->trace.push_back('a');
    FiberPosix::Switch(c->b);
    c->trace.push_back('A');
    FiberPosix::Switch(c->main);
  }
}
void ChainB(void* p) {
  auto* c = static_cast<Chain*>(p);
  for (;;) {
    c->trace.push_back('b');
    FiberPosix::Switch(c->a);
  }
}

TEST(Fiber, FibersSwitchAmongThemselves) {
  Chain c;
  c.main = FiberPosix::Current();
  c.a = FiberPosix::Create(ChainA, &c, 0);
  c.b = FiberPosix::Create(ChainB, &c, 0);
  FiberPosix::Switch(c.a);
  FiberPosix::Switch(c.a);
  EXPECT_EQ(std::string(c.trace.begin(), c.trace.end()), "abAabA");
  FiberPosix::Destroy(c.a);
  FiberPosix::Destroy(c.b);
}

TEST(Fiber, CoroutinesForwardToFibers) {
  PingPong s;
  s.main = orvo::host::CoroutineCurrent();
  EXPECT_EQ(s.main, FiberPosix::Current());
  orvo::host::Coroutine co = nullptr;
  ASSERT_TRUE(orvo::host::CoroutineCreate(&co, PingPongBody, &s, 0));
  orvo::host::CoroutineSwitch(co);
  EXPECT_EQ(s.trace.size(), 1u);
  orvo::host::CoroutineDestroy(co);
  co = reinterpret_cast<orvo::host::Coroutine>(1);
  EXPECT_FALSE(orvo::host::CoroutineCreate(&co, nullptr, nullptr, 0));
  EXPECT_EQ(co, nullptr);
}

void Returns(void*) {}

TEST(FiberDeathTest, ReturningEntryAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Fiber f = FiberPosix::Create(Returns, nullptr, 0);
        FiberPosix::Switch(f);
      },
      "platform: fiber entry returned; a fiber body must park forever");
}

void TouchGuard(void* p) {
  volatile char* below = static_cast<volatile char*>(FiberPosix::StackBase(static_cast<Fiber>(p)));
  below[-1] = 1;
}

TEST(FiberDeathTest, GuardPageBelowTheStackFaults) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Fiber f = FiberPosix::Create(Park, FiberPosix::Current(), 0);
        TouchGuard(f);
      },
      "");
}

}  // namespace
