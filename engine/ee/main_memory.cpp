#include "engine/ee/main_memory.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Private anonymous pages: zero on first touch, so a fresh memory costs nothing until used, and
// clearing hands the pages back instead of writing 32 MiB of zeros. With guard pages the whole
// reservation is mapped inaccessible and without backing store, then the guest bytes opened.
namespace {
// A private anonymous mapping at kModuleBase when that range is free, else anywhere.
void* MapMemory(uint64_t bytes, int prot, int flags) {
  void* const want = reinterpret_cast<void*>(MainMemory::kModuleBase);
  void* map = mmap(want, bytes, prot, flags | MAP_FIXED_NOREPLACE, -1, 0);
  if (map == want) return map;
  // Taken (or a kernel without MAP_FIXED_NOREPLACE, which takes the address as a hint).
  if (map != MAP_FAILED) munmap(map, bytes);
  return mmap(nullptr, bytes, prot, flags, -1, 0);
}
}  // namespace

MainMemory::MainMemory() {
#if QR_MODULE_GUARD_PAGES
  void* map = MapMemory(kReservation, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE);
  if (map != MAP_FAILED && mprotect(map, kSize, PROT_READ | PROT_WRITE) != 0) {
    munmap(map, kReservation);
    map = MAP_FAILED;
  }
  if (map == MAP_FAILED) {
    std::fputs("[quillrun] fatal: cannot reserve the guest memory and its guard pages (8 GiB of "
               "address space)\n", stderr);
    std::abort();
  }
  begin_ = static_cast<uint8_t*>(map);
  end_ = begin_ + kSize;
  alloc_end_ = begin_ + kReservation;
#else
  void* map = MapMemory(kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS);
  begin_ = map != MAP_FAILED ? static_cast<uint8_t*>(map) : nullptr;
  if (begin_ == nullptr) {
    std::fputs("[quillrun] fatal: cannot allocate the 32 MiB guest memory\n", stderr);
    std::abort();
  }
  end_ = alloc_end_ = begin_ + kSize;
#endif
}

MainMemory::~MainMemory() { munmap(begin_, size_t(alloc_end_ - begin_)); }

// Written so that no length, however large, wraps the sum.
uint8_t* MainMemory::Pointer(uint32_t address, uint64_t length) {
  if (length > size() || address > size() - length) return nullptr;
  return begin_ + address;
}

const uint8_t* MainMemory::Pointer(uint32_t address, uint64_t length) const {
  if (length > size() || address > size() - length) return nullptr;
  return begin_ + address;
}

void MainMemory::Clear() {
  if (size() == 0) return;
  if (madvise(begin_, size(), MADV_DONTNEED) != 0) std::memset(begin_, 0, size());
}
