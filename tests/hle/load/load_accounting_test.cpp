/*
 * Checks the accounting of load work per tick and per window, and the hook that follows the game's
 * loading screens. In the first half, notes gather until EndTick folds them into the tick's
 * description, and the window's totals gather until a line is asked for, which starts the next
 * window. In the second half, a game state is written to guest memory and boundaries are stepped
 * by number, so that periods open, close and print. Both halves work on process-wide state, so the
 * fixtures reset it before and after each test.
 */
#include "hle/load/load_accounting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "engine/base/env.h"
#include "game/guest_map.h"
#include "hle/app/settings.h"
#include "hle/clock/clock.h"
#include "hle/diag/harness.h"
#include "hle/module/guest_memory.h"
#include "hle/savestate/savestate.h"
#include "hle/stream/stream_service.h"

namespace {

using qr::load::Work;

// A null value removes the variable, which is not the same as setting it to an empty string.
void SetEnv(const char* name, const char* value) {
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

class LoadAccounting : public ::testing::Test {
 protected:
  void SetUp() override { Switches(nullptr, nullptr); }
  void TearDown() override { Switches(nullptr, nullptr); }

  // The order matters: the environment changes first, then the cached values are dropped, then the
  // accounting is reset. Dropping the cache earlier could leave an old value in use. The picture
  // cap is cleared too, so a setting of the host's shell can't reach the tests.
  static void Switches(const char* long_ms, const char* tick_cap) {
    SetEnv("QR_LOAD_LONG_MS", long_ms);
    SetEnv("QR_TICK_LOG_CAP", tick_cap);
    unsetenv("QR_PICTURE_LOG_CAP");
    orvo::env::ResetCacheForTesting();
    qr::load::testing::Reset();
  }
};

TEST_F(LoadAccounting, AWindowWithoutTicksHasNoLine) {
  EXPECT_EQ(qr::load::WindowLine(1, 60), "");
}

TEST_F(LoadAccounting, LongTicksCarryTheirDescriptionIntoTheWindowLine) {
  // The description may be null when the caller doesn't want it.
  qr::load::EndTick(1, 10, nullptr);
  std::string line = qr::load::WindowLine(1, 2);
  EXPECT_EQ(line.rfind("[qr.load] presents 1-2: 1 ticks (10.0 ms of work); over 25 ms 0 (0 ms); "
                       "texture decode: 0 textures",
                       0),
            0u)
      << line;
  EXPECT_EQ(line.find("the longest"), std::string::npos);
  EXPECT_EQ(line.find("in the long ticks"), std::string::npos);
  EXPECT_EQ(line.back(), '\n');

  qr::load::Note(Work::DiscWait, 4.0, 1, 0);
  // The arguments are kind, milliseconds, count and bytes: 2048 bytes print as 2 KB.
  qr::load::Note(Work::TextureDecode, 3.0, 2, 2048);
  qr::load::Note(Work(12), 100, 1, 1);  // not a kind: ignored
  std::string detail;
  qr::load::EndTick(7, 40, &detail);
  EXPECT_EQ(detail,
            " load: textures 2 decoded (2 KB, 3.0 ms), made 0 (waited 0.0 ms); disc waits 1 "
            "(4.0 ms)");
  // The 10 ms tick went out with the first line, so this window holds one tick. Boundary 7 lies
  // outside 3-4 because the range passed in is only a label and selects nothing.
  line = qr::load::WindowLine(3, 4);
  EXPECT_NE(line.find(": 1 ticks (40.0 ms of work); over 25 ms 1 (40 ms), the longest 40.0 ms at "
                      "boundary 7 (textures 2 decoded"),
            std::string::npos)
      << line;
  EXPECT_NE(line.find("disc waits 1 (4.0 ms)"), std::string::npos);
  EXPECT_NE(line.find("; in the long ticks: textures 2 (3.0 ms decoding"), std::string::npos);
  // The notes lived one tick, the totals one window.
  detail.clear();
  // This tick is long as well, but without notes its description stays empty. The clear above
  // makes sure that no old text is mistaken for new.
  qr::load::EndTick(8, 40, &detail);
  EXPECT_EQ(detail, "");
  EXPECT_NE(qr::load::WindowLine(5, 6).find("(no load work)"), std::string::npos);
}

TEST_F(LoadAccounting, TheLongTickThreshold) {
  struct Case {
    const char* value;
    double ms;
  };
  for (const Case& c : {Case{nullptr, 25}, Case{"0", 25}, Case{"-3", 25}, Case{"12.5", 12.5}}) {
    Switches(c.value, nullptr);
    EXPECT_DOUBLE_EQ(qr::load::LongTickMs(), c.ms) << (c.value ? c.value : "unset");
  }
  // The last case left the threshold at 12.5, at which a 25 ms tick would count as long.
  Switches(nullptr, nullptr);
  qr::load::EndTick(1, 25, nullptr);  // exactly the threshold: not long
  EXPECT_NE(qr::load::WindowLine(0, 0).find("over 25 ms 0 (0 ms)"), std::string::npos);
}

TEST_F(LoadAccounting, NotesFromAnotherThreadAreDroppedOnceTheGameThreadIsKnown) {
  // Ending a tick is what makes this thread known as the game thread, so it has to come before the
  // other thread's notes.
  qr::load::EndTick(1, 0, nullptr);
  std::thread other([] {
    EXPECT_FALSE(qr::load::OnGameThread());
    qr::load::Note(Work::DiscWait, 50, 1, 0);
    // Textures made on the drawing thread have their own total: they show in the window line but
    // not in a tick's description.
    qr::load::NoteRenderTexture(2.0);
  });
  other.join();
  std::string detail;
  // 30 ms is over the threshold, so a disc wait that had been kept would show up here.
  qr::load::EndTick(2, 30, &detail);
  EXPECT_EQ(detail, "");
  const std::string line = qr::load::WindowLine(0, 0);
  EXPECT_NE(line.find("the drawing thread made 1 textures in 2.0 ms"), std::string::npos) << line;
}

TEST_F(LoadAccounting, WithoutACapEverySlowTickGetsALine) {
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(qr::load::TickLineWanted(30, 25));
  qr::load::NoteTickNotLogged(1, 30, "x");
  EXPECT_EQ(qr::load::TickLogLine(1, 2), "");
}

TEST_F(LoadAccounting, TheCapLetsTheFirstTheLongestAndTheDoubleThrough) {
  Switches(nullptr, "2");
  EXPECT_TRUE(qr::load::TickLineWanted(40, 25));   // the window's longest
  EXPECT_TRUE(qr::load::TickLineWanted(30, 25));   // second under the cap
  EXPECT_FALSE(qr::load::TickLineWanted(30, 25));  // over the cap
  EXPECT_TRUE(qr::load::TickLineWanted(90, 25));   // the new longest
  // 45 is below both the longest so far, 90, and twice the threshold, 50.
  EXPECT_FALSE(qr::load::TickLineWanted(45, 25));
  EXPECT_TRUE(qr::load::TickLineWanted(50, 25));   // twice the threshold
}

TEST_F(LoadAccounting, NotLoggedTicksAreSummedByTheirTopSection) {
  Switches(nullptr, "1");
  static const char* const kNames[] = {"a", "b", "c", "d", "e", "f", "g"};
  // Takes the only slot under the cap and sets the longest to 100, so the ticks of 30 to 36 ms
  // below are refused: they reach neither 50 nor 100.
  qr::load::TickLineWanted(100, 25);
  for (int i = 0; i < 7; ++i) {
    EXPECT_FALSE(qr::load::TickLineWanted(30 + i, 25));
    qr::load::NoteTickNotLogged(10 + i, 30 + i, kNames[i]);
  }
  // The ninth slow tick. The sum of those not logged is 30 + 31 + ... + 36 = 231, plus 31 = 262
  // ms, and the longest of them is the 36 ms one at boundary 10 + 6 = 16.
  qr::load::TickLineWanted(31, 25);
  qr::load::NoteTickNotLogged(20, 31, nullptr);
  const std::string line = qr::load::TickLogLine(1, 60);
  EXPECT_EQ(line.rfind("[qr.load] presents 1-60: slow ticks not logged 8 of 9 over 25 ms "
                       "(QR_TICK_LOG_MS=25, QR_TICK_LOG_CAP=1: 1 logged, the first 1 and then "
                       "the ones of 50 ms or more and the window's longest so far); the ones not "
                       "logged 262 ms, the longest 36.0 ms at boundary 16; by the top section of "
                       "their profile: f 1 (35 ms), e 1 (34 ms),",
                       0),
            0u)
      << line;
  // Six rows are taken by "a".."f": "g" and the nameless one go to "other".
  EXPECT_NE(line.find(", other 2 (67 ms)\n"), std::string::npos) << line;
  EXPECT_EQ(line.find("(no samples)"), std::string::npos);
  EXPECT_EQ(qr::load::TickLogLine(61, 62), "");  // the window starts empty

  // With rows free again, a tick without a section name gets a row of its own instead of falling
  // under "other".
  qr::load::TickLineWanted(100, 25);
  qr::load::TickLineWanted(30, 25);
  qr::load::NoteTickNotLogged(70, 30, nullptr);
  EXPECT_NE(qr::load::TickLogLine(63, 64).find(" (no samples) 1 (30 ms)\n"), std::string::npos);
}

// The loading hook reads the game state from guest memory: the context pointer at 0x309888 and
// the state in bits 44..49 of the word 8 bytes into the context.
class LoadingHook : public ::testing::Test {
 protected:
  void SetUp() override {
    // One memory serves all tests of this fixture and is never freed, so SetUp clears it each
    // time.
    static MainMemory* memory = new MainMemory();
    memory_ = memory;
    qr::BindMainMemory(qr::Env(), *memory_);
    memory_->Clear();
    // SetState writes at 0x500008, 8 bytes into this context; the two addresses must move
    // together.
    const uint32_t context = 0x500000;
    std::memcpy(memory_->begin() + qr::guest::kGameContext, &context, 4);
    qr::loading::testing::Reset();
    qr::stream::Service().SetLoading(false);
    settings_.deterministic = true;
    settings_.disc_speed_device = true;
    qr::PublishSettings(settings_);
  }
  // Settings and the environment's binding are global, so both go back to their defaults for the
  // tests that follow.
  void TearDown() override {
    qr::loading::testing::Reset();
    qr::stream::Service().SetLoading(false);
    qr::PublishSettings(qr::Settings{});
    qr::Env() = GameModuleEnv{};
  }

  // The field is six bits wide, so a state above 63 would spill into the bits over it. The rest of
  // the word is zero.
  void SetState(uint64_t state) {
    const uint64_t word = state << 44;
    std::memcpy(memory_->begin() + 0x500008, &word, 8);
  }

  MainMemory* memory_ = nullptr;
  qr::Settings settings_;
};

TEST_F(LoadingHook, APeriodAtTheDeviceSpeedSwitchesTheStreamAndPrintsItsLine) {
  SetState(3);
  qr::loading::OnBoundary(10);
  EXPECT_FALSE(qr::loading::DeviceSpeed());
  EXPECT_EQ(qr::orve_system_load_reads_done(), 0);
  SetState(9);
  qr::loading::OnBoundary(11);
  EXPECT_TRUE(qr::loading::DeviceSpeed());
  EXPECT_TRUE(qr::stream::Service().loading());
  EXPECT_EQ(qr::orve_system_load_reads_done(), 1);
  // Asking doesn't use up the answer. These two calls are the "2 times" in the line below; the one
  // made before the period opened is not counted.
  EXPECT_EQ(qr::orve_system_load_reads_done(), 1);
  qr::loading::OnBoundary(12);
  SetState(3);
  ::testing::internal::CaptureStderr();
  // The length comes from the boundary numbers, 15 - 11 = 4, not from the number of calls, as 13
  // and 14 were never reported.
  qr::loading::OnBoundary(15);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("[qr.load] LoadingLevel @11-15: 4 boundaries in ", 0), 0u) << err;
  EXPECT_NE(err.find(" s at the device's speed: 0 reads, 0.0 MB (0.0 ms reading in the calls); "
                     "LoadReadsDone 1 to the loader 2 times\n"),
            std::string::npos)
      << err;
  EXPECT_FALSE(qr::loading::DeviceSpeed());
  EXPECT_FALSE(qr::stream::Service().loading());
}

TEST_F(LoadingHook, TheConsolesPaceAndAStateLoadedFromLater) {
  settings_.disc_speed_device = false;
  qr::PublishSettings(settings_);
  SetState(6);
  qr::loading::OnBoundary(100);
  EXPECT_FALSE(qr::loading::DeviceSpeed());
  EXPECT_EQ(qr::orve_system_load_reads_done(), 0);  // no pending read, but the console's pace
  ::testing::internal::CaptureStderr();
  qr::loading::OnBoundary(50);  // the count went back: closed without a line, a new one opens
  qr::loading::OnBoundary(51);
  SetState(9);  // another loading screen closes the period
  // 53 - 50 = 3 boundaries, counted from where the number went back and not from 100.
  qr::loading::OnBoundary(53);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("[qr.load] LoadingTitle @50-53: 3 boundaries in ", 0), 0u) << err;
  EXPECT_NE(err.find(" s at the console's pace\n"), std::string::npos);
  EXPECT_EQ(err.find("@100"), std::string::npos);
}

TEST_F(LoadingHook, InstallAddsTheHookAndSaysTheDiscSpeed) {
  qr::Clock clock(settings_);
  ::testing::internal::CaptureStderr();
  qr::loading::Install(&clock);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[quillrun] loads: the disc at the device's speed behind the loading picture, the "
            "loader on as soon as its reads are in (disc.speed = device)\n");
  ASSERT_FALSE(clock.hooks().empty());
  EXPECT_EQ(clock.hooks().back().name, "loads");
  SetState(9);
  // Runs the installed hook through the clock, with no direct call to OnBoundary.
  clock.Boundary();
  EXPECT_TRUE(qr::loading::DeviceSpeed());
  clock.RemoveBoundaryHook(clock.hooks().back().id);
}

}  // namespace
