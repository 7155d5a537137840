// The autopilot over the real pads service and the locator's deterministic clock, with the played
// character, its chunk and instances as guest records: plan files and their errors, the step
// machine's samples at each boundary, and its "[autopilot]" lines.
#include "hle/diag/autopilot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/clock/clock.h"
#include "hle/input/input.h"
#include "hle/pads/pads_imports.h"
#include "hle/savestate/savestate.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/hle/diag/guest_world_fixture.h"

namespace qr::autopilot {
namespace {

// Guest address given to orve_pads_open() for pad 0; the test with two pads puts port 1's buffer
// 0x1000 above it.
constexpr uint32_t kBuffer = 0x100000;
constexpr uint16_t kCross = 0x4000, kSquare = 0x8000, kCircle = 0x2000;

// What pad 0 reads with nothing pressed. A default sample already has its sticks at 128 but has
// connected 0, so that field is set here.
Pads::Sample Neutral() {
  Pads::Sample s;
  s.connected = 1;
  return s;
}

// Load() installs a plan, Run() steps the clock and collects pad 0's samples, and both replace
// log_ with what was printed meanwhile. BuildPlayer() and AddInstance() make the guest records
// that the steps read. Those records outlast Fresh(), so a table test builds them once and
// restarts the clock for each case.
class Autopilot : public diagtest::WorldTest {
 protected:
  void SetUp() override {
    Settings settings;
    settings.deterministic = true;
    // Stored before the world and the services are set up. TearDown() puts the default settings
    // back, so the deterministic clock does not carry over into other tests.
    SetSettings(settings);
    WorldTest::SetUp();
    Fresh();
  }
  // A new clock and pads service with pad 0 open, no plan and no queued test request: the next
  // boundary is 1 again.
  void Fresh() {
    input::testing::Reset();
    savestate::testing::Reset();
    Services::ResetForTest();
    testing::Reset();
    test_requests::testing::Reset();
    // A failing ASSERT leaves Fresh() and not the test that called it; when the call came from
    // SetUp(), gtest skips the test body.
    ASSERT_EQ(orve_pads_open(0, 0, kBuffer), 1u);
  }
  void TearDown() override {
    // Direction x is at +48 and z at +56; y at +52 is left alone. The next row, from +64, holds
    // the camera's position, which the look test fills in.
    testing::Reset();
    test_requests::testing::Reset();
    input::testing::Reset();
    Services::ResetForTest();
    savestate::testing::Reset();
    SetSettings(Settings());
  }
  // The played character at (x, y, z) in the loaded chunk "Hall", the game Playing.
  void BuildPlayer(float x = 0, float y = 0, float z = 0) {
    hall_ = w().AddChunk("Hall", 1);
    hero_ = w().NewContext(hall_.data);
    w().SetPosition(hero_, x, y, z);
    // Two records describe the character: hero_ is the context with its position and its chunk,
    // player_ is what SetPlayer() returns, with the vertical speed at +100.
    player_ = w().SetPlayer(hero_);
    // 12 is Playing. In any other state used here, such as 15 or 7, steps like wait do not count
    // the boundary.
    w().SetGameState(12);
  }
  // Puts y at 0 too, so a height given to BuildPlayer() is lost after the first move.
  void MoveTo(float x, float z) { w().SetPosition(hero_, x, 0, z); }
  // The camera's direction (the chunk matrix's row 2, x and z).
  void LookAlong(float x, float z) { image().F32(hall_.data + 48, x).F32(hall_.data + 56, z); }
  // An instance of the hall at (x, 0, z).
  uint32_t AddInstance(const char* name, float x = 0, float z = 0) {
    // The first word of the new object node is the address of its context, the record that holds
    // position, flags and box.
    const uint32_t context = image().ReadU32(w().AddObjectNode(hall_, name));
    w().SetPosition(context, x, 0, z);
    return context;
  }

