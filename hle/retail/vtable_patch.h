// The vtable patcher: for each listed vtable slot whose method has none of the types its call
// sites expect, a virtual-call thunk of the call sites' signature goes into the slot and the thunk's
// target-table entry names the method (or the slot gets the signature's pure thunk when the method
// is the pure-virtual handler). Runs once after the code-pointer patch, before the game runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hle/module/guest_memory.h"

namespace qr {

inline constexpr uint32_t kVtSignatureCount = 16;
// The call-site signatures that have thunks, in table order.
extern const char* const qr_vt_signatures[kVtSignatureCount];
extern const uint32_t qr_vt_signature_count_host;

struct VtSlotRow {
  uint32_t vtable = 0;     // retail address of the vtable
  uint16_t slot = 0;       // entry number
  uint16_t signature = 0;  // 0 to 15: the signature of the slot's call sites
  const char* expected[4] = {};  // type names under which the call sites call the slot
  uint32_t expected_count = 0;
};

// The build-time tables (from the game's sources and the retail executable). This build carries
// none of their rows yet.
extern const VtSlotRow qr_vt_slot_rows[];
extern const uint32_t qr_vt_slot_row_count;
extern const uint32_t qr_vt_vtable_starts[];
extern const uint32_t qr_vt_vtable_start_count;
inline constexpr uint32_t qr_vt_pure_virtual_address = 0x0017CA20u;

struct VtableThunkReport {
  static constexpr size_t kPatchedListMax = 4096;
  uint32_t slots_checked = 0;
  uint32_t matched = 0;
  uint32_t thunked = 0;
  uint32_t pure_virtual = 0;
  uint32_t beyond_vtable_end = 0;
  uint32_t unported = 0;
  uint32_t pool_exhausted = 0;
  uint32_t duplicate_rows = 0;
  std::vector<std::string> exhausted_signatures;  // each once, in the order met
  std::vector<std::pair<uint32_t, uint32_t>> patched;  // (method word address, body index)
};

// With the build's tables.
VtableThunkReport PatchVtableThunks(GameModuleEnv& env, bool verbose);
// With given tables (tests, tools).
VtableThunkReport PatchVtableThunks(GameModuleEnv& env, bool verbose, const std::vector<VtSlotRow>& rows,
                                    const std::vector<uint32_t>& vtable_starts);

// Start-up's summary line and one line per exhausted signature.
std::string VtableThunkLines(const VtableThunkReport& report);

}  // namespace qr
