// The run loop over the game fiber with host functions as the entry: the checkpoint's yields, the
// order saves are served in, and how each end of the run becomes the exit status.
#include "hle/app/run_loop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hle/language/table.h"
#include "hle/module/game_fiber.h"
#include "hle/module/guest_memory.h"
#include "hle/module/run.h"
#include "hle/savestate/savestate.h"

namespace qr::runner {
namespace {

// Each boundary of the entry is one checkpoint with that number.
void TenCheckpoints(GameModule*, uint32_t) {
  // Each request is made just before the checkpoint of the same number, which then serves it:
  // keys.state is saved at 3 and back.state loaded at 4. The stop asked for at 6 ends the run
  // there, so 7 to 9 are not reached.
  for (uint64_t b = 0; b < 10; ++b) {
    if (b == 3) savestate::RequestSave("keys.state");
    if (b == 4) savestate::RequestLoad("back.state");
    if (b == 6) RequestStop();
    OnCheckpoint(b);
  }
}

// The run ends with the status asked for, 3, and not with the 1 that a plain return gives.
void ExitThree(GameModule*, uint32_t) { RequestExit(3); }
void Returns(GameModule*, uint32_t) {}
void Traps(GameModule*, uint32_t) { qr_trap(kQrTrapDivByZero); }

// Runs an entry on the game fiber through RunLoop and records which saves and loads the loop asks
// for. The game, runner and savestate state is global, so it is reset on both sides of every test.
class RunLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game::ResetForTesting();
    testing::Reset();
    savestate::testing::Reset();
  }
  void TearDown() override {
    game::ResetForTesting();
    testing::Reset();
    savestate::testing::Reset();
  }
  // Prepares module_ with the entry, runs the loop to its end and returns its status, with the
  // standard error text in err. The callbacks append to served_ in the order they are called. A
  // test that runs several entries resets the game state before each one.
  int Run(void (*entry)(GameModule*, uint32_t), std::string* err) {
    module_.entry = entry;
    std::string error;
    EXPECT_TRUE(game::Prepare(&module_, false, &error)) << error;
    RunConfig config;
    config.save = [this](const std::string& path, uint64_t boundary, std::string* why) {
      served_.push_back("save " + path + " @" + std::to_string(boundary));
      *why = "disk full";
      // The reason is filled in for every save, but only c.state fails, so "disk full" must appear
      // for that one alone.
      return path != "c.state";
    };
    config.load = [this](const std::string& path, std::string*) {
      served_.push_back("load " + path);
      return true;
    };
    ::testing::internal::CaptureStderr();
    const int status = RunLoop(config);
    *err = ::testing::internal::GetCapturedStderr();
    return status;
  }
  GameModule module_;
  std::vector<std::string> served_;
};

TEST_F(RunLoopTest, CheckpointsServeSavesInOrderThenStop) {
  // Two requests share boundary 2 and are served in the order given; the failure of c.state stops
  // neither the run nor the later requests. late.state waits for boundary 50, which the stop at 6
  // keeps out of reach.
  SetSaveRequests({{"a.state", 0, false}, {"b.state", 2, false}, {"c.state", 2, false},
                   {"late.state", 50, false}});
  std::string err;
  EXPECT_EQ(Run(TenCheckpoints, &err), 0);
  EXPECT_EQ(served_, (std::vector<std::string>{"save a.state @0", "save b.state @2", "save c.state @2",
                                               "save keys.state @3", "load back.state"}));
  EXPECT_EQ(err,
            "[quillrun] savestate: c.state not saved: disk full\n"
            "[quillrun] savestate: back.state loaded in place\n"
            "[quillrun] --run-seconds elapsed: exit 0\n");
  EXPECT_FALSE(SaveRequests()[3].done);
  EXPECT_EQ(game::Get().boundary, 6u);
  EXPECT_EQ(ExitStatus(), 0);
}

