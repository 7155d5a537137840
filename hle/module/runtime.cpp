// The wasm-rt functions that generated module code calls, over this program's trap landing and guest
// memory. Memory is always the bound MainMemory: modules import it and it never grows.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hle/module/func_types.h"
#include "hle/module/module_abi.h"
#include "hle/module/run.h"
#include "wasm-rt.h"

namespace {

bool g_initialized = false;

// Byte 0 holds the parameter count, byte 1 the result count, then one byte a kind follows,
// parameters before results. Unused bytes stay zero, which lets whole records be compared with
// memcmp.
struct FuncType {
  uint8_t identity[qr::kFuncTypeIdentityBytes];
};
// Index 0 stands for "no type" (a null funcref); ids start at 1.
std::vector<FuncType>& Types() {
  // Built on first use, so slot 0 exists even for a call made while other files' globals are still
  // being initialised.
  static std::vector<FuncType> types(1);
  return types;
}

// The cases carry the same plus 1 that registration adds to each stored kind.
const char* KindName(uint8_t kind) {
  switch (kind) {
    case WASM_RT_I32 + 1: return "i32";
    case WASM_RT_I64 + 1: return "i64";
    case WASM_RT_F32 + 1: return "f32";
    case WASM_RT_F64 + 1: return "f64";
    case WASM_RT_FUNCREF + 1: return "funcref";
    case WASM_RT_EXTERNREF + 1: return "externref";
    default: return "?";
  }
}

// Matches by name, so the two enums need not share their numbers. A trap without a case gives 0,
// which qr_trap refuses as invalid and aborts on.
uint32_t MapTrap(wasm_rt_trap_t trap) {
  switch (trap) {
    case WASM_RT_TRAP_OOB: return kQrTrapOutOfBounds;
    case WASM_RT_TRAP_INT_OVERFLOW: return kQrTrapIntOverflow;
    case WASM_RT_TRAP_DIV_BY_ZERO: return kQrTrapDivByZero;
    case WASM_RT_TRAP_INVALID_CONVERSION: return kQrTrapInvalidConversion;
    case WASM_RT_TRAP_UNREACHABLE: return kQrTrapUnreachable;
    case WASM_RT_TRAP_CALL_INDIRECT: return kQrTrapCallIndirect;
    case WASM_RT_TRAP_UNCAUGHT_EXCEPTION: return kQrTrapUncaughtException;
    case WASM_RT_TRAP_EXHAUSTION: return kQrTrapCallStackExhausted;
    default: return kQrTrapNone;
  }
}

// Keeps the null type, id 0, apart from an id that was never registered, which FuncTypeName prints
// as "(unknown type)".
std::string CallerTypeName(uint32_t type, const char* null_text) {
  if (type == 0) return null_text;
  return qr::FuncTypeName(type);
}

}  // namespace

namespace qr {

// The pointer goes into the vector, and a later registration may move the elements: use it before
// registering another type.
const uint8_t* FuncTypeIdentity(uint32_t id) {
  if (id == 0 || id >= Types().size()) return nullptr;
  return Types()[id].identity;
}

// Two i32 parameters and one f32 result print as "(i32, i32) -> f32". No result prints as "nil",
// and several get parentheses, as in "(i32) -> (i32, i64)". The results start at byte 2 + t[0],
// just behind the parameters.
std::string FuncTypeName(uint32_t id) {
  const uint8_t* t = FuncTypeIdentity(id);
  if (t == nullptr) return "(unknown type)";
  std::string name = "(";
  for (uint32_t i = 0; i < t[0]; ++i) {
    if (i != 0) name += ", ";
    name += KindName(t[2 + i]);
  }
  name += ") -> ";
  if (t[1] == 0) return name + "nil";
  if (t[1] == 1) return name + KindName(t[2 + t[0]]);
  name += "(";
  for (uint32_t i = 0; i < t[1]; ++i) {
    if (i != 0) name += ", ";
    name += KindName(t[2 + t[0] + i]);
  }
  return name + ")";
}

// Equal ids match without a lookup, so 0 equals 0. A caller that must refuse null types has to
// test for 0 first, as qr_indirect_types_eq does.
bool FuncTypesEqual(uint32_t a, uint32_t b) {
  if (a == b) return true;
  const uint8_t* x = FuncTypeIdentity(a);
  const uint8_t* y = FuncTypeIdentity(b);
  return x != nullptr && y != nullptr && std::memcmp(x, y, kFuncTypeIdentityBytes) == 0;
}

// Slot 0 is no type and is left out.
uint32_t FuncTypeCount() { return uint32_t(Types().size() - 1); }

}  // namespace qr

