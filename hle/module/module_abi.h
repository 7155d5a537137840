/* What generated game-module C and the module runtime share: the module descriptor that the
 * post-processing step appends to every module, and the runtime's hooks for indirect calls.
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

#ifdef __cplusplus
extern "C" {
#endif

struct Z_env_instance_t;

/* One exported u32 global of the module (a guest address fixed by the module build). */
typedef struct QrModuleGlobal {
  const char* name;
  size_t offset; /* byte offset of the value inside the instance */
  int exported;  /* 1 when the module exports it under `name` */
} QrModuleGlobal;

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
} QrModuleDesc;

/* The module linked into this executable (the product module or one test module). */
extern const QrModuleDesc qr_game_module;

/* Slow path of an indirect call: true when element `index` has a body and the caller's type
 * (same id or same 32-byte identity); false when the types differ. A bad or empty element prints the
 * BAD INDEX line and traps with code 6 (never returns). */
bool qr_indirect_types_eq(const wasm_rt_funcref_table_t* table, uint32_t caller_type, uint32_t index);
/* The caller's type differs from the element's. The adapted call is built on top of this hook; until
 * then it prints the mismatch and traps with code 6. */
WASM_RT_NO_RETURN void qr_indirect_mismatch(const wasm_rt_funcref_table_t* table, uint32_t caller_type,
                                            uint32_t index);

#ifdef __cplusplus
}
#endif

#endif
