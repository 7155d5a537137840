#include "hle/module/guard_pages.h"

#include <execinfo.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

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

// Appends `v` in hex to `out` at `n`: async-signal-safe, unlike the printf family.
size_t Hex(char* out, size_t n, uintptr_t v) {
  char digits[2 * sizeof v];
  size_t count = 0;
  do {
    digits[count++] = "0123456789abcdef"[v & 15];
    v >>= 4;
  } while (v != 0);
  out[n++] = '0';
  out[n++] = 'x';
  while (count > 0) out[n++] = digits[--count];
  return n;
}

size_t Text(char* out, size_t n, const char* text) {
  while (*text != '\0') out[n++] = *text++;
  return n;
}

// One line naming the fault outside module code, then the host's frames (one a line).
void SayFault(int signal, uintptr_t address, uintptr_t pc) {
  char line[160];
  size_t n = Text(line, 0, signal == SIGBUS ? "[quillrun] fatal SIGBUS" : "[quillrun] fatal SIGSEGV");
  n = Text(line, n, " at address ");
  n = Hex(line, n, address);
  n = Text(line, n, ", pc ");
  n = Hex(line, n, pc);
  n = Text(line, n, " (host code); its frames:\n");
  ssize_t ignored = write(STDERR_FILENO, line, n);
  (void)ignored;
  void* frames[32];
  backtrace_symbols_fd(frames, backtrace(frames, 32), STDERR_FILENO);
}

void OnFault(int signal, siginfo_t* info, void* context) {
  const uintptr_t address = uintptr_t(info->si_addr);
  if (address >= g_begin.load(std::memory_order_relaxed) &&
      address < g_end.load(std::memory_order_relaxed) && InModuleCode(FaultPc(context))) {
    // A guest access past the memory: the checked form's trap, code and text (no landing armed:
    // the same fatal line and abort).
    qr_trap(kQrTrapOutOfBounds);
  }
  // Not ours: say where it struck (the crash otherwise leaves only the shell's "Segmentation
  // fault"), then the previous disposition takes the fault when the instruction runs again.
  SayFault(signal, address, FaultPc(context));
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
  // The first backtrace loads the unwinder: inside the handler it must not allocate.
  void* frame[1];
  backtrace(frame, 1);
  struct sigaction action {};
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &g_previous_segv);
  sigaction(SIGBUS, &action, &g_previous_bus);
}

}  // namespace qr::guard
