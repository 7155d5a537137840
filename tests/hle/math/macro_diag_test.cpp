/*
 * Puts together small VU0 macro-mode routines word by word and checks the diagnostic that decodes
 * them and runs them beside the library's point transform and vector rotation. A test sets its
 * switches, drops the environment cache and hands over both routines; the imports then compute as
 * usual while MacroDiag compares, tallies and prints, or puts the routine's answer in place of the
 * library's. MacroDiag is a single shared instance, so the fixture resets it with the switches
 * around each test.
 */
#include "hle/math/macro_diag.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/env.h"
#include "engine/vu/vu_unit.h"
#include "hle/math/vu0_matrices.h"
#include "hle/module/guest_memory.h"
#include "tests/fixtures/bound_memory.h"

namespace qr::math {
namespace {

// Macro-mode words: quadword loads and stores, FMAC words (an upper instruction in the low 25 bits
// with bit 25 set), the return and its delay slot.
uint32_t Lqc2(int reg, int base, int offset) { return 54u << 26 | uint32_t(base) << 21 | uint32_t(reg) << 16 | (offset & 0xFFFF); }
// Lqc2 has the same layout with opcode 54. The mask keeps a negative offset out of the register
// fields. Sqc2(6, 6, 0) gives 0xF8C60000: opcode 62, base register 6, VF06, offset 0.
uint32_t Sqc2(int reg, int base, int offset) { return 62u << 26 | uint32_t(base) << 21 | uint32_t(reg) << 16 | (offset & 0xFFFF); }
// The mask clears bit 25 and up in the upper instruction, so it can't disturb the opcode.
uint32_t Fmac(uint32_t upper) { return 18u << 26 | 1u << 25 | (upper & 0x1FFFFFF); }
// The 15 selects all four lanes as destination, and bc, 0 to 3, picks the lane of ft that is
// broadcast. The fd field's place holds part of the opcode, because these forms write to the
// accumulator.
uint32_t UpperSpecial(uint32_t sub, uint32_t bc, uint32_t fs, uint32_t ft) {
  return 15u << 21 | ft << 16 | fs << 11 | sub << 6 | (0x3C | bc);
}
constexpr uint32_t kJrRa = 0x03E00008;

// out = v.x*m0 + v.y*m1 + v.z*m2 + m3 (the routine's MULAx, MADDAy, MADDAz, MADDw).
std::vector<uint32_t> TransformWords() {
  // Base registers 4, 5 and 6 are the first three arguments: matrix, vector and destination. VF00
  // is constant with w = 1, so the last step adds row 3 whole whatever v.w holds. The store sits
  // in the delay slot of the return and still runs.
  return {Lqc2(1, 4, 0), Lqc2(2, 4, 16), Lqc2(3, 4, 32), Lqc2(4, 4, 48), Lqc2(5, 5, 0),
          Fmac(UpperSpecial(6, 0, 1, 5)),                             // MULAx ACC, VF01, VF05x
          Fmac(UpperSpecial(2, 1, 2, 5)),                             // MADDAy ACC, VF02, VF05y
          Fmac(UpperSpecial(2, 2, 3, 5)),                             // MADDAz ACC, VF03, VF05z
          Fmac(15u << 21 | 0u << 16 | 4u << 11 | 6u << 6 | 0x0B),     // MADDw VF06, VF04, VF00w
          kJrRa, Sqc2(6, 6, 0)};
}
// out.xyz = v.x*m0 + v.y*m1 + v.z*m2, out.w = v.w.
std::vector<uint32_t> RotateWords() {
  // Row 3 is not loaded. Mask 14 writes x, y and z only, and the ADD with mask 1 then fills w with
  // v.w + VF00.x, which is v.w + 0. The zero word before the return is a MIPS no-operation.
  return {Lqc2(1, 4, 0), Lqc2(2, 4, 16), Lqc2(3, 4, 32), Lqc2(5, 5, 0),
          Fmac(UpperSpecial(6, 0, 1, 5)), Fmac(UpperSpecial(2, 1, 2, 5)),
          Fmac(14u << 21 | 5u << 16 | 3u << 11 | 6u << 6 | 0x0A),     // MADDz.xyz VF06, VF03, VF05z
          Fmac(1u << 21 | 0u << 16 | 5u << 11 | 6u << 6 | 0x00),      // ADDx.w VF06, VF05, VF00x
          0, kJrRa, Sqc2(6, 6, 0)};
}

class MacroDiagTest : public testing::Test {
 protected:
  // The variables go first, then the cache, then the instance, so that nothing read from the old
  // environment is left over.
  void SetUp() override {
    for (const char* name : kSwitches) unsetenv(name);
    orvo::env::ResetCacheForTesting();
    MacroDiag::Instance().ResetForTest();
    mem_ = std::make_unique<qr::fixtures::BoundMemory>();
  }
  void TearDown() override {
    mem_.reset();
    for (const char* name : kSwitches) unsetenv(name);
    orvo::env::ResetCacheForTesting();
    MacroDiag::Instance().ResetForTest();
  }
  // Matrices are laid out row by row, four floats to a row, with the translation in the last four.
  void Put(uint32_t at, std::vector<float> values) { std::memcpy(mem_->begin() + at, values.data(), 4 * values.size()); }
  std::vector<float> Get(uint32_t at) {
    std::vector<float> out(4);
    std::memcpy(out.data(), mem_->begin() + at, 16);
    return out;
  }
  // The transform's words go first and the rotation's second; each comes with its length in words,
  // not bytes.
  void Give() {
    const std::vector<uint32_t> t = TransformWords(), r = RotateWords();
    SetRetailMacroWords(t.data(), t.size(), r.data(), r.size());
  }