  std::string PlanPath() { return dir_ / "plan.txt"; }
  // Loads `text` as the plan file: the error text, "" when it loaded.
  std::string Load(const std::string& text) {
    EXPECT_TRUE(fixtures::WriteBytes(PlanPath(), text));
    std::string error;
    bool ok = false;
    // The namespace is needed: a plain Load would name this method, which hides the function.
    log_ = Printed([&] { ok = autopilot::Load(PlanPath(), &error); });
    return ok ? "" : error;
  }
  // Pad 0's samples at the next `count` boundaries; `before` runs ahead of each with its number.
  std::vector<Pads::Sample> Run(uint64_t count, const std::function<void(uint64_t)>& before = nullptr) {
    Clock& clock = Services::Get().clock();
    Pads& pads = Services::Get().pads();
    std::vector<Pads::Sample> seen;
    pads.SetSampleObserver([&](unsigned port, unsigned slot, Pads::Sample s) {
      // Other pads are sampled at the same boundaries; without this filter seen[i] would no longer
      // match the i-th boundary.
      if (port == 0 && slot == 0) seen.push_back(s);
    });
    ::testing::internal::CaptureStderr();
    for (uint64_t i = 0; i < count; ++i) {
      // boundary_count() is the last finished boundary, so adding 1 gives the one about to run.
      // Numbers go on across calls: after Run(130) the next call begins at 131, unless Fresh()
      // came between.
      if (before) before(clock.boundary_count() + 1);
      clock.Boundary();
    }
    // Replaces the log, so a test must check the lines of one Run() before it starts the next.
    log_ = ::testing::internal::GetCapturedStderr();
    // The observer refers to the local vector, so it has to be removed before this method returns.
    pads.SetSampleObserver(nullptr);
    return seen;
  }
  // The boundaries (from 1 at seen[0]) whose samples hold `buttons`.
  static std::vector<uint64_t> Pressed(const std::vector<Pads::Sample>& seen, uint16_t buttons, uint64_t first = 1) {
    std::vector<uint64_t> at;
    for (size_t i = 0; i < seen.size(); ++i) {
      // All the asked bits must be down: with kCross | kSquare a sample holding just CROSS does
      // not count. For a later Run(), `first` must be the number of that run's first boundary.
      if ((seen[i].buttons & buttons) == buttons) at.push_back(first + i);
    }
    return at;
  }
  // Both ends are included: Span(1, 8) is eight boundaries.
  static std::vector<uint64_t> Span(uint64_t from, uint64_t to) {
    std::vector<uint64_t> v;
    for (uint64_t b = from; b <= to; ++b) v.push_back(b);
    return v;
  }
  // Appends without sorting. Pressed() returns rising numbers, so the spans must be joined in
  // rising order to compare equal.
  static std::vector<uint64_t> Join(std::vector<uint64_t> a, const std::vector<uint64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  // Finds the text anywhere in the log, so an expected line cut short accepts any ending, such as
  // the position after "frames".
  bool Logged(const std::string& line) const { return log_.find(line) != std::string::npos; }

  fixtures::TempDir dir_;
  std::string log_;
  testkit::GuestWorld::Chunk hall_;
  // Guest addresses, 0 until BuildPlayer() has run; tests without a character leave them so.
  uint32_t hero_ = 0, player_ = 0;
};

TEST_F(Autopilot, EmptyPlansKeepPadZeroNeutralAndConnected) {
  for (const char* plan : {"", "# only comments\n\n   # and blanks\n\t\n"}) {
    SCOPED_TRACE(plan);
    // Drops the previous plan but leaves the clock and the open pad as they are; Fresh() would
    // reset those too.
    testing::Reset();
    ASSERT_EQ(Load(plan), "");
    EXPECT_EQ(log_, "[autopilot] plan " + PlanPath() + ": 0 steps\n");
    const std::vector<Pads::Sample> seen = Run(30);
    ASSERT_EQ(seen.size(), 30u);
    for (const Pads::Sample& s : seen) EXPECT_EQ(s, Neutral());
    EXPECT_EQ(log_, "");
    EXPECT_TRUE(Done());
  }
}

TEST_F(Autopilot, OtherPadsReadAsNotConnected) {
  ASSERT_EQ(orve_pads_open(1, 0, kBuffer + 0x1000), 3u);  // port 1, slot 0
  ASSERT_EQ(Load("hold CROSS 10\n"), "");
  std::vector<Pads::Sample> second;
  // Run() keeps just pad 0, so this test sets its own observer and runs the boundary itself.
  Services::Get().pads().SetSampleObserver([&](unsigned port, unsigned, Pads::Sample s) {
    if (port == 1) second.push_back(s);
  });
  Printed([&] { Services::Get().clock().Boundary(); });
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0], Pads::Sample{});
  EXPECT_EQ(second[0].connected, 0);
  // Asking directly for a pad other than port 0, slot 0 gives the default sample too, although the
  // plan holds CROSS on pad 0.
  EXPECT_EQ(Sample(0, 1), Pads::Sample{});
}

TEST_F(Autopilot, AnArrivedGotoHandsItsBoundaryToTheNextStep) {
  BuildPlayer(1, 2, 3);
  // From (1, 3) to (1.5, 3.5) is about 0.71, inside the default radius of 1.5, so the goto ends
  // before it takes a frame. The hold then covers boundaries 1 and 2 and is reported done at 3.
  ASSERT_EQ(Load("goto 1.5 3.5\nhold CROSS 2\n"), "");
  const std::vector<Pads::Sample> seen = Run(4);
  EXPECT_EQ(Pressed(seen, kCross), Span(1, 2));
  EXPECT_EQ(log_,
            "[autopilot] @1 step 0 (line 1): goto 1.5 3.5  [at (1.00 2.00 3.00) chunk Hall]\n"
            "[autopilot] @1 step 0 done (arrived) after 0 frames at (1.00 2.00 3.00)\n"
            "[autopilot] @1 step 1 (line 2): hold CROSS 2  [at (1.00 2.00 3.00) chunk Hall]\n"
            "[autopilot] @3 step 1 done (held) after 2 frames at (1.00 2.00 3.00)\n"
            "[autopilot] @3 plan complete\n");
  EXPECT_TRUE(Done());
}

TEST_F(Autopilot, CommentsAreCutAndLinesCounted) {
  BuildPlayer();
  ASSERT_EQ(Load("\n   # a comment only\n\t idle  5 \t# five boundaries\r\nidle 1#\n"), "");
  EXPECT_EQ(log_, "[autopilot] plan " + PlanPath() + ": 2 steps\n");
  ASSERT_EQ(testing::Steps().size(), 2u);
  EXPECT_EQ(testing::Steps()[0].text, "idle  5");
  EXPECT_EQ(testing::Steps()[0].line, 3u);
  EXPECT_EQ(testing::Steps()[1].text, "idle 1");
  EXPECT_EQ(testing::Steps()[1].line, 4u);
  Run(1);
  EXPECT_EQ(log_, "[autopilot] @1 step 0 (line 3): idle  5  [at (0.00 0.00 0.00) chunk Hall]\n");
}

TEST_F(Autopilot, WaitCountsPlayingBoundariesAndIdleEveryBoundary) {
  BuildPlayer();
  // The step starts once the game is Playing, at 21, and ends 100 boundaries later at 121.
  const auto paused_first_20 = [&](uint64_t b) { w().SetGameState(b <= 20 ? 15 : 12); };
  ASSERT_EQ(Load("wait 100\n"), "");
  Run(130, paused_first_20);
  EXPECT_TRUE(Logged("[autopilot] @1 paused (gstate 15)\n[autopilot] @21 resumed\n")) << log_;
  EXPECT_TRUE(Logged("[autopilot] @121 step 0 done (waited) after 100 frames")) << log_;
  testing::Reset();
  ASSERT_EQ(Load("idle 100\n"), "");
  // The clock runs on from 130, so the idle starts at 131. The pause up to 150 does not delay it:
  // it ends at 231, and no pause is logged.
  Run(130, [&](uint64_t b) { w().SetGameState(b <= 150 ? 15 : 12); });
  EXPECT_TRUE(Logged("[autopilot] @231 step 0 done (waited) after 100 frames")) << log_;
  EXPECT_FALSE(Logged("paused")) << log_;
}

TEST_F(Autopilot, APauseIsLeftWithCrossEveryFortyBoundaries) {
  BuildPlayer();
  ASSERT_EQ(Load("wait 1000\n"), "");
  std::vector<Pads::Sample> seen = Run(100, [&](uint64_t) { w().SetGameState(15); });
  // The presses fit boundary % 40 < 3. The first group has two entries rather than three because
  // there is no boundary 0.
  EXPECT_EQ(Pressed(seen, kCross), (std::vector<uint64_t>{1, 2, 40, 41, 42, 80, 81, 82}));
  // Another state than Playing waits too, without pressing anything.
  seen = Run(50, [&](uint64_t) { w().SetGameState(7); });
  // Boundaries 101 to 150 include 120 to 122, where state 15 would have brought another press.
  EXPECT_TRUE(Pressed(seen, kCross, 101).empty());
  EXPECT_EQ(log_, "");  // still the same pause
}

TEST_F(Autopilot, AStuckGotoJumpsThenDetoursOnAlternateSides) {
  BuildPlayer();
  ASSERT_EQ(Load("goto 100 0\n"), "");
  // Nothing moves the character, so the goto makes no progress. It counts as stuck after 46
  // boundaries, at 47, 93 and 139, and then 50 after the last detour began its jump, at 189. Each
  // jump holds CROSS for ten boundaries, starting with the one that reports it.
  const std::vector<Pads::Sample> seen = Run(200);
  EXPECT_EQ(log_,
            "[autopilot] @1 step 0 (line 1): goto 100 0  [at (0.00 0.00 0.00) chunk Hall]\n"
            "[autopilot] @47 stuck at (0.00 0.00 0.00) 100.0 from (100.0, 0.0): jump 1\n"
            "[autopilot] @93 stuck at (0.00 0.00 0.00) 100.0 from (100.0, 0.0): jump 2 + detour\n"
            "[autopilot] @139 stuck at (0.00 0.00 0.00) 100.0 from (100.0, 0.0): jump 3 + detour\n"
            "[autopilot] @189 stuck at (0.00 0.00 0.00) 100.0 from (100.0, 0.0): jump 4\n");
  EXPECT_EQ(Pressed(seen, kCross),
            Join(Join(Span(47, 56), Span(93, 102)), Join(Span(139, 148), Span(189, 198))));
  // Toward the target (+x, the camera looks along +z): the stick right. The second detour goes
  // along +z (stick up), the third along -z (stick down); the fourth has none.
  const struct {
    // Sticks rest at 128 and run from 1 to 255, with up as low ly. On the stuck boundary the stick
    // still points at the target; the detour starts one later, so 93 differs from 94.
    uint64_t b;
    uint8_t lx, ly;
  } sticks[] = {{1, 255, 128}, {93, 255, 128}, {94, 128, 1}, {132, 128, 1}, {133, 255, 128},
                {139, 255, 128}, {140, 128, 255}, {188, 128, 255}, {189, 255, 128}, {200, 255, 128}};
  for (const auto& s : sticks) {
    EXPECT_EQ(seen[s.b - 1].lx, s.lx) << s.b;
    EXPECT_EQ(seen[s.b - 1].ly, s.ly) << s.b;
  }
}

TEST_F(Autopilot, ProgressPutsOffTheStuckJumpAndAChunkChangeEndsTheGoto) {
  BuildPlayer();
  ASSERT_EQ(Load("goto 100 0\n"), "");
  // 0.3 nearer every boundary: progress each time, never stuck.
  Run(60, [&](uint64_t b) { MoveTo(0.3f * float(b), 0); });
  EXPECT_EQ(log_.find("stuck"), std::string::npos) << log_;
  testkit::GuestWorld::Chunk yard = w().AddChunk("Yard", 2);
  // The word at +160 of the character's context points to the data of its chunk. Changing it is
  // how these tests move the character to another chunk.
  image().U32(hero_ + 160, yard.data);
  Run(1);
  EXPECT_TRUE(Logged("[autopilot] @61 step 0 done (chunk changed) after 60 frames")) << log_;
}

TEST_F(Autopilot, GotojJumpsTenOfEveryTwentyFourBoundaries) {
  BuildPlayer();
  ASSERT_EQ(Load("gotoj 100 0\n"), "");
  // The jumps start at 1, 25 and 49. The character stands still here as well, yet no stuck line
  // comes at 47 as it does for a plain goto.
  const std::vector<Pads::Sample> seen = Run(60);
  EXPECT_EQ(Pressed(seen, kCross), Join(Join(Span(1, 10), Span(25, 34)), Span(49, 58)));
  EXPECT_EQ(log_.find("stuck"), std::string::npos);
}

TEST_F(Autopilot, DashTimings) {
  BuildPlayer();
  const struct {
    // The numbers after X, Z and N are first jump, release, second jump and delay, by default 8 6
    // 8 0. "4 2 3 10" waits 10, presses 11 to 14, releases for 2 and presses 17 to 19. With delay
    // -3 the first jump has already lost three boundaries and covers 1 to 5.
    const char* plan;
    // For the edge cases. The jump goes off at x 4.5, just short of the edge at 5, and also at
    // 7.0, already past it.
    std::function<float(uint64_t)> x;  // the character's x at each boundary, 0 when none
    std::vector<uint64_t> cross;
    // With a fixed delay the extra button starts 8 boundaries ahead of the jump and lasts into its
    // third: jump at 21, CIRCLE 13 to 23. An edge is not known beforehand, so there it starts with
    // the jump, 21 to 23.
    std::vector<uint64_t> circle;
    const char* line;
  } cases[] = {
      {"dash 100 0 60", nullptr, Join(Span(1, 8), Span(15, 22)), {}, ""},
      {"dash 100 0 60 4 2 3 10", nullptr, Join(Span(11, 14), Span(17, 19)), {}, ""},
      {"dash 100 0 60 8 6 8 -3", nullptr, Join(Span(1, 5), Span(12, 19)), {}, ""},
      {"dash 100 0 60 8 6 8 20 CIRCLE", nullptr, Join(Span(21, 28), Span(35, 42)), Span(13, 23), ""},
      {"dash 100 0 60 8 6 8 @5,0", [](uint64_t b) { return b <= 10 ? 0.0f : 4.5f; },
       Join(Span(11, 18), Span(25, 32)), {},
       "[autopilot] @11 dash: jump at the edge (5.0, 0.0), character at (4.50 0.00 0.00) vel (0.00 0.00 0.00)\n"},
      {"dash 100 0 60 8 6 8 @5,0 CIRCLE", [](uint64_t b) { return b <= 20 ? 0.0f : 7.0f; },
       Join(Span(21, 28), Span(35, 42)), Span(21, 23),
       "[autopilot] @21 dash: jump at the edge (5.0, 0.0), character at (7.00 0.00 0.00) vel (0.00 0.00 0.00)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plan);
    Fresh();
    // An edge case leaves the character at 4.5 or 7.0, which would set off the next edge at once.
    MoveTo(0, 0);
    ASSERT_EQ(Load(c.plan), "");
    const std::vector<Pads::Sample> seen = Run(61, [&](uint64_t b) {
      if (c.x) MoveTo(c.x(b), 0);
    });
    EXPECT_EQ(Pressed(seen, kCross), c.cross);
    EXPECT_EQ(Pressed(seen, kCircle), c.circle);
    EXPECT_EQ(seen[0].lx, 255);  // steered toward +x
    EXPECT_TRUE(Logged("[autopilot] @61 step 0 done (dashed) after 60 frames")) << log_;
    // Dashes with a delay print no jump line. The search text has a colon after the word, so the
    // line that announces the step does not match it.
    EXPECT_EQ(Logged(" dash: "), *c.line != '\0') << log_;
    if (*c.line != '\0') {
      EXPECT_TRUE(Logged(c.line)) << log_;
    }
  }
}

TEST_F(Autopilot, HoldSetsButtonsAndAllFourSticksOrNone) {
  BuildPlayer();
  const struct {
    const char* plan;
    // Sticks count as a set of four: with three values the plan still loads, but ly stays at the
    // neutral 128.
    uint8_t ly;
  } cases[] = {{"hold CROSS+SQUARE 30 128 0 128 128", 0}, {"hold CROSS+SQUARE 30 128 0 128", 128},
               {"hold CROSS+SQUARE 30 384 256 -128 127", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plan);
    testing::Reset();
    ASSERT_EQ(Load(c.plan), "");
    // State 15 would make a wait stand still and press CROSS on its own; the hold runs its 30
    // boundaries regardless, and the pad is neutral at 31.
    const std::vector<Pads::Sample> seen = Run(32, [&](uint64_t) { w().SetGameState(15); });  // holds never wait
    EXPECT_EQ(Pressed(seen, kCross | kSquare), Span(1, 30));
    EXPECT_EQ(seen[0].ly, c.ly);
    EXPECT_EQ(seen[30], Neutral());
  }
  // The steps of the last case can still be read after their plan has finished. Values are cut to
  // a byte: 384 - 256 = 128.
  EXPECT_EQ(testing::Steps()[0].hold_sticks[0], 128);  // 384's low byte
  EXPECT_EQ(testing::Steps()[0].hold_sticks[2], 128);  // -128's
  EXPECT_EQ(testing::Steps()[0].hold_sticks[3], 127);
}

TEST_F(Autopilot, JumpAndSpinPressForTheirBoundaries) {
  BuildPlayer();
  ASSERT_EQ(Load("jump\nspin\n"), "");
  const std::vector<Pads::Sample> seen = Run(20);
  // The boundary that ends one step is the first of the next: the jump is down for 1 to 10, and 11
  // already holds SQUARE.
  EXPECT_EQ(Pressed(seen, kCross), Span(1, 10));
  EXPECT_EQ(Pressed(seen, kSquare), Span(11, 16));
  EXPECT_TRUE(Logged("[autopilot] @11 step 0 done (jumped) after 10 frames")) << log_;
  EXPECT_TRUE(Logged("[autopilot] @17 step 1 done (spun) after 6 frames")) << log_;
}

TEST_F(Autopilot, UntilFlagWaitsForTheMaskedState) {
  BuildPlayer();
  const struct {
    // The last word picks the wanted state: 1 waits for the mask to be set, 0 for it to be clear,
    // and "yes" is read as 0. Other bits do not matter: 0x10004 & 0x4 is set, 0x3 & 0x4 is clear.
    const char* plan;
    uint32_t before, after;
    const char* line;
  } cases[] = {
      {"until-flag crate 0x4 1", 0x3, 0x10004, "[autopilot] @6 until-flag: 'crate' flags 0x10004 (mask 0x4 set)\n"},
      {"until-flag crate 4 0", 0x4, 0x3, "[autopilot] @6 until-flag: 'crate' flags 0x00003 (mask 0x4 clear)\n"},
      {"until-flag crate 04 yes", 0x4, 0x0, "[autopilot] @6 until-flag: 'crate' flags 0x00000 (mask 0x4 clear)\n"},
  };
  const uint32_t crate = AddInstance("crate");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plan);
    Fresh();
    ASSERT_EQ(Load(c.plan), "");
    // The instance's flags are the word at +4 of its context. They change at boundary 6, five
    // frames after the step began at 1.
    Run(8, [&](uint64_t b) { image().U32(crate + 4, b < 6 ? c.before : c.after); });
    EXPECT_TRUE(Logged(c.line)) << log_;
    EXPECT_TRUE(Logged("[autopilot] @6 step 0 done (flag condition) after 5 frames")) << log_;
  }
}

