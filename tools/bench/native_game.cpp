#include "tools/bench/native_game.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/platform/import_list.h"
#include "hle/imports/host_functions.h"
#include "hle/module/guest_memory.h"

namespace qr::bench {
namespace {

constexpr uintptr_t kImageStart = 0x1000;
constexpr uintptr_t kStackTop = 0x40000;

// Maps `size` bytes of `fd` from `offset` at `address` (0: anywhere); null when that fails.
uint8_t* MapFile(int fd, uintptr_t address, size_t size, off_t offset) {
  void* want = reinterpret_cast<void*>(address);
  const int fixed = address != 0 ? MAP_FIXED_NOREPLACE : 0;
  void* got = mmap(want, size, PROT_READ | PROT_WRITE, MAP_SHARED | fixed, fd, offset);
  if (got == MAP_FAILED) return nullptr;
  if (address != 0 && got != want) {
    munmap(got, size);
    return nullptr;
  }
  return static_cast<uint8_t*>(got);
}

}  // namespace

NativeGame& NativeGame::Get() {
  static NativeGame game;
  return game;
}

// The image is one memory file seen twice: at host address = guest address for the native code,
// and whole at `alias_` for the host functions that code calls, whose guest accessors add the
// bound memory's base to every guest address (Run points that base at the alias).
NativeGame::NativeGame() {
  const int fd = memfd_create("qr-native-image", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, MainMemory::kSize) != 0) {
    if (fd >= 0) close(fd);
    error_ = "cannot make the native guest image's memory file";
    return;
  }
  const bool low = MapFile(fd, kImageStart, MainMemory::kSize - kImageStart, kImageStart) != nullptr;
  alias_ = MapFile(fd, 0, MainMemory::kSize, 0);
  close(fd);
  if (!low || alias_ == nullptr) {
    error_ = "cannot map the native guest image at host address 0x1000";
    return;
  }
  // The native code's stack is the image's data stack (below 0x40000, which only module code uses
  // for itself): host functions given the address of a native local find it in guest memory, as
  // they find the module's locals on its data stack.
  stack_top_ = reinterpret_cast<uint8_t*>(kStackTop) - 64;
}

void NativeGame::Run(void (*entry)()) {
  const int mode = std::fegetround();
  std::fesetround(FE_TOWARDZERO);
  // The host functions the native code calls read and write this image, not the module's memory.
  wasm_rt_memory_t& memory = qr::Env().memory;
  uint8_t* const module_base = memory.data;
  memory.data = alias_;
  // Switch to the low stack (16-byte aligned before the call), call, switch back; rbx keeps the
  // host stack pointer across the call. Everything the callee may clobber is listed.
  asm volatile(
      "mov %%rsp, %%rbx\n\t"
      "mov %0, %%rsp\n\t"
      "call *%1\n\t"
      "mov %%rbx, %%rsp"
      :
      : "r"(stack_top_), "r"(entry)
      : "rbx", "rax", "rcx", "rdx", "rsi", "rdi", "r8", "r9", "r10", "r11", "memory", "cc", "xmm0",
        "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11",
        "xmm12", "xmm13", "xmm14", "xmm15");
  memory.data = module_base;
  std::fesetround(mode);
}

}  // namespace qr::bench

// The native game code's memory primitives, over the host's (arguments are 32-bit guest addresses
// and sizes in the x32 convention).
extern "C" uint32_t qrnat_memcpy(uint32_t dst, uint32_t src, uint32_t n) {
  std::memcpy(reinterpret_cast<void*>(uintptr_t(dst)), reinterpret_cast<void*>(uintptr_t(src)), n);
  return dst;
}
extern "C" uint32_t qrnat_memmove(uint32_t dst, uint32_t src, uint32_t n) {
  std::memmove(reinterpret_cast<void*>(uintptr_t(dst)), reinterpret_cast<void*>(uintptr_t(src)), n);
  return dst;
}
extern "C" uint32_t qrnat_memset(uint32_t dst, int value, uint32_t n) {
  std::memset(reinterpret_cast<void*>(uintptr_t(dst)), value, n);
  return dst;
}

// The one C library function the game code calls that the module compiles to an instruction.
extern "C" double qrnat_floor(double x) { return std::floor(x); }

// Native game code calls every import's host function directly: the same function the module's
// import entry calls, without the entry (its crossing count, the call context handed to the host).
// The host functions work on the native image while NativeGame::Run runs the code (above).
extern "C" {
#define QR_NATIVE_IMPORT(use, crossing, result, name, ...)                    \
  result qrnat_##name(QR_IMPORT_PARAMS(__VA_ARGS__)) {                           \
    return qr::name(QR_IMPORT_ARGS(__VA_ARGS__));                                \
  }
#define QR_NATIVE_FAMILY(family, list) list(QR_NATIVE_IMPORT)
using namespace qr::scalar;
QR_IMPORT_FAMILIES(QR_NATIVE_FAMILY)
}  // extern "C"

// The runtime's own imports (game/platform/eabi.h), which the retail slot thunks call: no
// workload reaches them, and one that did stops here with the import's name.
namespace {
[[noreturn]] void NoHostFunction(const char* name) {
  std::fprintf(stderr, "native game code called the import %s, which has no native host function\n",
               name);
  std::abort();
}
}  // namespace
extern "C" void qrnat_CallEabiTrampoline() { NoHostFunction("CallEabiTrampoline"); }
extern "C" void qrnat_CallEabiTrampolineF() { NoHostFunction("CallEabiTrampolineF"); }
