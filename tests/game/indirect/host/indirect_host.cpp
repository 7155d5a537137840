// Host side of the adapted-call tests: the statistics, the host's callback call and the call depth.
#include <gtest/gtest.h>

#include <string>

#include "hle/module/indirect.h"
#include "hle/module/run.h"
#include "tests/game/kit/module_test.h"

extern "C" {

uint32_t Z_envZ_qrtest_adapted(struct Z_env_instance_t*, uint32_t what) {
  const qr::AdaptedCallTotals t = qr::AdaptedCalls();
  if (what == 0) return uint32_t(t.calls);
  if (what == 1) return t.sites;
  return qr::AdaptSites().empty() ? 0 : uint32_t(qr::AdaptSites()[0].count);
}

uint32_t Z_envZ_qrtest_callback(struct Z_env_instance_t*, uint32_t index) {
  return qr_call_void_callback(index) ? 1 : 0;
}

uint32_t Z_envZ_qrtest_depth(struct Z_env_instance_t*) { return qr_run_call_depth(); }

}  // extern "C"

namespace {

// Every test that reads the statistics starts with them empty, whatever ran before it in the
// same process.
QR_MODULE_SETUP("Adapted") { qr::ResetAdaptedCallsForTesting(); }
QR_MODULE_SETUP("NamedSlots") { qr::ResetAdaptedCallsForTesting(); }

QR_MODULE_CHECK("Adapted.RepeatsAreCountedAtOneSite") {
  EXPECT_EQ(qr::AdaptedCallsLine(),
            "[quillrun] call_indirect adapted: 3 calls at 1 distinct sites (adapted at the call site; 0 "
            "traps)\n");
}

TEST(AdaptedSites, OnlyTheFirst64DistinctSitesPrintALine) {
  // Sites are (caller type, index) pairs; the table stand-in has no elements.
  qr::ResetAdaptedCallsForTesting();
  wasm_rt_funcref_table_t table{};
  testing::internal::CaptureStderr();
  for (uint32_t i = 0; i < 65; ++i) qr_adapt_note(&table, 0, 100 + i);
  qr_adapt_note(&table, 0, 100);
  const std::string err = testing::internal::GetCapturedStderr();
  size_t lines = 0;
  for (char c : err) lines += c == '\n';
  EXPECT_EQ(lines, 64u);
  EXPECT_NE(err.find("[quillrun] call_indirect ADAPTED: table index 100 (retail 0x00000000 = not a retail "
                     "function: a module-only function or a thunk) has type (no function), the caller "
                     "expects (null)\n"),
            std::string::npos);
  EXPECT_EQ(qr::AdaptedCalls().calls, 66u);
  EXPECT_EQ(qr::AdaptedCalls().sites, 65u);
  EXPECT_EQ(qr::AdaptSites()[0].count, 2u);
  qr::ResetAdaptedCallsForTesting();
}

}  // namespace
