/*
 * Loads call numbers and arguments into an EmotionEngineState, dispatches them through the single
 * SyscallTable, and checks v0, guest memory and the state the table keeps. Lambdas set as hooks
 * take the place of the guest code, tick clock and DMA transfers that the table would otherwise
 * reach. The table, ring log, semaphores, event flags, alarms and timer are shared by the whole
 * process, so fixtures and tests reset what they use. Calls that need a current guest thread are
 * made inside Run on such a thread, and their results are handed back through atomics, latches or
 * a mutex.
 */
#include "engine/ee/kernel/syscall_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/ee/emu_domain.h"
#include "engine/ee/kernel/alarms.h"
#include "engine/ee/kernel/event_flags.h"
#include "engine/ee/kernel/guest_libc.h"
#include "engine/ee/kernel/kernl_timer.h"
#include "engine/ee/kernel/ringlog.h"
#include "engine/ee/kernel/semaphores.h"
#include "tests/engine/ee/kernel/guest_threads_kit.h"
#include "tests/engine/ee/kernel/kernel_test_kit.h"
#include "tests/fixtures/temp_dir.h"

namespace orvo::ee {
namespace {

using S = EmotionEngineState;
using kernel_test::BoundMemory;
using kernel_test::ParkOn;

// Both halves are non-zero, so a test can tell apart a v0 that was not written, one with just its
// low word replaced (0xDEADBEEF00000000 for a result of 0) and one written in full.
constexpr uint64_t kUntouched = 0xDEADBEEFCAFEF00Dull;

SyscallTable& Table() { return SyscallTable::Instance(); }

// Takes the hooks out as well as resetting the table, because the tests' hooks capture locals by
// reference and must not be called once the test has ended.
void ResetTable() {
  Table().ResetForTest();
  Table().SetGuestCall(nullptr);
  Table().SetTickClock(nullptr);
  Table().SetDispatchObserver(nullptr);
}

// Calls `number` with the argument registers and v0 preset to kUntouched; the registers after.
S Call(uint32_t number, std::vector<uint32_t> args = {}, S state = S{}) {
  // Arguments are widened without sign, so 0xFFFFFFFF is -1 just in the low word of its register.
  // Registers without an argument keep what the given state holds, and that state is a copy, so
  // one base state can serve many calls.
  for (size_t i = 0; i < args.size(); ++i) state.SetLo64(S::kA0 + int(i), args[i]);
  state.SetLo64(S::kV0, kUntouched);
  Table().Dispatch(number, state);
  return state;
}

class Syscalls : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTable();
    ringlog::RingLog::ResetForTest();
  }
  // Resets again afterwards, so that an enabled ring log channel or a custom vector does not leak
  // into the next test.
  void TearDown() override {
    ResetTable();
    ringlog::RingLog::ResetForTest();
  }

  // Guest memory for parameter blocks and results. As a member it is in place before SetUp runs.
  BoundMemory memory_;
};

TEST(SyscallNumbers, NormalizeTakesTheAbsoluteValueAndItsLowByte) {
  // 0xFFFFFFE4 is -28 and gives 28. 0x80000000 has no positive counterpart in 32 bits, and its low
  // byte gives 0. 0x180 is positive but too large, so just 0x80 is left of it.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {28, 28}, {0xFFFFFFE4, 28}, {0x80000000, 0}, {0x180, 0x80}, {0xFFFFFF80, 128}, {0x7FFFFFFF, 0xFF}, {0, 0},
  };
  for (const auto& [number, index] : cases) EXPECT_EQ(SyscallTable::Normalize(number), index) << std::hex << number;
}

TEST(SyscallNumbers, NameOfKnowsTheNamedCallsOnly) {
  // Numbers 49 and 115 share one name, so a name does not identify a call. A number without a name
  // gives nullptr, which callers must test for before they use it as a string.
  const std::pair<int32_t, const char*> cases[] = {
      {0, "RFU000_FullReset"}, {49, "SetVSyncFlag"}, {115, "SetVSyncFlag"}, {116, "SetSysCall"},
      {127, "GetMemorySize"},  {3, nullptr},         {105, nullptr},       {128, nullptr},
      {-1, nullptr},
  };
  for (const auto& [number, name] : cases) {
    if (name == nullptr) {
      EXPECT_EQ(SyscallTable::NameOf(number), nullptr) << number;
    } else {
      EXPECT_STREQ(SyscallTable::NameOf(number), name) << number;
    }
  }
}

