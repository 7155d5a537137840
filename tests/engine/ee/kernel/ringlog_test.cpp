/*
 * Tests a per-thread event recorder by driving its static calls and then reading the result back,
 * mostly through a dump file that the decoder turns into rings and events, so writer and decoder
 * are checked against each other. A typical test configures masks and capacity, names its thread,
 * records events, dumps, and compares sequence, tag, flags and values. The recorder's state is
 * shared by the whole process, so the fixture resets it around each test. Tests with helper
 * threads join them before the last dump, so the final counts are exact.
 */
#include "engine/ee/kernel/ringlog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/platform/host.h"
#include "tests/engine/ee/kernel/kernel_test_kit.h"
#include "tests/fixtures/temp_dir.h"

namespace orvo::ringlog {
namespace {

using ee::kernel_test::DumpRings;
using ee::kernel_test::FindRing;
using ee::kernel_test::Threads;

// Reads in binary mode so that comparisons with expected text are byte for byte. A file that
// cannot be opened gives an empty string, which then fails the comparison.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Resets on both sides of a test: before, so leftovers from elsewhere cannot change the counts,
// and after, so that masks, rings and a bound log folder do not reach the next test.
class RingLogTest : public ::testing::Test {
 protected:
  void SetUp() override { RingLog::ResetForTest(); }
  void TearDown() override { RingLog::ResetForTest(); }

  DecodedFile Dump() { return DumpRings(dir_ / "dump.rlog"); }

