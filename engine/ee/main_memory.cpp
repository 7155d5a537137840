#include "engine/ee/main_memory.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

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

// The guest bytes of the memory at kModuleBase: one memory file mapped at the base and again
// kMirror above it, so that an address sum the module code forms in 64 bits past 2^32 reads the
// bytes its wrapped 32-bit sum names. False when the file or a mapping could not be made.
// `copy`, when given, is the bytes the file starts with.
bool MapMirrored(uint8_t* begin, const uint8_t* copy = nullptr) {
  const int fd = memfd_create("qr-guest-memory", MFD_CLOEXEC);
  if (fd < 0) return false;
  bool mapped = ftruncate(fd, MainMemory::kSize) == 0;
  for (uint64_t done = 0; mapped && copy != nullptr && done < MainMemory::kSize;) {
    const ssize_t n = pwrite(fd, copy + done, MainMemory::kSize - done, off_t(done));
    mapped = n > 0;
    done += mapped ? uint64_t(n) : 0;
  }
  for (uint64_t at : {uint64_t(0), MainMemory::kMirror}) {
    mapped = mapped && mmap(begin + at, MainMemory::kSize, PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_FIXED, fd, 0) == begin + at;
  }
  close(fd);
  return mapped;
}

// A forked child (a death test's, a helper's before its exec) would share the mirrored memory's
// file with its parent: it gets a file of its own holding the same bytes, as private pages would.
std::atomic<MainMemory*> g_mirrored{nullptr};
void OwnMirrorInChild() {
  MainMemory* memory = g_mirrored.load();
  if (memory == nullptr) return;
  void* copy = mmap(nullptr, MainMemory::kSize, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  const bool made = copy != MAP_FAILED &&
                    (std::memcpy(copy, memory->begin(), MainMemory::kSize),
                     MapMirrored(memory->begin(), static_cast<const uint8_t*>(copy)));
  if (copy != MAP_FAILED) munmap(copy, MainMemory::kSize);
  if (!made) {
    std::fputs("[quillrun] fatal: a forked process cannot copy the guest memory\n", stderr);
    std::abort();
  }
}
}  // namespace

MainMemory::MainMemory() {
#if QR_MODULE_GUARD_PAGES
  void* map = MapMemory(kReservation, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE);
  if (map != MAP_FAILED) {
    // The memory at the module's base is mirrored (module code addresses it as a constant plus a
    // 64-bit sum); any other is private pages.
    uint8_t* const at = static_cast<uint8_t*>(map);
    mirrored_ = uintptr_t(map) == kModuleBase && MapMirrored(at);
    if (mirrored_) {
      static const bool registered = pthread_atfork(nullptr, nullptr, &OwnMirrorInChild) == 0;
      (void)registered;
      g_mirrored.store(this);
    }
    if (!mirrored_ && mprotect(map, kSize, PROT_READ | PROT_WRITE) != 0) {
      munmap(map, kReservation);
      map = MAP_FAILED;
    }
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

MainMemory::~MainMemory() {
  MainMemory* self = this;
  g_mirrored.compare_exchange_strong(self, nullptr);
  munmap(begin_, size_t(alloc_end_ - begin_));
}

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
  // A mirrored memory's pages belong to its file: they are given back by removing them from it.
  if (madvise(begin_, size(), mirrored_ ? MADV_REMOVE : MADV_DONTNEED) != 0) {
    std::memset(begin_, 0, size());
  }
}