TEST_F(Syscalls, FixedResultsUnimplementedAndReservedNumbers) {
  // The last two fields are what one call adds to each counter, not running totals.
  struct Case {
    uint32_t number;
    std::vector<uint32_t> args;
    uint64_t v0;
    uint64_t not_implemented;
    uint64_t reserved;
  };
  // The order matters: 113 stores the value that 112 then reads back, 5 is the last reserved
  // number called, and call 2 sets the CRT values that are checked after the loop.
  const Case cases[] = {
      {0xFFFFFFE4, {}, kUntouched, 1, 0},  // -28 is 28, not implemented
      {128, {}, kUntouched, 0, 1},
      {5, {}, kUntouched, 0, 1},
      {0x80000000, {}, kUntouched, 1, 0},  // index 0
      {2, {1, 2, 0}, 0xDEADBEEF00000000ull, 0, 0},  // v0 low word only
      {62, {}, 0xDEADBEEF02000000ull, 0, 0},
      {74, {}, 0, 0, 0},
      {100, {}, 0, 0, 0},
      {107, {}, 0, 0, 0},
      {118, {}, ~0ull, 0, 0},
      {120, {}, 1, 0, 0},
      {124, {}, ~0ull, 0, 0},
      {127, {}, 0x2000000, 0, 0},
      {113, {0x12345678}, kUntouched, 0, 0},
      {112, {}, 0x12345678, 0, 0},
  };
  for (const Case& c : cases) {
    // The counters are read before each call, so a case checks its own increment whatever came
    // before it.
    const uint64_t not_implemented = Table().not_implemented_calls();
    const uint64_t reserved = Table().reserved_calls();
    EXPECT_EQ(Call(c.number, c.args).Lo64(S::kV0), c.v0) << c.number;
    EXPECT_EQ(Table().not_implemented_calls() - not_implemented, c.not_implemented) << c.number;
    EXPECT_EQ(Table().reserved_calls() - reserved, c.reserved) << c.number;
  }
  // Number 0x80000000 was dispatched after 5, but a call that is not implemented leaves the last
  // reserved number alone.
  EXPECT_EQ(Table().last_reserved(), 5);
  // These three come from the arguments {1, 2, 0} of call 2: interlaced 1, mode 2, field 0.
  EXPECT_TRUE(Table().gs_crt_interlaced());
  EXPECT_EQ(Table().gs_crt_mode(), 2);
  EXPECT_FALSE(Table().gs_crt_field());
}

TEST_F(Syscalls, AReservedCallIsRecordedOnTheEeChannelWhenItIsEnabled) {
  ringlog::RingLog::RegisterThread("main");
  S state;
  // The guest pc at the time of the call, expected back in the b field of the event.
  state.pc = 0x00100200;
  Call(91, {}, state);  // EE not enabled: counted, not recorded
  ringlog::RingLog::Configure(0x1F, ringlog::ChannelBit(ringlog::kEe), 0, nullptr);
  Call(0x80, {}, state);
  EXPECT_EQ(Table().last_reserved(), 128);
  qr::fixtures::TempDir dir;
  const ringlog::DecodedFile file = kernel_test::DumpRings(dir / "r.rlog");
  ASSERT_EQ(file.decoded.size(), 1u);
  // Two reserved calls were made, but the one for 91 came before the channel was enabled, so a
  // single event is left.
  ASSERT_EQ(file.decoded[0].events.size(), 1u);
  const ringlog::Event& e = file.decoded[0].events[0];
  EXPECT_EQ(e.tag, ringlog::kIndirectJump);
  EXPECT_EQ(e.flags, 1);
  // The high word is the fixed value 0x5C and the low word is the call number, 128.
  EXPECT_EQ(e.a, 0x5Cull << 32 | 128);
  EXPECT_EQ(e.b, 0x00100200u);
}

TEST_F(Syscalls, ACustomVectorTakesOverItsNumberAndGoesToTheGuestCallHook) {
  std::vector<uint32_t> called;
  bool answer = true;
  Table().SetGuestCall([&](uint32_t address, S& state) {
    called.push_back(address);
    // Dispatch must move pc to the vector before it calls the hook, since the hook's code would
    // start from there.
    EXPECT_EQ(state.pc, address);
    return answer;
  });
  std::vector<std::pair<int32_t, std::string>> observed;
  // A call without a name passes nullptr, from which a std::string cannot be built, so "-" is put
  // in its place.
  Table().SetDispatchObserver([&](int32_t index, const char* name) { observed.emplace_back(index, name ? name : "-"); });
  EXPECT_EQ(Call(116, {5, 0x00123400}).Lo64(S::kV0), kUntouched);
  // The vector is stored in guest memory as well as being reported by CustomSyscallAddress.
  EXPECT_EQ(memory_.Word(0x2F4), 0x00123400u);
  EXPECT_EQ(Table().CustomSyscallAddress(5), 0x00123400u);
  // Number 5 counts as reserved while it has no vector. With one, the counter must stand still.
  const uint64_t reserved = Table().reserved_calls();
  EXPECT_EQ(Call(5).pc, 0x00123400u);
  EXPECT_EQ(called, std::vector<uint32_t>{0x00123400});
  EXPECT_EQ(Table().reserved_calls(), reserved);
  // A vector takes precedence over a built-in call too.
  Call(116, {127, 0x00200000});
  // This hook leaves v0 alone, so the untouched pattern shows that the built-in call did not run
  // as well.
  EXPECT_EQ(Call(127).Lo64(S::kV0), kUntouched);
  EXPECT_EQ(called.back(), 0x00200000u);
  Call(116, {127, 0});  // 0 removes it
  EXPECT_EQ(Call(127).Lo64(S::kV0), 0x2000000u);
  Call(116, {256, 0x00300000});  // past the table: nothing
  EXPECT_EQ(Table().CustomSyscallAddress(256), 0u);
  EXPECT_EQ(Table().CustomSyscallAddress(-1), 0u);
  // The observer sees calls with a custom vector as well as built-in ones. The size is asserted
  // first because the next lines index the list.
  ASSERT_GE(observed.size(), 3u);
  EXPECT_EQ(observed[0], (std::pair<int32_t, std::string>{116, "SetSysCall"}));
  EXPECT_EQ(observed[1], (std::pair<int32_t, std::string>{5, "-"}));
}

