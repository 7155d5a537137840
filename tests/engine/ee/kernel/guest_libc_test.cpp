/*
 * Runs the host versions of the guest's memory and string routines on a register state and bound
 * RAM, and checks memory, result and general registers together. A test lists the register halves
 * a call should change; the fixture applies them to a copy of the entry state and compares all 32
 * registers, so an unlisted change fails too. A routine that returns false has declined and must
 * have changed no register. The protected band is static state shared between tests, so it is
 * cleared around each fixture test. The last test makes a jump to an unrecompiled pc park its
 * thread and reads the logged event back.
 */
#include "engine/ee/kernel/guest_libc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/ee/kernel/ringlog.h"
#include "tests/engine/ee/kernel/kernel_test_kit.h"
#include "tests/fixtures/temp_dir.h"

namespace orvo::ee {
namespace {

using S = EmotionEngineState;
constexpr uint64_t kSize = 0x2000000;
constexpr uint64_t kAll = ~0ull;
// Multiplying a byte by this repeats it in all eight bytes: 0xAB becomes 0xABABABABABABABAB.
constexpr uint64_t kOnes = 0x0101010101010101ull;
// The top bit of each byte. (w - kOnes) & ~w & kHighs is nonzero exactly when w contains a zero
// byte, which is the test behind the strlen values below.
constexpr uint64_t kHighs = 0x8080808080808080ull;

// A register and one half of it: bits 0 to 63 (low) or 64 to 127 (high).
enum Half { kLow, kHigh };
struct Reg {
  int r;
  Half half;
  uint64_t value;
};

// Every general register filled with a pattern of its own, so any write shows.
S Patterned() {
  S state;
  for (int r = 0; r < 32; ++r) {
    // Register number and word index are both in the value: register 8, word 2 holds 0xA5000802.
    for (int w = 0; w < 4; ++w) state.gpr[r][w] = 0xA5000000u | uint32_t(r) << 8 | uint32_t(w);
  }
  return state;
}

// The state is taken by value, so the caller's copy stays as the entry state. A half that is not
// listed keeps its old value and is compared like the rest.
S With(S state, const std::vector<Reg>& changes) {
  for (const Reg& c : changes) {
    if (c.half == kLow) {
      state.SetLo64(c.r, c.value);
    } else {
      state.SetHi64(c.r, c.value);
    }
  }
  return state;
}

// Empty when all general registers match, so comparing with "" prints just the registers that
// differ. The pc is not covered here; Expect checks it separately.
std::string Diff(const S& got, const S& want) {
  std::string text;
  for (int r = 0; r < 32; ++r) {
    if (got.gpr[r] != want.gpr[r]) {
      char line[160];
      // Each value is printed high half first. The longest line has 82 characters, well within the
      // buffer.
      std::snprintf(line, sizeof line, " r%d: got %016llx:%016llx want %016llx:%016llx", r,
                    (unsigned long long)got.Hi64(r), (unsigned long long)got.Lo64(r),
                    (unsigned long long)want.Hi64(r), (unsigned long long)want.Lo64(r));
      text += line;
    }
  }
  return text;
}

class GuestLibc : public ::testing::Test {
 protected:
  void SetUp() override { Libc::SetProtectedBand(0, 0); }
  void TearDown() override { Libc::SetProtectedBand(0, 0); }