TEST_F(Autopilot, MaxFramesGiveUpAfterTheirBoundariesNotCountingPauses) {
  BuildPlayer();
  const struct {
    const char* plan;
    const char* line;
  } cases[] = {
      {"until-chunk Nowhere 50", "[autopilot] @61 step 0 done (max frames) after 50 frames"},
      {"until-gstate 3 50", "[autopilot] @51 step 0 done (max frames) after 50 frames"},
      {"look 0 -1 4 0 50", "[autopilot] @61 step 0 done (max frames) after 50 frames"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plan);
    Fresh();
    ASSERT_EQ(Load(c.plan), "");
    // Paused for 1 to 10. until-chunk and look start at 11 and give up at 11 + 50 = 61;
    // until-gstate watches the state itself, so it starts at 1 and gives up at 51.
    Run(70, [&](uint64_t b) { w().SetGameState(b <= 10 ? 15 : 12); });
    EXPECT_TRUE(Logged(c.line)) << log_;
  }
}

TEST_F(Autopilot, AnAtStepPastItsBoundaryFinishesAtOnce) {
  BuildPlayer();
  // Runs the clock ahead with no plan loaded. Both steps then begin at 600: 500 has passed, so the
  // first takes no frame, and the second waits two, until 602.
  Run(599);
  ASSERT_EQ(Load("at 500\nat 602\n"), "");
  Run(3);
  EXPECT_TRUE(Logged("[autopilot] @600 step 0 done (boundary reached) after 0 frames")) << log_;
  EXPECT_TRUE(Logged("[autopilot] @602 step 1 done (boundary reached) after 2 frames")) << log_;
}