TEST_F(Syscalls, ACustomVectorTheHookCannotRunTripsAndParks) {
  Call(116, {5, 0x00123400});
  // The first pass has no hook and the second has one that answers false. Both must end in the
  // same way.
  for (bool with_hook : {false, true}) {
    if (with_hook) Table().SetGuestCall([](uint32_t, S&) { return false; });
    const uint32_t trips = DynInterp::TripCount();
    // The lambda shares ownership of the state because a parked call does not return, so its
    // thread may still refer to the state after this pass.
    auto state = std::make_shared<S>();
    const kernel_test::Parked parked = ParkOn([state] { Table().Dispatch(5, *state); });
    EXPECT_TRUE(parked.parked);
    EXPECT_EQ(parked.reason, "unrecompiled_pc");
    EXPECT_EQ(parked.pc, 0x00123400u);
    EXPECT_FALSE(parked.has_detail);
    // pc already points at the vector when the call parks, so the trip names the target that could
    // not be run, not the caller.
    EXPECT_EQ(state->pc, 0x00123400u);
    EXPECT_EQ(DynInterp::TripCount(), trips + 1);
    EXPECT_EQ(DynInterp::LastPc(), 0x00123400u);
  }
}

TEST_F(Syscalls, HandlerListsKeepTheirOrderAndRefuseBadCauses) {
  // The handler record also keeps values that are not in the argument registers: gp, and a fifth
  // argument read from the stack.
  S caller;
  caller.SetLow(S::kGp, 0x003A0000);
  caller.SetLow(S::kSp, 0x00100000);
  // This is sp + 0x10, where the fifth argument is read from.
  memory_.SetWord(0x00100010, 0x5555);
  struct Step {
    const char* label;
    uint32_t number;
    std::vector<uint32_t> args;
    int64_t v0;
  };
  // The steps build on each other. Refused calls use up no id, and the dmac list counts its ids
  // apart from the intc list. An a2 of 0 puts a handler in front of the others of its cause, so
  // ids 1 and 2 become 3, 1, 2 and then 4, 3, 1, 2. Id 5 goes in before 2, and id 6 goes to the
  // end and is removed again.
  const Step steps[] = {
      {"intc cause 15", 16, {15, 0x1000, 0, 0}, -1},
      {"dmac cause 15", 18, {15, 0x1000, 0, 0}, 1},
      {"no handler", 16, {2, 0, 0, 0}, -1},
      {"negative cause", 16, {0xFFFFFFFF, 0x1000, 0, 0}, -1},
      {"first of cause 2", 16, {2, 0x2001, 0, 0xA1}, 1},
      {"cause 3 at the end", 16, {3, 0x3001, 0xFFFFFFFF, 0}, 2},
      {"second of cause 2, first of its cause", 16, {2, 0x2002, 0, 0}, 3},
      {"third of cause 2, first of its cause", 16, {2, 0x2003, 0, 0}, 4},
      {"before id 2", 16, {4, 0x4001, 2, 0}, 5},
      {"before an unknown id: the end", 16, {4, 0x4002, 77, 0}, 6},
      {"remove id 1 with another cause", 17, {3, 1, 0, 0}, -1},
      {"remove id 1 with cause 15", 17, {15, 1, 0, 0}, -1},
      {"remove id 6", 17, {4, 6, 0, 0}, 0},
      {"remove id 6 again", 17, {4, 6, 0, 0}, -1},
      {"disable id 3", 93, {3}, 1},
      {"enable an unknown id", 92, {9}, -1},
      {"disable dmac id 1", 95, {1}, 1},
      {"enable dmac id 1", 94, {1}, 1},
  };
  for (const Step& step : steps) {
    // Compared as 64 bits, so -1 must fill the whole register: 0x00000000FFFFFFFF would read as
    // 4294967295 and fail.
    EXPECT_EQ(int64_t(Call(step.number, step.args, caller).Lo64(S::kV0)), step.v0) << step.label;
  }
  std::vector<int32_t> ids;
  for (const auto& h : Table().intc_handlers()) ids.push_back(h.id);
  EXPECT_EQ(ids, (std::vector<int32_t>{4, 3, 1, 5, 2}));
  // Position 2 holds id 1, the handler that was added with the argument 0xA1. Position 1 holds id
  // 3, which a step disabled.
  const SyscallTable::KernelHandler& first = Table().intc_handlers()[2];
  EXPECT_EQ(first.cause, 2);
  EXPECT_EQ(first.handler, 0x2001u);
  EXPECT_EQ(first.gp, 0x003A0000u);
  EXPECT_EQ(first.arg, 0xA1u);
  EXPECT_EQ(first.stack_arg, 0x5555u);
  EXPECT_TRUE(first.enabled);
  EXPECT_FALSE(Table().intc_handlers()[1].enabled);
  ASSERT_EQ(Table().dmac_handlers().size(), 1u);
  EXPECT_TRUE(Table().dmac_handlers()[0].enabled);

  // Handlers added with a2 = -1 stay in the order they were added.
  ResetTable();
  for (uint32_t i = 0; i < 3; ++i) Call(16, {2, 0x1000 + i, 0xFFFFFFFF, 0}, caller);
  ids.clear();
  for (const auto& h : Table().intc_handlers()) ids.push_back(h.id);
  // The reset started the ids at 1 again.
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3}));

  // An installed list replaces the table's; ids go on from the given counter.
  SyscallTable::HandlerList installed = {SyscallTable::KernelHandler{40, 1, 0x8000, 0, 0, 0, true}};
  // The counter is one past the installed id 40, so the next handler gets 41 and cannot clash with
  // it.
  Table().InstallIntcHandlers(installed, 41);
  EXPECT_EQ(Call(16, {1, 0x9000, 0xFFFFFFFF, 0}).Lo64(S::kV0), 41u);
  ASSERT_EQ(Table().intc_handlers().size(), 2u);
}

