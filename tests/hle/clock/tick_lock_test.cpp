/*
 * Checks the tick lock's hand-over of plans, its statistics and its reading of the environment. A
 * committed plan is a number of fields; TakePlan() hands it to the next boundary and leaves 0
 * behind, while the Note functions feed the counters that GetStats() returns. This state lives
 * outside any object, so the fixture clears the variables, the environment cache, the lock's own
 * state and the guest environment around each test. A test that sets variables must do so, and
 * reset the cache, before its first GetConfig(), since the configuration is kept from then on.
 */
#include "hle/clock/tick_lock.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/base/env.h"
#include "hle/module/guest_memory.h"

namespace {

namespace tl = qr::tick_lock;

class TickLock : public ::testing::Test {
 protected:
  // Cleaning ahead of the test as well keeps variables set in the calling shell out of it.
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  static void Clean() {
    for (const char* name : {"QR_LUSK_TICK_LOCK", "QR_LUSK_LOCK_WINDOW", "QR_LUSK_LOCK_DWELL_MS",
                             "QR_LUSK_TICK_LOCK_AB_EVERY", "QR_LUSK_TICK_LOCK_FROM", "QR_LUSK_LOCK_DOWN60",
                             "QR_LUSK_LOCK_UP60_MS"}) {
      unsetenv(name);
    }
    // Values are cached once looked up, so unsetenv() alone could leave an old text visible to the
    // next test.
    orvo::env::ResetCacheForTesting();
    tl::testing::Reset();
    qr::Env() = GameModuleEnv{};  // no guest memory unless a test binds its own
  }
};

TEST_F(TickLock, PlansAreOneFieldAPictureInThisBuild) {
  EXPECT_EQ(tl::PeekPlan(false), 0u);
  EXPECT_EQ(tl::PeekPlan(true), 1u);
  tl::CommitPlan(tl::PeekPlan(true));
  EXPECT_EQ(tl::TakePlan(), 1u);
  EXPECT_EQ(tl::TakePlan(), 0u);  // taken: the next boundary has no picture
  EXPECT_FALSE(tl::WantDisplayEdge());
  EXPECT_FALSE(tl::Active());
  EXPECT_FALSE(tl::LockState());  // no guest memory: the state does not read
  EXPECT_EQ(tl::WindowLine(0, 10, 1.0), "");
  EXPECT_NE(tl::ExitLine().find("not on this platform / profile"), std::string::npos);
}

TEST_F(TickLock, BackpressureOutsideTheLockAddsNoField) {
  tl::NoteBackpressure();
  tl::CommitPlan(1);
  EXPECT_EQ(tl::TakePlan(), 1u);
  tl::NoteBackpressure();
  tl::CommitPlan(2);  // the extra field needs the in-lock flag of a peek inside the lock
  EXPECT_EQ(tl::TakePlan(), 2u);
}

TEST_F(TickLock, BoundaryNotesSplitPictureAndOtherTicks) {
  // The arguments are the boundary, its plan, the fields it took and its milliseconds. Plans 0, 1,
  // 3 and 5 take 1, 2, 3 and 5 fields: 11 in total, with plans 3 and 5 sharing slot 3 for 2 ticks
  // and 3 + 5 = 8 fields.
  tl::NoteBoundary(1, tl::TakePlan(), 1, 5.0);  // no picture committed: plan 0
  tl::CommitPlan(1);
  tl::NoteBoundary(2, tl::TakePlan(), 2, 80.0);
  tl::CommitPlan(3);
  tl::NoteBoundary(3, tl::TakePlan(), 3, -1.0);  // untimed tick: no histogram entry
  tl::CommitPlan(5);
  tl::NoteBoundary(4, tl::TakePlan(), 5, 0.5);
  const tl::Stats s = tl::GetStats();
  EXPECT_EQ(s.boundaries, 4u);
  EXPECT_EQ(s.other_boundaries, 1u);
  EXPECT_EQ(s.other_fields, 1u);
  EXPECT_EQ(s.picture_ticks[1], 1u);
  EXPECT_EQ(s.picture_fields[1], 2u);
  EXPECT_EQ(s.picture_ticks[3], 2u);  // 3 and more
  EXPECT_EQ(s.picture_fields[3], 8u);
  EXPECT_EQ(s.total_fields, 11u);
  EXPECT_TRUE(s.last_was_picture_tick);
  EXPECT_EQ(s.tick_ms.buckets[63], 1u);  // 80 ms lands in the last bucket
  EXPECT_EQ(s.tick_ms.buckets[5], 1u);
  EXPECT_EQ(s.tick_ms.buckets[0], 1u);
  EXPECT_EQ(s.tick_ms.max_us, 80000u);
}

TEST_F(TickLock, PictureTimesFillTheirHistograms) {
  // A negative time means not measured, as for ticks. Buckets are one millisecond wide, so 2.5
  // lands in bucket 2 and 3.25 in bucket 3, while 70 goes to the last one, 63; the maxima keep
  // microseconds and are not capped.
  tl::NotePictureDrawn(2.5, -1.0);
  tl::NotePictureDrawn(70.0, 3.25);
  const tl::Stats s = tl::GetStats();
  EXPECT_EQ(s.draw_ms.buckets[2], 1u);
  EXPECT_EQ(s.draw_ms.buckets[63], 1u);
  EXPECT_EQ(s.draw_ms.max_us, 70000u);
  EXPECT_EQ(s.present_ms.buckets[3], 1u);
  EXPECT_EQ(s.present_ms.max_us, 3250u);
  EXPECT_EQ(s.drawing_max_us, 70000u);
  tl::NotePresents(42);
  EXPECT_EQ(tl::GetStats().presents, 42u);
}

TEST_F(TickLock, GameTimeNote) {
  tl::NoteGameTime(7, 67200);
  tl::GameTime g;
  ASSERT_TRUE(tl::ReadGameTime(&g));
  EXPECT_EQ(g.boundary, 7u);
  EXPECT_EQ(g.t0_counts, 67200u);
  EXPECT_GT(g.steady_ns, 0u);
}

TEST_F(TickLock, ConfigurationIsReadOnceAndClamped) {
  // The numbers lie outside their ranges on purpose: window 2 is raised to 4, dwell 100000 cut to
  // 3600, AB_EVERY 10 raised to 30 and FROM -5 raised to 0.
  setenv("QR_LUSK_TICK_LOCK", "30", 1);
  setenv("QR_LUSK_LOCK_WINDOW", "2", 1);
  setenv("QR_LUSK_LOCK_DWELL_MS", "100000", 1);
  setenv("QR_LUSK_TICK_LOCK_AB_EVERY", "10", 1);
  setenv("QR_LUSK_TICK_LOCK_FROM", "-5", 1);
  setenv("QR_LUSK_LOCK_DOWN60", "", 1);  // empty: not set, the default stays
  setenv("QR_LUSK_LOCK_UP60_MS", "12.5", 1);
  orvo::env::ResetCacheForTesting();
  const tl::Config c = tl::GetConfig();
  EXPECT_EQ(c.state, 1);
  EXPECT_EQ(c.fixed_lock, 2u);
  EXPECT_FALSE(c.enabled);
  EXPECT_FALSE(c.active);
  EXPECT_EQ(c.current_lock, 1u);  // the lock never engages: pictures stay at one field
  EXPECT_EQ(c.window, 4u);
  EXPECT_EQ(c.dwell_fields, 3600u);
  EXPECT_EQ(c.ab_every, 30u);
  EXPECT_EQ(c.lock_from, 0u);
  EXPECT_FALSE(c.lock_from_pending);
  EXPECT_EQ(c.down_first, 12u);
  EXPECT_DOUBLE_EQ(c.up_first_ms, 12.5);
  EXPECT_EQ(tl::PeekPlan(true), 1u);

  setenv("QR_LUSK_LOCK_WINDOW", "16", 1);
  // Even with the environment cache emptied the window stays 4, so the lock holds its own copy;
  // testing::Reset() is what makes it read again.
  orvo::env::ResetCacheForTesting();
  EXPECT_EQ(tl::GetConfig().window, 4u);  // read once: later changes are not seen
}

TEST_F(TickLock, ModeTextsAndTheConfiguredLock) {
  struct Case {
    const char* mode;  // null: absent
    int configured;
    int state;
    // A known mode text wins over the configured lock: "60" with 2 gives 1. An unknown or absent
    // one falls back to it: "bogus" with 2 gives 2.
    uint32_t fixed;
  } cases[] = {
      {"60", 2, 1, 1}, {"off", 0, 1, 1}, {"25", 0, 1, 2}, {"20", 0, 1, 3},
      {"ab", 2, 2, 1}, {"auto", 2, 0, 1}, {"bogus", 2, 1, 2}, {nullptr, 1, 1, 1}, {nullptr, 0, 0, 1},
  };
  for (const Case& c : cases) {
    // Without this the first case's configuration would be kept for all later ones.
    Clean();
    if (c.mode) setenv("QR_LUSK_TICK_LOCK", c.mode, 1);
    orvo::env::ResetCacheForTesting();
    tl::Configure(c.configured);
    const tl::Config got = tl::GetConfig();
    EXPECT_EQ(got.state, c.state) << (c.mode ? c.mode : "(none)") << " " << c.configured;
    EXPECT_EQ(got.fixed_lock, c.fixed) << (c.mode ? c.mode : "(none)") << " " << c.configured;
    EXPECT_EQ(got.ab_arm, -1);
  }
  Clean();
  // Forces the read, so that the following Configure() meets a configuration already in use.
  tl::GetConfig();
  tl::Configure(7);  // clamped to 2 and applied at once once the configuration was read
  EXPECT_EQ(tl::GetConfig().configured_lock, 2);
  EXPECT_EQ(tl::GetConfig().fixed_lock, 2u);
}

TEST(TickLockStates, LockStates) {
  const uint32_t lock[] = {7, 8, 12, 13, 15, 16, 17, 18, 19};
  uint32_t n = 0;
  // The count over 0 to 31 together with the list proves that no other value in that range is a
  // lock state.
  for (uint32_t s = 0; s < 32; ++s) n += tl::IsLockState(s) ? 1 : 0;
  EXPECT_EQ(n, 9u);
  for (uint32_t s : lock) EXPECT_TRUE(tl::IsLockState(s)) << s;
  EXPECT_FALSE(tl::IsLockState(9));
  EXPECT_FALSE(tl::IsLockState(20));
}

}  // namespace
