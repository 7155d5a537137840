/*
 * Runs the game module's entry under a sigsetjmp landing, so that a trap raised deep inside module
 * code unwinds straight to qr_run_entry and becomes its return value. The landing and the call
 * depth saved with it are process globals, which the record functions copy out and back in one
 * fixed layout.
 */
#include "hle/module/run.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base/bytes.h"
#include "hle/module/guest_memory.h"
#include "wasm-rt.h"

namespace {

struct Landing {
  bool armed = false;
  sigjmp_buf buffer;
};

Landing g_landing;
// Depth at the start of the run. qr_trap writes it back because siglongjmp skips whatever the
// abandoned frames would have done on return.
uint32_t g_saved_depth = 0;

constexpr size_t kLandingBytes = 4 + sizeof(sigjmp_buf);

constexpr const char* kTrapNames[] = {
    "No error",
    "Out-of-bounds access in linear memory or a table",
    "Integer overflow on divide or truncation",
    "Integer divide by zero",
    "Conversion from NaN to integer",
    "Unreachable instruction executed",
    "Invalid call_indirect or return_call_indirect",
    "Null reference",
    "Uncaught exception",
    "Unaligned atomic memory access",
    "Call stack exhausted",
};

// Least significant byte first: 0x01020304 is stored as 04 03 02 01.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

extern "C" {

bool qr_run_armed = false;
void (*qr_run_hold)() = nullptr;

const char* qr_trap_name(uint32_t code) {
  return code <= 10 ? kTrapNames[code] : "invalid trap code";
}

int qr_run_entry(GameModule* instance, bool test_trap) {
  g_saved_depth = wasm_rt_call_stack_depth;
  g_landing.armed = true;
  // Gives 0 on the first pass; a trap makes this same call return again with its code. The
  // argument 1 saves the signal mask too, so the jump restores it.
  int code = sigsetjmp(g_landing.buffer, 1);
  if (code != 0) return code;
  // Set before the hold hook, so that a record restored from inside the hook keeps this run's
  // landing.
  qr_run_armed = true;
  if (qr_run_hold != nullptr) qr_run_hold();
  if (test_trap) qr_trap(kQrTrapOutOfBounds);
  instance->entry(instance, instance->entry_argument);
  g_landing.armed = false;
  return -1;
}

void qr_trap(uint32_t code) {
  wasm_rt_call_stack_depth = g_saved_depth;
  if (code == 0 || code > 10) {
    std::fprintf(stderr, "[quillrun] fatal: trap with invalid code %u\n", code);
    std::abort();
  }
  if (!g_landing.armed) {
    std::fprintf(stderr, "[quillrun] fatal: trap %u (%s) outside a game run: no landing is armed\n",
                 code, qr_trap_name(code));
    std::abort();
  }
  // Disarmed before the jump: a further trap without a new run then aborts instead of jumping into
  // a frame that has returned.
  g_landing.armed = false;
  siglongjmp(g_landing.buffer, int(code));
}

size_t qr_run_tls_size() { return kLandingBytes + 8; }

void qr_run_tls_save(uint8_t* record) {
  std::memset(record, 0, kLandingBytes);
  record[0] = g_landing.armed ? 1 : 0;
  std::memcpy(record + 4, &g_landing.buffer, sizeof(sigjmp_buf));
  Put32(record + kLandingBytes, wasm_rt_call_stack_depth);
  Put32(record + kLandingBytes + 4, g_saved_depth);
}

void qr_run_tls_restore(const uint8_t* record) {
  // A landing armed by this process's run stays: a saved one may come from another process, whose
  // buffer holds that process's addresses.
  if (!qr_run_armed) {
    g_landing.armed = record[0] != 0;
    std::memcpy(&g_landing.buffer, record + 4, sizeof(sigjmp_buf));
  }
  // The depths come from the record even when the live landing is kept.
  wasm_rt_call_stack_depth = orvo::bytes::Load32(record + kLandingBytes);
  g_saved_depth = orvo::bytes::Load32(record + kLandingBytes + 4);
}

uint32_t qr_run_call_depth() { return wasm_rt_call_stack_depth; }

}  // extern "C"

namespace qr::run {
bool LandingArmed() { return g_landing.armed; }

void ResetForTesting() {
  g_landing.armed = false;
  g_saved_depth = 0;
  wasm_rt_call_stack_depth = 0;
  qr_run_hold = nullptr;
}
}  // namespace qr::run