  qr::fixtures::TempDir dir_;
};

TEST_F(RingLogTest, ConfigureRoundsCapacitiesInRangeAndKeepsOthers) {
  struct Case {
    uint32_t asked;
    uint32_t capacity;
  };
  // The range test applies to the number asked for, before rounding: 1000 would round to 1024, yet
  // it is refused and 65536 stays. Inside 1024..4194304, both ends included, a value goes up to
  // the next power of two, so 3000 gives 4096. Zero also keeps the present capacity.
  const Case cases[] = {
      {1000, 65536}, {5000000, 65536}, {3000, 4096}, {4194304, 4194304}, {1024, 1024}, {0, 65536},
  };
  for (const Case& c : cases) {
    // Without this reset a refused value would show the capacity of the case before it instead of
    // 65536.
    RingLog::ResetForTest();
    RingLog::Configure(0x1F, 0, c.asked, nullptr);
    EXPECT_EQ(RingLog::Capacity(), c.capacity) << c.asked;
  }
}

TEST_F(RingLogTest, ConfigureKeepsTheEnabledMaskWithinTheArmedOneAndFeedsTheGate) {
  bool gate = true;
  RingLog::BindGeneratedGate(&gate);
  EXPECT_FALSE(gate);  // nothing is enabled at first
  RingLog::Configure(0xFF, 0xFF, 0, "");
  // Index 0 is the armed mask and index 1 the enabled one. Both requests of 0xFF are cut to the
  // five channel bits, 0x1F.
  EXPECT_EQ(RingLog::g_mask[0].load(), 0x1Fu);
  EXPECT_EQ(RingLog::g_mask[1].load(), 0x1Fu);
  EXPECT_TRUE(gate);
  EXPECT_STREQ(RingLog::LogDir(), "logs");  // an empty folder keeps the old one
  RingLog::Configure(0x05, 0x1E, 0, "elsewhere");
  EXPECT_EQ(RingLog::g_mask[0].load(), 0x05u);
  // Enabled is what was asked for and is also armed: 0x1E & 0x05 = 0x04.
  EXPECT_EQ(RingLog::g_mask[1].load(), 0x04u);
  // One channel is still enabled here, so a nonzero enabled mask alone does not open the gate.
  EXPECT_FALSE(gate);
  EXPECT_STREQ(RingLog::LogDir(), "elsewhere");
  // The gate is a local of this test; unbinding it keeps the recorder from writing through a
  // dangling pointer during the reset in TearDown.
  RingLog::BindGeneratedGate(nullptr);
}

TEST_F(RingLogTest, ParseChannelListTakesNamesInAnyCaseAndReportsUnknownOnes) {
  struct Case {
    const char* text;
    uint32_t mask;
    const char* printed;
  };
  // Bits of known names are joined, as in 0x02 | 0x04 = 0x06, and empty tokens are skipped
  // silently. An unknown token adds a message but does not spoil its neighbours. The fallback
  // replaces only null or empty text: "eee,e" gives 0, not 0x11, and also shows that a name must
  // match in full.
  const Case cases[] = {
      {"ee,GFX", 0x06, ""},
      {"ee,,bogus", 0x02, "ringlog: unknown channel token: bogus\n"},
      {"", 0x11, ""},  // the fallback
      {nullptr, 0x11, ""},
      {"0", 0, ""},
      {"none", 0, ""},
      {"NONE", 0, ""},
      {"all", 0x1F, ""},
      {"ALL", 0x1F, ""},
      {"Perf,input,MEM", 0x19, ""},
      {"eee,e", 0, "ringlog: unknown channel token: eee\nringlog: unknown channel token: e\n"},
      {",gfx,", 0x04, ""},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    const uint32_t mask = RingLog::ParseChannelList(c.text, 0x11);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(mask, c.mask) << (c.text ? c.text : "(null)");
    EXPECT_EQ(printed, c.printed) << (c.text ? c.text : "(null)");
  }
}

TEST_F(RingLogTest, RecordStampsTheFrameWhileEmitVAndManualDispatchFollowTheEnabledMask) {
  RingLog::RegisterThread("main");
  // The frame number is copied into an event when it is recorded, so the first kept event still
  // says 7 after the counter moves to 8.
  RingLog::g_frame.store(7);
  RingLog::EmitV(kEe, kIndirectJump, 1, 2);                 // nothing is enabled yet
  RingLog::RecordManualDispatch(0x100, nullptr, 3, 4);       // nor this
  RingLog::Record(kGfx, 0x0201, 5, 6, 0);                    // Record tests no mask
  RingLog::Configure(0x1F, ChannelBit(kEe), 0, nullptr);
  RingLog::g_frame.store(8);
  RingLog::EmitV(kEe, kIndirectJump, 0x10, 0x20);
  RingLog::EmitV(kGfx, 0x0201, 0x30, 0x40);                 // GFX is not enabled
  RingLog::RecordManualDispatch(0x00123450, nullptr, 0xA0, 0x1F0);
  const DecodedFile file = Dump();
  ASSERT_EQ(file.decoded.size(), 1u);
  const std::vector<Event>& events = file.decoded[0].events;
  // Six calls leave three events: the Record call, the EmitV on the enabled channel, and the
  // second manual dispatch.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].tag, 0x0201);
  EXPECT_EQ(events[0].channel, kGfx);
  EXPECT_EQ(events[0].flags, 0);
  EXPECT_EQ(events[0].frame, 7u);
  EXPECT_EQ(events[1].tag, kIndirectJump);
  // EmitV sets this flag itself, whereas Record stores the flags its caller passes.
  EXPECT_EQ(events[1].flags, 1);
  EXPECT_EQ(events[1].frame, 8u);
  EXPECT_EQ(events[1].a, 0x10u);
  EXPECT_EQ(events[2].tag, kManualDispatch);
  EXPECT_EQ(events[2].channel, kEe);
  EXPECT_EQ(events[2].flags, 1);
  EXPECT_EQ(events[2].a, 0x00123450u);
  // The two 32-bit arguments share one value, the first in the upper half: 0xA0 and 0x1F0 become
  // 0xA0000001F0.
  EXPECT_EQ(events[2].b, 0xA0ull << 32 | 0x1F0);
}

TEST_F(RingLogTest, RegistrationNamesRingsAndRenamesAThreadsOwnRing) {
  RingLog::Ring* first = RingLog::RegisterThread("first");
  ASSERT_NE(first, nullptr);
  // A second registration on the same thread returns the same ring under the new name, which is
  // cut to 15 characters.
  EXPECT_EQ(RingLog::RegisterThread("a-name-of-twenty-chars"), first);
  Threads threads;
  threads.Start([] { RingLog::Record(kPerf, kTestEvent, 0, 0, 0); });  // registers itself as "t1"
  // The ring outlives its thread: the dump below still finds "t1" after the join.
  threads.Join([] {});
  const DecodedFile file = Dump();
  ASSERT_EQ(file.decoded.size(), 2u);
  EXPECT_EQ(file.decoded[0].name, "a-name-of-twent");
  EXPECT_EQ(file.decoded[1].name, "t1");
  EXPECT_EQ(RingLog::RingCount(), 2u);
}

TEST_F(RingLogTest, TheThirtyThirdThreadGetsNoRingAndItsEventsAreDropped) {
  constexpr int kThreads = 33;
  constexpr int kEvents = 10;
  // Each thread waits until all have registered, so all 33 want a ring at once.
  std::atomic<int> registered{0};
  std::atomic<int> refused{0};
  Threads threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.Start([&, t] {
      // The loop variable is captured by value because it changes while the threads start; the
      // counters are captured by reference and shared.
      if (RingLog::RegisterThread(("r" + std::to_string(t)).c_str()) == nullptr) refused.fetch_add(1);
      registered.fetch_add(1);
      ee::kernel_test::WaitUntil([&] { return registered.load() == kThreads; });
      for (int i = 0; i < kEvents; ++i) RingLog::Record(kPerf, kTestEvent, uint64_t(t), uint64_t(i), 0);
    });
  }
  threads.Join([] {});
  EXPECT_EQ(refused.load(), 1);
  EXPECT_EQ(RingLog::SlotsExhausted(), 1u);  // a refused thread's records do not retry
  EXPECT_EQ(RingLog::RingCount(), 32u);
  const DecodedFile file = Dump();
  EXPECT_EQ(file.slots_exhausted, 1u);
  ASSERT_EQ(file.decoded.size(), 32u);
  for (const DecodedRing& ring : file.decoded) {
    ASSERT_EQ(ring.events.size(), size_t(kEvents)) << ring.name;
    // Which thread is refused depends on timing, so rings are matched by name: the thread number
    // stored in the event must agree with the name its ring was given.
    EXPECT_EQ("r" + std::to_string(ring.events[0].a), ring.name);
  }
}

TEST_F(RingLogTest, AFullRingKeepsItsNewestEventsAndCountsTheLostOnes) {
  RingLog::Configure(0x1F, 0, 1024, nullptr);
  RingLog::RegisterThread("main");
  // The second value is the complement of the first, so each event can be checked by itself.
  for (uint64_t i = 0; i < 1500; ++i) RingLog::Record(kPerf, kTestEvent, i, ~i, 0);
  const DecodedFile file = Dump();
  // 1500 recorded less 1024 kept leaves 476 lost, so the oldest kept event has sequence number 476
  // (0x1dc) and the newest 1499 (0x5db).
  EXPECT_EQ(file.lost, 476u);
  ASSERT_EQ(file.decoded.size(), 1u);
  const DecodedRing& ring = file.decoded[0];
  EXPECT_EQ(ring.emitted, 1500u);
  ASSERT_EQ(ring.events.size(), 1024u);
  for (size_t i = 0; i < ring.events.size(); ++i) {
    ASSERT_EQ(ring.events[i].a, 476 + i);
    ASSERT_EQ(ring.events[i].b, ~(476 + i));
  }
  char* text = nullptr;
  size_t length = 0;
  FILE* stream = open_memstream(&text, &length);
  EXPECT_EQ(RingDecoder::WriteDecodedText(file, "dump.rlog", stream), 1024u);
  // The buffer and its length are reliable only once the stream is closed or flushed, and the
  // caller then has to free the buffer.
  std::fclose(stream);
  const std::string listing(text, length);
  free(text);
  EXPECT_NE(listing.find("RLRING ring=main emitted=1500 retained=1024 dropped=476\n"), std::string::npos);
  // The leading newline ties the match to the start of a line, and the trailing blank stops a
  // longer hexadecimal number from matching.
  EXPECT_NE(listing.find("\nRL f=0 main PERF TEST_EVENT seq=476 a0=0x1dc "), std::string::npos);
  EXPECT_NE(listing.find("\nRL f=0 main PERF TEST_EVENT seq=1499 a0=0x5db "), std::string::npos);
}

// A dump taken while the ring's writer goes on holds only whole events: every kept event is the
// one its sequence number names, with both of its values.
TEST_F(RingLogTest, ADumpTakenWhileItsWriterRecordsHoldsOnlyWholeEvents) {
  constexpr uint64_t kEvents = 200000;
  RingLog::Configure(0x1F, 0, 1024, nullptr);
  std::atomic<bool> started{false};
  std::atomic<bool> finished{false};
  Threads threads;
  threads.Start([&] {
    RingLog::RegisterThread("writer");
    started.store(true);
    // The second value is computed from the first, so an event put together from two different
    // records fails the check below. With 200000 events in 1024 places the ring wraps about 195
    // times.
    for (uint64_t i = 0; i < kEvents; ++i) RingLog::Record(kPerf, kTestEvent, i, i * 0x9E3779B97F4A7C15ull, 1);
    finished.store(true);
  });
  // A dump made before the writer has registered would hold no "writer" ring and fail the lookup
  // below.
  ASSERT_TRUE(ee::kernel_test::WaitUntil([&] { return started.load(); }));
  int dumps = 0;
  // Dumps at least once, even if the writer has already finished.
  do {
    const DecodedFile file = Dump();
    ++dumps;
    const DecodedRing* ring = FindRing(file, "writer");
    ASSERT_NE(ring, nullptr);
    ASSERT_LE(ring->events.size(), 1024u);
    ASSERT_EQ(file.lost, ring->emitted - ring->events.size());
    // A dump during writing may keep fewer than 1024 events, so the first expected number comes
    // from the count actually kept.
    const uint64_t first = ring->emitted - ring->events.size();
    for (size_t i = 0; i < ring->events.size(); ++i) {
      const Event& e = ring->events[i];
      ASSERT_EQ(e.a, first + i) << "dump " << dumps;
      ASSERT_EQ(e.b, e.a * 0x9E3779B97F4A7C15ull) << "dump " << dumps;
      ASSERT_EQ(e.tag, kTestEvent);
      ASSERT_EQ(e.flags, 1);
    }
  } while (!finished.load());
  threads.Join([] {});
  const DecodedFile last = Dump();
  ASSERT_EQ(last.decoded.size(), 1u);
  EXPECT_EQ(last.decoded[0].emitted, kEvents);
  EXPECT_EQ(last.decoded[0].events.size(), 1024u);
}

TEST_F(RingLogTest, SampleGaugesRecordsTheSetGaugesWhileMemIsArmed) {
  RingLog::RegisterThread("main");
  RingLog::GaugeSet(0, 5, 5);  // id 0 is not sampled
  RingLog::GaugeSet(1, 100, 2);
  RingLog::GaugeSet(3, 0, 9);
  RingLog::GaugeSet(4, 10, 1);
  // Id 4 goes from 10 and 1 back to 0 and 0. Id 3 has value 0 but count 9 and is still recorded,
  // so both must be zero for a gauge to be left out.
  RingLog::GaugeAdd(4, -10, -1);  // back to zero: left out
  RingLog::GaugeAdd(1, 20, 1);
  RingLog::SampleGauges(1 << 20, 2 << 20);
  // Asking to enable 0x1F does not help, since 0x0F lacks the armed bit 0x10; the second sample
  // therefore adds no event.
  RingLog::Configure(0x0F, 0x1F, 0, nullptr);  // MEM disarmed
  RingLog::SampleGauges(1, 1);
  const DecodedFile file = Dump();
  ASSERT_EQ(file.decoded.size(), 1u);
  const std::vector<Event>& e = file.decoded[0].events;
  // Two gauges give two events each, value then count, and one memory sample closes the list: 2 *
  // 2 + 1 = 5. Id 1 shows 100 + 20 = 120 and 2 + 1 = 3.
  ASSERT_EQ(e.size(), 5u);
  const uint16_t tags[] = {kMemGauge, kMemGaugeCount, kMemGauge, kMemGaugeCount, kRssSample};
  const uint64_t as[] = {1, 1, 3, 3, 1 << 20};
  const uint64_t bs[] = {120, 3, 0, 9, 2 << 20};
  for (size_t i = 0; i < e.size(); ++i) {
    EXPECT_EQ(e[i].tag, tags[i]) << i;
    EXPECT_EQ(e[i].channel, kMem) << i;
    EXPECT_EQ(e[i].flags, 0) << i;
    EXPECT_EQ(e[i].a, as[i]) << i;
    EXPECT_EQ(e[i].b, bs[i]) << i;
  }
}

TEST_F(RingLogTest, TheTextTailShowsTheLastEventsOfEachRing) {
  RingLog::RegisterThread("main");
  // With a tail of two, sequence 0 is left out; the lines shown carry 0xFF + 1 = 0x100 and 0xFF +
  // 2 = 0x101.
  for (uint64_t i = 0; i < 3; ++i) RingLog::Record(kEe, kIndirectJump, i, 0xFF + i, 0);
  Threads threads;
  threads.Start([] {
    RingLog::RegisterThread("other");
    // This tag has no table entry, so the tail prints UNKNOWN_TAG but still names the channel from
    // the event.
    RingLog::Record(kGfx, 0x7777, 0, 0xABC, 0);
  });
  threads.Join([] {});
  const std::string path = dir_ / "tail.txt";
  const int fd = host::FdOpen(path, host::kFdWriteNew);
  ASSERT_GE(fd, 0);
  RingLog::DumpTextTailFd(fd, 2);
  RingLog::DumpTextTailFd(-1, 2);  // nothing for a bad descriptor
  host::FdClose(fd);
  EXPECT_EQ(ReadText(path),
            "[RINGLOG] tail (last 2 events/ring; full record in the .rlog dump)\n"
            "[RINGLOG] ring=main emitted=3 showing=2\n"
            "RL f=0 main EE INDIRECT_JUMP seq=1 a0=0x1 a1=0x100\n"
            "RL f=0 main EE INDIRECT_JUMP seq=2 a0=0x2 a1=0x101\n"
            "[RINGLOG] ring=other emitted=1 showing=1\n"
            "RL f=0 other GFX UNKNOWN_TAG seq=0 a0=0x0 a1=0xabc\n");
}

TEST_F(RingLogTest, DumpsGoToTheLogFolderAndFailWhenTheFileCannotBeMade) {
  RingLog::Configure(0x1F, 0, 0, dir_.path().c_str());
  // No thread was registered by hand; recording makes the ring that the exit dump then contains.
  RingLog::Record(kPerf, kTestEvent, 1, 2, 0);
  EXPECT_TRUE(RingLog::ExitDump());
  DecodedFile file;
  std::string error;
  ASSERT_TRUE(RingDecoder::ReadRlog((dir_ / "ring_exit.rlog").c_str(), &file, &error, false)) << error;
  EXPECT_EQ(file.reason, uint32_t(kExit));
  EXPECT_EQ(file.decoded.size(), 1u);
  // A missing folder is not created; the dump reports failure instead.
  EXPECT_FALSE(RingLog::DumpAllToPath((dir_ / "missing/dump.rlog").c_str(), kTest));
  RingLog::Configure(0x1F, 0, 0, (dir_ / "missing").c_str());
  EXPECT_FALSE(RingLog::ExitDump());
}

int g_dumper_calls = 0;
// Reads the context as the int that the test passed, so a correct "ctx 9" line shows that the
// pointer arrived unchanged.
void DumpContext(int fd, void* context) {
  ++g_dumper_calls;
  const std::string line = "ctx " + std::to_string(*static_cast<int*>(context)) + "\n";
  host::FdWrite(fd, line.data(), line.size());
}

TEST_F(RingLogTest, TheFatalReportGoesToStandardErrorAndTheCrashReportWithEveryRingDumped) {
  // The manual dispatch below is recorded only while its channel is enabled, and the crash files
  // go to this folder.
  RingLog::Configure(0x1F, 0x1F, 0, dir_.path().c_str());
  RingLog::RegisterThread("main");
  RingLog::g_frame.store(42);
  int context = 9;
  g_dumper_calls = 0;
  RingLog::SetGuestContextDumper(&DumpContext);
  // Besides recording an event, this hands over the context that the report later passes to the
  // dumper. It comes as an untyped pointer, so the int must stay alive until the report is done.
  RingLog::RecordManualDispatch(0x00200000, &context, 1, 2);
  const std::string rlog = dir_ / "ring_crash.rlog";
  const std::string expected =
      "\n[FATAL-NOJUMP] could-not-jump pc=0x1234abc vf=42\n"
      "[FATAL-NOJUMP] ring dump: " + rlog + " (decode with ring_decode)\n"
      "[FATAL-NOJUMP] guest GPRs (last dispatch ctx):\n"
      "ctx 9\n"
      "[RINGLOG] tail (last 48 events/ring; full record in the .rlog dump)\n"
      "[RINGLOG] ring=main emitted=1 showing=1\n"
      "RL f=42 main EE MANUAL_DISPATCH seq=0 a0=0x200000 a1=0x100000002\n";
  ::testing::internal::CaptureStderr();
  RingLog::FatalNoJumpReport(0x01234ABC);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected);
  // The dumper runs once for each destination, standard error and the crash report.
  EXPECT_EQ(g_dumper_calls, 2);
  EXPECT_EQ(ReadText(dir_ / "crash_report.txt"), expected);
  DecodedFile file;
  std::string error;
  ASSERT_TRUE(RingDecoder::ReadRlog(rlog.c_str(), &file, &error, false)) << error;
  EXPECT_EQ(file.reason, uint32_t(kFatalNoJump));
  EXPECT_EQ(file.frame, 42u);

