/*
 * Checks how the boot code lays out program arguments, places the main thread's stack and bounds
 * the heap. The first tests call the BootEnv calculations directly; the others go through PreSeed,
 * the system calls or KernlBoot and then read guest memory, thread records and registers.
 * Configuration, heap base and heap end are shared by the whole process, so each test that changes
 * them starts from defaults or sets its own. Order matters: setting up the main thread leaves sp
 * in the register state, and a heap of size -1 is bounded by that sp.
 */
#include "engine/ee/kernel/boot_env.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/ee/kernel/kernl_boot.h"
#include "engine/ee/kernel/syscall_table.h"
#include "tests/engine/ee/kernel/guest_threads_kit.h"
#include "tests/engine/ee/kernel/kernel_test_kit.h"

namespace orvo::ee {
namespace {

using S = EmotionEngineState;
using Words = std::vector<std::pair<uint32_t, uint32_t>>;
using Bytes = std::vector<std::pair<uint32_t, uint8_t>>;

TEST(BootEnvLayout, TheArgumentBlockPacksItsStringsAfterThePointers) {
  // The block holds the count at its base, then the pointers and a null word, and its strings
  // start at base + 0x20. "a" takes two bytes with its terminator, so "bc" starts at 0x100022.
  const ArgvLayout layout = BootEnv::BuildLayout({"a", "bc"}, 0x100000);
  EXPECT_EQ(layout.argc, 2);
  EXPECT_EQ(layout.words, (Words{{0x100000, 2}, {0x100004, 0x100020}, {0x100008, 0x100022}, {0x10000C, 0}}));
  EXPECT_EQ(layout.bytes, (Bytes{{0x100020, 'a'}, {0x100021, 0}, {0x100022, 'b'}, {0x100023, 'c'}, {0x100024, 0}}));

  // Between the count at 0x2000 and the strings at 0x2020 there are seven words: six pointers and
  // the closing null at 0x201C. The seventh argument is dropped, and six one-letter strings with
  // terminators take 12 bytes.
  const ArgvLayout seven = BootEnv::BuildLayout({"1", "2", "3", "4", "5", "6", "7"}, 0x2000);
  EXPECT_EQ(seven.argc, 6);
  ASSERT_EQ(seven.words.size(), 8u);
  EXPECT_EQ(seven.words.back(), (std::pair<uint32_t, uint32_t>{0x201C, 0}));
  EXPECT_EQ(seven.bytes.size(), 12u);

  const ArgvLayout none = BootEnv::BuildLayout({}, 0x2000);
  EXPECT_EQ(none.argc, 0);
  EXPECT_EQ(none.words, (Words{{0x2000, 0}, {0x2004, 0}}));
  EXPECT_TRUE(none.bytes.empty());

  // An empty argument still counts and still takes its terminator, so the next string starts one
  // byte later.
  const ArgvLayout empty_first = BootEnv::BuildLayout({"", "x"}, 0x2000);
  EXPECT_EQ(empty_first.words, (Words{{0x2000, 2}, {0x2004, 0x2020}, {0x2008, 0x2021}, {0x200C, 0}}));
  EXPECT_EQ(empty_first.bytes, (Bytes{{0x2020, 0}, {0x2021, 'x'}, {0x2022, 0}}));
}

TEST(BootEnvLayout, StackAndHeapLimits) {
  // A base of 0xFFFFFFFF puts the stack at the end of RAM: 0x2000000 - 0x10000 = 0x1FF0000.
  // Results are rounded down to 16 bytes: 0x2000000 - 0x1008 = 0x1FFEFF8 becomes 0x1FFEFF0.
  EXPECT_EQ(BootEnv::MainThreadSp(0xFFFFFFFF, 0x10000), 0x1FF0000u);
  EXPECT_EQ(BootEnv::MainThreadSp(0xFFFFFFFF, 0x1008), 0x1FFEFF0u);
  EXPECT_EQ(BootEnv::MainThreadSp(0x100000, 0x1008), 0x101000u);
  EXPECT_EQ(BootEnv::MainThreadStackBase(0x100000, 0x1008), 0x100000u);
  // With base 0xFFFFFFFF the stack base is the same address as sp; with an explicit base, sp lies
  // at the upper end instead.
  EXPECT_EQ(BootEnv::MainThreadStackBase(0xFFFFFFFF, 0x10000), 0x1FF0000u);

  struct Case {
    uint32_t base;
    int32_t size;
    uint32_t sp;
    uint32_t limit;
    uint32_t capped;  // with a cap of 0x800000
  };
  // Size -1 means up to sp, rounded down to 16 bytes; another size means base + size. Both stop at
  // the end of RAM, 0x2000000, and then at the cap if one is set. The last row shows that a limit
  // below the base is returned as it is.
  const Case cases[] = {
      {0x400000, -1, 0x1FFFFF8, 0x1FFFFF0, 0x800000},
      {0x400000, 0x3000000, 0, 0x2000000, 0x800000},
      {0x400000, -1, 0x3000000, 0x2000000, 0x800000},  // sp above RAM: the end of RAM
      {0x400000, 0x1000, 0, 0x401000, 0x401000},
      {0x400000, -1, 0x100008, 0x100000, 0x100000},
  };
  BootEnv& env = BootEnv::Instance();
  for (const Case& c : cases) {
    env.Configure(BootParams{});
    EXPECT_EQ(env.HeapLimit(c.base, c.size, c.sp), c.limit) << std::hex << c.base << " " << c.size << " " << c.sp;
    BootParams capped;
    capped.heap_limit_cap = 0x800000;
    env.Configure(capped);
    EXPECT_EQ(env.HeapLimit(c.base, c.size, c.sp), c.capped) << std::hex << c.base << " " << c.size << " " << c.sp;
  }
  // The instance outlives this test, so the cap must not stay behind for the next one.
  env.Configure(BootParams{});
}

class BootTest : public kernel_test::GuestThreads {
 protected:
  void SetUp() override {
    GuestThreads::SetUp();
    BootEnv::Instance().Configure(BootParams{});
    KernlBoot::ResetForTest();
    SyscallTable::Instance().ResetForTest();
  }
  void TearDown() override {
    GuestThreads::TearDown();
    BootEnv::Instance().Configure(BootParams{});
    KernlBoot::ResetForTest();
  }
  // Reads up to the zero byte, so it relies on the terminator that the argument block stores.
  std::string String(uint32_t address) { return reinterpret_cast<const char*>(memory_.Ram(address)); }

