#include "tools/bench/native_game.h"

#include <sys/mman.h>

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/platform/import_list.h"
#include "hle/module/guest_memory.h"

namespace qr::bench {
namespace {

constexpr uintptr_t kImageStart = 0x1000;
constexpr uintptr_t kStackBase = 0x70000000;
constexpr size_t kStackSize = 1u << 20;

void* MapAt(uintptr_t address, size_t size) {
  void* want = reinterpret_cast<void*>(address);
  void* got = mmap(want, size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (got == want) return got;
  if (got != MAP_FAILED) munmap(got, size);
  return nullptr;
}

}  // namespace

NativeGame& NativeGame::Get() {
  static NativeGame game;
  return game;
}

NativeGame::NativeGame() {
  if (MapAt(kImageStart, MainMemory::kSize - kImageStart) == nullptr) {
    error_ = "cannot map the native guest image at host address 0x1000";
    return;
  }
  if (MapAt(kStackBase, kStackSize) == nullptr) {
    error_ = "cannot map the native game stack below 4 GiB";
    return;
  }
  stack_top_ = reinterpret_cast<uint8_t*>(kStackBase + kStackSize - 64);
}

void NativeGame::Run(void (*entry)()) {
  const int mode = std::fegetround();
  std::fesetround(FE_TOWARDZERO);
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

// Native game code has no host functions: a benchmark workload calls none, and one that did would
// stop here with its name.
namespace {
[[noreturn]] void NoHostFunction(const char* name) {
  std::fprintf(stderr, "native game code called the import %s, which has no native host function\n",
               name);
  std::abort();
}
}  // namespace
#define QR_NATIVE_STUB(use, crossing, result, name, ...) \
  extern "C" void qrnat_##name() { NoHostFunction(#name); }
#define QR_NATIVE_FAMILY(family, list) list(QR_NATIVE_STUB)
QR_IMPORT_FAMILIES(QR_NATIVE_FAMILY)