TEST_F(Syscalls, MasksReportWhetherTheyChanged) {
  struct Step {
    uint32_t number;
    uint32_t bit;
    uint64_t v0;
    uint32_t intc;
    uint32_t dmac;
  };
  // The masks carry over from step to step. Setting bit 3 gives 0x8 and returns 1, and setting it
  // again changes nothing and returns 0. Bit 16 and 0xFFFFFFFF are out of range and leave the mask
  // as it was.
  const Step steps[] = {
      {20, 3, 1, 0x8, 0},  {20, 3, 0, 0x8, 0},  {20, 16, 0, 0x8, 0}, {21, 3, 1, 0, 0},
      {21, 3, 0, 0, 0},    {22, 15, 1, 0, 0x8000}, {23, 0, 0, 0, 0x8000}, {23, 15, 1, 0, 0},
      {21, 0xFFFFFFFF, 0, 0, 0},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(Call(s.number, {s.bit}).Lo64(S::kV0), s.v0) << s.number << " " << s.bit;
    EXPECT_EQ(Table().intc_mask(), s.intc);
    EXPECT_EQ(Table().dmac_mask(), s.dmac);
  }
}

TEST_F(Syscalls, ParameterBlocksOfSemaphoresEventFlagsAndTheOsdConfiguration) {
  // Starts the ids at 1, which the PollSema calls further down rely on.
  Semaphores::Instance().ResetForTest();
  EventFlags::Instance().ResetForTest();
  // The last two fields are the values expected back from the status once the counts have been
  // brought into range. The first two are what goes into the parameter block.
  struct Sema {
    int32_t max;
    int32_t init;
    int32_t max_asked;
    int32_t init_asked;
  };
  const Sema semas[] = {{0, 5, 1, 1}, {3, -2, 3, 0}, {3, 7, 3, 3}, {-4, 0, 1, 0}, {10, 4, 10, 4}};
  for (const Sema& s : semas) {
    // The block is four words: attribute, maximum, initial count and option.
    memory_.SetWord(0x1000, 1);
    memory_.SetWord(0x1004, uint32_t(s.max));
    memory_.SetWord(0x1008, uint32_t(s.init));
    memory_.SetWord(0x100C, 0x77);
    const int32_t id = int32_t(Call(64, {0x1000}).Lo64(S::kV0));
    ASSERT_GT(id, 0);
    SemaStatus status;
    ASSERT_EQ(Semaphores::Instance().ReferStatus(id, &status), 0);
    EXPECT_EQ(status.max_count, s.max_asked) << s.max << " " << s.init;
    EXPECT_EQ(status.init_count, s.init_asked) << s.max << " " << s.init;
    EXPECT_EQ(status.count, s.init_asked);
    EXPECT_EQ(status.attr, 1u);
    EXPECT_EQ(status.option, 0x77u);
  }
  // A null block address is refused with -1 across all 64 bits.
  EXPECT_EQ(Call(64, {0}).Lo64(S::kV0), ~0ull);
  EXPECT_EQ(Call(69, {1}).Lo64(S::kV0), 0u);  // PollSema of the first one (count 1)
  // The first semaphore asked for 0/5 and was held to 1/1, so one poll empties it and the second
  // finds no unit.
  EXPECT_EQ(int32_t(Call(69, {1}).Lo64(S::kV0)), Semaphores::kNoUnit);

  memory_.SetWord(0x2000, 0);
  memory_.SetWord(0x2004, 0);
  // The third word is the initial pattern. Bits 0 to 3 are set, so waits for 0x01 and 0x02 are met
  // at once and a poll for 0x10 is not.
  memory_.SetWord(0x2008, 0x0F);
  const int32_t flag = int32_t(Call(80, {0x2000}).Lo64(S::kV0));
  ASSERT_GT(flag, 0);
  EXPECT_EQ(Call(80, {0}).Lo64(S::kV0), ~0ull);
  // Address 0 gets a marker too, so that a write through a null result address would show up
  // there.
  memory_.SetWord(0, 0xAAAA5555);
  memory_.SetWord(0x3000, 0xAAAA5555);
  // WaitEventFlag with a3 = 0 writes nothing; with a result address it writes the pattern.
  EXPECT_EQ(Call(86, {uint32_t(flag), 0x01, EventFlags::kAny, 0}).Lo64(S::kV0), 0u);
  EXPECT_EQ(memory_.Word(0), 0xAAAA5555u);
  EXPECT_EQ(Call(87, {uint32_t(flag), 0x02, EventFlags::kAny, 0x3000}).Lo64(S::kV0), 0u);
  // The whole pattern is written, not just the bit that was asked for.
  EXPECT_EQ(memory_.Word(0x3000), 0x0Fu);
  // A poll that fails still writes its pattern word (0).
  EXPECT_EQ(int32_t(Call(87, {uint32_t(flag), 0x10, EventFlags::kAny, 0x3000}).Lo64(S::kV0)), EventFlags::kNotMet);
  EXPECT_EQ(memory_.Word(0x3000), 0u);

  // Filled with a marker first, so that the zeros expected below are known to have been written by
  // the call.
  for (uint32_t i = 0; i < 8; ++i) memory_.SetWord(0x4000 + 4 * i, 0xEEEE);
  EXPECT_EQ(Call(75, {0x4000}).Lo64(S::kV0), 0u);
  const uint32_t osd[] = {0, 0, 1, 1, 0, 0, 0, 1};
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(memory_.Word(0x4000 + 4 * i), osd[i]) << i;
  Semaphores::Instance().ResetForTest();
  EventFlags::Instance().ResetForTest();
}