TEST_F(Autopilot, LookTurnsTheCameraUntilItFacesTheDirection) {
  BuildPlayer();
  // The camera's position, printed by the look line after "from".
  image().F32(hall_.data + 64, 1).F32(hall_.data + 68, 2).F32(hall_.data + 72, 3);
  // The numbers after the direction are the tolerance in degrees and how many boundaries the
  // camera has to stay within it. The first look ends on arrival; the second arrives at 8 and ends
  // at 8 + 3 = 11.
  ASSERT_EQ(Load("look 1 0 4 0\nlook 0 1 10 3\n"), "");
  const std::vector<Pads::Sample> seen = Run(12, [&](uint64_t b) {
    if (b < 5) {
      LookAlong(0, 1);  // 90 degrees off the first direction, turning the negative way
    } else if (b < 8) {
      LookAlong(1, 0.05f);  // within 4 degrees of the first
    } else {
      LookAlong(0.1f, 1);  // within 10 degrees of the second
    }
  });
  EXPECT_EQ(seen[0].rx, 1);
  EXPECT_EQ(seen[3].rx, 1);
  EXPECT_EQ(seen[4].rx, 255);  // step 1 begins at 5, its direction 87 degrees the positive way
  // Boundary 9: the direction is within tolerance (0.1 to 1 is about 5.7 degrees), so the turn
  // stick is let go while the three boundaries pass.
  EXPECT_EQ(seen[8].rx, 128);
  EXPECT_TRUE(Logged("[autopilot] @5 look: within 4.0 deg of (1.00, 0.00), the camera looks (1.00 0.05) from "
                     "(1.0 2.0 3.0)\n[autopilot] @5 step 0 done (looking) after 4 frames"))
      << log_;
  EXPECT_TRUE(Logged("[autopilot] @8 look: within 10.0 deg of (0.00, 1.00)")) << log_;
  EXPECT_TRUE(Logged("[autopilot] @11 step 1 done (looking) after 6 frames")) << log_;
}

