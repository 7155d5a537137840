// Adapted indirect calls, the EABI register dispatcher and trampolines, callbacks from the host, and
// the adapted-call statistics. Everything here runs on the game thread.
#include "hle/module/indirect.h"

#include <cstdio>
#include <cstring>

#include "engine/base/bytes.h"
#include "hle/module/func_types.h"
#include "hle/module/guest_memory.h"
#include "hle/module/module_abi.h"
#include "hle/module/run.h"
#include "wasm-rt.h"

namespace {

constexpr uint32_t kRetailCodeStart = 0x100000;
constexpr uint32_t kRetailCodeEnd = 0x2D9D90;
// Only the first distinct sites get a line; later ones are counted.
constexpr size_t kPrintedSites = 64;

// `calls` equals the sum of the `count` fields in `sites`, because qr_adapt_note raises both by
// one on each note.
struct Stats {
  uint64_t calls = 0;
  std::vector<qr::AdaptSite> sites;
};
Stats g_stats;  // constant-initialised: no guard on the adapted calls' path
Stats& TheStats() { return g_stats; }

// Meant for log lines: a bad or empty index yields a placeholder instead of a trap, and the bounds
// test has to come before the element is read.
std::string ElementTypeName(const wasm_rt_funcref_table_t* table, uint32_t index) {
  if (index >= table->size || table->data[index].func == nullptr) return "(no function)";
  return qr::TypeName(table->data[index].func_type);
}

// Null until InstantiateModule stores the instance, which it does after the static constructors,
// and null again once FreeModule has cleared it.
const QrModuleDesc* Desc() {
  if (qr_diag_env == nullptr || qr_diag_env->instance == nullptr) return nullptr;
  return qr_diag_env->instance->desc;
}

// The caller must have checked `index` already, since the unknown-type path reads
// table->data[index] without a bounds test. That path never returns, so `desc` is non-null at the
// call below.
uint64_t Dispatch(wasm_rt_funcref_table_t* table, uint32_t index, const uint64_t* ints,
                  const float* floats) {
  const QrModuleDesc* desc = Desc();
  if (desc == nullptr || desc->eabi_call == nullptr) qr_eabi_unknown_type(table, index);
  return desc->eabi_call(table, index, ints, floats);
}

}  // namespace

namespace qr {

AdaptedCallTotals AdaptedCalls() {
  return {TheStats().calls, uint32_t(TheStats().sites.size())};
}

const std::vector<AdaptSite>& AdaptSites() { return TheStats().sites; }

void ResetAdaptedCallsForTesting() { TheStats() = Stats{}; }

std::string AdaptedCallsLine() {
  AdaptedCallTotals t = AdaptedCalls();
  char line[160];
  std::snprintf(line, sizeof line,
                "[quillrun] call_indirect adapted: %llu calls at %u distinct sites (adapted at the call "
                "site; 0 traps)\n",
                static_cast<unsigned long long>(t.calls), t.sites);
  return line;
}

std::string TypeName(uint32_t type) {
  if (type == 0) return "(null)";
  return FuncTypeName(type);
}

// Scans the module's list of (retail address, table index) pairs in guest memory, and the first
// match wins. Both globals hold guest addresses, so the count needs a second load through
// `count_at`. Each pair takes 8 bytes: entry 2 has its address at list + 16 and its index at list
// + 20.
uint32_t RetailAddressOfIndex(uint32_t index) {
  if (qr_diag_env == nullptr || qr_diag_env->instance == nullptr || index == 0) return 0;
  uint32_t list = 0, count_at = 0;
  if (!qr_diag_env->instance->Global("qr_retail_functions", &list) ||
      !qr_diag_env->instance->Global("qr_retail_function_count", &count_at)) {
    return 0;
  }
  const uint8_t* count = GuestRange(count_at, 4);
  if (count == nullptr) return 0;
  uint32_t n = orvo::bytes::Load32(count);
  // The product is widened before multiplying: a count of 0x20000000 times 8 would wrap to 0 in 32
  // bits and pass the range check.
  const uint8_t* pairs = GuestRange(list, uint64_t(n) * 8);
  if (pairs == nullptr) return 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (orvo::bytes::Load32(pairs + 8 * i + 4) == index) return orvo::bytes::Load32(pairs + 8 * i);
  }
  return 0;
}

}  // namespace qr

