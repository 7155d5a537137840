/*
 * Checks the trap texts, the saved run-state record and the function type registry. The record
 * tests share process-wide state with the code that arms a landing, so they reset it first, and
 * the round trip also puts qr_run_armed back.
 */
#include "hle/module/run.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <vector>

#include "hle/module/func_types.h"
#include "wasm-rt.h"

namespace {

TEST(TrapNames, FixedTexts) {
  struct Case {
    uint32_t code;
    const char* text;
  };
  // Any code past the known ones gets the same text, here 11 and the largest 32-bit value.
  const Case cases[] = {
      {0, "No error"},
      {1, "Out-of-bounds access in linear memory or a table"},
      {6, "Invalid call_indirect or return_call_indirect"},
      {10, "Call stack exhausted"},
      {11, "invalid trap code"},
      {uint32_t(-1), "invalid trap code"},
  };
  for (const Case& c : cases) EXPECT_STREQ(qr_trap_name(c.code), c.text) << c.code;
}

// Comparing the texts ties the runtime's enumerators to the plain numbers used here, so a
// renumbering on either side shows up.
TEST(TrapNames, WabtTrapsMapToOurCodes) {
  EXPECT_STREQ(wasm_rt_strerror(WASM_RT_TRAP_OOB), qr_trap_name(1));
  EXPECT_STREQ(wasm_rt_strerror(WASM_RT_TRAP_CALL_INDIRECT), qr_trap_name(6));
  EXPECT_STREQ(wasm_rt_strerror(WASM_RT_TRAP_UNCAUGHT_EXCEPTION), qr_trap_name(8));
  EXPECT_STREQ(wasm_rt_strerror(WASM_RT_TRAP_EXHAUSTION), qr_trap_name(10));
}

TEST(RunState, RecordRoundTripKeepsTheLandingAndSetsDepths) {
  qr::run::ResetForTesting();
  const size_t size = qr_run_tls_size();
  // The record is 4 leading bytes, the jump buffer, then two 4-byte depths. Byte 0 is zero while
  // no landing is armed.
  EXPECT_EQ(size, 4 + sizeof(sigjmp_buf) + 8);
  std::vector<uint8_t> saved(size), after(size), forged(size, 0xAB);
  qr_run_call_depth();
  qr_run_tls_save(saved.data());
  EXPECT_EQ(saved[0], 0);
  EXPECT_EQ(saved[1] | saved[2] | saved[3], 0);

  // Depths come from the record.
  std::vector<uint8_t> record = saved;
  const size_t depths = size - 8;
  // Writing the lowest byte is enough on a little-endian machine: the first depth becomes 7 and
  // the second 3.
  record[depths] = 7;
  record[depths + 4] = 3;
  qr_run_tls_restore(record.data());
  EXPECT_EQ(qr_run_call_depth(), 7u);
  qr_run_tls_save(after.data());
  EXPECT_EQ(after[depths + 4], 3);
  // Only the part ahead of the depths is compared, as the depths were changed on purpose.
  EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + long(depths), after.begin()));

  // Once this process has armed a landing, a record's landing never replaces it.
  const bool armed_before = qr_run_armed;
  qr_run_armed = true;
  // The forged record claims an armed landing over a jump buffer of 0xAB bytes; taking it over
  // would make a later trap jump to garbage.
  forged[0] = 1;
  qr_run_tls_restore(forged.data());
  EXPECT_FALSE(qr::run::LandingArmed());
  qr_run_armed = armed_before;
  qr::run::ResetForTesting();
}

TEST(RunStateDeathTest, TrapWithoutLandingAborts) {
  qr::run::ResetForTesting();
  // With no landing to jump to, a trap ends the process. The parentheses are escaped because the
  // text is a regular expression.
  EXPECT_DEATH(qr_trap(1), "trap 1 \\(Out-of-bounds access in linear memory or a table\\) outside a game run");
}

TEST(FuncTypes, EqualSignaturesShareAnIdAndAName) {
  // The first two arguments are the numbers of parameters and results, and the types follow in
  // that order.
  uint32_t a = wasm_rt_register_func_type(2, 0, WASM_RT_I32, WASM_RT_F32);
  uint32_t b = wasm_rt_register_func_type(2, 0, WASM_RT_I32, WASM_RT_F32);
  uint32_t c = wasm_rt_register_func_type(1, 1, WASM_RT_I32, WASM_RT_I32);
  uint32_t d = wasm_rt_register_func_type(0, 0);
  EXPECT_NE(a, 0u);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_TRUE(qr::FuncTypesEqual(a, b));
  EXPECT_FALSE(qr::FuncTypesEqual(a, c));
  EXPECT_EQ(qr::FuncTypeName(a), "(i32, f32) -> nil");
  EXPECT_EQ(qr::FuncTypeName(c), "(i32) -> i32");
  EXPECT_EQ(qr::FuncTypeName(d), "() -> nil");
  // Registered types get nonzero ids, so 0 can stand for an unknown one, with a fixed name and a
  // null identity.
  EXPECT_EQ(qr::FuncTypeName(0), "(unknown type)");
  EXPECT_EQ(qr::FuncTypeIdentity(0), nullptr);
}

}  // namespace