extern "C" {

uint32_t wasm_rt_call_stack_depth = 0;

void wasm_rt_init(void) { g_initialized = true; }
bool wasm_rt_is_initialized(void) { return g_initialized; }
void wasm_rt_free(void) { g_initialized = false; }

void wasm_rt_trap(wasm_rt_trap_t trap) { qr_trap(MapTrap(trap)); }

const char* wasm_rt_strerror(wasm_rt_trap_t trap) { return qr_trap_name(MapTrap(trap)); }

// The same signature gets the same id however often it is registered: a linear search from id 1
// comes first, and only a new signature is appended. Ids therefore follow the order of
// registration.
uint32_t wasm_rt_register_func_type(uint32_t params, uint32_t results, ...) {
  FuncType t{};
  // Two bytes of the record go to the counts; the kinds must fit in the rest.
  if (params + results > qr::kFuncTypeIdentityBytes - 2) {
    std::fprintf(stderr, "[quillrun] fatal: function type with %u parameters and %u results\n", params,
                 results);
    std::abort();
  }
  t.identity[0] = uint8_t(params);
  t.identity[1] = uint8_t(results);
  va_list kinds;
  va_start(kinds, results);
  // Variadic arguments arrive promoted, so each kind is read as an int. The plus 1 keeps a kind
  // numbered 0 apart from an unused byte.
  for (uint32_t i = 0; i < params + results; ++i) t.identity[2 + i] = uint8_t(va_arg(kinds, int) + 1);
  va_end(kinds);
  auto& types = Types();
  for (uint32_t id = 1; id < types.size(); ++id) {
    if (std::memcmp(types[id].identity, t.identity, sizeof t.identity) == 0) return id;
  }
  types.push_back(t);
  return uint32_t(types.size() - 1);
}

void wasm_rt_allocate_memory(wasm_rt_memory_t*, uint32_t, uint32_t) {
  std::fputs("[quillrun] fatal: the game module must import its memory\n", stderr);
  std::abort();
}

// Growing by 0 pages is how wasm code asks for the size: 512 pages of 64 KiB, or 32 MiB. Other
// requests fail with UINT32_MAX, which the module sees as -1.
uint32_t wasm_rt_grow_memory(wasm_rt_memory_t*, uint32_t pages) { return pages == 0 ? 512 : UINT32_MAX; }

void wasm_rt_free_memory(wasm_rt_memory_t*) {}

void wasm_rt_allocate_funcref_table(wasm_rt_funcref_table_t* table, uint32_t elements,
                                    uint32_t max_elements) {
  table->size = elements;
  table->max_size = max_elements;
  // calloc may return null for zero elements, which would pass for a failed allocation, so an
  // empty table still gets one. Zeroed entries have no function and type 0, and
  // qr_indirect_types_eq traps on them.
  table->data = static_cast<wasm_rt_funcref_t*>(std::calloc(elements ? elements : 1, sizeof(wasm_rt_funcref_t)));
  if (table->data == nullptr) {
    std::fputs("[quillrun] fatal: cannot allocate the function table\n", stderr);
    std::abort();
  }
}

void wasm_rt_free_funcref_table(wasm_rt_funcref_table_t* table) {
  std::free(table->data);
  table->data = nullptr;
  table->size = 0;
}

uint32_t wasm_rt_grow_funcref_table(wasm_rt_funcref_table_t*, uint32_t, wasm_rt_funcref_t) {
  return UINT32_MAX;  // the table is filled once and never changes size
}

void wasm_rt_allocate_externref_table(wasm_rt_externref_table_t* table, uint32_t elements,
                                      uint32_t max_elements) {
  table->size = elements;
  table->max_size = max_elements;
  table->data = static_cast<wasm_rt_externref_t*>(std::calloc(elements ? elements : 1, sizeof(wasm_rt_externref_t)));
  if (table->data == nullptr) std::abort();
}

void wasm_rt_free_externref_table(wasm_rt_externref_table_t* table) {
  std::free(table->data);
  table->data = nullptr;
  table->size = 0;
}

uint32_t wasm_rt_grow_externref_table(wasm_rt_externref_table_t*, uint32_t, wasm_rt_externref_t) {
  return UINT32_MAX;
}

// Returns false only for a type mismatch. A null caller type, an index past the table or an empty
// entry is logged and trapped here. The index is compared with the size before the entry is read.
bool qr_indirect_types_eq(const wasm_rt_funcref_table_t* table, uint32_t caller_type, uint32_t index) {
  if (caller_type != 0 && index < table->size && table->data[index].func != nullptr &&
      table->data[index].func_type != 0) {
    return qr::FuncTypesEqual(table->data[index].func_type, caller_type);
  }
  // This range, both ends included, changes only the message; the trap is the same.
  const char* suffix = index >= 0x100000 && index <= 0x2D9D8F
                           ? " = an UNPORTED retail function address (no body in the module)"
                           : "";
  std::fprintf(stderr,
               "[quillrun] call_indirect BAD INDEX: %u (0x%08X)%s, table size %u, the caller expects %s\n",
               index, index, suffix, table->size, CallerTypeName(caller_type, "(null type)").c_str());
  qr_trap(kQrTrapCallIndirect);
}

}  // extern "C"