extern "C" {

// Finds the site by linear search or appends it. The append can reallocate `sites`, so element
// references taken through AdaptSites() do not survive a new site.
void qr_adapt_note(const wasm_rt_funcref_table_t* table, uint32_t caller_type, uint32_t index) {
  Stats& s = TheStats();
  s.calls += 1;
  // A site's repeats come with its own type id: the ids first, then the types' identities.
  for (qr::AdaptSite& site : s.sites) {
    if (site.index == index && site.caller_type == caller_type) {
      site.count += 1;
      return;
    }
  }
  // The same function type can arrive under another id. It then counts on the site already
  // recorded, which keeps the caller_type it was first seen with.
  for (qr::AdaptSite& site : s.sites) {
    if (site.index == index && qr::FuncTypesEqual(site.caller_type, caller_type)) {
      site.count += 1;
      return;
    }
  }
  s.sites.push_back({caller_type, index, 1});
  // Tested after the append, so the 64th site still gets its line and the 65th does not. Returning
  // here also skips the retail list scan.
  if (s.sites.size() > kPrintedSites) return;
  uint32_t retail = qr::RetailAddressOfIndex(index);
  std::fprintf(stderr,
               "[quillrun] call_indirect ADAPTED: table index %u (retail 0x%08X%s) has type %s, the "
               "caller expects %s\n",
               index, retail,
               retail != 0 ? "" : " = not a retail function: a module-only function or a thunk",
               ElementTypeName(table, index).c_str(), qr::TypeName(caller_type).c_str());
}

// Both the adapters and the trampolines come through here, so this is where the index is validated
// before Dispatch relies on it.
uint64_t qr_eabi_call_arrays(wasm_rt_funcref_table_t* table, uint32_t index, const uint64_t* ints,
                             const float* floats) {
  if (index >= table->size || table->data[index].func == nullptr) {
    std::fprintf(stderr, "[quillrun] CallEabi: bad function index %u (table size %u)\n", index,
                 table->size);
    qr_trap(kQrTrapCallIndirect);
  }
  return Dispatch(table, index, ints, floats);
}

void qr_adapt_refused(const wasm_rt_funcref_table_t*, uint32_t, uint32_t, uint32_t number) {
  std::fprintf(stderr, "[quillrun] call_indirect adapter: t%u needs more than 8 integers/floats\n", number);
  qr_trap(kQrTrapCallIndirect);
}

void qr_eabi_refused(uint32_t number) {
  std::fprintf(stderr, "[quillrun] CallEabi: signature t%u needs more than 8 integers/floats\n", number);
  qr_trap(kQrTrapCallIndirect);
}

// `index` must be in range here. A type without a registered identity prints as zero bytes.
void qr_eabi_unknown_type(const wasm_rt_funcref_table_t* table, uint32_t index) {
  std::string line = "[quillrun] CallEabi: unknown function type for index " + std::to_string(index) +
                     " (type id:";
  const uint8_t* id = qr::FuncTypeIdentity(table->data[index].func_type);
  for (uint32_t i = 0; i < qr::kFuncTypeIdentityBytes; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02x", id != nullptr ? id[i] : 0u);
    line += hex;
  }
  line += ")\n";
  std::fputs(line.c_str(), stderr);
  qr_trap(kQrTrapCallIndirect);
}

// The trampolines the module's virtual-call thunks call: element `index` with the registers at the
// given guest addresses (copied out first: the callee may overwrite the block). They are the
// runtime's own imports and leave the crossing counter alone.
static uint64_t Trampoline(GameModuleEnv* env, uint32_t index, uint32_t ints_at, uint32_t floats_at) {
  const uint64_t size = env->main != nullptr ? env->main->size() : 0;
  // Eight 8-byte integers take 64 bytes and eight 4-byte floats take 32. The sums are 64-bit, so
  // an address such as 0xFFFFFFF0 cannot wrap past the check. With no memory bound `size` is 0, so
  // this traps before env->main is dereferenced.
  if (uint64_t(ints_at) + 64 > size || uint64_t(floats_at) + 32 > size) qr_trap(kQrTrapOutOfBounds);
  uint64_t ints[8];
  float floats[8];
  const uint8_t* base = env->main->begin();
  for (int i = 0; i < 8; ++i) {
    uint64_t v = 0;
    // Builds the value from its highest byte down, reading guest memory as little-endian: bytes 01
    // 02 followed by zeros give 0x0201.
    for (int b = 7; b >= 0; --b) v = v << 8 | base[ints_at + 8 * i + b];
    ints[i] = v;
    uint32_t f = orvo::bytes::Load32(base + floats_at + 4 * i);
    std::memcpy(&floats[i], &f, 4);
  }
  if (env->instance == nullptr) qr_trap(kQrTrapCallIndirect);
  return qr_eabi_call_arrays(env->instance->table(), index, ints, floats);
}

uint64_t Z_envZ_CallEabiTrampoline(struct Z_env_instance_t* env, uint32_t index, uint32_t ints,
                                   uint32_t floats) {
  return Trampoline(env, index, ints, floats);
}

// An f32 result comes back as its bit pattern in the low 32 bits, so it is copied, not converted:
// 0x3F800000 becomes 1.0f.
float Z_envZ_CallEabiTrampolineF(struct Z_env_instance_t* env, uint32_t index, uint32_t ints,
                                 uint32_t floats) {
  uint32_t bits = uint32_t(Trampoline(env, index, ints, floats));
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

bool qr_call_void_callback(uint32_t index) {
  if (qr_diag_env == nullptr || qr_diag_env->instance == nullptr) return false;
  wasm_rt_funcref_table_t* table = qr_diag_env->instance->table();
  if (index >= table->size || table->data[index].func == nullptr) {
    std::fprintf(stderr, "[quillrun] callback: bad table index %u (table size %u)\n", index, table->size);
    return false;
  }
  const wasm_rt_funcref_t& e = table->data[index];
  std::string name = qr::TypeName(e.func_type);
  // The cast below is valid only for a function that takes nothing but the call context and
  // returns nothing, so any other type is turned away here.
  if (name != "() -> nil") {
    std::fprintf(stderr, "[quillrun] callback: table index %u has type %s, not () -> nil: not called\n",
                 index, name.c_str());
    return false;
  }
  // Table elements take the call context (instance and caller's depth; module_abi.h).
  const uint32_t depth = wasm_rt_call_stack_depth;
  // At host depth 3 the context's low bits are 11 + 3 = 14. At depth 500 they are 511, so the
  // callee's own + 1 sets the 512 bit and it traps.
  reinterpret_cast<void (*)(uintptr_t)>(e.func)(qr_call_context(e.module_instance, depth));
  wasm_rt_call_stack_depth = depth;
  return true;
}

}  // extern "C"