  // Runs `routine` on the patterned registers with a0..a2; whether it was carried out, and the
  // registers against those expected (all others untouched; a declined call touches none).
  void Expect(bool (*routine)(S&), const char* label, std::vector<uint64_t> args, bool carried_out,
              const std::vector<Reg>& changes) {
    S state = Patterned();
    // Only low halves are set. Arguments not given, such as a1 and a2 for strlen, keep their
    // pattern.
    for (size_t i = 0; i < args.size(); ++i) state.SetLo64(S::kA0 + int(i), args[i]);
    // Copied after the arguments are in place, so a0 to a2 must also come back unchanged unless a
    // case lists them.
    const S before = state;
    EXPECT_EQ(routine(state), carried_out) << label;
    EXPECT_EQ(Diff(state, With(before, carried_out ? changes : std::vector<Reg>{})), "") << label;
    EXPECT_EQ(state.pc, before.pc) << label;
  }
  uint8_t* Ram(uint32_t offset) { return memory_.Ram(offset); }
  void Fill(uint32_t offset, uint32_t count) {
    // Counting starts at 1, so the first 255 bytes differ from cleared RAM.
    for (uint32_t i = 0; i < count; ++i) Ram(offset)[i] = uint8_t(i + 1);
  }

  kernel_test::BoundMemory memory_;
};

TEST(GuestLibcRanges, RangesInRamAndTheProtectedBand) {
  struct Case {
    uint64_t address, length;
    bool in_ram;
  };
  // A range must start inside RAM even when it is empty, and a length of kSize is refused even
  // from address 0. The pairs with ~0 have sums that wrap around to 1, so a plain end comparison
  // would accept them. 1 << 32 would become 0 if cut to 32 bits, yet it must be refused.
  const Case ram[] = {
      {0, 0, true},          {kSize - 1, 1, true},    {kSize - 1, 2, false}, {kSize, 0, false},
      {0, kSize, false},     {1, kSize - 1, true},    {~0ull, 2, false},     {2, ~0ull, false},
      {1ull << 32, 0, false},
  };
  for (const Case& c : ram) EXPECT_EQ(Libc::RangeInRam(c.address, c.length), c.in_ram) << c.address << "+" << c.length;
  Libc::SetProtectedBand(0x1000, 0x2000);
  // Here in_ram holds whether the range overlaps the band, which includes 0x1000 and excludes
  // 0x2000. 0xFF8 + 16 reaches 0x1008 and overlaps; 0xFF0 + 16 stops at 0x1000 and does not. An
  // empty range inside the band counts as overlapping.
  const Case band[] = {
      {0xFF8, 16, true}, {0xFF0, 16, false}, {0x1FFF, 1, true}, {0x2000, 16, false}, {0x1800, 0, true},
  };
  for (const Case& c : band) {
    EXPECT_EQ(Libc::OverlapsProtected(c.address, c.length), c.in_ram) << c.address << "+" << c.length;
  }
  Libc::SetProtectedBand(0x2000, 0x1000);  // empty
  EXPECT_FALSE(Libc::OverlapsProtected(0x1800, 16));
  Libc::SetProtectedBand(0, 0);
}

TEST_F(GuestLibc, MemcpyCopiesWithinRamAndSetsOnlyV0) {
  Fill(0x2000, 64);
  Expect(&Libc::Memcpy, "inside", {0x1000, 0x2000, 16}, true, {{S::kV0, kLow, 0x1000}});
  EXPECT_EQ(std::memcmp(Ram(0x1000), Ram(0x2000), 16), 0);
  EXPECT_EQ(Ram(0x1010)[0], 0);
  Expect(&Libc::Memcpy, "to the last byte", {kSize - 16, 0x2000, 16}, true, {{S::kV0, kLow, kSize - 16}});
  Expect(&Libc::Memcpy, "one byte past", {kSize - 15, 0x2000, 16}, false, {});
  Expect(&Libc::Memcpy, "source past", {0x2000, kSize - 8, 16}, false, {});
  Expect(&Libc::Memcpy, "zero length", {0x1000, 0x2000, 0}, true, {{S::kV0, kLow, 0x1000}});
  Expect(&Libc::Memcpy, "at the end", {kSize, 0x2000, 0}, false, {});
  // Source and destination would end exactly at the end of RAM, but a length of kSize is itself
  // out of range.
  Expect(&Libc::Memcpy, "all of RAM", {0, 0, kSize}, false, {});
  Expect(&Libc::Memcpy, "upper address bits", {1ull << 32 | 0x1000, 0x2000, 4}, false, {});
  // Overlapping ranges copy as if through a buffer.
  Expect(&Libc::Memcpy, "overlap", {0x2004, 0x2000, 16}, true, {{S::kV0, kLow, 0x2004}});
  // The first four bytes stay and the original 1 to 16 follow. A plain ascending byte copy would
  // have repeated 1, 2, 3, 4 instead.
  const uint8_t shifted[] = {1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  EXPECT_EQ(std::memcmp(Ram(0x2000), shifted, sizeof shifted), 0);
}

TEST_F(GuestLibc, DestinationsInTheProtectedBandAreLeftToTheGuest) {
  Libc::SetProtectedBand(0x1000, 0x2000);
  Expect(&Libc::Memset, "memset ending in the band", {0xFF8, 0x11, 16}, false, {});
  // The lowest 16 bits of t0's high half on entry, repeated in four halfwords; a 16-aligned memset
  // of at least 8 bytes leaves this in v1's high half.
  const uint64_t h = uint16_t(Patterned().Hi64(S::kT0)) * 0x0001000100010001ull;
  Expect(&Libc::Memset, "memset after the band", {0x2000, 0x11, 16}, true,
         {{S::kV0, kLow, 0x2000}, {S::kV1, kLow, 0x2010}, {S::kV1, kHigh, h}, {S::kA2, kLow, kAll},
          {S::kA3, kLow, 0x2010}, {S::kT0, kLow, 0x1111}, {S::kT1, kLow, 0x11}, {S::kT2, kLow, 1}});
  Expect(&Libc::Memcpy, "memcpy into the band", {0x1FFF, 0x3000, 1}, false, {});
  // Only the destination is held against the band, so reading from inside it is carried out.
  Expect(&Libc::Memcpy, "memcpy out of the band", {0x3000, 0x1000, 16}, true, {{S::kV0, kLow, 0x3000}});
  Expect(&Libc::Memmove, "memmove into the band", {0x1800, 0x3000, 4}, false, {});
  // The declined memset did not write even the eight bytes that lie below the band.
  EXPECT_EQ(Ram(0xFF8)[0], 0);
  Libc::SetProtectedBand(0x2000, 0x1000);  // hi not above lo: no band
  Expect(&Libc::Memset, "memset with an empty band", {0x1800, 0x11, 4}, true,
         {{S::kV0, kLow, 0x1800}, {S::kV1, kLow, 0x1804}, {S::kA2, kLow, kAll}});
}

TEST_F(GuestLibc, MemsetFillsAndLeavesTheRegistersOfEachPath) {
  const S p = Patterned();
  const uint64_t h = uint16_t(p.Hi64(S::kT0));  // bits 64 to 79 of t0 on entry
  const uint64_t hs = h * 0x0001000100010001ull;
  struct Case {
    const char* label;
    uint64_t dst, n;
    std::vector<Reg> regs;
  };
  // Under 8 bytes the alignment makes no difference. From 8 bytes on, a3 holds where the 8-byte
  // steps stopped: 31 bytes from 0x1000 give 24 and 0x1018, 45 from 0x2000 give 40 and 0x2028. An
  // unaligned destination takes no such steps and leaves a3 at its start. With 16 alignment, t2 is
  // 1 below 32 bytes and 0 from 32 on, where t0 holds the fill in all 16 bytes instead of two. In
  // every case v1 ends at dst + n and a2 at all ones.
  const Case cases[] = {
      {"short", 0x1001, 5, {{S::kV0, kLow, 0x1001}, {S::kV1, kLow, 0x1006}, {S::kA2, kLow, kAll}}},
      {"seven, aligned", 0x1000, 7, {{S::kV0, kLow, 0x1000}, {S::kV1, kLow, 0x1007}, {S::kA2, kLow, kAll}}},
      {"long, unaligned",
       0x1001,
       12,
       {{S::kV0, kLow, 0x1001}, {S::kV1, kLow, 0x100D}, {S::kA2, kLow, kAll}, {S::kA3, kLow, 0x1001}}},
      {"long, 8 but not 16 aligned",
       0x1008,
       8,
       {{S::kV0, kLow, 0x1008}, {S::kV1, kLow, 0x1010}, {S::kA2, kLow, kAll}, {S::kA3, kLow, 0x1008}}},
      {"16 aligned, under 32",
       0x1000,
       31,
       {{S::kV0, kLow, 0x1000},
        {S::kV1, kLow, 0x101F},
        {S::kV1, kHigh, hs},
        {S::kA2, kLow, kAll},
        {S::kA3, kLow, 0x1018},
        {S::kT0, kLow, 0xABAB},
        {S::kT1, kLow, 0xAB},
        {S::kT2, kLow, 1}}},
      {"16 aligned, 32",
       0x1000,
       32,
       {{S::kV0, kLow, 0x1000},
        {S::kV1, kLow, 0x1020},
        {S::kV1, kHigh, hs},
        {S::kA2, kLow, kAll},
        {S::kA3, kLow, 0x1020},
        {S::kT0, kLow, 0xAB * kOnes},
        {S::kT0, kHigh, 0xAB * kOnes},
        {S::kT1, kLow, 0xAB},
        {S::kT2, kLow, 0}}},
      {"16 aligned, 45",
       0x2000,
       45,
       {{S::kV0, kLow, 0x2000},
        {S::kV1, kLow, 0x202D},
        {S::kV1, kHigh, hs},
        {S::kA2, kLow, kAll},
        {S::kA3, kLow, 0x2028},
        {S::kT0, kLow, 0xAB * kOnes},
        {S::kT0, kHigh, 0xAB * kOnes},
        {S::kT1, kLow, 0xAB},
        {S::kT2, kLow, 0}}},
  };
  for (const Case& c : cases) {
    // Clearing keeps the previous case's fill from satisfying this case's checks.
    std::memset(Ram(0x1000), 0, 0x2000);
    // The fill is the low byte of a1: 0x1AB fills with 0xAB.
    Expect(&Libc::Memset, c.label, {c.dst, 0x1AB, c.n}, true, c.regs);
    for (uint64_t i = 0; i < c.n; ++i) ASSERT_EQ(Ram(uint32_t(c.dst + i))[0], 0xAB) << c.label << " " << i;
    // The bytes on both sides of the fill catch an overrun: for 45 bytes at 0x2000 these are
    // 0x202D and 0x1FFF.
    EXPECT_EQ(Ram(uint32_t(c.dst + c.n))[0], 0) << c.label;
    EXPECT_EQ(Ram(uint32_t(c.dst - 1))[0], 0) << c.label;
  }
  Expect(&Libc::Memset, "past the end", {kSize - 4, 0, 5}, false, {});
}

TEST_F(GuestLibc, MemmoveLeavesTheRegistersOfEachPath) {
  for (uint32_t i = 0; i < 0x100; ++i) Ram(0x1000)[i] = uint8_t(i);
  uint64_t block[4];
  // 0x48 bytes are two 32-byte blocks and 8 bytes more, so the last block starts at 0x1020. The
  // aligned case leaves its second doubleword in v1's high half and its fourth in v0's. With the
  // bytes counting up, the second is 0x2F2E2D2C2B2A2928 on a little-endian host.
  std::memcpy(block, Ram(0x1020), 32);  // the last 32-byte block of a 0x48-byte source at 0x1000
  struct Case {
    const char* label;
    uint64_t dst, src, n;
    std::vector<Reg> regs;
  };
  // Forward copies leave v1 and a1 at the ends of the destination and source, as in 0x3048 and
  // 0x1048. The backward one runs down, so both finish at the starts, 0x1010 and 0x1000. With the
  // source below the destination a3 is the source's end, except in the aligned block copy, where
  // it is the destination's end. With the source above, a3 is not listed and must keep its
  // pattern.
  const Case cases[] = {
      {"backward overlap",
       0x1010,
       0x1000,
       0x40,
       {{S::kV0, kLow, 0x1010},
        {S::kV1, kLow, 0x1010},
        {S::kA0, kLow, kAll},
        {S::kA1, kLow, 0x1000},
        {S::kA2, kLow, kAll},
        {S::kA3, kLow, 0x1040},
        {S::kT0, kLow, 0x1010}}},
      {"aligned",
       0x3000,
       0x1000,
       0x48,
       {{S::kV0, kLow, 0x3000},
        {S::kV0, kHigh, block[3]},
        {S::kV1, kLow, 0x3048},
        {S::kV1, kHigh, block[1]},
        {S::kA0, kLow, kAll},
        {S::kA1, kLow, 0x1048},
        {S::kA2, kLow, kAll},
        {S::kA3, kLow, 0x3048},
        {S::kT0, kLow, 0x3000}}},
      {"unaligned, source below",
       0x3001,
       0x1000,
       10,
       {{S::kV0, kLow, 0x3001},
        {S::kV1, kLow, 0x300B},
        {S::kA0, kLow, kAll},
        {S::kA1, kLow, 0x100A},
        {S::kA2, kLow, kAll},
        {S::kA3, kLow, 0x100A},
        {S::kT0, kLow, 0x3001}}},
      {"unaligned, source above",
       0x0800,
       0x1001,
       10,
       {{S::kV0, kLow, 0x0800},
        {S::kV1, kLow, 0x080A},
        {S::kA0, kLow, kAll},
        {S::kA1, kLow, 0x100B},
        {S::kA2, kLow, kAll},
        {S::kT0, kLow, 0x0800}}},
      {"aligned but short",
       0x3000,
       0x1000,
       31,
       {{S::kV0, kLow, 0x3000},
        {S::kV1, kLow, 0x301F},
        {S::kA0, kLow, kAll},
        {S::kA1, kLow, 0x101F},
        {S::kA2, kLow, kAll},
        {S::kA3, kLow, 0x101F},
        {S::kT0, kLow, 0x3000}}},
      {"empty",
       0x3000,
       0x1000,
       0,
       {{S::kV0, kLow, 0x3000},
        {S::kV1, kLow, 0x3000},
        {S::kA0, kLow, kAll},
        {S::kA2, kLow, kAll},
        {S::kA3, kLow, 0x1000},
        {S::kT0, kLow, 0x3000}}},
  };
  for (const Case& c : cases) {
    // Copied before the call, because the overlapping case overwrites part of its own source.
    std::vector<uint8_t> want(Ram(uint32_t(c.src)), Ram(uint32_t(c.src)) + c.n);
    Expect(&Libc::Memmove, c.label, {c.dst, c.src, c.n}, true, c.regs);
    // As vectors: the empty case's `want` has no data pointer to hand to memcmp.
    const std::vector<uint8_t> got(Ram(uint32_t(c.dst)), Ram(uint32_t(c.dst)) + c.n);
    EXPECT_EQ(got, want) << c.label;
    // The overlapping case writes 0x1010 to 0x104F, which includes the bytes held in block, so the
    // source is restored for the next case.
    for (uint32_t i = 0; i < 0x100; ++i) Ram(0x1000)[i] = uint8_t(i);
  }
  Expect(&Libc::Memmove, "source past the end", {0x1000, kSize - 2, 4}, false, {});
}

TEST_F(GuestLibc, StrlenLeavesTheRegistersOfEachAlignment) {
  const S p = Patterned();
  // The high half of a2 on entry, which the long 16-aligned case leaves in v1's high half.
  const uint64_t k = p.Hi64(S::kA2);
  // Both 16-aligned cases leave the two zero-byte constants in both halves of t0 and t1.
  const std::vector<Reg> block_scan = {
      {S::kT0, kLow, kOnes}, {S::kT0, kHigh, kOnes}, {S::kT1, kLow, kHighs}, {S::kT1, kHigh, kHighs}};
  struct Case {
    const char* label;
    uint32_t s;
    const char* text;
    std::vector<Reg> regs;
  };
  auto plus = [](std::vector<Reg> a, const std::vector<Reg>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // In each case a3 is the start, a0 the terminator's address and v0 their difference: 0x101A -
  // 0x1000 is 26. The 8-aligned cases leave v1 as the complement of the word with the terminator,
  // in which "hi" reads 0x6968 because the first character is the lowest byte.
  const Case cases[] = {
      {"unaligned", 0x1003, "hello", {{S::kV0, kLow, 5}, {S::kA0, kLow, 0x1008}, {S::kA3, kLow, 0x1003}}},
      // w = "hi" and six zero bytes.
      {"8 aligned, the end in the first word",
       0x1008,
       "hi",
       {{S::kV0, kLow, 2}, {S::kV1, kLow, ~0x6968ull}, {S::kA0, kLow, 0x100A}, {S::kA1, kLow, 0x1008},
        {S::kA3, kLow, 0x1008}}},
      // The end lies in the word at 0x1010, which holds "xx" and zeros.
      {"8 aligned, the end further on",
       0x1008,
       "xxxxxxxxxx",
       {{S::kV0, kLow, 10}, {S::kV1, kLow, ~0x7878ull}, {S::kA0, kLow, 0x1012}, {S::kA1, kLow, 0x1010},
        {S::kA2, kLow, kOnes}, {S::kA3, kLow, 0x1008}}},
      // Per byte (b - 1) & ~b: 'a' 0x00, 'b' 0x01, 'd' 0x03, a zero byte 0xFF.
      {"16 aligned, short",
       0x1000,
       "abd",
       plus({{S::kV0, kLow, 3},
             {S::kV0, kHigh, kHighs},
             {S::kV1, kLow, kHighs},
             {S::kV1, kHigh, kOnes},
             {S::kA0, kLow, 0x1003},
             {S::kA1, kLow, 0x1000},
             {S::kA2, kLow, kHighs},
             {S::kA3, kLow, 0x1000}},
            block_scan)},
      // The block at 0x1010 holds "qrstuvwx" (m 0x0700010003000100) and "yz" with zeros
      // (m 0xFFFFFFFFFFFF0100, z 0x8080808080800000).
      {"16 aligned, long",
       0x1000,
       "abcdefghijklmnopqrstuvwxyz",
       plus({{S::kV0, kLow, 26},
             {S::kV0, kHigh, 0xFFFFFFFFFFFF0100ull},
             {S::kV1, kLow, 0x8080808080800000ull},
             {S::kV1, kHigh, k},
             {S::kA0, kLow, 0x101A},
             {S::kA0, kHigh, 0x8080808080800000ull},
             {S::kA1, kLow, 0x1010},
             {S::kA2, kLow, 0},
             {S::kA3, kLow, 0x1000}},
            block_scan)},
  };
  for (const Case& c : cases) {
    // The zeros provide the terminator, which the copy below leaves out, and fix the bytes after
    // it, which also enter the expected register values.
    std::memset(Ram(0x1000), 0, 0x100);
    std::memcpy(Ram(c.s), c.text, std::strlen(c.text));
    Expect(&Libc::Strlen, c.label, {c.s}, true, c.regs);
  }
}

TEST_F(GuestLibc, StrlenNeedsThirtyTwoBytesOfRamAfterTheTerminator) {
  // Terminators at each of the last 31 offsets decline; at 32 bytes before the end it is done.
  for (uint32_t end = uint32_t(kSize) - 31; end < kSize; ++end) {
    std::memset(Ram(uint32_t(kSize) - 64), 'x', 64);
    // The refill above removes the previous round's terminator, so this is the only zero in the
    // last 64 bytes.
    Ram(end)[0] = 0;
    Expect(&Libc::Strlen, "near the end", {end - 10}, false, {});
  }
  std::memset(Ram(uint32_t(kSize) - 64), 'x', 64);
  // 33554400 is kSize - 32, the last terminator position that is accepted. The start ten bytes
  // earlier is not 8-aligned, so only v0, a0 and a3 are expected to be set.
  Ram(33554400)[0] = 0;
  Expect(&Libc::Strlen, "32 bytes before the end", {33554390}, true,
         {{S::kV0, kLow, 10}, {S::kA0, kLow, 33554400}, {S::kA3, kLow, 33554390}});
  std::memset(Ram(uint32_t(kSize) - 64), 'x', 64);
  Expect(&Libc::Strlen, "no terminator", {kSize - 40}, false, {});
  Expect(&Libc::Strlen, "at the end", {kSize}, false, {});
  Expect(&Libc::Strlen, "upper address bits", {1ull << 32}, false, {});
}

TEST(GuestLibcUnbound, WithoutGuestMemoryEveryRoutineDeclines) {
  // This test has no fixture and so binds no memory. The ranges used below would be valid in RAM,
  // which leaves the missing memory as the reason to decline.
  ASSERT_FALSE(RecompAbi::HasMemory());
  for (bool (*routine)(S&) : {&Libc::Memcpy, &Libc::Memmove, &Libc::Memset, &Libc::Strlen}) {
    S state = Patterned();
    state.SetLo64(S::kA0, 0x1000);
    state.SetLo64(S::kA1, 0x2000);
    state.SetLo64(S::kA2, 4);
    const S before = state;
    EXPECT_FALSE(routine(state));
    EXPECT_EQ(Diff(state, before), "");
  }
}

TEST(DynInterp, ATripCountsRecordsAndParksWithUnrecompiledPc) {
  ringlog::RingLog::ResetForTest();
  ringlog::RingLog::Configure(0x1F, ringlog::ChannelBit(ringlog::kEe), 0, nullptr);
  // The counter runs on across tests, so the check is for one more than this.
  const uint32_t trips = DynInterp::TripCount();
  // The parked thread never ends and keeps its reference to the state, so the state is shared
  // rather than a local of the test.
  auto state = std::make_shared<S>();
  state->SetLow(S::kRa, 0x00100040);
  const kernel_test::Parked parked = kernel_test::ParkOn([state] {
    ringlog::RingLog::RegisterThread("tripper");
    DynInterp::Trip(0x00123456, *state);
  });
  EXPECT_TRUE(parked.parked);
  EXPECT_EQ(parked.reason, "unrecompiled_pc");
  EXPECT_EQ(parked.pc, 0x00123456u);
  EXPECT_EQ(state->pc, 0x00123456u);
  EXPECT_EQ(DynInterp::TripCount(), trips + 1);
  EXPECT_EQ(DynInterp::LastPc(), 0x00123456u);
  qr::fixtures::TempDir dir;
  const ringlog::DecodedFile file = kernel_test::DumpRings(dir / "trip.rlog");
  const ringlog::DecodedRing* ring = kernel_test::FindRing(file, "tripper");
  ASSERT_NE(ring, nullptr);
  ASSERT_EQ(ring->events.size(), 1u);
  EXPECT_EQ(ring->events[0].tag, ringlog::kIndirectJump);
  EXPECT_EQ(ring->events[0].flags, 1);
  EXPECT_EQ(ring->events[0].a, 0x00123456u);
  // The event pairs the pc that was jumped to with ra, which shows where the call came from.
  EXPECT_EQ(ring->events[0].b, 0x00100040u);
  ringlog::RingLog::ResetForTest();
}

}  // namespace
}  // namespace orvo::ee