TEST_F(Autopilot, ConditionsOnTheGameAndItsInstances) {
  BuildPlayer();
  const uint32_t crate = AddInstance("crate", 3, 4);
  // The box's lowest x is at +64 and its highest at +80; until-inst and the watch lines read them.
  image().F32(crate + 64, -1).F32(crate + 80, 1);
  // The plan asks for "Yard", so part of a chunk's name is enough to match.
  testkit::GuestWorld::Chunk yard = w().AddChunk("Outer Yard", 2);
  const uint32_t graph = w().NewGraph(7, "Open", 2);
  // A runner added by a case is not taken away afterwards, so the two graph cases use separate
  // objects.
  const uint32_t door = w().AddObjectNode(hall_, "door");
  const uint32_t gate = w().AddObjectNode(hall_, "gate");
  const struct {
    const char* plan;
    // The step begins at 1 and its condition first holds at 5, hence "after 4 frames". For dist
    // the crate is at (3, 4): 5 away from the start, which is not below 4, and 3 away from (3, 1).
    std::function<void()> at_5;  // what changes at boundary 5
    const char* line;            // printed at 5, "" for none
    const char* reason;
  } cases[] = {
      {"until-chunk Yard", [&] { image().U32(hero_ + 160, yard.data); }, "", "chunk reached"},
      {"until-gstate 20", [&] { w().SetGameState(20); }, "", "state reached"},
      {"until-inst crate dist < 4", [&] { MoveTo(3, 1); },
       "[autopilot] @5 until-inst: 'crate' dist = 3.00 (box (-1.00 0.00 0.00)-(1.00 0.00 0.00))\n",
       "instance condition"},
      {"until-inst crate xmax > 2", [&] { image().F32(crate + 80, 2.5f); },
       "[autopilot] @5 until-inst: 'crate' xmax = 2.50 (box (-1.00 0.00 0.00)-(2.50 0.00 0.00))\n",
       "instance condition"},
      {"until-air", [&] { image().F32(player_ + 100, 5.5f); },
       "[autopilot] @5 until-air: vy 5.50 at (0.00 0.00 0.00)\n", "airborne"},
      {"until-graph door 7", [&] { w().AddRunner(door, 0, {{graph, w().State(graph, 0)}}); },
       "[autopilot] @5 until-graph: 'door' runs 7\n", "graph running"},
      {"until-graph gate 7 1", [&] { w().AddRunner(gate, 0, {{graph, w().State(graph, 1)}}); },
       "[autopilot] @5 until-graph: 'gate' runs 7 at s1\n", "graph running"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plan);
    Fresh();
    ASSERT_EQ(Load(c.plan), "");
    Run(6, [&](uint64_t b) {
      if (b == 5) c.at_5();
    });
    // The chunk and state conditions print no line of their own; their reason in the done line is
    // the sign that they held.
    if (*c.line != '\0') {
      EXPECT_TRUE(Logged(c.line)) << log_;
    }
    EXPECT_TRUE(Logged(std::string("[autopilot] @5 step 0 done (") + c.reason + ") after 4 frames")) << log_;
    // The world as it was for the next case.
    image().U32(hero_ + 160, hall_.data);
    w().SetGameState(12);
    MoveTo(0, 0);
    image().F32(crate + 80, 1).F32(player_ + 100, 0);
  }
}

