/*
 * Runs the game on its own stack and passes control between it and the host, one side at a time.
 * Prepare must come first; Resume or HoldForLoad then enters the game, which comes back through
 * Yield, ExitFromGame, the hold hook or the end of FiberMain. The game side stores the reason,
 * value and boundary in the shared g_fiber before it switches, and the host reads them afterwards.
 */
#include "hle/module/game_fiber.h"

#include <cstdio>
#include <cstdlib>

#include "hle/module/guest_memory.h"
#include "hle/module/run.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define QR_ASAN_FIBERS 1
#endif

namespace qr::game {
namespace {

GameFiber g_fiber;

// AddressSanitizer is told about every change of stack, so that it checks the right one.
#if QR_ASAN_FIBERS
const void* g_host_bottom = nullptr;
size_t g_host_size = 0;
#endif

// Host side: runs the game until it switches back.
void SwitchToGame() {
#if QR_ASAN_FIBERS
  void* fake = nullptr;
  __sanitizer_start_switch_fiber(&fake, g_fiber.stack_base, g_fiber.stack_size);
  qr_fiber_switch(&g_fiber.host, &g_fiber.game);
  __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
#else
  qr_fiber_switch(&g_fiber.host, &g_fiber.game);
#endif
}

// Game side: back to the host; returns when the host resumes the game. `final`: never resumed.
void SwitchToHost(bool final = false) {
#if QR_ASAN_FIBERS
  void* fake = nullptr;
  // A null pointer tells AddressSanitizer that this fiber is finished, so its fake stack can be
  // freed.
  __sanitizer_start_switch_fiber(final ? nullptr : &fake, g_host_bottom, g_host_size);
  qr_fiber_switch(&g_fiber.game, &g_fiber.host);
  __sanitizer_finish_switch_fiber(fake, &g_host_bottom, &g_host_size);
#else
  (void)final;
  qr_fiber_switch(&g_fiber.game, &g_fiber.host);
#endif
}

void FiberMain(void*) {
#if QR_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(nullptr, &g_host_bottom, &g_host_size);
#endif
  int rc = qr_run_entry(g_fiber.instance, g_fiber.test_trap);
  // A negative rc means the entry returned; anything else is a trap, so 5 gives kTrap with value
  // 5.
  g_fiber.reason = rc < 0 ? kEntryReturned : kTrap;
  g_fiber.value = rc > 0 ? rc : 0;
  g_fiber.boundary = 0;
  SwitchToHost(true);
  std::fputs("[quillrun] fatal: a finished game fiber was resumed\n", stderr);
  std::abort();
}

void HoldHook() {
  // Cleared before switching, so the game is held once and simply goes on from here when resumed.
  qr_run_hold = nullptr;
  g_fiber.reason = kHeldInEntry;
  g_fiber.value = 0;
  g_fiber.boundary = 0;
  SwitchToHost();
}

}  // namespace

GameFiber& Get() { return g_fiber; }

bool Prepare(GameModule* instance, bool test_trap, std::string* error) {
  if (instance == nullptr || instance->entry == nullptr) {
    if (error != nullptr) *error = "the game module has no entry";
    return false;
  }
  // The stack is mapped once and reused. A later Prepare starts again at its top, and frames left
  // by an earlier run are dropped without running their destructors.
  if (g_fiber.stack_base == nullptr) {
    bool at_wanted = false;
    void* base = qr_fiber_map_stack(kStackAddress, kStackSize, &at_wanted);
    if (base == nullptr) {
      if (error != nullptr) *error = "cannot map the game stack";
      return false;
    }
    g_fiber.stack_base = base;
    g_fiber.stack_size = kStackSize;
    g_fiber.at_wanted_address = at_wanted;
  }
  g_fiber.instance = instance;
  g_fiber.test_trap = test_trap;
#if QR_ASAN_FIBERS
  // Frames abandoned by an earlier run on this stack leave their shadow behind.
  __asan_unpoison_memory_region(g_fiber.stack_base, g_fiber.stack_size);
#endif
  qr_fiber_prepare(&g_fiber.game, g_fiber.stack_base, g_fiber.stack_size, FiberMain, nullptr);
  return true;
}

uint32_t Resume() {
  g_fiber.reason = kNone;
  g_fiber.started = true;
  g_fiber.in_game = true;
  SwitchToGame();
  g_fiber.in_game = false;
  return g_fiber.reason;
}

void Yield(Reason reason, int value, uint64_t boundary) {
  g_fiber.reason = reason;
  g_fiber.value = value;
  g_fiber.boundary = boundary;
  SwitchToHost();
}

void ExitFromGame(int status) {
  // On the host side there is no game to leave, so the call does nothing and returns.
  if (!g_fiber.in_game) return;
  g_fiber.reason = kStop;
  g_fiber.value = status;
  g_fiber.boundary = 0;
  SwitchToHost();
}

bool HoldForLoad() {
  // Works only before the game has first been entered; started stays set until ResetForTesting.
  if (g_fiber.started || g_fiber.in_game) return false;
  qr_run_hold = HoldHook;
  g_fiber.reason = kNone;
  g_fiber.started = true;
  g_fiber.in_game = true;
  SwitchToGame();
  g_fiber.in_game = false;
  // Needed when the game came back for another reason before reaching the hook.
  qr_run_hold = nullptr;
  return g_fiber.reason == kHeldInEntry;
}

void ResetForTesting() {
  g_fiber.started = false;
  g_fiber.in_game = false;
  g_fiber.reason = kNone;
  g_fiber.value = 0;
  g_fiber.boundary = 0;
  // The stack stays mapped, but Prepare must run again before the game is entered.
  g_fiber.instance = nullptr;
  g_fiber.test_trap = false;
  run::ResetForTesting();
}

}  // namespace qr::game
