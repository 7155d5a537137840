/*
 * Compares the cached VU tier, which keeps decoded programs, with the interpreter tier, whose
 * results serve as the reference. Random programs are loaded into two units with equal registers
 * and memory, run once by each tier, and the complete end states are compared. Further tests cover
 * what surrounds that path: the hash that identifies a micro memory image, the lookup and eviction
 * of decoded programs, and the dispatcher's hook and disabled count. Seeds are fixed, and both
 * units must be prepared from the same generator state for a difference to mean anything.
 */
#include "engine/vu/vu_cached_tier.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/vu/vu_interpreter_tier.h"
#include "engine/vu/vu_tier_dispatch.h"
#include "engine/vu/vu_unit.h"
#include "tests/engine/vu/vu_words.h"

namespace orvo::vu {
namespace {

using namespace test;

constexpr uint64_t kPrime = 0x100000001B3ull;
// Repeated here instead of being read from VuImageHash, so that a changed constant or mixing order
// fails the test and is not compared with itself.
constexpr uint64_t kSeeds[4] = {0x14650FB0739D0383ull, 0x8A5276090CD77F96ull, 0x65E1D1679ABF0E18ull,
                                0xEB34A0679EC88F4Eull};
// Multiplication binds tighter than ^, so each step mixes in one lane and then multiplies. The
// lanes are therefore not interchangeable in order.
uint64_t Fold(const uint64_t* l) { return (((l[0] ^ l[1]) * kPrime ^ l[2]) * kPrime ^ l[3]) * kPrime; }

TEST(VuImageHashTest, BlocksThenWordsThenNothing) {
  std::vector<uint8_t> bytes(64);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + 1);
  // Fewer than 8 bytes make no whole word, so the result equals that of an empty input.
  EXPECT_EQ(VuImageHash::Fast(bytes.data(), 7), Fold(kSeeds));
  EXPECT_EQ(VuImageHash::Fast(bytes.data(), 0), Fold(kSeeds));
  uint64_t l[4] = {kSeeds[0], kSeeds[1], kSeeds[2], kSeeds[3]};
  // 31 bytes are one short of a 32-byte block, so no block is taken; the three whole words all go
  // into lane 0, one after the other.
  for (int w = 0; w < 3; ++w) l[0] = (l[0] ^ orvo::bytes::Load64(bytes.data() + 8 * w)) * kPrime;
  EXPECT_EQ(VuImageHash::Fast(bytes.data(), 31), Fold(l));  // three words into L0, 7 bytes ignored
  std::memcpy(l, kSeeds, sizeof l);
  // A block feeds one word to each of the four lanes. For 40 bytes that uses up 32, and the
  // remaining word at offset 32 goes into lane 0.
  for (int k = 0; k < 4; ++k) l[k] = (l[k] ^ orvo::bytes::Load64(bytes.data() + 8 * k)) * kPrime;
  l[0] = (l[0] ^ orvo::bytes::Load64(bytes.data() + 32)) * kPrime;
  EXPECT_EQ(VuImageHash::Fast(bytes.data(), 40), Fold(l));  // one block, then one word
}

TEST(VuCachedTierTest, ProgramsAreFoundByHashAndTheLeastUsedIsEvicted) {
  VuUnit unit(0, nullptr, false, false);
  VuCachedTier& tier = unit.dispatch().cached();
  VuCachedProgram* first = &tier.Lookup(unit);
  // Micro memory has not been written since the last lookup, so the same program comes back, and
  // its use count still rises, to 2.
  EXPECT_EQ(&tier.Lookup(unit), first);  // the epoch holds
  EXPECT_EQ(first->uses, 2u);
  const uint8_t one = 1, zero = 0;
  // A write to micro memory makes the next Lookup identify the image again instead of returning
  // the last program.
  unit.WriteMicroMem(0x10, &one, 1);
  VuCachedProgram* second = &tier.Lookup(unit);
  EXPECT_NE(second, first);
  EXPECT_EQ(tier.program_count(), 2u);
  unit.WriteMicroMem(0x10, &zero, 1);  // the same bytes back: the first program again
  EXPECT_EQ(&tier.Lookup(unit), first);
  EXPECT_EQ(tier.program_count(), 2u);
  // Two programs exist already, so the loop adds images until the table is full, each with its own
  // byte at 0x20. Two lookups apiece leave the second program, used once, as the single least used
  // entry.
  for (int i = 0; tier.program_count() < VuCachedTier::kMaxPrograms; ++i) {
    const uint8_t b = uint8_t(2 + i);
    unit.WriteMicroMem(0x20, &b, 1);
    tier.Lookup(unit);
    tier.Lookup(unit);  // every later image is used twice
  }
  const uint8_t last = 0xEE;
  unit.WriteMicroMem(0x20, &last, 1);
  tier.Lookup(unit);  // the 65th image: the second (used once) goes
  EXPECT_EQ(tier.program_count(), VuCachedTier::kMaxPrograms);
  // With 0x10 and 0x20 both zero again, the image is the first one.
  unit.WriteMicroMem(0x20, &zero, 1);
  EXPECT_EQ(&tier.Lookup(unit), first);  // used three times: kept
  // This brings back the second image, whose program was evicted, so the old pointer is no longer
  // compared. The table was full, which is why the count stays the same.
  unit.WriteMicroMem(0x10, &one, 1);
  const size_t before = tier.program_count();
  tier.Lookup(unit);  // decoded again (it was evicted), evicting another
  EXPECT_EQ(tier.program_count(), before);
}

// Random programs over a pool of instructions, ending in an E bit. Offsets stay in the program.
std::vector<std::pair<uint32_t, uint32_t>> RandomProgram(std::mt19937& rng, int length) {
  // The order in which C++ evaluates call arguments is unspecified, so one seed may give other
  // programs under another compiler. The tests still hold, because both tiers run the same
  // generated program.
  std::uniform_int_distribution<int> reg(1, 8), vi(1, 6), pick(0, 99), lane(0, 15);
  std::vector<std::pair<uint32_t, uint32_t>> p;
  for (int i = 0; i < length; ++i) {
    uint32_t upper;
    switch (pick(rng) % 10) {
      case 0: upper = Upper(0x28, reg(rng), reg(rng), reg(rng), lane(rng)); break;   // ADD
      case 1: upper = Upper(0x2A, reg(rng), reg(rng), reg(rng), lane(rng)); break;   // MUL
      case 2: upper = Upper(0x09, reg(rng), reg(rng), reg(rng), lane(rng)); break;   // MADDbc
      case 3: upper = UpperSpecial(10, 2, reg(rng), reg(rng), lane(rng)); break;     // MULA
      case 4: upper = Upper(0x2B, reg(rng), reg(rng), reg(rng), lane(rng)); break;   // MAX
      case 5: upper = UpperSpecial(5, 1, reg(rng), reg(rng), lane(rng)); break;      // FTOI4
      case 6: upper = UpperSpecial(7, 3, reg(rng), reg(rng), 0xE); break;            // CLIP
      case 7: upper = Upper(0x1C, reg(rng), reg(rng), 0, lane(rng)); break;          // MULq
      case 8: upper = Upper(0x2E, reg(rng), reg(rng), reg(rng), 0xE); break;         // OPMSUB
      default: upper = UpperNop(); break;
    }
    uint32_t lower;
    // The backward offset is 0 at i = 0, -1 at i = 1 and stays at -3 from i = 3 on, so a branch
    // cannot lead to a place before the first bundle.
    const int back = -std::min(i, 3);
    switch (pick(rng) % 14) {
      case 0: lower = Lower(0x00, reg(rng), vi(rng), lane(rng), pick(rng) % 32); break;  // LQ
      case 1: lower = Lower(0x01, vi(rng), reg(rng), lane(rng), pick(rng) % 32); break;  // SQ
      case 2: lower = Lower(0x08, vi(rng), vi(rng), 0, pick(rng)); break;                // IADDIU
      case 3: lower = LowerSpecial(14, 0, reg(rng), reg(rng), lane(rng)); break;          // DIV
      case 4: lower = LowerSpecial(14, 3, 0, 0, 0); break;                                 // WAITQ
      case 5: lower = Lower(0x16, vi(rng), 0, 0, 0x0FF); break;                            // FSAND
      case 6: lower = Lower(0x1A, vi(rng), vi(rng), 0); break;                             // FMAND
      case 7: lower = Lower(0x1C, vi(rng), 0, 0); break;                                   // FCGET
      case 8: lower = LowerSpecial(28, 0, 0, reg(rng), 0xE); break;                        // ESADD
      case 9: lower = LowerSpecial(25, 0, reg(rng), 0, lane(rng)); break;                  // MFP
      case 10: lower = Lower(0x04, vi(rng), vi(rng), lane(rng), pick(rng) % 32); break;  // ILW
      case 11: lower = Lower(0x2F, 0, vi(rng), 0, back); break;                            // IBGEZ back
      case 12: lower = LowerSpecial(12, 1, reg(rng), reg(rng), lane(rng)); break;          // MR32
      default: lower = LowerIalu(0x30, vi(rng), vi(rng), vi(rng)); break;                  // IADD
    }
    p.push_back({lower, upper});
  }
  // The bundle after the one with the E bit still runs, so a plain NOP pair must follow it.
  p.push_back({LowerNop(), UpperNop(true)});
  p.push_back({LowerNop(), UpperNop()});
  return p;
}

// The generator is taken by value: two calls with the same one fill both units with identical
// numbers, and the caller's copy does not advance.
void Prepare(VuUnit& unit, const std::vector<std::pair<uint32_t, uint32_t>>& program, uint32_t at, std::mt19937 rng) {
  std::vector<uint8_t> bytes(program.size() * 8);
  for (size_t i = 0; i < program.size(); ++i) {
    // A bundle is 8 bytes with the lower instruction word first and the upper word at offset 4.
    orvo::bytes::Store32(bytes.data() + 8 * i, program[i].first);
    orvo::bytes::Store32(bytes.data() + 8 * i + 4, program[i].second);
  }
  unit.WriteMicroMem(at, bytes.data(), bytes.size());
  std::uniform_real_distribution<float> value(-4.0f, 4.0f);
  // Register 0 is skipped in both files because VF00 and VI00 hold constants.
  for (int r = 1; r < 32; ++r) {
    for (uint32_t& lane : unit.regs().VF[r].u) lane = Bits(value(rng));
  }
  for (int r = 1; r < 16; ++r) unit.regs().VI[r] = uint16_t(rng() % 64);
  std::vector<uint8_t> data(512);
  for (size_t i = 0; i < data.size(); i += 4) orvo::bytes::Store32(data.data() + i, Bits(value(rng)));
  unit.WriteDataMem(0, data.data(), data.size());
}

void ExpectSameState(VuUnit& a, VuUnit& b, const std::string& label) {
  // Compares bits, not float values, so two equal NaN patterns match while +0 and -0 differ. The
  // separate field checks below add nothing to the strictness but show in the output which
  // register went wrong.
  EXPECT_EQ(std::memcmp(&a.regs(), &b.regs(), sizeof(VUregs)), 0) << label;
  EXPECT_EQ(a.regs().tpc, b.regs().tpc) << label;
  EXPECT_EQ(a.regs().status, b.regs().status) << label;
  EXPECT_EQ(a.regs().mac, b.regs().mac) << label;
  EXPECT_EQ(std::memcmp(a.data(), b.data(), VuUnit::kMemBytes), 0) << label;
  EXPECT_EQ(a.cycles(), b.cycles()) << label;
  EXPECT_EQ(a.run().waiting, b.run().waiting) << label;
}

TEST(VuCachedTierTest, BothTiersLeaveTheSameStateOverRandomPrograms) {
  std::mt19937 rng(1234);
  for (int n = 0; n < 60; ++n) {
    // Alternating the index runs the programs on both VU0 and VU1, and the lengths range from 5 to
    // 44 bundles before the ending.
    const int unit_index = n % 2;
    const auto program = RandomProgram(rng, 5 + n % 40);
    // Drawn once per program, so the eager and lazy rounds start from the same register and memory
    // contents.
    const std::mt19937 values(rng());
    for (bool lazy : {false, true}) {
      // The reference is built without lazy flags in both rounds, so the cached tier's two modes
      // are measured against one behaviour. Fresh units keep the first round from affecting the
      // second.
      VuUnit interpreted(unit_index, nullptr, false, false);
      VuUnit cached(unit_index, nullptr, false, lazy);
      Prepare(interpreted, program, 0, values);
      Prepare(cached, program, 0, values);
      // Random backward branches can loop for a very long time. Both tiers get the same cap so
      // that a program that does not end is cut off at a comparable point.
      VuInterpreterTier tier(5000);
      tier.Run(interpreted, 0);
      cached.dispatch().set_cycle_cap(5000);
      cached.Execute(0);
      ExpectSameState(interpreted, cached, "program " + std::to_string(n) + (lazy ? " lazy" : ""));
    }
  }
}

// Programs of the kinds the cached tier runs inline (every broadcast lane and field mask, VF00 as
// a destination, a lower MOVE/MR32 into VF00), beside ACC writes that feed the MADD/MSUB forms,
// over registers holding infinities, NaNs, denormals and signed zeros.
TEST(VuCachedTierTest, TheInlineKindsGiveTheInterpretersResults) {
  std::mt19937 rng(4321);
  std::uniform_int_distribution<int> reg(0, 8), pick(0, 99), lane(0, 15), bc(0, 3);
  // The two low bits are free in these codes and select the broadcast lane: 0x08 | 3 = 0x0B is
  // MADD with lane w.
  static constexpr uint32_t kBroadcast[] = {0x00, 0x04, 0x08, 0x0C, 0x18};  // ADD, SUB, MADD, MSUB, MUL bc
  static constexpr uint32_t kVector[] = {0x28, 0x2C, 0x29, 0x2D, 0x2A};     // ADD, SUB, MADD, MSUB, MUL
  // Written as integers so that the exact bit patterns reach the registers without passing through
  // float arithmetic.
  static constexpr uint32_t kSpecial[] = {0x7F800000u, 0xFF800000u, 0x7FC00001u, 0x00000001u,
                                          0x80400000u, 0x80000000u, 0x7F7FFFFFu, 0x3F800000u};
  for (int n = 0; n < 40; ++n) {
    std::vector<std::pair<uint32_t, uint32_t>> program;
    for (int i = 0; i < 10 + n % 30; ++i) {
      uint32_t upper;
      switch (pick(rng) % 4) {
        case 0: upper = Upper(kBroadcast[pick(rng) % 5] | uint32_t(bc(rng)), reg(rng), reg(rng), reg(rng), lane(rng)); break;
        case 1: upper = Upper(kVector[pick(rng) % 5], reg(rng), reg(rng), reg(rng), lane(rng)); break;
        case 2: upper = UpperSpecial(10, 2, reg(rng), reg(rng), lane(rng)); break;  // MULA writes ACC
        default: upper = UpperNop(); break;
      }
      uint32_t lower;
      switch (pick(rng) % 3) {
        // The destination is register 0 in both forms; the random bit chooses MOVE (0) or MR32
        // (1).
        case 0: lower = LowerSpecial(12, uint32_t(pick(rng) % 2), 0, reg(rng), lane(rng)); break;  // into VF00
        case 1: lower = LowerSpecial(12, 0, reg(rng), reg(rng), lane(rng)); break;                 // MOVE
        default: lower = LowerNop(); break;
      }
      program.push_back({lower, upper});
    }
    program.push_back({LowerNop(), UpperNop(true)});
    program.push_back({LowerNop(), UpperNop()});
    const std::mt19937 values(rng());
    for (bool lazy : {false, true}) {
      VuUnit interpreted(n % 2, nullptr, false, false), cached(n % 2, nullptr, false, lazy);
      Prepare(interpreted, program, 0, values);
      Prepare(cached, program, 0, values);
      for (VuUnit* unit : {&interpreted, &cached}) {
        // Seeded anew for each unit, so both get the same special values in the same lanes. This
        // has to come after Prepare, which would overwrite the VF registers.
        std::mt19937 special{uint32_t(n)};
        // Odd registers get one special lane each and keep ordinary numbers in the others. The
        // programs use registers 0 to 8, so they can meet those in VF01, VF03, VF05 and VF07.
        for (int r = 1; r < 32; r += 2) unit->regs().VF[r].u[special() % 4] = kSpecial[special() % 8];
        unit->regs().ACC.u[special() % 4] = kSpecial[special() % 8];
      }
      VuInterpreterTier tier(5000);
      tier.Run(interpreted, 0);
      cached.dispatch().set_cycle_cap(5000);
      cached.Execute(0);
      ExpectSameState(interpreted, cached, "program " + std::to_string(n) + (lazy ? " lazy" : ""));
    }
  }
}

TEST(VuCachedTierTest, AStartOffTheBundleGridDecodesOnTheSpot) {
  std::mt19937 rng(99);
  const auto program = RandomProgram(rng, 20);
  VuUnit interpreted(1, nullptr, false, false), cached(1, nullptr, false, false);
  // Bundles are 8 bytes, so a program placed at 4 straddles the grid on which slots are normally
  // decoded. Both calls copy the same generator state.
  Prepare(interpreted, program, 4, rng);
  Prepare(cached, program, 4, rng);
  std::memcpy(&cached.regs(), &interpreted.regs(), sizeof(VUregs));
  std::memcpy(cached.data(), interpreted.data(), VuUnit::kMemBytes);
  VuInterpreterTier tier(5000);
  tier.Run(interpreted, 4);
  cached.dispatch().set_cycle_cap(5000);
  cached.Execute(4);
  ExpectSameState(interpreted, cached, "start 4");
}

TEST(VuTierDispatchTest, HooksOnUnit1AndTheDisabledCount) {
  VuUnit unit(1, nullptr, false, false);
  // A lambda without captures can still reach a static local. The value outlives the test body, so
  // it is set back to 0 for repeated runs in one process.
  static int hle_calls = 0;
  hle_calls = 0;
  unit.dispatch().SetHleHook([](void*, VuUnit&, uint32_t, uint64_t) { return ++hle_calls > 0; }, nullptr);
  unit.Execute(0);
  EXPECT_EQ(hle_calls, 0);  // HLE is not allowed by the default settings
  // 0x18 is three 8-byte bundles past the start, which shows that the program ran instead of the
  // hook.
  EXPECT_EQ(unit.regs().tpc, 0x18u);
  unit.set_execution_disabled(true);
  // The earlier Execute came before the switch and is not included, so two calls give a count of
  // 2.
  unit.Execute(0);
  unit.Execute(0);
  EXPECT_EQ(unit.disabled_executes(), 2u);
  // A second dispatcher, built with the other setting turned on, takes the hook path that the
  // unit's own one refused.
  VuTierDispatch dispatch(VuSettings{false, true}, 100);
  dispatch.SetHleHook([](void*, VuUnit&, uint32_t, uint64_t) { return ++hle_calls > 0; }, nullptr);
  // A marker value: running any program from address 0 would replace it. The hook returns true,
  // which tells the dispatcher that the call has been dealt with.
  unit.regs().tpc = 0x1234;
  dispatch.Execute(unit, 0);
  EXPECT_EQ(hle_calls, 1);
  EXPECT_EQ(unit.regs().tpc, 0x1234u);  // the hook answered: nothing ran
}

}  // namespace
}  // namespace orvo::vu
