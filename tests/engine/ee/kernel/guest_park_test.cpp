/*
 * Checks that parking a guest thread records the reason, informs the sink and never returns, and
 * that the memory binding and hooks have their expected defaults. Park count, sink and bound
 * memory are process-wide, so tests compare against a starting count and undo what they install.
 */
#include "engine/ee/kernel/guest_park.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "engine/ee/kernel/recomp_abi.h"
#include "tests/engine/ee/kernel/kernel_test_kit.h"

namespace orvo::ee {
namespace {

TEST(GuestPark, ForeverRecordsTellsTheSinkAndNeverReturns) {
  const uint32_t before = GuestPark::Count();
  kernel_test::Latch told;
  ParkRecord seen;
  uint32_t count_seen = 0;
  GuestPark::SetSink([&](const ParkRecord& record) {
    seen = record;
    count_seen = GuestPark::Count();
    // Opened last, so the record and count are complete once the wait returns.
    told.Open();
  });
  kernel_test::Latch returned;
  // The parked thread is left parked (detached): it never comes back.
  std::thread([&] {
    GuestPark::Forever("unit_test", 0x00123456, "a detail");
    returned.Open();
  }).detach();
  ASSERT_TRUE(told.Wait());
  EXPECT_STREQ(seen.reason, "unit_test");
  EXPECT_EQ(seen.pc, 0x00123456u);
  EXPECT_STREQ(seen.detail, "a detail");
  // The sink already sees the raised count, so counting comes before the notification.
  EXPECT_EQ(count_seen, before + 1);
  EXPECT_EQ(GuestPark::Count(), before + 1);
  const ParkRecord last = GuestPark::Last();
  EXPECT_STREQ(last.reason, "unit_test");
  EXPECT_EQ(last.pc, 0x00123456u);
  EXPECT_FALSE(returned.Wait(20));
  // The sink refers to this test's locals, so it must not outlive them.
  GuestPark::SetSink(nullptr);
}

TEST(RecompAbi, MemoryIsBoundOnlyWhenAHostBindsIt) {
  EXPECT_EQ(RecompAbi::Memory(), nullptr);
  EXPECT_FALSE(RecompAbi::HasMemory());
  FastMem mem;
  RecompAbi::BindMemory(&mem);
  EXPECT_EQ(RecompAbi::Memory(), &mem);
  EXPECT_TRUE(RecompAbi::HasMemory());
  // The binding is a bare pointer to a local and is cleared before that goes away.
  RecompAbi::BindMemory(nullptr);
  EXPECT_FALSE(RecompAbi::HasMemory());
}

TEST(RecompAbi, HooksHaveFixedResultsAndGlobalsStartEmpty) {
  call_census_enter(7);
  call_census_exit();
  EXPECT_EQ(StreamPollCompleteMarker(0x1234), 0u);
  EXPECT_EQ(GetPtcRecord("anything"), nullptr);
  EXPECT_FALSE(g_logFile.is_open());
  EXPECT_TRUE(g_alloc_live.empty());
  EXPECT_EQ(g_vu0, nullptr);
  EXPECT_EQ(g_call_census_enabled, 0u);
}

}  // namespace
}  // namespace orvo::ee