TEST_F(Syscalls, SifDmaCarriesOutRecordsAndHandsOutIdsOnlyForModeBitTwo) {
  std::vector<std::vector<uint32_t>> sent;
  int done = 0;
  Table().SetSifDmaSink([&](uint32_t src, uint32_t dst, uint32_t bytes) { sent.push_back({src, dst, bytes}); });
  Table().SetSifDmaDone([&](S&) { ++done; });
  // A record is four words, so the next one in a list starts 0x10 further on.
  auto record = [&](uint32_t at, uint32_t src, uint32_t dst, uint32_t bytes, uint32_t mode) {
    memory_.SetWord(at, src);
    memory_.SetWord(at + 4, dst);
    memory_.SetWord(at + 8, bytes);
    memory_.SetWord(at + 12, mode);
  };
  record(0x1000, 0x100, 0x200, 64, 0);
  record(0x1010, 0x300, 0x400, 32, 2);
  // Modes 0 and 2 both lack bit 2 (value 4), so no id is handed out. The result 0 replaces the low
  // word of v0, and the high word stays.
  EXPECT_EQ(Call(119, {0x1000, 2}).Lo64(S::kV0), kUntouched & ~0xFFFFFFFFull);
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_EQ(Table().sif_dma_bytes(), 96u);
  record(0x1020, 0x500, 0x600, 0, 4);  // nothing to carry out, but it asks for an id
  EXPECT_EQ(Call(119, {0x1020, 1}).Lo64(S::kV0) & 0xFFFFFFFF, 1u);
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_EQ(Table().sif_dma_id(), 1u);
  // The three records are the two transfers and the empty one, whose mode 4 asks for an id. So two
  // more transfers go out and the id counter moves from 1 to 2.
  EXPECT_EQ(Call(119, {0x1000, 3}).Lo64(S::kV0) & 0xFFFFFFFF, 2u);
  // A count of 0 or below carries out nothing and gives no id.
  EXPECT_EQ(Call(119, {0x1000, 0}).Lo64(S::kV0) & 0xFFFFFFFF, 0u);
  EXPECT_EQ(Call(119, {0x1000, 0xFFFFFFFF}).Lo64(S::kV0) & 0xFFFFFFFF, 0u);
  // Records with no memory behind their byte count are skipped.
  EXPECT_EQ(Call(119, {0x0A000000, 2}).Lo64(S::kV0) & 0xFFFFFFFF, 0u);
  EXPECT_EQ(sent.size(), 4u);
  // The done hook has run once for each of the six calls so far, including those that carried out
  // nothing.
  EXPECT_EQ(done, 6);
  EXPECT_EQ(sent[2], (std::vector<uint32_t>{0x100, 0x200, 64}));
  // A count past what memory holds is cut at the end of memory: the addresses never wrap round
  // to the records already carried out (2^31 records would visit each of them eight times).
  EXPECT_EQ(Call(119, {0x1000, 0x7FFFFFFF}).Lo64(S::kV0) & 0xFFFFFFFF, 3u);
  // Just the two transfers at the start of the list were added to the four from before.
  EXPECT_EQ(sent.size(), 6u);
}

