// The renderer front's switches over the environment, the A/B alternation and the once-only log.
#include "hle/gfx/switches.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/env.h"
#include "tests/fixtures/env_scope.h"

namespace {

using qr::gfx::Switches;

// Several variables set for one case (the kit's EnvScope each), restored after it.
class Env {
 public:
  // A null value leaves the variable unset for the case.
  Env(std::initializer_list<std::pair<const char*, const char*>> vars) {
    for (auto [name, value] : vars)
      scopes_.push_back(std::make_unique<qr::fixtures::EnvScope>(name, value));
  }

 private:
  // Held by pointer, so the vector can grow without moving a scope. The order in which a vector
  // destroys its elements is not specified, so a variable should be named only once in a list.
  std::vector<std::unique_ptr<qr::fixtures::EnvScope>> scopes_;
};

TEST(GfxSwitches, Table) {
  struct Case {
    const char* var;
    const char* value;
    bool timing;
    uint32_t mask;
  } timing[] = {{"QR_GFX_DRAW_TIMING", "100", true, 63}, {"QR_GFX_DRAW_TIMING", "1", true, 31},
                {"QR_GFX_DRAW_TIMING", "9999", true, 4095}, {"QR_GFX_DRAW_TIMING", "0", false, 31}};
  // The mask is a power of two less one, rounded down from the value: 100 gives 64, mask 63. 9999
  // stops at 4096, and 1 only switches timing on with the default of 32.
  for (const Case& c : timing) {
    Env e{{c.var, c.value}};
    const Switches s = Switches::Read(false);
    EXPECT_EQ(s.draw_timing, c.timing) << c.value;
    EXPECT_EQ(s.draw_timing_mask, c.mask) << c.value;
  }
  {
    Env e{{"QR_HARNESS_KEYS", "10,0,25,x,40"}, {"QR_GFX_SUMMARY_EVERY", ""}};
    const Switches s = Switches::Read(false);
    // The 0 is skipped, and 40 is not taken because it follows the unreadable x.
    EXPECT_EQ(s.harness_keys, (std::vector<int64_t>{10, 25}));
    EXPECT_EQ(s.summary_every, 600);
  }
  // The leading number decides, not the word: "yes" has none and is off, "1x" starts with 1 and is
  // on.
  const std::pair<const char*, bool> joins[] = {{"yes", false}, {"1x", true}, {"0", false}};
  for (auto [value, want] : joins) {
    Env e{{"QR_GFX_JOIN_BLENDED", value}};
    EXPECT_EQ(Switches::Read(false).join_blended, want) << value;
  }
  struct Thread {
    const char* value;  // null: unset
    bool deterministic;
    bool want;
  } threads[] = {{nullptr, false, true}, {nullptr, true, false}, {"0", false, false},
                 {"1", true, true}};
  // A set variable wins over `deterministic`; unset, the thread runs unless the run is
  // deterministic. The unset rows need a process environment without the variable.
  for (const Thread& t : threads) {
    std::unique_ptr<qr::fixtures::EnvScope> scope;
    if (t.value) scope = std::make_unique<qr::fixtures::EnvScope>("QR_GFX_RENDER_THREAD", t.value);
    EXPECT_EQ(Switches::Read(t.deterministic).render_thread, t.want)
        << (t.value ? t.value : "unset") << t.deterministic;
  }
  {
    Env e{{"QR_GFX_DUMP_DIR", "/tmp/x"}, {"QR_GFX_GPU_TIMERS", "phases"},
          {"QR_GFX_INTERP_DIAG", "1"}, {"QR_GFX_SKIN_FAST", "0"}};
    const Switches s = Switches::Read(false);
    // With the same `deterministic` and the variable unset, the thread was on above, so the dump
    // directory alone turns it off.
    EXPECT_FALSE(s.render_thread) << "dumping keeps drawing on the game thread";
    EXPECT_EQ(s.gpu_timers, 2);
    EXPECT_TRUE(s.interp_check);
    EXPECT_EQ(s.skin_fast, 0);
    EXPECT_EQ(s.gpu_skin, -1) << "absent: unchanged";
  }
}

TEST(GfxSwitches, AbAlternation) {
  Env e{{"QR_AB", "joinblend"}, {"QR_AB_EVERY", "1"}};
  const qr::gfx::AbSwitch ab = qr::gfx::AbSwitch::Read();
  std::vector<bool> arms;
  testing::internal::CaptureStderr();
  // The arm is on when picture / every is odd.
  for (uint64_t p = 0; p < 4; ++p)
    EXPECT_TRUE(ab.Step(p, [&](const std::string& name, bool arm) {
      EXPECT_EQ(name, "joinblend");
      arms.push_back(arm);
    }));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(arms, (std::vector<bool>{false, true, false, true})) << "picture 0 sets it off";
  EXPECT_NE(log.find("[qr.ab] picture 1: joinblend on"), std::string::npos) << log;

  qr::gfx::AbSwitch every{"lean", 120};
  bool arm = false;
  EXPECT_FALSE(every.Due(119, &arm));
  // 240 / 120 is 2, an even number, so the arm is off; 119 is no multiple and changes nothing.
  EXPECT_TRUE(every.Due(240, &arm));
  EXPECT_FALSE(arm);
  qr::gfx::AbSwitch unknown{"nothing", 1};
  // Picture 0 would be due, but the unknown name has no switch to set.
  EXPECT_FALSE(unknown.Step(0, nullptr));
}

TEST(GfxSwitches, OnceAndParsers) {
  // Lines already logged are remembered across tests in the process.
  qr::gfx::ResetOnceForTesting();
  testing::internal::CaptureStderr();
  qr::gfx::Once(true, "a line");
  qr::gfx::Once(true, "a line");
  qr::gfx::Once(false, "another");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "[qr.gfx] a line\n");
  // Only an empty value or exactly "0" clears a flag, so "00" sets it. A number is read up to the
  // first other character, and an empty or unset variable gives the fallback.
  Env e{{"QR_T_FLAG", "00"}, {"QR_T_ZERO", "0"}, {"QR_T_LONG", "42abc"}, {"QR_T_EMPTY", ""},
        {"QR_LUSK_SEAM_LEAN", "0"}};
  EXPECT_TRUE(qr::gfx::EnvFlag("QR_T_FLAG"));
  EXPECT_FALSE(qr::gfx::EnvFlag("QR_T_ZERO"));
  EXPECT_FALSE(qr::gfx::EnvFlag("QR_T_EMPTY"));
  EXPECT_EQ(qr::gfx::EnvLong("QR_T_LONG", 7), 42);
  EXPECT_EQ(qr::gfx::EnvLong("QR_T_EMPTY", 7), 7);
  EXPECT_EQ(qr::gfx::EnvLong("QR_T_UNSET", 7), 7);
  EXPECT_FALSE(qr::gfx::ReadSeamLean());
}

}  // namespace
