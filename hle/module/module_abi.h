/* What generated game-module C and the module runtime share: the call context of module functions,
 * the module descriptor that the post-processing step appends to every module, and the runtime's
 * hooks for indirect calls.
 * Plain C: it is included by the generated code. */
#ifndef QR_MODULE_ABI_H
#define QR_MODULE_ABI_H

#include <stddef.h>
#include <stdint.h>

#include "wasm-rt.h"

#if WASM_RT_MEMCHECK_SIGNAL_HANDLER || !WASM_RT_USE_STACK_DEPTH_COUNT || \
    WASM_RT_MAX_CALL_STACK_DEPTH != 500
#error "game module code needs explicit bounds checks and a call-depth limit of 500"
#endif
/* 1: loads and stores rely on the guard pages past the guest memory (hle/module/guard_pages.h);
 * 0: each is checked explicitly. Set by the build (QR_MODULE_GUARD_PAGES) for the runtime, the
 * guest memory and the generated code alike. */
#ifndef QR_MODULE_GUARD_PAGES
#error "QR_MODULE_GUARD_PAGES must be defined by the build"
#endif

/* The host address of guest address 0: module code addresses its memory at this constant (no
 * register holds the base, and the sum folds into each access's displacement). The host places the
 * memory there (MainMemory::kModuleBase) and instantiation refuses a memory anywhere else. */
#define QR_GUEST_BASE 0x60000000ull

#ifdef __cplusplus
extern "C" {
#endif

/* The call context, the first argument of every module function (and so of every table element):
 * the address of the module's instance record, which is aligned to QR_INSTANCE_ALIGN, plus
 * QR_DEPTH_BIAS + the call depth of the calling frame in the low bits. A function's own context is
 * its caller's + 1; its depth exceeds WASM_RT_MAX_CALL_STACK_DEPTH exactly when bit QR_DEPTH_OVER
 * is set (trap 10), before the sum can reach the instance's bits. One register carries the instance
 * and the depth; the guest arguments follow it. */
#define QR_INSTANCE_ALIGN 1024u
#define QR_DEPTH_OVER 512u
#define QR_DEPTH_BIAS (QR_DEPTH_OVER - 1u - WASM_RT_MAX_CALL_STACK_DEPTH)
#define QR_DEPTH_MASK ((uintptr_t)QR_INSTANCE_ALIGN - 1u)
#if QR_DEPTH_OVER * 2u != QR_INSTANCE_ALIGN || WASM_RT_MAX_CALL_STACK_DEPTH >= QR_DEPTH_OVER
#error "the depth field must hold the limit + 2 below the instance's bits"
#endif

/* The context in which host code calls a module function: the host's depth, and a depth past the
 * limit as the limit + 1 (the callee then traps, the instance's bits untouched). */
static inline uintptr_t qr_call_context(void* instance, uint32_t depth) {
  if (depth > WASM_RT_MAX_CALL_STACK_DEPTH) depth = WASM_RT_MAX_CALL_STACK_DEPTH + 1u;
  return (uintptr_t)instance + QR_DEPTH_BIAS + depth;
}
static inline uint32_t qr_context_depth(uintptr_t context) {
  return (uint32_t)(context & QR_DEPTH_MASK) - QR_DEPTH_BIAS;
}
static inline void* qr_context_instance(uintptr_t context) {
  return (void*)(context & ~QR_DEPTH_MASK);
}

struct Z_env_instance_t;

/* One exported u32 global of the module (a guest address fixed by the module build). */
typedef struct QrModuleGlobal {
  const char* name;
  size_t offset; /* byte offset of the value inside the instance */
  int exported;  /* 1 when the module exports it under `name` */
} QrModuleGlobal;

/* One imported function of the module: its import name and its C signature as wasm2c declares it
 * after the hidden environment ("u32(u32,f32)"). */
typedef struct QrModuleImport {
  const char* name;
  const char* signature;
} QrModuleImport;

/* Everything the host needs of one translated module, independent of its generated types. */
typedef struct QrModuleDesc {
  const char* name;
  size_t instance_size;
  void (*init_module)(void);
  void (*instantiate)(void* instance, struct Z_env_instance_t* env);
  void (*free_instance)(void* instance);
  wasm_rt_funcref_table_t* (*table)(void* instance);
  void (*entry)(void* instance);           /* export `entry`; null when absent */
  void (*call_ctors)(void* instance);      /* export `__wasm_call_ctors`; null when absent */
  uint32_t (*test_count)(void* instance);  /* test modules: export `qrtest_count` */
  uint32_t (*test_record)(void* instance, uint32_t index); /* export `qrtest_record` */
  void (*test_run)(void* instance, uint32_t index);        /* export `qrtest_run` */
  const QrModuleGlobal* globals; /* every u32 global of the instance, in module order */
  uint32_t global_count;
  /* Calls element x (in range, with a body) by its own type with parameters taken from EABI
   * register arrays (8 integers, 8 floats, by the two-counter rule); returns the result word. */
  uint64_t (*eabi_call)(wasm_rt_funcref_table_t* table, uint32_t x, const uint64_t* ints,
                        const float* floats);
  const QrModuleImport* imports; /* every imported function, in import order */
  uint32_t import_count;
  /* export `qr_install_class_tables`: writes the module's ports into the retail class tables in
   * guest memory; null when the module declares none */
  void (*install_class_tables)(void* instance);
  /* The function table as constant data, element for element the instance's after instantiation
   * (the table never changes after), and indirect calls take their fast path from it: per element
   * its module type index + 1 (0 for an empty element) and its function (null when empty). */
  const uint32_t* constant_table_types;
  const wasm_rt_function_ptr_t* constant_table_funcs;
  uint32_t constant_table_size;
} QrModuleDesc;

/* The module linked into this executable (the product module or one test module). */
extern const QrModuleDesc qr_game_module;

/* Slow path of an indirect call: true when element `index` has a body and the caller's type
 * (same id or same 32-byte identity); false when the types differ. A bad or empty element prints the
 * BAD INDEX line and traps with code 6 (never returns). */
bool qr_indirect_types_eq(const wasm_rt_funcref_table_t* table, uint32_t caller_type, uint32_t index);
/* Adapted calls (the caller's type differs from the element's). The generated adapter of each type
 * notes the site, lays its arguments out as EABI registers and calls qr_eabi_call_arrays. */
void qr_adapt_note(const wasm_rt_funcref_table_t* table, uint32_t caller_type, uint32_t index);
/* Checks element `index` (bad: the CallEabi line and trap 6) and calls it by its own type; returns
 * the result word (i32 in the low 32 bits, f32 as its bit pattern, f64 as its bit pattern). */
uint64_t qr_eabi_call_arrays(wasm_rt_funcref_table_t* table, uint32_t index, const uint64_t* ints,
                             const float* floats);
/* An adapter of type `number` that the registers cannot carry (more than 8 integers or floats):
 * prints its line and traps with code 6. */
WASM_RT_NO_RETURN void qr_adapt_refused(const wasm_rt_funcref_table_t* table, uint32_t caller_type,
                                        uint32_t index, uint32_t number);
/* The dispatcher met an element whose type cannot be called from registers, or a type that is not
 * one of the module's: prints the line and traps with code 6. */
WASM_RT_NO_RETURN void qr_eabi_refused(uint32_t number);
WASM_RT_NO_RETURN void qr_eabi_unknown_type(const wasm_rt_funcref_table_t* table, uint32_t index);

#ifdef __cplusplus
}
#endif

#endif
