// The module's C library break, general allocator and exit list.
#include "game/libc/stdlib.h"

#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/platform/platform.h"

extern "C" {
int errno;
}

namespace {

inline constexpr u32 kHeapEnd = qr::guest::kGameHeap + qr::guest::kGameHeapSize;
inline constexpr u32 kExitListSize = 32;

u32 g_exit_actions[kExitListSize];
u32 g_exit_count;

}  // namespace

extern "C" void* sbrk(s32 increment) {
  u32& word = qr::guest::LibcBreak();
  const u32 old = word == 0 ? qr::guest::kHeapBase : word;
  // The sum is taken in 64 bits so that it cannot wrap past the range check below.
  const s64 wanted = static_cast<s64>(old) + increment;
  if (wanted < static_cast<s64>(qr::guest::kHeapBase) || wanted > static_cast<s64>(kHeapEnd)) {
    errno = kErrorNoMemory;
    return GuestPointer<void>(0xFFFFFFFFu);
  }
  word = static_cast<u32>(wanted);
  return GuestPointer<void>(old);
}

void* FUN_002cc308(u32 state, u32 bytes) {
  const u32 old = GuestAddress(sbrk(0));
  // Bytes up to the next multiple of 8: a break ending in 5 gives 3, an aligned one 0.
  const u32 pad = (0u - old) & 7u;
  // Comparing with the room left, rather than adding first, keeps a huge request from wrapping
  // into a small or negative increment for sbrk.
  if (bytes > kHeapEnd - old - pad) {
    errno = kErrorNoMemory;
    return nullptr;
  }
  if (GuestAddress(sbrk(static_cast<s32>(pad + bytes))) == 0xFFFFFFFFu) return nullptr;
  return GuestPointer<void>(old + pad);
}

s32 FUN_002c79e8(void (*action)()) {
  if (g_exit_count >= kExitListSize) return -1;
  g_exit_actions[g_exit_count++] = GuestAddress(reinterpret_cast<const void*>(action));
  return 0;
}

void RunExitList() {
  while (g_exit_count > 0) {
    // The entry leaves the list before its call, so an action may register another, which then
    // runs next.
    const u32 entry = g_exit_actions[--g_exit_count];
    reinterpret_cast<void (*)()>(static_cast<uintptr_t>(entry))();
  }
}

void ProgramExit(s32 status) { Platform::System::Exit(status); }

// An insertion sort: a stable order, element by element through a bounded buffer, so that any
// element size is sorted without an allocation.
extern "C" void qsort(void* base, size_t count, size_t size,
                      int (*compare)(const void*, const void*)) {
  constexpr size_t kChunk = 64;
  u8* bytes = static_cast<u8*>(base);
  for (size_t i = 1; i < count; ++i) {
    size_t j = i;
    // Elements before i are already in order. Only a strictly greater neighbour is swapped, which
    // keeps equal elements in their order.
    while (j > 0 && compare(bytes + (j - 1) * size, bytes + j * size) > 0) {
      u8* a = bytes + (j - 1) * size;
      u8* b = bytes + j * size;
      u8 swap[kChunk];
      // Swaps the two elements piece by piece: 150 bytes go as 64, 64 and 22.
      for (size_t k = 0; k < size; k += kChunk) {
        const size_t n = size - k < kChunk ? size - k : kChunk;
        memcpy(swap, a + k, n);
        memcpy(a + k, b + k, n);
        memcpy(b + k, swap, n);
      }
      --j;
    }
  }
}
