// Allocations that may be refused. A full game heap answers 0, and guest address 0 is ordinary
// memory (the far end of the data stack), so every allocation in game/ goes through these: a
// refusal writes "[quillrun] <site>: the game heap is full" once per call site and hands the
// caller its 0, and the caller does its safe failure (nothing made, a 0, the record left as it
// was).
//
//   Pickup* p = QR_NEW(Pickup, "NewPickup");
//   if (p == nullptr) return nullptr;
//   void* table = QR_ALLOCATE(count * 16, "NewArray");
//   void* const blocks[] = {QR_NEW(Loader, "Site"), QR_NEW(Reader, "Site")};
//   if (!KeepAllOrFree(blocks, 2)) return nullptr;  // a record of several blocks: all or none
#pragma once

#include "game/core/heap.h"
#include "game/libc/string.h"
#include "game/platform/say.h"

// The site's notice, once; not again right after the same line (the blocks of one record).
inline void SayHeapFull(const char* line, bool* said) {
  static const char* last = nullptr;
  if (last != nullptr && strcmp(last, line) == 0) *said = true;
  if (!*said) last = line;
  SayOnce(line, said);
}

// MemoryAllocate(bytes), or 0 with the site's notice. Each call site has its own flag.
inline void* AllocateOrSay(u32 bytes, const char* line, bool* said) {
  void* block = MemoryAllocate(bytes);
  if (block == nullptr) SayHeapFull(line, said);
  return block;
}

// The same through the second operator (MemoryAllocate2).
inline void* Allocate2OrSay(u32 bytes, const char* line, bool* said) {
  void* block = MemoryAllocate2(bytes);
  if (block == nullptr) SayHeapFull(line, said);
  return block;
}

// The block zero-filled (a 0 passed through): ZeroFilled(QR_NEW(Record, "Site")).
template <typename T>
T* ZeroFilled(T* block, u32 bytes = sizeof(T)) {
  if (block != nullptr) memset(block, 0, bytes);
  return block;
}

// MemoryAllocateAligned on the game heap (freed through FreeMemory).
inline void* AllocateAlignedOrSay(u32 bytes, u32 alignment, const char* line, bool* said) {
  void* block = MemoryAllocateAligned(GetHeapManager_(), bytes, alignment);
  if (block == nullptr) SayHeapFull(line, said);
  return block;
}

// For a record made of several blocks: true when every one was had, else frees those that were
// (nothing is made).
[[nodiscard]] inline bool KeepAllOrFree(void* const* blocks, u32 count) {
  bool all = true;
  for (u32 i = 0; i < count; ++i) all = all && blocks[i] != nullptr;
  if (all) return true;
  for (u32 i = 0; i < count; ++i) {
    if (blocks[i] != nullptr) MemoryDeallocate2_(blocks[i]);
  }
  return false;
}

#define QR_ALLOC_SITE_FLAG_() ([]() -> bool* { static bool said_ = false; return &said_; }())
#define QR_ALLOCATE(bytes, site) \
  AllocateOrSay((bytes), "[quillrun] " site ": the game heap is full\n", QR_ALLOC_SITE_FLAG_())
#define QR_ALLOCATE2(bytes, site) \
  Allocate2OrSay((bytes), "[quillrun] " site ": the game heap is full\n", QR_ALLOC_SITE_FLAG_())
#define QR_ALLOCATE_ALIGNED(bytes, alignment, site)                                          \
  AllocateAlignedOrSay((bytes), (alignment), "[quillrun] " site ": the game heap is full\n", \
                       QR_ALLOC_SITE_FLAG_())
#define QR_NEW(T, site) static_cast<T*>(QR_ALLOCATE(sizeof(T), site))
