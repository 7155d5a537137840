/*
 * Replaces methods in retail vtables whose function type differs from what the call sites expect.
 * A single pass over the slot rows filters them by address range, repeats and vtable bounds, reads
 * each remaining slot's body index from guest memory and compares its type in the module's
 * function table. On a mismatch a thunk leaves the pool of the row's signature and goes into the
 * slot. Slots must already hold table indices, so the code-pointer patch has to run first. The
 * outcomes are counted in a report, which is later turned into text.
 */
#include "hle/retail/vtable_patch.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "engine/base/bytes.h"
#include "hle/module/indirect.h"
#include "hle/retail/retail_image.h"

namespace qr {

// Position is the signature number: "(i32) -> nil" is 1. Slot rows and the module's thunk rows
// both use it as an index, and FindThunkTables compares only the count, so a reorder has to be
// made on both sides.
const char* const qr_vt_signatures[kVtSignatureCount] = {
    "(i32) -> i32",           "(i32) -> nil",           "(i32, i32) -> f32",
    "(i32, i32) -> i32",      "(i32, i32) -> nil",      "(i32, i64) -> nil",
    "(i32, i32, i32) -> f32", "(i32, i32, i32) -> i32", "(i32, i32, i32) -> nil",
    "(i32, i32, i32, i32) -> f32", "(i32, i32, i32, i32) -> i32", "(i32, i32, i32, i32) -> nil",
    "(i32, i32, i32, i32, i32) -> i32", "(i32, i32, i32, i32, i32) -> nil",
    "(i32, i32, i32, i32, i32, i32) -> nil", "(i32, i32, i32, i32, i32, i32, i32, i32) -> i32"};
const uint32_t qr_vt_signature_count_host = kVtSignatureCount;

// C++ has no zero-length arrays, so each table holds one default element; the count of 0 keeps it
// from being read.
const VtSlotRow qr_vt_slot_rows[] = {VtSlotRow{}};
const uint32_t qr_vt_slot_row_count = 0;
const uint32_t qr_vt_vtable_starts[] = {0};
const uint32_t qr_vt_vtable_start_count = 0;

namespace {

// The thunks of one signature. A free thunk serves one slot, because it has one target entry; the
// pure thunk is never taken out and serves any number of slots.
struct Pool {
  std::vector<std::pair<uint32_t, uint32_t>> free;  // (target slot, thunk index), taken from the end
  uint32_t pure = 0;
  // Needed because 0 in `pure` does not tell whether a row set it.
  bool has_pure = false;
};

// Writes the low byte first whatever the host's byte order: 0x0017CA20 is stored as 20 CA 17 00.
void Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}

}  // namespace

VtableThunkReport PatchVtableThunks(GameModuleEnv& env, bool verbose) {
  return PatchVtableThunks(env, verbose,
                           std::vector<VtSlotRow>(qr_vt_slot_rows, qr_vt_slot_rows + qr_vt_slot_row_count),
                           std::vector<uint32_t>(qr_vt_vtable_starts, qr_vt_vtable_starts + qr_vt_vtable_start_count));
}