TEST_F(Autopilot, WatchLinesEveryTenBoundaries) {
  BuildPlayer();
  const uint32_t crate = AddInstance("crate", 3, 4);
  image().U32(crate + 4, 0x12);
  // The watch step ends at once, but its lines go on through the steps after it. They come at
  // boundary numbers divisible by 10, not ten after the start at 6, so the first is at 10. The
  // distance is that of a 3-4-5 triangle.
  ASSERT_EQ(Load("idle 5\nwatch crate\nidle 30\n"), "");
  Run(30);
  const std::string line = " watch 'crate' at (3.00 0.00 4.00) box (0.00 0.00 0.00)-(0.00 0.00 0.00) flags 0x00012 dist 5.0\n";
  EXPECT_TRUE(Logged("[autopilot] @6 step 1 done (watching) after 0 frames")) << log_;
  EXPECT_TRUE(Logged("[autopilot] @10" + line)) << log_;
  EXPECT_TRUE(Logged("[autopilot] @20" + line)) << log_;
  EXPECT_TRUE(Logged("[autopilot] @30" + line)) << log_;
  EXPECT_FALSE(Logged("[autopilot] @11 watch")) << log_;
}

TEST_F(Autopilot, ManyInstantStepsRunInOneBoundary) {
  std::string plan;
  // Steps that take no frame run on in the same boundary, without a cap below 100000; handling
  // each in a further nested call would go that deep here. No crate exists, and the watch steps
  // finish all the same.
  for (int i = 0; i < 100000; ++i) plan += "watch crate\n";
  ASSERT_EQ(Load(plan), "");
  Run(1);
  EXPECT_TRUE(Done());
  EXPECT_TRUE(Logged("[autopilot] @1 step 99999 done (watching) after 0 frames at (0.00 0.00 0.00)\n"
                     "[autopilot] @1 plan complete\n"));
}

