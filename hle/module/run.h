// The run state of the game module: the trap landing at the base of the game fiber, the call depths
// and the record that savestates store.
#pragma once

#include <cstddef>
#include <cstdint>

struct GameModule;

extern "C" {

// Trap codes (0 is "no error").
enum QrTrap : uint32_t {
  kQrTrapNone = 0,
  kQrTrapOutOfBounds = 1,
  kQrTrapIntOverflow = 2,
  kQrTrapDivByZero = 3,
  kQrTrapInvalidConversion = 4,
  kQrTrapUnreachable = 5,
  kQrTrapCallIndirect = 6,
  kQrTrapNullReference = 7,
  kQrTrapUncaughtException = 8,
  kQrTrapUnalignedAtomic = 9,
  kQrTrapCallStackExhausted = 10,
};

// The fixed text of a trap code; codes above 10 give "invalid trap code".
const char* qr_trap_name(uint32_t code);

// Arms the landing, calls the hold hook when set, raises trap 1 when test_trap is set, then runs
// the instance's entry. Returns -1 when the entry returned, else the trap code.
int qr_run_entry(GameModule* instance, bool test_trap);

// Leaves module code for the armed landing with `code` (1 to 10); aborts with a line when no landing
// is armed.
[[noreturn]] void qr_trap(uint32_t code);

// Size of the run state record: the landing (1 flag byte, 3 zero bytes, the platform's sigjmp_buf),
// then the current and the saved call depth (u32 little-endian each).
size_t qr_run_tls_size();
void qr_run_tls_save(uint8_t* record);
void qr_run_tls_restore(const uint8_t* record);
uint32_t qr_run_call_depth();

// True once a run in this process has armed the landing; never cleared.
extern bool qr_run_armed;
// Called once the landing is armed and before the entry (the hold-for-load hook).
extern void (*qr_run_hold)();

}  // extern "C"

namespace qr::run {
// Whether a landing is armed now.
bool LandingArmed();
// Puts the run state back to a fresh process's (depths 0, landing disarmed, no hold hook); keeps
// qr_run_armed. For test runners that run many entries in one process.
void ResetForTesting();
}  // namespace qr::run