TEST_F(Syscalls, SifRegistersGoToTheRouterAndTheSoftRegistersStayInTheTable) {
  struct Step {
    uint32_t number;
    uint32_t index;
    uint32_t value;
    uint32_t v0;
  };
  // The value a write returns does not prove that it was stored: writes to 0xFFFFFFFE and
  // 0x80000005 return their value, yet reading them back gives 0. The read of 0x80000002 in
  // between still gives 7, so the stray write did not land there.
  const Step steps[] = {
      {121, 3, 0x10000, 0x10000}, {122, 4, 0, 0x10000},  // the write to 3 also set bit 16 of 4
      {121, 1, 0xAB, 0xAB},       {122, 1, 0, 0xAB},
      // The soft registers are 0x80000000 to 0x80000002; -2 (0xFFFFFFFE) is none of them.
      {121, 0x80000002, 7, 7},    {122, 0x80000002, 0, 7}, {121, 0xFFFFFFFE, 8, 8},
      {122, 0xFFFFFFFE, 0, 0},    {122, 0x80000002, 0, 7}, {121, 0x80000005, 9, 9},
      {122, 0x80000005, 0, 0},    {122, 7, 0, 0},          {121, 7, 5, 0},
      {121, 0, 5, 0},             {122, 0, 0, 0},          {121, 6, 0x66, 0x66},
      {122, 6, 0, 0x66},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(Call(s.number, {s.index, s.value}).Low(S::kV0), s.v0) << s.number << " " << std::hex << s.index;
  }
  // Indexes 3, 4 and 6 reach the hardware registers at 0x1000F220, 0x1000F230 and 0x1000F260.
  EXPECT_EQ(memory_.registers.values[0x1000F220], 0x10000u);
  EXPECT_EQ(memory_.registers.values[0x1000F230], 0x10000u);
  EXPECT_EQ(memory_.registers.values[0x1000F260], 0x66u);
  // The accessor takes the index without the top bit, so 2 is the register the guest addresses as
  // 0x80000002.
  EXPECT_EQ(Table().sif_soft_reg(2), 7u);
}

TEST(Mtc0, CoprocessorWritesKeepTheBitsTheGuestMayNotChange) {
  struct Case {
    uint8_t reg;
    uint32_t value;
    uint32_t compare, status, cause;  // expected afterwards
    uint32_t other;                   // cop0[reg] for other registers
  };
  // Before each case: Compare 0x11, Status 0xFFFFFFFF... as set below, Cause 0x0000FFFF.
  const Case cases[] = {
      {11, 0x1234, 0x1234, 0x0F00FFC0, 0x00007FFF, 0},
      {12, 0xFFFFFFFF, 0x11, 0xFFFFFFFF, 0x0000FFFF, 0},
      {12, 0, 0x11, 0x0F00FFC0, 0x0000FFFF, 0},
      {13, 0xFFFF0000, 0x11, 0x0F00FFC0, 0x0000FCFF, 0},
      {13, 0x00000300, 0x11, 0x0F00FFC0, 0x0000FFFF, 0},
      {9, 0xCAFE, 0x11, 0x0F00FFC0, 0x0000FFFF, 0xCAFE},
  };
  // A write to Compare also clears bit 15 of Cause, turning 0xFFFF into 0x7FFF. A write of 0 to
  // Status keeps the bits of 0x0F00FFC0. In Cause just bits 8 and 9 follow the written value:
  // 0xFFFF0000 clears both, giving 0xFCFF, and adds nothing above them.
  for (const Case& c : cases) {
    S state;
    state.cop0[S::kCompare] = 0x11;
    state.cop0[S::kStatus] = 0x0F00FFC0;
    state.cop0[S::kCause] = 0x0000FFFF;
    SyscallTable::HandleMtc0(state, c.reg, c.value);
    EXPECT_EQ(state.cop0[S::kCompare], c.compare) << int(c.reg);
    EXPECT_EQ(state.cop0[S::kStatus], c.status) << int(c.reg);
    EXPECT_EQ(state.cop0[S::kCause], c.cause) << int(c.reg);
    // Registers 11 to 13 are covered by their own columns, so the last column counts just for the
    // rest.
    if (c.reg < 11 || c.reg > 13) {
      EXPECT_EQ(state.cop0[c.reg], c.other) << int(c.reg);
    }
  }
  S state;
  // The full copy lets one comparison cover the whole register array.
  const S before = state;
  SyscallTable::HandleMtc0(state, 200, 1);  // no such register: nothing changes
  EXPECT_EQ(state.cop0, before.cop0);
}