namespace {

// What the patch works with: the module's thunk table and targets, the pools of free thunks by
// signature, the sorted vtable starts and the pure-virtual handler's function index.
struct PatchState {
  MainMemory* mem = nullptr;
  const wasm_rt_funcref_table_t* table = nullptr;
  // 16 * 48 words in guest memory; each names the function index that the thunk with that target
  // slot calls.
  uint8_t* targets = nullptr;
  Pool pools[kVtSignatureCount];
  std::vector<uint32_t> starts;
  // A body is compared with this only after it proved to be below the table's size, so the default
  // matches none.
  uint32_t pure_index = UINT32_MAX;
};

// Finds the module's thunk rows and targets (their count checked against the host's signature
// table); false, with a line on stderr where the module needs a rebuild.
bool FindThunkTables(const GameModule& module, MainMemory& mem, const uint8_t** table_rows,
                     uint32_t* row_count, uint8_t** targets) {
  uint32_t thunks_at = 0, rows_at = 0, sigs_at = 0, targets_at = 0;
  if (!module.Global("qr_vt_thunks", &thunks_at) || !module.Global("qr_vt_thunk_count", &rows_at) ||
      !module.Global("qr_vt_signature_count", &sigs_at) || !module.Global("qr_vt_targets", &targets_at)) {
    // With an export missing no count was read, hence the 0 in the line.
    std::fprintf(stderr, "[quillrun] vtable thunks: module has %u signatures, host table %u -- rebuild\n", 0u,
                 kVtSignatureCount);
    return false;
  }
  const uint8_t* sig_word = mem.Pointer(sigs_at, 4);
  const uint8_t* row_word = mem.Pointer(rows_at, 4);
  const uint32_t module_sigs = sig_word != nullptr ? orvo::bytes::Load32(sig_word) : 0;
  if (module_sigs != kVtSignatureCount || row_word == nullptr) {
    std::fprintf(stderr, "[quillrun] vtable thunks: module has %u signatures, host table %u -- rebuild\n",
                 module_sigs, kVtSignatureCount);
    return false;
  }
  *row_count = orvo::bytes::Load32(row_word);
  *table_rows = mem.Pointer(thunks_at, uint64_t(*row_count) * 16);
  *targets = mem.Pointer(targets_at, uint64_t(kVtSignatureCount) * 48 * 4);
  // The row range is sized in 64 bits, so 0x10000000 rows ask for 0x100000000 bytes instead of
  // wrapping to 0.
  return *table_rows != nullptr && *targets != nullptr;
}

// Fills the pools, handing out each signature's thunks in table order.
void FillPools(const uint8_t* table_rows, uint32_t row_count, Pool* pools) {
  for (uint32_t r = 0; r < row_count; ++r) {
    // Four words per row: signature, pure flag, target slot, thunk index. A pure row's target slot
    // is not read.
    const uint8_t* row = table_rows + 16 * r;
    const uint32_t sig = orvo::bytes::Load32(row);
    if (sig >= kVtSignatureCount) continue;
    if (orvo::bytes::Load32(row + 4) != 0) {
      pools[sig].pure = orvo::bytes::Load32(row + 12);
      pools[sig].has_pure = true;
    } else {
      pools[sig].free.emplace_back(orvo::bytes::Load32(row + 8), orvo::bytes::Load32(row + 12));
    }
  }
  // ThunkSlot takes from the end, so rows A, B, C are stored as C, B, A and A goes out first.
  for (uint32_t sig = 0; sig < kVtSignatureCount; ++sig)
    std::reverse(pools[sig].free.begin(), pools[sig].free.end());
}

// The pure-virtual handler's function index (UINT32_MAX where the module has none).
uint32_t PureVirtualIndex(GameModuleEnv& env) {
  for (const auto& [address, index] : RetailFunctionList(env)) {
    if (address == qr_vt_pure_virtual_address) return index;
  }
  return UINT32_MAX;
}

// Whether the row's slot lies inside its vtable: before the next vtable's start, with no empty
// entry before it and a slot's offset word that looks like one.
bool SlotInsideVtable(const PatchState& state, const VtSlotRow& row, uint64_t entry) {
  // The first start strictly above this vtable. With starts 0x2E7000 and 0x2E7020, slot 3 of the
  // first (0x2E7018) passes and slot 4 (0x2E7020) is refused.
  auto next = std::upper_bound(state.starts.begin(), state.starts.end(), row.vtable);
  if (next != state.starts.end() && *next <= entry) return false;
  // Starts at slot 1 and includes the row's own slot; for slot 0 it does not run. The pointers are
  // used without a null test, so the caller's scan-range check must come first.
  for (uint64_t e = uint64_t(row.vtable) + 8; e < entry + 8; e += 8) {
    const uint8_t* p = state.mem->Pointer(uint32_t(e), 8);
    if (orvo::bytes::Load32(p) == 0 && orvo::bytes::Load32(p + 4) == 0) return false;
  }
  const uint8_t* slot = state.mem->Pointer(uint32_t(entry), 8);
  // Signed, so 0xFFF0 is -16 and passes, while 0x2000 is 8192 and fails.
  const int16_t delta = int16_t(orvo::bytes::Load16(slot));
  const uint16_t second = orvo::bytes::Load16(slot + 2);
  return second == 0 && delta >= -4096 && delta <= 4096;
}

// Whether the body's function type is one the row expects.
bool BodyMatches(const VtSlotRow& row, const std::string& body_type) {
  bool match = false;
  // The spelling must equal TypeName's exactly. A row that expects nothing matches nothing and
  // goes on to a thunk.
  for (uint32_t i = 0; i < row.expected_count && i < 4; ++i) {
    if (row.expected[i] != nullptr && body_type == row.expected[i]) match = true;
  }
  return match;
}

// Points the slot of a mismatched body at a thunk of the row's signature (the pure-virtual
// thunk for the handler), noting the body as the thunk's target; a pool out of thunks is
// reported and the slot left alone.
void ThunkSlot(PatchState& state, const VtSlotRow& row, uint64_t entry, uint32_t body,
               bool verbose, VtableThunkReport& report) {
  const uint64_t method_at = entry + 4;
  Pool& pool = state.pools[row.signature];
  uint32_t replacement = 0;
  // Tested before the empty pool, so handler slots use up no free thunk and are still served when
  // none is left.
  if (body == state.pure_index && pool.has_pure) {
    replacement = pool.pure;
    report.pure_virtual += 1;
  } else if (pool.free.empty()) {
    report.pool_exhausted += 1;
    const std::string name = qr_vt_signatures[row.signature];
    if (std::find(report.exhausted_signatures.begin(), report.exhausted_signatures.end(), name) ==
        report.exhausted_signatures.end()) {
      report.exhausted_signatures.push_back(name);
    }
    return;
  } else {
    const auto [target, thunk] = pool.free.back();
    pool.free.pop_back();
    // 16 * 48 is 768, so 767 is the last target written.
    if (target < kVtSignatureCount * 48) Put32(state.targets + 4 * target, body);
    report.thunked += 1;
    if (report.patched.size() < VtableThunkReport::kPatchedListMax) {
      report.patched.emplace_back(uint32_t(method_at), body);
    }
    replacement = thunk;
  }
  // Only the method word changes; the slot's offset word stays.
  Put32(state.mem->Pointer(uint32_t(entry), 8) + 4, replacement);
  if (verbose) {
    std::fprintf(stderr, "  vtable 0x%08X slot %u: body index %u -> thunk %u (%s)%s\n", row.vtable, row.slot,
                 body, replacement, qr_vt_signatures[row.signature],
                 body == state.pure_index ? " [pure virtual]" : "");
  }
}

}  // namespace

