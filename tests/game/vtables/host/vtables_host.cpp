// Host side of the vtable tests: runs the patcher over slot rows that the module test lays out in
// guest memory, and writes the report back for the test to check.
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/bytes.h"
#include "hle/module/guest_memory.h"
#include "hle/module/indirect.h"
#include "hle/module/run.h"
#include "hle/retail/vtable_patch.h"

namespace {
std::vector<std::string> g_names;  // keeps the expected type names alive during a patch
}

extern "C" {

uint32_t Z_envZ_qrtest_depth(struct Z_env_instance_t*) { return qr_run_call_depth(); }

// Rows at rows_at, 16 bytes each: vtable, slot (u16) and signature (u16), then a table index whose
// element's type is the expected type (0: none). Starts: start_count u32. Report: 8 u32 counters,
// the number of exhausted signatures, the first patched pair.
void Z_envZ_qrtest_vt_patch(struct Z_env_instance_t* env, uint32_t rows_at, uint32_t row_count,
                            uint32_t starts_at, uint32_t start_count, uint32_t report_at) {
  const wasm_rt_funcref_table_t* table = env->instance->table();
  std::vector<qr::VtSlotRow> rows;
  g_names.clear();
  g_names.reserve(row_count * 2);
  for (uint32_t i = 0; i < row_count; ++i) {
    const uint8_t* r = qr::GuestRange(rows_at + 16 * i, 16);
    qr::VtSlotRow row;
    row.vtable = orvo::bytes::Load32(r);
    row.slot = uint16_t(orvo::bytes::Load32(r + 4));
    row.signature = uint16_t(orvo::bytes::Load32(r + 4) >> 16);
    for (uint32_t k = 0; k < 2; ++k) {
      const uint32_t example = orvo::bytes::Load32(r + 8 + 4 * k);
      if (example == 0) continue;
      g_names.push_back(qr::TypeName(table->data[example].func_type));
      row.expected[row.expected_count++] = g_names.back().c_str();
    }
    rows.push_back(row);
  }
  std::vector<uint32_t> starts;
  for (uint32_t i = 0; i < start_count; ++i)
    starts.push_back(orvo::bytes::Load32(qr::GuestRange(starts_at + 4 * i, 4)));
  const qr::VtableThunkReport rep = qr::PatchVtableThunks(*env, false, rows, starts);
  const uint32_t out[11] = {rep.slots_checked, rep.matched, rep.thunked, rep.pure_virtual,
                            rep.beyond_vtable_end, rep.unported, rep.pool_exhausted, rep.duplicate_rows,
                            uint32_t(rep.exhausted_signatures.size()),
                            rep.patched.empty() ? 0 : rep.patched[0].first,
                            rep.patched.empty() ? 0 : rep.patched[0].second};
  std::memcpy(qr::GuestRange(report_at, sizeof out), out, sizeof out);
}

}  // extern "C"