  kernel_test::BoundMemory memory_;
};

TEST_F(BootTest, PreSeedWritesTheConfiguredArgumentsOnlyWhenABaseIsSet) {
  BootParams params;
  params.args = {"cdrom0:\\GAME.ELF;1", "-v"};
  BootEnv::Instance().Configure(params);
  BootEnv::Instance().PreSeed();
  // Without a base nothing may be written, not even a block at address 0.
  EXPECT_EQ(memory_.Word(0), 0u);
  params.argv_base = 0x00080000;
  BootEnv::Instance().Configure(params);
  BootEnv::Instance().Configure(BootEnv::Instance());  // configuring from itself keeps the strings
  BootEnv::Instance().PreSeed();
  EXPECT_EQ(memory_.Word(0x00080000), 2u);
  EXPECT_EQ(String(memory_.Word(0x00080004)), "cdrom0:\\GAME.ELF;1");
  EXPECT_EQ(String(memory_.Word(0x00080008)), "-v");
  EXPECT_EQ(memory_.Word(0x0008000C), 0u);
}

// The main thread set up through the system calls, from a host thread that is no guest thread
// yet: it is adopted as thread 1.
TEST_F(BootTest, MainThreadAndHeapSetUpThroughTheSystemCalls) {
  BootParams params;
  params.args = {"game"};
  params.break_word_address = 0x00300000;
  BootEnv::Instance().Configure(params);
  S state;
  state.pc = 0x00100008;
  uint64_t sp = 0;
  uint64_t heap = 0;
  kernel_test::Threads host;
  host.Start([&] {
    // The call takes gp in a0, the stack base in a1, its size in a2 and the argument block's
    // address in a3. The thread's entry comes from state.pc.
    state.SetLo64(S::kA0, 0x003A0000);
    state.SetLo64(S::kA1, 0xFFFFFFFF);
    state.SetLo64(S::kA2, 0x10000);
    state.SetLo64(S::kA3, 0);
    // The upper half of v0 is filled with ones to show that the call replaces the low word alone.
    state.SetLo64(S::kV0, 0xFFFFFFFF00000000ull);
    SyscallTable::Instance().Dispatch(60, state);
    sp = state.Lo64(S::kV0);
    // Base 0xFFFFFFFF asks for the default base and size -1 for everything up to sp, so this call
    // must follow the one that set sp to 0x1FF0000.
    state.SetLo64(S::kA0, 0xFFFFFFFF);
    state.SetLo64(S::kA1, 0xFFFFFFFF);
    state.SetLo64(S::kV0, 0);
    SyscallTable::Instance().Dispatch(61, state);
    heap = state.Lo64(S::kV0);
  });
  host.Join([] {});
  EXPECT_EQ(sp, 0xFFFFFFFF01FF0000ull);  // v0 low word
  EXPECT_EQ(state.Low(S::kSp), 0x1FF0000u);
  EXPECT_EQ(state.Low(S::kGp), 0x003A0000u);
  const ThreadRef main = threads().Lookup(ThreadManager::kBootTid);
  ASSERT_NE(main, nullptr);
  {
    // The record's fields are read under its own lock.
    std::lock_guard<std::mutex> lock(main->lock);
    EXPECT_EQ(main->status, ThreadInfo::kRun);
    EXPECT_EQ(main->entry, 0x00100008u);
    EXPECT_EQ(main->stack, 0x1FF0000u);
    EXPECT_EQ(main->stack_size, 0x10000u);
    EXPECT_EQ(main->gp, 0x003A0000u);
    EXPECT_EQ(main->priority, 0);
    EXPECT_EQ(main->init_priority, 0);
  }
  EXPECT_EQ(memory_.Word(0), 0u);  // no argument block for args 0
  EXPECT_EQ(heap, 0x1FF0000u);
  EXPECT_EQ(KernlBoot::HeapBase(), 0x400000u);
  EXPECT_EQ(KernlBoot::HeapEnd(), 0x1FF0000u);
  EXPECT_EQ(memory_.Word(0x00300000), 0x400000u);  // the program break starts at the heap base
}

TEST_F(BootTest, TheMainThreadOfAGuestWorkerKeepsItsRecordAndGetsItsArguments) {
  BootParams params;
  params.args = {"game", "level=3"};
  BootEnv::Instance().Configure(params);
  kernel_test::Latch done;
  uint32_t sp = 0;
  const int32_t tid = Run(0x00184000, 30, [&](int32_t, S& state) {
    sp = KernlBoot::InitMainThread(0x00390000, 0x00100000, 0x1008, 0x00002000, 0x00184000, state);
    done.Open();
  });
  // The guest thread writes sp before it opens the latch, so sp may be read only after this wait.
  ASSERT_TRUE(done.Wait());
  EXPECT_EQ(sp, 0x101000u);
  EXPECT_EQ(threads().Lookup(ThreadManager::kBootTid), nullptr);  // nothing adopted
  const ThreadStatus status = Refer(tid);
  EXPECT_EQ(status.stack, 0x100000u);
  EXPECT_EQ(status.stack_size, 0x1008u);
  EXPECT_EQ(status.gp, 0x00390000u);
  EXPECT_EQ(memory_.Word(0x2000), 2u);
  EXPECT_EQ(String(memory_.Word(0x2008)), "level=3");
  // InitHeap was not called here: setting up the main thread by itself moves the heap end to the
  // new sp.
  EXPECT_EQ(KernlBoot::HeapEnd(), 0x101000u);
}

TEST_F(BootTest, InitHeapTakesTheDefaultBaseAndRefusesAnEmptyHeap) {
  BootParams params;
  params.default_heap_base = 0x500000;
  params.break_word_address = 0x00300000;
  BootEnv::Instance().Configure(params);
  S state;
  state.SetLow(S::kSp, 0x100000);
  struct Step {
    uint32_t base;
    int32_t size;
    uint32_t result;
    uint32_t heap_base;
    uint32_t break_word;
  };
  // The steps build on each other. A refused heap returns 0 and leaves the break word alone, but
  // its base is still kept: the last step asks for the default and gets 0x600000 + 0x2000 =
  // 0x602000, not an address above 0x500000.
  const Step steps[] = {
      {0xFFFFFFFF, 0x1000, 0x501000, 0x500000, 0x500000},  // the default base
      {0x600000, 0, 0, 0x600000, 0x500000},                // empty: the break word stays
      {0x600000, -1, 0, 0x600000, 0x500000},               // up to sp, which lies below
      {0xFFFFFFFF, 0x2000, 0x602000, 0x600000, 0x600000},  // the base set last is kept
  };
  for (const Step& s : steps) {
    EXPECT_EQ(KernlBoot::InitHeap(s.base, s.size, state), s.result) << std::hex << s.base << " " << s.size;
    EXPECT_EQ(KernlBoot::HeapBase(), s.heap_base);
    EXPECT_EQ(memory_.Word(0x00300000), s.break_word);
  }
  // The result is the end of RAM, not the 0x602000 that the last step returned.
  EXPECT_EQ(KernlBoot::EndOfHeap(), 0x2000000u);
}

}  // namespace
}  // namespace orvo::ee