VtableThunkReport PatchVtableThunks(GameModuleEnv& env, bool verbose, const std::vector<VtSlotRow>& rows,
                                    const std::vector<uint32_t>& vtable_starts) {
  VtableThunkReport report;
  if (env.instance == nullptr || env.main == nullptr) return report;
  PatchState state;
  state.mem = env.main;
  const GameModule& module = *env.instance;
  const uint8_t* table_rows = nullptr;
  uint32_t row_count = 0;
  if (!FindThunkTables(module, *env.main, &table_rows, &row_count, &state.targets)) return report;
  FillPools(table_rows, row_count, state.pools);
  state.starts = vtable_starts;
  std::sort(state.starts.begin(), state.starts.end());
  state.pure_index = PureVirtualIndex(env);
  state.table = module.table();
  std::unordered_set<uint32_t> done;
  const RetailImage image;
  for (const VtSlotRow& row : rows) {
    // For vtable 0x2E6F00 and slot 3 the entry is 0x2E6F18 and its method word 0x2E6F1C.
    const uint64_t entry = uint64_t(row.vtable) + 8ull * row.slot;
    const uint64_t method_at = entry + 4;
    if (row.vtable < kCodePointerScanStart || entry + 8 > kCodePointerScanEnd) continue;
    // The first row that reaches the type check decides the slot. A second one would read the new
    // thunk's index as the body and might wrap the thunk again.
    if (done.count(uint32_t(method_at))) {
      report.duplicate_rows += 1;
      continue;
    }
    if (!SlotInsideVtable(state, row, entry)) {
      report.beyond_vtable_end += 1;
      continue;
    }
    const uint32_t body = orvo::bytes::Load32(env.main->Pointer(uint32_t(entry), 8) + 4);
    // A word still in the retail code range, such as 0x0017CA20, has no port, so there is no
    // function type to compare.
    if (body >= image.code_start && body < image.code_end) {
      report.unported += 1;
      continue;
    }
    if (body >= state.table->size || state.table->data[body].func == nullptr) continue;
    report.slots_checked += 1;
    done.insert(uint32_t(method_at));
    if (BodyMatches(row, TypeName(state.table->data[body].func_type))) {
      report.matched += 1;
      continue;
    }
    if (row.signature >= kVtSignatureCount) continue;
    ThunkSlot(state, row, entry, body, verbose, report);
  }
  return report;
}

std::string VtableThunkLines(const VtableThunkReport& r) {
  char line[320];
  // Eight counters of at most 10 digits and about 140 characters of fixed text fit in 320 bytes.
  std::snprintf(line, sizeof line,
                "[quillrun] vtable thunks: %u slots checked, %u matched, %u thunked, %u pure-virtual, %u beyond "
                "vtable end, %u unported, %u pool exhausted, %u duplicate rows\n",
                r.slots_checked, r.matched, r.thunked, r.pure_virtual, r.beyond_vtable_end, r.unported,
                r.pool_exhausted, r.duplicate_rows);
  std::string text = line;
  for (const std::string& name : r.exhausted_signatures) {
    text += "[quillrun] vtable thunks: pool exhausted for " + name + "\n";
  }
  return text;
}

}  // namespace qr
