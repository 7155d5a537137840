// The vtable patcher's refusal of a module built with another signature count, and its lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hle/retail/vtable_patch.h"

namespace {

// The signature count is compared before any slot is looked at, so a mismatch must leave the
// report at zero and guest memory as it was.
TEST(PatchVtableThunks, AModuleWithAnotherSignatureCountIsLeftAlone) {
  MainMemory memory;
  GameModuleEnv env;
  qr::BindMainMemory(env, memory);
  // Exports: thunk rows at 0x50000, their count at 0x4FFF0, the signature count at 0x4FFF4, targets
  // at 0x60000.
  uint32_t globals[4] = {0x50000, 0x4FFF0, 0x4FFF4, 0x60000};
  // The offsets 0, 4, 8 and 12 pick the four entries of `globals` in order.
  QrModuleGlobal table[4] = {{"qr_vt_thunks", 0, 1}, {"qr_vt_thunk_count", 4, 1},
                             {"qr_vt_signature_count", 8, 1}, {"qr_vt_targets", 12, 1}};
  QrModuleDesc desc{};
  desc.globals = table;
  desc.global_count = 4;
  GameModule module;
  module.desc = &desc;
  module.instance = globals;
  env.instance = &module;
  // One less than the host table's 16 signatures, so the difference is as small as it can be.
  const uint32_t fifteen = 15;
  std::memcpy(memory.Pointer(0x4FFF4, 4), &fifteen, 4);
  // Gives the slot a known pattern, so that any write to it would show.
  std::memset(memory.Pointer(0x2F0000, 8), 0x11, 8);

  qr::VtSlotRow row;
  row.vtable = 0x2F0000;
  testing::internal::CaptureStderr();
  const qr::VtableThunkReport r = qr::PatchVtableThunks(env, true, {row}, {});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[quillrun] vtable thunks: module has 15 signatures, host table 16 -- rebuild\n");
  // Adding up all the counters checks in one comparison that no slot was counted in any way.
  EXPECT_EQ(r.slots_checked + r.matched + r.thunked + r.pure_virtual + r.beyond_vtable_end + r.unported +
                r.pool_exhausted + r.duplicate_rows,
            0u);
  EXPECT_EQ(memory.Pointer(0x2F0000, 8)[4], 0x11);
}

TEST(PatchVtableThunks, ReportLines) {
  qr::VtableThunkReport r;
  r.slots_checked = 5, r.matched = 1, r.thunked = 2, r.pure_virtual = 1, r.beyond_vtable_end = 3;
  r.unported = 4, r.pool_exhausted = 6, r.duplicate_rows = 7;
  // Each exhausted signature adds a line of its own after the summary; the counter alone gives
  // only the total.
  r.exhausted_signatures = {"(i32) -> i32"};
  EXPECT_EQ(qr::VtableThunkLines(r),
            "[quillrun] vtable thunks: 5 slots checked, 1 matched, 2 thunked, 1 pure-virtual, 3 beyond "
            "vtable end, 4 unported, 6 pool exhausted, 7 duplicate rows\n"
            "[quillrun] vtable thunks: pool exhausted for (i32) -> i32\n");
}

}  // namespace