TEST_F(RunLoopTest, EndsOfTheRun) {
  struct Case {
    void (*entry)(GameModule*, uint32_t);
    int status;
    const char* line;
  };
  const Case cases[] = {
      {ExitThree, 3, ""},
      {Returns, 1, "[quillrun] entry returned (unexpected)\n"},
      {Traps, 70, "[quillrun] trap in game code: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // SetUp runs once for the whole test, so each row has to clear the game left by the row
    // before.
    game::ResetForTesting();
    std::string err;
    EXPECT_EQ(Run(c.entry, &err), c.status);
    // Searching back from position 0 matches only at the start of the text, so the trap row fixes
    // the beginning of its line and leaves the rest open.
    EXPECT_EQ(err.rfind(c.line, 0), 0u) << err;
    EXPECT_EQ(ExitStatus(), c.status);
  }
}

TEST_F(RunLoopTest, CheckpointOffTheFiberDoesNothing) {
  SetSaveRequests({{"a.state", 0, false}});
  // Called straight from the test, outside any run, so there is no fiber to yield from and the
  // request stays open.
  OnCheckpoint(5);
  EXPECT_FALSE(SaveRequests()[0].done);
}

TEST(HeapLine, FromTheHeapRecord) {
  auto memory = std::make_unique<MainMemory>();
  Env() = GameModuleEnv{};
  EXPECT_EQ(HeapLine(), "[quillrun] heap: not started\n");
  BindMainMemory(Env(), *memory);
  EXPECT_EQ(HeapLine(), "[quillrun] heap: not started\n");
  // Writes one 32-bit field of the heap record, which starts at guest address 0x31B338.
  auto put = [&](uint32_t offset, uint32_t v) { std::memcpy(memory->Pointer(0x31B338 + offset, 4), &v, 4); };
  put(48, 1);
  put(32, 0x1000000);
  put(28, 0x3DB200);
  put(24, 300);
  put(44, 400);
  // The pool size 0x1000000 is 16777216, so 300 used bytes leave the 16776916 that the line prints
  // as free.
  put(20, 0x1000000 - 300);
  put(64, 10);
  // The record holds the free pages; the used ones are worked out as 10 - 7 = 3.
  put(100, 7);
  EXPECT_EQ(HeapLine(),
            "[quillrun] heap: pool 16777216 bytes at 0x003DB200, used 300, peak 400, free 16776916; "
            "small pages used 3 of 10 (free 7)\n");
  // The environment outlives this test, so it is emptied before the memory bound to it is
  // destroyed at the end of the scope.
  Env() = GameModuleEnv{};
}

// Text 9 read through the word at 0x309B10: every pointer on the way is bounded by guest memory.
TEST(GameText9, ThroughTheCurrentTextTable) {
  auto memory = std::make_unique<MainMemory>();
  Env() = GameModuleEnv{};
  EXPECT_FALSE(GameText9().has_value());
  BindMainMemory(Env(), *memory);
  auto put = [&](uint32_t at, uint32_t v) { std::memcpy(memory->Pointer(at, 4), &v, 4); };
  auto text = [&](uint32_t at, const std::string& t) {
    std::memcpy(memory->Pointer(at, uint32_t(t.size() + 1)), t.c_str(), t.size() + 1);
  };
  constexpr uint32_t kTable = 0x500000, kText = 0x500100;
  // With its terminator this text takes 129 bytes, one more than the limit; dropping one character
  // makes it fit exactly.
  const std::string long_text(128, 'x');
  // Word 9 lies 36 bytes into the table. From 0x01FFFFE0 that is 0x02000004, beyond the end of
  // memory. From 0xFFFFFFF0 a 32-bit sum wraps to 0x14, which would look like a good address, so
  // the bound has to be checked without wrapping.
  const struct {
    const char* name;
    uint32_t table, entry;
    std::string text;
    std::optional<std::string> want;
  } cases[] = {
      {"no texts loaded", 0, kText, "Start", std::nullopt},
      {"the table's word 9 past memory", 0x01FFFFE0u, kText, "Start", std::nullopt},
      {"a table address that wraps", 0xFFFFFFF0u, kText, "Start", std::nullopt},
      {"the text past memory", kTable, 0x02000000u, "Start", std::nullopt},
      {"no terminator within 128 bytes", kTable, kText, long_text, std::nullopt},
      {"127 bytes and the terminator", kTable, kText, long_text.substr(1), long_text.substr(1)},
      {"a text", kTable, kText, "Press START", std::string("Press START")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(0x309B10, c.table);
    put(kTable + 36, c.entry);
    // The terminator is copied too, so a shorter text ends before the bytes left over from a
    // longer row.
    text(kText, c.text);
    EXPECT_EQ(GameText9(), c.want);
  }
  put(0x309B10, kTable);
  text(kText, "two\nlines");
  // The line break inside the text is printed as a backslash and an n, which keeps the report on
  // one line.
  EXPECT_EQ(LanguageLine(), "[quillrun] " + language::Describe() + "; game text 9 = 'two\\nlines'\n");
  put(0x309B10, 0);
  EXPECT_EQ(LanguageLine(),
            "[quillrun] " + language::Describe() + "; game text 9 = '(no texts loaded)'\n");
  Env() = GameModuleEnv{};
}

}  // namespace
}  // namespace qr::runner