TEST_F(Autopilot, StopEndsThePlanAndTestRequestsAreAsked) {
  BuildPlayer();
  // The hold after the stop must not run, and a stopped plan counts as done without being logged
  // as complete.
  ASSERT_EQ(Load("hitpoints 7 crate\nstop\nhold CROSS 5\n"), "");
  const std::vector<Pads::Sample> seen = Run(5);
  EXPECT_TRUE(Pressed(seen, kCross).empty());
  EXPECT_TRUE(Done());
  EXPECT_TRUE(Logged("[autopilot] @1 step 0 done (asked) after 0 frames")) << log_;
  EXPECT_TRUE(Logged("[autopilot] @1 stop\n")) << log_;
  EXPECT_FALSE(Logged("plan complete")) << log_;
  uint32_t served = 0;
  // The plan merely queues the request, and this call serves it. "b 1" is the boundary at which it
  // was asked, as the clock has reached 5 by now. With no crate loaded nothing is done and 0 comes
  // back.
  const std::string printed = Printed([&] { served = orve_system_next_test_request(0x200000); });
  EXPECT_EQ(printed, "[qr.test] b 1: hitpoints 7 crate\n[qr.test]   no loaded instance of crate: not done\n");
  EXPECT_EQ(served, 0u);
}

TEST_F(Autopilot, PlanErrorsNameTheirLine) {
  const struct {
    // The text of the third line of the plan. Words are case-sensitive ("Goto" is unknown), gotoj
    // shares goto's usage text, and 4294967296 is one more than 32 bits hold, too many for a wait.
    const char* line;
    const char* error;
  } cases[] = {
      {"goto 1", "goto X Z [RADIUS] [MAX_FRAMES]"},
      {"gotoj x 1", "goto X Z [RADIUS] [MAX_FRAMES]"},
      {"dash 1 2", "dash X Z N [J1 R J2 D]"},
      {"dash 1 2 -3", "dash X Z N [J1 R J2 D]"},
      {"dash 1 2 3 8 6 8 @1;2", "dash edge is @EX,EZ"},
      {"dash 1 2 3 8 6 8 @1,z", "dash edge is @EX,EZ"},
      {"dash 1 2 3 8 6 8 0 JUMP", "unknown button"},
      {"hold KICK 5", "unknown button"},
      {"hold CROSS", "hold BUTTONS N [LX LY RX RY]"},
      {"hold", "hold BUTTONS N [LX LY RX RY]"},
      {"watch", "watch NAME"},
      {"hulls", "hulls NAME"},
      {"until-graph door", "until-graph NAME GRAPH [STATE] [MAX_FRAMES]"},
      {"until-graph door x", "until-graph NAME GRAPH [STATE] [MAX_FRAMES]"},
      {"until-flag crate 4", "until-flag NAME MASK 0|1 [MAX_FRAMES]"},
      {"until-flag crate 0x1g 1", "until-flag NAME MASK 0|1 [MAX_FRAMES]"},
      {"until-inst crate x <", "until-inst NAME FIELD OP VALUE [MAX_FRAMES]"},
      {"until-inst crate x = 1", "until-inst OP is < or >"},
      {"until-inst crate w < 1", "until-inst FIELD is x y z xmin xmax ymin ymax zmin zmax dist"},
      {"wait", "wait N"},
      {"wait 4294967296", "wait N"},
      {"idle -1", "idle N"},
      {"at x", "at N"},
      {"look 1", "look DX DZ [TOL] [N] [MAX_FRAMES]"},
      {"until-chunk", "until-chunk NAME [MAX_FRAMES]"},
      {"until-gstate", "until-gstate N [MAX_FRAMES]"},
      {"Goto 1 2", "unknown step"},
      {"walk 1 2", "unknown step"},
      {"teleport 1 2", "teleport X Y Z [NAME]: 'teleport 1 2'"},
      {"message box 7 player # to the box", "message FROM is an object's instance, not the player: 'message box 7 player'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Load(std::string("idle 1\n# two\n") + c.line + "\n"), PlanPath() + ":3: " + c.error);
    // A failed load prints nothing; the reason comes back through the error string alone.
    EXPECT_EQ(log_, "");
  }
  // Nothing was installed: the pad still reads the idle sampler.
  EXPECT_TRUE(testing::Steps().empty());
  std::string error;
  EXPECT_FALSE(autopilot::Load(dir_ / "missing.txt", &error));
  EXPECT_EQ(error, "cannot open " + (dir_ / "missing.txt"));
  // A directory is refused with the same message as a missing file.
  EXPECT_FALSE(autopilot::Load(dir_.path(), &error));
  EXPECT_EQ(error, "cannot open " + dir_.path());
  // A plan holds a bounded number of steps; blank and comment lines do not count.
  std::string many = "# steps\n\n";
  for (size_t i = 0; i <= kMaxSteps; ++i) many += "jump\n";
  std::vector<Step> steps;
  EXPECT_FALSE(ParsePlan(many, "p", &steps, &error));
  EXPECT_EQ(error, "p:" + std::to_string(kMaxSteps + 3) + ": more than 250000 steps");
  // A failure hands back no steps, not even the 250000 read before it.
  EXPECT_TRUE(steps.empty());
}

TEST_F(Autopilot, OptionalArgumentsKeepTheirDefaultsWhenLeftOut) {
  // Arguments are positional, so "until-graph a 3 -1 7" has to write out the default state -1 to
  // reach its frame limit.
  ASSERT_EQ(Load("goto 1 2\ngoto 1 2 3 40\ndash 1 2 3 4 5 6 @7,-8 CROSS+UP\ndash 1 2 3 4 5 6 x\n"
                 "look 1 0\nuntil-flag a 0x10 1 9\nuntil-graph a 3 -1 7\nat 18446744073709551615\n"),
            "");
  const std::vector<Step>& s = testing::Steps();
  ASSERT_EQ(s.size(), 8u);
  EXPECT_EQ(s[0].radius, 1.5f);
  // 0 stands for no limit: the stuck goto above runs on through 200 boundaries with it.
  EXPECT_EQ(s[0].max_frames, 0u);
  EXPECT_EQ(s[1].radius, 3.0f);
  EXPECT_EQ(s[1].max_frames, 40u);
  EXPECT_TRUE(s[2].edge_given);
  EXPECT_EQ(s[2].edge_x, 7.0f);
  EXPECT_EQ(s[2].edge_z, -8.0f);
  // CROSS is 0x4000 and UP is 0x0010; buttons joined with + are combined.
  EXPECT_EQ(s[2].dash_buttons, 0x4010);
  EXPECT_EQ(s[2].first_jump, 4u);
  EXPECT_EQ(s[3].release, 5u);
  EXPECT_EQ(s[3].jump_delay, 0);  // the delay word reads the number it begins with
  EXPECT_FALSE(s[3].edge_given);
  // look keeps its tolerance in radius, with 4 degrees as the default.
  EXPECT_EQ(s[4].radius, 4.0f);
  EXPECT_EQ(s[5].mask, 0x10u);
  EXPECT_EQ(s[5].max_frames, 9u);
  EXPECT_EQ(s[6].graph_state, -1);
  EXPECT_EQ(s[6].max_frames, 7u);
  // An at step keeps its boundary in max_frames, which takes the full 64 bits.
  EXPECT_EQ(s[7].max_frames, UINT64_MAX);
}

TEST_F(Autopilot, AMistypedOrExtraWordStopsTheLoad) {
  const char* tail = " (optional arguments are read in order; nothing may follow the last)";
  const struct {
    const char* line;
    // The word named is the first that does not fit its place. It is not skipped: in "goto 1 2 x
    // 40" the error is about x, and 40 is not taken as the radius. A number must fit as a whole,
    // so "2x" is refused.
    std::string error;
  } cases[] = {
      {"goto 1 2 abc", "'abc' is not an argument of goto"},
      {"goto 1 2 x 40", "'x' is not an argument of goto"},
      {"goto 1 2 3 40 more", "'more' is not an argument of goto"},
      {"wait 5 junk", "'junk' is not an argument of wait"},
      {"dash 1 2 3 4 x 6 @", "'x' is not an argument of dash"},
      {"dash 1 2 3 4 5 6 @7,-8 CROSS+UP extra", "'extra' is not an argument of dash"},
      {"look 1 0 4 2x", "'2x' is not an argument of look"},
      {"jump now", "'now' is not an argument of jump"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Load(std::string(c.line) + "\n"), PlanPath() + ":1: " + c.error + tail);
  }
  EXPECT_TRUE(testing::Steps().empty());
}

TEST(AutopilotSticks, SteerPushesAlongTheDirectionAsTheCameraSeesIt) {
  // Gives a camera direction of length 1 at 45 degrees between +x and +z.
  const float h = std::sqrt(0.5f);
  const struct {
    // The direction is split into forward and sideways parts as the camera sees them, and the
    // larger part is scaled to full. A stick is 128 plus or minus 127 times its part, so lengths
    // drop out: for (1, 2) ahead of +z, sideways is 1 / 2 and lx is 128 + 63.5 = 191.5, rounded to
    // 192.
    float look_x, look_z, dx, dz;
    uint8_t lx, ly;
  } cases[] = {
      {0, 1, 0, 5, 128, 1},        // ahead: stick up
      {0, 1, 0, -5, 128, 255},     // behind
      {0, 1, 3, 0, 255, 128},      // to the right
      {0, 1, -3, 0, 1, 128},       // to the left
      {1, 0, 1, 0, 128, 1},        // the camera along +x, the target along +x
      {1, 0, 0, 1, 1, 128},        // +z is left of +x
      {0, 0, 0, 2, 128, 1},        // no camera direction: along +z
      {0, 2, 1, 1, 255, 1},        // diagonal: both full
      {0, 1, 1, 2, 192, 1},        // side 0.5 of forward 1: 191.5 away from zero
      {0, 1, -1, 2, 65, 1},        // side -0.5: 64.5 away from zero
      {h, h, 1, 0, 255, 1},        // 45 degrees off the camera
      {0, 1, 0.00005f, 0, 128, 128},  // too short: left as it was
  };
  for (const auto& c : cases) {
    Pads::Sample s;
    Steer(c.look_x, c.look_z, c.dx, c.dz, &s);
    EXPECT_EQ(s.lx, c.lx) << c.look_x << " " << c.look_z << " " << c.dx << " " << c.dz;
    EXPECT_EQ(s.ly, c.ly) << c.look_x << " " << c.look_z << " " << c.dx << " " << c.dz;
  }
}

TEST(AutopilotSticks, TurnStickScalesWithTheAngle) {
  const struct {
    // Radians. The push is the angle divided by 30 degrees, held between 0.5 and 1, times 127
    // around 128. For 22.5 degrees that is 0.75 * 127 = 95.25: 223.25 gives 223 one way and 32.75
    // gives 33 the other.
    float angle;
    uint8_t rx;
  } cases[] = {
      {0.01f, 192},                // at least half: 191.5 away from zero
      {-0.01f, 65},                // 64.5
      {0.0f, 65},                  // zero turns the negative way
      {0.5235988f, 255},           // 30 degrees and more: full
      {-3.0f, 1},
      {0.392699f, 223},            // 0.75 of full: 223.25
      {-0.392699f, 33},
  };
  for (const auto& c : cases) EXPECT_EQ(TurnStick(c.angle), c.rx) << c.angle;
}

}  // namespace
}  // namespace qr::autopilot
