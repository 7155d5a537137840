#include "hle/module/guard_pages.h"

#include <signal.h>
#include <ucontext.h>

#include <atomic>

#include "hle/module/run.h"

// The linker's bounds of the generated module code; absent (null) in executables without a module.
extern "C" {
extern const char __start_qr_module_code[] __attribute__((weak));
extern const char __stop_qr_module_code[] __attribute__((weak));
}

namespace qr::guard {
namespace {

std::atomic<uintptr_t> g_begin{0};
std::atomic<uintptr_t> g_end{0};
struct sigaction g_previous_segv;
struct sigaction g_previous_bus;
bool g_installed = false;

uintptr_t FaultPc(void* context) {
#if defined(__x86_64__)
  return uintptr_t(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#else
  (void)context;
  return 0;
#endif
}

void OnFault(int signal, siginfo_t* info, void* context) {
  const uintptr_t address = uintptr_t(info->si_addr);
  if (address >= g_begin.load(std::memory_order_relaxed) &&
      address < g_end.load(std::memory_order_relaxed) && InModuleCode(FaultPc(context))) {
    // A guest access past the memory: the checked form's trap, code and text (no landing armed:
    // the same fatal line and abort).
    qr_trap(kQrTrapOutOfBounds);
  }
  // Not ours: the previous disposition takes the fault when the instruction runs again.
  sigaction(signal, signal == SIGBUS ? &g_previous_bus : &g_previous_segv, nullptr);
}

}  // namespace

bool InModuleCode(uintptr_t pc) {
  const uintptr_t first = uintptr_t(__start_qr_module_code);
  const uintptr_t end = uintptr_t(__stop_qr_module_code);
  return first != 0 && pc >= first && pc < end;
}

void Watch(const uint8_t* begin, const uint8_t* end) {
  g_begin.store(uintptr_t(begin), std::memory_order_relaxed);
  g_end.store(uintptr_t(end), std::memory_order_relaxed);
  if (g_installed) return;
  g_installed = true;
  struct sigaction action {};
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &g_previous_segv);
  sigaction(SIGBUS, &action, &g_previous_bus);
}

}  // namespace qr::guard