TEST_F(Syscalls, AnAlarmFiredWhereNoGuestThreadRunsDoesNothing) {
  Alarms::Instance().ResetForTest();
  uint64_t now = 500;
  Table().SetTickClock([&] { return now; });
  int called = 0;
  // Counts the call and answers that the guest code ran.
  Table().SetGuestCall([&](uint32_t, S&) { return ++called, true; });
  const int32_t id = int32_t(Call(24, {10, 0x00150000, 0x99}).Lo64(S::kV0));
  EXPECT_EQ(id, 1);
  // Armed at tick 500 with a delay of 10, the alarm is due at 510: nothing fires at 509.
  EXPECT_EQ(Alarms::Instance().FireDue(509), 0);
  EXPECT_EQ(Alarms::Instance().FireDue(510), 1);
  // The alarm counts as fired and is used up, but its handler is skipped, because this host thread
  // runs no guest thread whose registers it could take over.
  EXPECT_EQ(called, 0);
  // _iReleaseAlarm of an alarm that already fired, of one still armed.
  EXPECT_EQ(int32_t(Call(31, {1}).Lo64(S::kV0)), -1);
  EXPECT_EQ(int32_t(Call(30, {10, 0x00150000, 0}).Lo64(S::kV0)), 2);
  EXPECT_EQ(Call(25, {2}).Lo64(S::kV0), 0u);
  EXPECT_EQ(Alarms::Instance().ArmedCount(), 0u);
  Alarms::Instance().ResetForTest();
}

TEST_F(Syscalls, TheClocksInstallTheTimerClockAndTheAlarmTickClock) {
  // Resets first, so that a clock found below cannot be left over from an earlier test.
  KernlTimer::ResetForTest();
  Alarms::Instance().ResetForTest();
  uint64_t tick = 1000;
  DerivedClocks clocks(tick);
  // The test sets no tick clock itself, so the due time 1000 + 5 shows that this call gave one to
  // the table.
  clocks.InstallKernelClocks(Table(), [](uint64_t) {});
  EXPECT_TRUE(KernlTimer::HasClock());
  Call(24, {5, 0x00150000, 0});  // due at tick 1005
  EXPECT_EQ(Alarms::Instance().FireDue(1004), 0);
  EXPECT_EQ(Alarms::Instance().FireDue(1005), 1);
  KernlTimer::ResetForTest();
  Alarms::Instance().ResetForTest();
}

// Calls made by a guest thread on its own registers.
class GuestSyscalls : public kernel_test::GuestThreads {
 protected:
  // The base class goes first here and in TearDown, so its guest threads are dealt with before the
  // hooks they might call are removed.
  void SetUp() override {
    GuestThreads::SetUp();
    ResetTable();
  }
  void TearDown() override {
    GuestThreads::TearDown();
    ResetTable();
  }
  BoundMemory memory_;
};

TEST_F(GuestSyscalls, CreateThreadTakesGpAndPriorityTheRightWayRound) {
  struct Case {
    uint32_t word4;
    uint32_t word5;
    uint32_t gp;
    int32_t priority;
  };
  // Words 4 and 5 hold gp and priority in either order. They are exchanged when word 4 could be a
  // priority and word 5 could not, and 0 does not count as one: {10, 0} is exchanged and {0, 10}
  // is not. For {2000, 3000} neither fits, so gp stays 2000 and 3000 is cut to 127.
  const Case cases[] = {
      {50, 0x00123456, 0x00123456, 50},  // exchanged
      {0x00123456, 50, 0x00123456, 50},
      {0, 10, 0, 10},
      {10, 0, 0, 10},  // word 5 is 0, word 4 small: exchanged
      {0x00123456, 0x00234567, 0x00123456, 127},  // neither fits: as given (the priority held to 127)
      {2000, 3000, 2000, 127},
  };
  for (const Case& c : cases) {
    const uint32_t block = 0x5000;
    // Word 1 is the entry address, and it must come through unchanged whichever way words 4 and 5
    // are read.
    const uint32_t words[7] = {0, 0x00180000, 0x00800000, 0x1000, c.word4, c.word5, 0};
    for (uint32_t i = 0; i < 7; ++i) memory_.SetWord(block + 4 * i, words[i]);
    const int32_t tid = int32_t(Call(32, {block}).Lo64(S::kV0));
    ASSERT_GT(tid, 0) << std::hex << c.word4;
    const ThreadStatus status = Refer(tid);
    EXPECT_EQ(status.gp, c.gp) << std::hex << c.word4;
    EXPECT_EQ(status.init_priority, c.priority) << std::hex << c.word4;
    EXPECT_EQ(status.entry, 0x00180000u);
  }
  EXPECT_EQ(Call(32, {0}).Lo64(S::kV0), ~0ull);
}

