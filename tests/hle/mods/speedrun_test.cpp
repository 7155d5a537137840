// The speedrun mod over the clock in deterministic mode and the pad-log recorder: run starts,
// splits, the timer line, the practice ring on F9/F10/F11 and the reset on F12.
#include "hle/mods/speedrun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/clock/clock.h"
#include "hle/input/input.h"
#include "hle/mods/registry.h"
#include "hle/padlog/padlog.h"
#include "hle/savestate/savestate.h"
#include "hle/texts/texts.h"
#include "tests/fixtures/temp_dir.h"

namespace qr::speedrun {
namespace {

using qr::fixtures::TempDir;

constexpr uint32_t kPlaying = 12;
constexpr uint32_t kNewGame = 10;

class Speedrun : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(60); }
  void TearDown() override { Forget(); }
  void Forget() {
    padlog::ResetForTest();
    mods::ResetForTest();
    input::testing::Reset();
    texts::testing::ResetTexts();
    savestate::testing::Reset();
    Services::ResetForTest();
  }
  void Fresh(uint32_t hz) {
    Forget();
    Settings s;
    s.deterministic = true;
    s.hz = hz;
    s.mc_dir = dir_ / "memcards";
    SetSettings(s);
    Services::Get().clock().Start();
    mods::RegisterBuiltins();
    log_ = Printed([&] { mods::SetEnabled(uint32_t(mods::IndexOf("speedrun")), true, false); });
    mod_ = mods::Find("speedrun");
  }
  template <typename F>
  std::string Printed(F f) {
    ::testing::internal::CaptureStderr();
    f();
    return ::testing::internal::GetCapturedStderr();
  }
  // One boundary of the clock, then the mod's frame hook with that boundary and game state.
  std::string Frame(uint32_t state) {
    Clock& clock = Services::Get().clock();
    clock.Boundary();
    mods::FrameContext c;
    c.boundary = clock.boundary_count();
    c.state = state;
    c.playing = state == 12 || state == 13;
    return Printed([&] { mod_->frame(c); });
  }
  std::string Level(bool enter, uint32_t state, const std::string& area) {
    mods::FrameContext c;
    c.boundary = Services::Get().clock().boundary_count();
    c.state = state;
    return Printed([&] { (enter ? mod_->level_enter : mod_->level_exit)(c, area); });
  }
  void Press(const char* key) {
    const uint64_t next = Services::Get().clock().boundary_count() + 1;
    std::string error;
    ASSERT_TRUE(input::InjectKey(key, next, next, &error)) << error;
  }
  std::string Timer() {
    std::vector<texts::Line> lines;
    texts::Collect(&lines);
    return lines.empty() ? "(none)" : lines.back().text;
  }
  TempDir dir_;
  std::string log_;
  const mods::Mod* mod_ = nullptr;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(Speedrun, NewGameStartsOneRunUntilTheStateIsLeft) {
  EXPECT_TRUE(Has(log_, "[quillrun] speedrun: on -- F9 saves a practice state (ring of 8), F10 loads the newest, "
                        "F11 the one before, F12 resets to run start; splits into the pad log\n"));
  std::string log = Frame(kNewGame);
  log += Frame(kNewGame);
  EXPECT_EQ(log, "[quillrun] speedrun: run started @1 (new-game)\n");
  EXPECT_EQ(Frame(kPlaying), "");
  EXPECT_EQ(Frame(kNewGame), "[quillrun] speedrun: run started @4 (new-game)\n");
  EXPECT_TRUE(Running());
}

// The run belongs to the registered mod: forgetting the registry forgets the run and its timer.
TEST_F(Speedrun, ForgettingTheRegistryForgetsTheRun) {
  Frame(kNewGame);
  Frame(kPlaying);
  ASSERT_TRUE(Running());
  ASSERT_NE(Timer(), "(none)");
  mods::ResetForTest();
  EXPECT_FALSE(Running());
  EXPECT_EQ(InGameTime(), 0.0);
  EXPECT_EQ(Timer(), "(none)");
  mods::RegisterBuiltins();
  EXPECT_FALSE(Running());
  EXPECT_EQ(SavedStates(), 0u);
}

TEST_F(Speedrun, SplitsGoToThePadLogAndARunStartsAtALevelAfterAReset) {
  std::string error;
  const std::string pads = dir_ / "run.pads";
  ASSERT_TRUE(padlog::Record(pads, &error)) << error;
  // An exit with no run records nothing and starts nothing.
  EXPECT_EQ(Level(false, kPlaying, "hub"), "");
  EXPECT_FALSE(Running());
  Frame(kNewGame);
  for (int i = 0; i < 30; ++i) Frame(kPlaying);
  Frame(13);
  EXPECT_EQ(Level(true, kPlaying, "hub"), "[quillrun] speedrun: split enter hub rta=0.517 igt=0.517 boundary=32 n=1\n");
  Press("F12");
  EXPECT_EQ(Frame(kPlaying),
            "[quillrun] speedrun: reset to run start @33 (the run starts again at NEW GAME or the next level "
            "entered)\n");
  EXPECT_EQ(Level(false, kPlaying, "hub"), "");
  // Nothing during loads, the credits or the title's restart.
  for (uint32_t state : {8u, 19u, 20u}) EXPECT_EQ(Level(true, state, "hub"), "") << state;
  EXPECT_EQ(Level(true, kPlaying, "cave\n# forged"),
            "[quillrun] speedrun: run started @33 (level-entered)\n"
            "[quillrun] speedrun: split enter cave\\n# forged rta=0.000 igt=0.000 boundary=33 n=1\n");
  mod_->save("BESLES-50000ZORBI", "zorbi.dat");
  padlog::Finish();
  std::ifstream in(pads);
  std::stringstream text;
  text << in.rdbuf();
  const std::string recorded = text.str();
  EXPECT_TRUE(Has(recorded, "# speedrun run-start boundary=1 why=new-game\n")) << recorded;
  EXPECT_TRUE(Has(recorded, "# split enter hub rta=0.517 igt=0.517 boundary=32 n=1\n")) << recorded;
  EXPECT_TRUE(Has(recorded, "# speedrun reset boundary=33\n")) << recorded;
  EXPECT_TRUE(Has(recorded, "# split enter cave\\n# forged rta=0.000")) << recorded;
  EXPECT_TRUE(Has(recorded, "# speedrun card-save BESLES-50000ZORBI/zorbi.dat rta=00:00.00 igt=00:00.00\n"))
      << recorded;
}

TEST_F(Speedrun, TheTimerShowsRealTimeOverTheFieldRate) {
  Fresh(50);
  EXPECT_EQ(Timer(), "00:00.00");  // no run yet
  Frame(kNewGame);
  for (int i = 0; i < 150; ++i) Frame(15);  // paused: real time runs, in-game time does not
  EXPECT_EQ(Timer(), "00:03.00");
  EXPECT_DOUBLE_EQ(InGameTime(), 0.0);
  struct Case {
    double seconds;
    const char* text;
  };
  // Whole boundaries land on their hundredth exactly (69 fields at 60 Hz are 1.15 s).
  for (const Case& c :
       {Case{3725.5, "62:05.50"}, Case{-2, "00:00.00"}, Case{59.999, "00:59.99"},
        Case{6000, "100:00.00"}, Case{1.15, "00:01.15"}, Case{69.0 / 60, "00:01.15"},
        Case{0.29, "00:00.29"}, Case{4.35, "00:04.35"}, Case{1.149, "00:01.14"}})
    EXPECT_EQ(TimeText(c.seconds), c.text) << c.seconds;
  Printed([&] { mods::SetEnabled(uint32_t(mods::IndexOf("speedrun")), false, false); });
  EXPECT_EQ(Timer(), "(none)");
}

TEST_F(Speedrun, ThePracticeRingSavesAndLoadsAroundEightSlots) {
  // F10 before any F9 only says so.
  Press("F10");
  EXPECT_EQ(Frame(kPlaying), "[quillrun] speedrun: no practice state saved yet (F9 saves one)\n");
  std::string path;
  EXPECT_FALSE(savestate::TakeLoadRequest(path));
  for (int i = 0; i < 9; ++i) {
    Press("F9");
    Frame(kPlaying);
    Frame(kPlaying);  // released
    ASSERT_TRUE(savestate::TakeSaveRequest(path));
    EXPECT_EQ(path, PracticePath(uint32_t(i % 8)));
  }
  EXPECT_EQ(PracticePath(0), dir_ / "practice/speedrun_slot0.qrs");
  EXPECT_EQ(SavedStates(), 8u);
  EXPECT_EQ(NextSlot(), 1u);
  // F10 loads the slot just saved; each F11 steps one back, wrapping from 0 to 7.
  const struct {
    const char* key;
    uint32_t slot;
  } steps[] = {{"F10", 0}, {"F11", 7}, {"F11", 6}, {"F10", 0}};
  for (const auto& s : steps) {
    Press(s.key);
    const std::string log = Frame(kPlaying);
    Frame(kPlaying);
    ASSERT_TRUE(savestate::TakeLoadRequest(path)) << s.key;
    EXPECT_EQ(path, PracticePath(s.slot)) << s.key;
    EXPECT_TRUE(Has(log, "[quillrun] speedrun: practice state <- slot " + std::to_string(s.slot) + " (")) << log;
  }
  // F11 pressed while F10 is still held loads the newest, as F10 does.
  std::string error;
  const uint64_t now = Services::Get().clock().boundary_count();
  ASSERT_TRUE(input::InjectKey("F10", now + 1, now + 3, &error)) << error;
  ASSERT_TRUE(input::InjectKey("F11", now + 2, now + 2, &error)) << error;
  Frame(kPlaying);  // F10 pressed: the newest
  ASSERT_TRUE(savestate::TakeLoadRequest(path));
  Frame(kPlaying);  // F11 pressed with F10 held
  ASSERT_TRUE(savestate::TakeLoadRequest(path));
  EXPECT_EQ(path, PracticePath(0));
  Frame(kPlaying);
  Frame(kPlaying);
  // The mods page row resets the run and sends the game nowhere.
  EXPECT_EQ(mod_->page_rows(), 1u);
  EXPECT_EQ(mod_->row_label(0), "reset to run start");
  EXPECT_EQ(mod_->row_label(1), "");
  mods::WarpTarget target;
  EXPECT_TRUE(Has(Printed([&] { EXPECT_EQ(mod_->row_chosen(0, &target), mods::Action::kNone); }),
                  "[quillrun] speedrun: reset to run start @"));
}

}  // namespace
}  // namespace qr::speedrun
