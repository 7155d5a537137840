// Allocations that may be refused. A full game heap answers 0, and guest address 0 is ordinary
// memory (the far end of the data stack), so every allocation in game/ goes through these: a
// refusal writes "[quillrun] <site>: the game heap is full" once per call site and hands the
// caller its 0, and the caller does its safe failure (nothing made, a 0, the record left as it was).
//
//   Pickup* p = QR_NEW(Pickup, "NewPickup");
//   if (p == nullptr) return nullptr;
//   void* table = QR_ALLOCATE(count * 16, "NewArray");
#pragma once

#include "game/core/heap.h"
#include "game/platform/say.h"

// MemoryAllocate(bytes), or 0 with the site's notice. Each call site has its own flag.
inline void* AllocateOrSay(u32 bytes, const char* line, bool* said) {
  void* block = MemoryAllocate(bytes);
  if (block == nullptr) SayOnce(line, said);
  return block;
}

// The same through the second operator (MemoryAllocate2).
inline void* Allocate2OrSay(u32 bytes, const char* line, bool* said) {
  void* block = MemoryAllocate2(bytes);
  if (block == nullptr) SayOnce(line, said);
  return block;
}

#define QR_ALLOC_SITE_FLAG_() ([]() -> bool* { static bool said_ = false; return &said_; }())
#define QR_ALLOCATE(bytes, site) \
  AllocateOrSay((bytes), "[quillrun] " site ": the game heap is full\n", QR_ALLOC_SITE_FLAG_())
#define QR_ALLOCATE2(bytes, site) \
  Allocate2OrSay((bytes), "[quillrun] " site ": the game heap is full\n", QR_ALLOC_SITE_FLAG_())
#define QR_NEW(T, site) static_cast<T*>(QR_ALLOCATE(sizeof(T), site))