  // A switch that a test sets has to be listed here, or it stays set for the tests that follow.
  static constexpr const char* kSwitches[] = {"QR_MATH_TRANSFORM_COMPARE", "QR_MATH_TRANSFORM_MICRO",
                                              "QR_MATH_TRANSFORM_BIAS_Y", "QR_MATH_TRANSFORM_WATCH"};
  std::unique_ptr<qr::fixtures::BoundMemory> mem_;
};

TEST_F(MacroDiagTest, WithoutASwitchNothingRunsOrPrints) {
  EXPECT_FALSE(MacroDiagRequested());
  Put(0x100, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1});
  Put(0x200, {1, 2, 3, 1});
  testing::internal::CaptureStderr();
  orve_vu0_transform_point(0x100, 0x200, 0x300);
  orve_vu0_rotate_vector(0x100, 0x200, 0x310);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Without a switch not even the VU unit is built.
  EXPECT_FALSE(MacroDiag::Instance().has_unit());
  EXPECT_EQ(Get(0x300), (std::vector<float>{6, 8, 10, 1}));
}

TEST_F(MacroDiagTest, WatchListsEndAtTheFirstEntryThatIsNoAddress) {
  struct Case {
    const char* text;
    std::vector<uint32_t> list;
  } cases[] = {
      {"0x1000,4096,x,8", {0x1000, 4096}},
      {"010,0X20", {8, 0x20}},
      {"1,4294967296,2", {1}},
      {"", {}},
      {"12abc,5", {}},
  };
  // Numbers follow C prefixes, so 010 is octal 8. 4294967296 is 2^32, one more than a 32-bit
  // address can hold, and ends the list. Junk after digits rejects the whole entry: "12abc" is not
  // read as 12.
  for (const Case& c : cases) EXPECT_EQ(MacroDiag::ParseWatchList(c.text), c.list) << c.text;
}

TEST_F(MacroDiagTest, RoutinesDecodeOrSayWhichWordIsNotTaken) {
  orvo::vu::VuUnit unit(0, nullptr, false, false);
  struct Case {
    const char* label;
    std::vector<uint32_t> words;
    bool decoded;
    // Left empty where a refusal's text is not compared, as in the load at offset 8.
    std::string error;
  } cases[] = {
      {"the transform", TransformWords(), true, ""},
      {"a load from a2", {Lqc2(1, 4, 0), Lqc2(2, 6, 0), Fmac(0x2A), kJrRa, Sqc2(6, 6, 0)}, false,
       "+4: 0x" + [] { char b[16]; std::snprintf(b, sizeof b, "%08X", Lqc2(2, 6, 0)); return std::string(b); }() +
           " (a quadword access the decoder does not take)"},
      {"a load at offset 8", {Lqc2(1, 4, 8)}, false, ""},
      {"two stores", {Fmac(0x2A), Sqc2(6, 6, 0), kJrRa, Sqc2(6, 6, 0)}, false,
       "no store or no FMAC word before the return"},
      {"no FMAC word", {Lqc2(1, 4, 0), kJrRa, Sqc2(6, 6, 0)}, false, "no store or no FMAC word before the return"},
      {"a word of another kind", {0x24020001}, false, "+0: 0x24020001 (not a load, an FMAC word or a store)"},
      {"words after the delay slot are not read", {Fmac(0x2A), kJrRa, Sqc2(6, 6, 0), 0x24020001}, true, ""},
      {"macro no-operations are skipped", {Fmac(0x2FF), Fmac(0x2A), kJrRa, Sqc2(6, 6, 0)}, true, ""},
  };
  for (const Case& c : cases) {
    RetailMacro routine;
    // Starts at 0 for each case, so no routine is placed behind the one before it.
    uint32_t cursor = 0;
    EXPECT_EQ(routine.Decode(c.words.data(), c.words.size(), unit, cursor), c.decoded) << c.label;
    if (!c.error.empty()) {
      EXPECT_EQ(routine.error, c.error) << c.label;
    }
  }
  std::vector<uint32_t> many(300, Fmac(0x2A));  // more FMAC words than micro memory holds
  RetailMacro routine;
  uint32_t cursor = 0;
  EXPECT_FALSE(routine.Decode(many.data(), many.size(), unit, cursor));
  EXPECT_LE(cursor, 4096u);
}

TEST_F(MacroDiagTest, TheRetailRoutinesAgreeWithTheLibraryAndCanAnswer) {
  setenv("QR_MATH_TRANSFORM_COMPARE", "1", 1);
  orvo::env::ResetCacheForTesting();
  ASSERT_TRUE(MacroDiagRequested());
  testing::internal::CaptureStderr();
  Give();
  const std::string line = testing::internal::GetCapturedStderr();
  EXPECT_NE(line.find("MultiplyMatrixByVector decoded, TransformVector_ decoded"), std::string::npos) << line;
  MacroDiag& diag = MacroDiag::Instance();
  ASSERT_TRUE(diag.has_unit());
  // With v = (1, 2, 3), x is 1*2 + 3*1 + 5 = 10, y is 2*3 + 6 = 12 and z is 1*1 + 3*4 + 7 = 20.
  // The rotation leaves out row 3 and gives 5, 6, 13.
  Put(0x100, {2, 0, 1, 0, 0, 3, 0, 0, 1, 0, 4, 0, 5, 6, 7, 1});
  // The w of 9 tells the two apart: the point's result takes w = 1 from row 3, while the rotated
  // vector keeps the 9.
  Put(0x200, {1, 2, 3, 9});
  orve_vu0_transform_point(0x100, 0x200, 0x300);
  orve_vu0_rotate_vector(0x100, 0x200, 0x310);
  EXPECT_EQ(Get(0x300), (std::vector<float>{10, 12, 20, 1}));
  EXPECT_EQ(Get(0x310), (std::vector<float>{5, 6, 13, 9}));
  EXPECT_EQ(diag.transform_tally().calls, 1u);
  EXPECT_EQ(diag.transform_tally().hle_vs_retail, 0u);
  EXPECT_EQ(diag.rotate_tally().calls, 1u);
  EXPECT_EQ(diag.rotate_tally().hle_vs_retail, 0u);
  EXPECT_EQ(diag.rotate_tally().port_vs_retail, 0u);
}

TEST_F(MacroDiagTest, DifferencesAreTalliedAndPrintedSixTimesAtMost) {
  setenv("QR_MATH_TRANSFORM_COMPARE", "1", 1);
  setenv("QR_MATH_TRANSFORM_WATCH", "0x100", 1);
  orvo::env::ResetCacheForTesting();
  MacroDiag& diag = MacroDiag::Instance();
  // Count is called directly below, without an import, so the switches are read here.
  diag.Read();
  MacroTally tally;
  const Lanes hle{1.0f, 2.0f, 3.0f, 4.0f};
  Lanes retail = hle;
  uint32_t bits;
  std::memcpy(&bits, &retail[1], 4);
  // 2.0f is 0x40000000, so its neighbour is 0x40000001, as in the printed line.
  ++bits;  // one ulp in y
  std::memcpy(&retail[1], &bits, 4);
  retail[3] = 4.5f;
  testing::internal::CaptureStderr();
  // The first two answers are equal, so only the comparisons with the retail one differ. Each call
  // is off by one ulp in y and by 0.5 in w, so it adds to both by_one_ulp and by_more.
  for (int i = 0; i < 8; ++i) diag.Count(tally, "transform", 0x100, hle, hle, retail, Lanes{1, 2, 3, 4});
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(tally.calls, 8u);
  EXPECT_EQ(tally.hle_vs_retail, 8u);
  EXPECT_EQ(tally.port_vs_hle, 0u);
  EXPECT_EQ(tally.lanes[1], 8u);
  EXPECT_EQ(tally.lanes[3], 8u);
  EXPECT_EQ(tally.by_one_ulp, 8u);
  EXPECT_EQ(tally.by_more, 8u);
  EXPECT_EQ(tally.watched, 8u);
  EXPECT_EQ(tally.watched_max_dy_ulp, 1u);
  EXPECT_DOUBLE_EQ(tally.max_abs, 0.5);
  size_t lines = 0;
  for (char c : printed) lines += c == '\n';
  // Two of the eight differing calls print nothing, yet the tallies above include them.
  EXPECT_EQ(lines, 6u);
  EXPECT_NE(printed.find("[qr.math] transform differs (call 1, matrix 0x00000100, watched): hle 3F800000 40000000 "
                         "40400000 40800000  micro 3F800000 40000001 40400000 40900000"),
            std::string::npos)
      << printed;
}

TEST_F(MacroDiagTest, ABiasWithoutAWatchListChangesNothing) {
  setenv("QR_MATH_TRANSFORM_BIAS_Y", "0.5", 1);
  orvo::env::ResetCacheForTesting();
  Put(0x100, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1});
  Put(0x200, {1, 2, 3, 1});
  testing::internal::CaptureStderr();
  orve_vu0_transform_point(0x100, 0x200, 0x300);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("on 0 watched matrices"), std::string::npos) << printed;
  EXPECT_EQ(Get(0x300), (std::vector<float>{6, 8, 10, 1}));
  // A bias alone needs no VU unit, as no routine is run for it.
  EXPECT_FALSE(MacroDiag::Instance().has_unit());
}