TEST_F(GuestSyscalls, ReferThreadStatusWritesTwelveWordsAndReturnsTheThreadId) {
  kernel_test::Latch done;
  // Atomic because the guest thread writes them on its own host thread and the test thread reads
  // them.
  std::atomic<int32_t> self{0};
  std::atomic<uint64_t> v0_self{0};
  std::atomic<uint64_t> v0_unknown{0};
  Run(0x00181000, 20, [&](int32_t tid, S& state) {
    self = tid;
    // Markers show which words a call has written.
    for (uint32_t i = 0; i < 12; ++i) memory_.SetWord(0x6000 + 4 * i, 0xEEEE);
    memory_.SetWord(0x7000, 0xEEEE);
    // The calls work on a copy, so the registers of the running guest thread stay as they are.
    S call = state;
    // Id 0 means the calling thread, and v0 then gives its real id.
    call.SetLo64(S::kA0, 0);
    call.SetLo64(S::kA1, 0x6000);
    Table().Dispatch(48, call);
    v0_self = call.Lo64(S::kV0);
    // No thread has id 200: the result is negative and the marker at 0x7000 must survive.
    call.SetLo64(S::kA0, 200);
    call.SetLo64(S::kA1, 0x7000);
    Table().Dispatch(48, call);
    v0_unknown = call.Lo64(S::kV0);
    done.Open();
  });
  ASSERT_TRUE(done.Wait());
  EXPECT_EQ(v0_self.load(), uint64_t(self.load()));
  EXPECT_EQ(memory_.Word(0x6000), 1u);  // running
  EXPECT_EQ(memory_.Word(0x6004), 0x00181000u);
  EXPECT_EQ(memory_.Word(0x6014), 20u);  // initial priority
  EXPECT_EQ(memory_.Word(0x6018), 20u);
  EXPECT_LT(int64_t(v0_unknown.load()), 0);
  EXPECT_EQ(memory_.Word(0x7000), 0xEEEEu);
}

// The alarm handler takes over the registers of the guest thread whose host thread fires it.
TEST_F(GuestSyscalls, AnAlarmFiredOnAGuestThreadRunsItsHandlerOnThatThreadsRegisters) {
  Alarms::Instance().ResetForTest();
  Table().SetTickClock([] { return uint64_t(100); });
  struct Seen {
    uint32_t address = 0;
    uint32_t pc = 0;
    uint64_t a0 = 0;
    uint32_t a1 = 0;
    uint32_t a2 = 0;
    bool live = false;
  };
  Seen seen;
  std::mutex mutex;
  Table().SetGuestCall([&](uint32_t address, S& state) {
    // The hook runs on the guest thread's host thread while seen is read by the test thread, hence
    // the lock on both sides.
    std::lock_guard<std::mutex> lock(mutex);
    seen = Seen{address, state.pc, state.Lo64(S::kA0), state.Low(S::kA1), state.Low(S::kA2), true};
    return true;
  });
  kernel_test::Latch done;
  Run(0x00182000, 20, [&](int32_t, S& state) {
    // The alarm is set through a copy, so the thread's own registers do not hold these arguments.
    // What the hook sees later must have been loaded when the alarm fired.
    S call = state;
    call.SetLo64(S::kA0, 7);
    call.SetLo64(S::kA1, 0x00190000);
    call.SetLo64(S::kA2, 0x1234);
    Table().Dispatch(24, call);
    // The clock stands at 100 and the delay is 7, so the alarm is due at exactly 107.
    Alarms::Instance().FireDue(107);
    done.Open();
  });
  ASSERT_TRUE(done.Wait());
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_TRUE(seen.live);
  EXPECT_EQ(seen.address, 0x00190000u);
  EXPECT_EQ(seen.pc, 0x00190000u);
  // The handler gets the alarm id in a0, the requested delay in a1 and the caller's own argument
  // in a2.
  EXPECT_EQ(seen.a0, 1u);
  EXPECT_EQ(seen.a1, 7u);
  EXPECT_EQ(seen.a2, 0x1234u);
  Alarms::Instance().ResetForTest();
}

TEST_F(GuestSyscalls, ExitEndsTheCallingThread) {
  kernel_test::Latch before;
  std::atomic<bool> after{false};
  // The exit call does not come back, so the line after it must not run.
  const int32_t tid = Run(0x00183000, 20, [&](int32_t, S& state) {
    before.Open();
    Table().Dispatch(4, state);
    after = true;
  });
  // Makes sure the thread has run before its status is checked, as dormant alone would not show
  // that.
  ASSERT_TRUE(before.Wait());
  EXPECT_TRUE(WaitStatus(tid, ThreadInfo::kDormant));
  EXPECT_FALSE(after.load());
}

}  // namespace
}  // namespace orvo::ee