  // Without a dumper the report says so; a second report is appended to the first.
  RingLog::SetGuestContextDumper(nullptr);
  ::testing::internal::CaptureStderr();
  RingLog::FatalNoJumpReport(0);
  const std::string second = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(second.find("pc=0x0 vf=42\n"), std::string::npos);
  EXPECT_NE(second.find("[FATAL-NOJUMP] no guest ctx captured\n"), std::string::npos);
  EXPECT_EQ(ReadText(dir_ / "crash_report.txt"), expected + second);
}

TEST_F(RingLogTest, TheTagTableHoldsItsTwentyNineTagsInTableOrder) {
  size_t count = 0;
  const TagInfo* table = TagTable(&count);
  ASSERT_EQ(count, 29u);
  // The table is not sorted by tag, so a lookup must not rely on ascending order.
  EXPECT_EQ(table[23].tag, 0x0408);  // before 0x0407
  EXPECT_EQ(table[24].tag, 0x0407);
  EXPECT_EQ(table[28].tag, kTestEvent);
  ASSERT_NE(FindTag(0x0305), nullptr);
  EXPECT_STREQ(FindTag(0x0305)->name, "INLAT_RATE");
  EXPECT_EQ(FindTag(0x0305)->channel, kInput);
  EXPECT_EQ(FindTag(0x0600), nullptr);
}

}  // namespace
}  // namespace orvo::ringlog