TEST_F(MacroDiagTest, TheRetailAnswerReplacesThePortsWithTheMicroSwitch) {
  setenv("QR_MATH_TRANSFORM_MICRO", "1", 1);
  setenv("QR_MATH_TRANSFORM_WATCH", "0x100", 1);
  setenv("QR_MATH_TRANSFORM_BIAS_Y", "0.25", 1);
  orvo::env::ResetCacheForTesting();
  testing::internal::CaptureStderr();
  // A transform routine that adds row 3 twice: its answers differ from the port's.
  std::vector<uint32_t> t = TransformWords();
  // Index 9 is right behind the five loads and four FMAC words. Any later and the word would part
  // the return from the store in its delay slot.
  t.insert(t.begin() + 9, Fmac(15u << 21 | 4u << 16 | 6u << 11 | 6u << 6 | 0x28));  // ADD VF06, VF06, VF04
  const std::vector<uint32_t> r = RotateWords();
  SetRetailMacroWords(t.data(), t.size(), r.data(), r.size());
  Put(0x100, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1});
  Put(0x200, {1, 2, 3, 1});
  orve_vu0_transform_point(0x100, 0x200, 0x300);
  // Ends the capture and drops the text; this test looks only at the values and tallies.
  testing::internal::GetCapturedStderr();
  // Identity plus row 3 gives (6, 8, 10, 1). Adding (5, 6, 7, 1) once more makes (11, 14, 17, 2),
  // and the bias of 0.25 then lands on y.
  EXPECT_EQ(Get(0x300), (std::vector<float>{11, 14.25f, 17, 2}));  // the retail answer, biased in y
  EXPECT_EQ(MacroDiag::Instance().biased(), 1u);
  EXPECT_EQ(MacroDiag::Instance().transform_tally().port_vs_retail, 1u);
}

}  // namespace
}  // namespace qr::math
