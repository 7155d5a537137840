// Framework fibers over getcontext / makecontext / swapcontext. Each fiber owns one private
// mapping: a guard page at the bottom (stacks grow down), then the stack.
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/platform/fiber.h"

namespace orvo::platform {

struct FiberRecord {
  ucontext_t context;
  void* map_base;     // null for a thread's own record
  size_t map_length;  // guard plus stack
  size_t guard_length;
  void (*entry)(void*);
  void* argument;
};

namespace {

thread_local FiberRecord* t_current = nullptr;

// The thread's own record, freed when the thread ends (nothing may switch to a thread's record
// from another thread, so nothing can use it afterwards).
struct OwnRecord {
  FiberRecord* record = nullptr;
  ~OwnRecord() {
    if (t_current == record) t_current = nullptr;
    std::free(record);
  }
};
thread_local OwnRecord t_own;

void Die(const char* line) {
  ssize_t ignored = ::write(STDERR_FILENO, line, std::strlen(line));
  (void)ignored;
  std::abort();
}

// Captures a context that is never resumed as captured: makecontext rewrites it, or a later
// swapcontext overwrites it before anything switches to it. Kept out of line so the callers are
// not returns-twice functions.
__attribute__((noinline)) int Capture(ucontext_t* context) { return ::getcontext(context); }

// makecontext passes int arguments: the record's address travels as two 32-bit halves.
void Trampoline(unsigned low, unsigned high) {
  auto* record = reinterpret_cast<FiberRecord*>((uintptr_t(high) << 16 << 16) | uintptr_t(low));
  record->entry(record->argument);
  Die("platform: fiber entry returned; a fiber body must park forever\n");
}

}  // namespace

size_t FiberPosix::PageSize() {
  static size_t page = [] {
    long v = ::sysconf(_SC_PAGESIZE);
    return v < 1 ? size_t(16384) : size_t(v);
  }();
  return page;
}

Fiber FiberPosix::Create(void (*entry)(void*), void* argument, size_t stack_size) {
  if (entry == nullptr) return nullptr;
  const size_t page = PageSize();
  size_t stack = stack_size < kMinStack ? kMinStack : stack_size;
  if (stack > SIZE_MAX - 2 * page) return nullptr;
  stack = (stack + page - 1) / page * page;
  const size_t length = page + stack;

  void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  if (::mprotect(base, page, PROT_NONE) != 0) {
    ::munmap(base, length);
    return nullptr;
  }
  auto* record = static_cast<FiberRecord*>(std::calloc(1, sizeof(FiberRecord)));
  if (record == nullptr) {
    ::munmap(base, length);
    return nullptr;
  }
  record->map_base = base;
  record->map_length = length;
  record->guard_length = page;
  record->entry = entry;
  record->argument = argument;
  if (Capture(&record->context) != 0) {
    ::munmap(base, length);
    std::free(record);
    return nullptr;
  }
  record->context.uc_stack.ss_sp = static_cast<char*>(base) + page;
  record->context.uc_stack.ss_size = stack;
  record->context.uc_link = nullptr;
  const uintptr_t address = reinterpret_cast<uintptr_t>(record);
  ::makecontext(&record->context, reinterpret_cast<void (*)()>(Trampoline), 2,
                unsigned(address & 0xffffffffu), unsigned((address >> 16 >> 16) & 0xffffffffu));
  return record;
}

Fiber FiberPosix::Current() {
  if (t_current == nullptr) {
    // Kept while the thread lives: the fibers it runs switch back to it.
    if (t_own.record == nullptr) {
      t_own.record = static_cast<FiberRecord*>(std::calloc(1, sizeof(FiberRecord)));
      if (t_own.record == nullptr || Capture(&t_own.record->context) != 0)
        Die("platform: getcontext failed for the host thread\n");
    }
    t_current = t_own.record;
  }
  return t_current;
}

void FiberPosix::Switch(Fiber target) {
  if (target == nullptr) return;
  FiberRecord* self = Current();
  if (target == self) return;
  t_current = target;
  if (::swapcontext(&self->context, &target->context) != 0)
    Die("platform: swapcontext failed\n");
  t_current = self;
}

void FiberPosix::Destroy(Fiber fiber) {
  if (fiber == nullptr || fiber->map_base == nullptr) return;
  ::munmap(fiber->map_base, fiber->map_length);
  std::free(fiber);
}

size_t FiberPosix::StackSize(Fiber fiber) {
  return (fiber && fiber->map_base) ? fiber->map_length - fiber->guard_length : 0;
}

void* FiberPosix::StackBase(Fiber fiber) {
  return (fiber && fiber->map_base) ? static_cast<char*>(fiber->map_base) + fiber->guard_length
                                    : nullptr;
}

}  // namespace orvo::platform
