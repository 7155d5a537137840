/*
 * Maps the fiber's stack above an inaccessible guard and fills in the context from which the first
 * switch starts. The base handed out lies just past the guard, so unmapping steps back by the same
 * amount and needs the same length.
 */
#include "hle/module/fiber.h"

#include <sys/mman.h>

#include <cstring>

extern "C" {

void* qr_fiber_map_stack(uintptr_t wanted, size_t length, bool* at_wanted) {
  const size_t total = length + qr::kFiberGuard;
  const int flags = MAP_PRIVATE | MAP_ANONYMOUS;
  void* hint = reinterpret_cast<void*>(wanted - qr::kFiberGuard);
  void* map = MAP_FAILED;
  if (wanted >= qr::kFiberGuard) map = mmap(hint, total, PROT_READ | PROT_WRITE, flags | MAP_FIXED_NOREPLACE, -1, 0);
  // A kernel that does not know MAP_FIXED_NOREPLACE takes the address as a hint only.
  if (map == MAP_FAILED) map = mmap(nullptr, total, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (map == MAP_FAILED) return nullptr;
  // The stack grows downwards, so an overflow runs into these lowest pages and faults instead of
  // overwriting other memory.
  if (mprotect(map, qr::kFiberGuard, PROT_NONE) != 0) {
    munmap(map, total);
    return nullptr;
  }
  if (at_wanted != nullptr) *at_wanted = map == hint;
  return static_cast<char*>(map) + qr::kFiberGuard;
}

void qr_fiber_unmap_stack(void* base, size_t length) {
  if (base == nullptr) return;
  munmap(static_cast<char*>(base) - qr::kFiberGuard, length + qr::kFiberGuard);
}

void qr_fiber_prepare(FiberContext* context, void* base, size_t size, void (*function)(void*),
                      void* argument) {
  std::memset(context, 0, sizeof *context);
  // Rounding down keeps the start inside the stack: base 0x10000 with size 0x1008 gives 0x11000.
  context->words[0] = (reinterpret_cast<uintptr_t>(base) + size) & ~uintptr_t{15};
  context->words[1] = reinterpret_cast<uintptr_t>(function);
  context->words[2] = reinterpret_cast<uintptr_t>(argument);
  context->words[6] = 0;
  context->words[7] = reinterpret_cast<uintptr_t>(&qr_fiber_trampoline);
}

uint64_t qr_fiber_frame_pointer(const FiberContext* context) { return context->words[6]; }

}  // extern "C"
