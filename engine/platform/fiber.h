// Cooperative fibers on one thread, over the system's user contexts. A fiber runs until it
// switches to another; nothing preempts it. A fiber body never returns: it parks by switching away
// for good and is destroyed from another fiber.
#pragma once

#include <cstddef>

namespace orvo::platform {

struct FiberRecord;
using Fiber = FiberRecord*;  // null: none

class FiberPosix {
 public:
  // The smallest stack a fiber gets; requests are raised to it, then rounded up to whole pages.
  static constexpr size_t kMinStack = 65536;

  // A new fiber, not started; null for a null entry or when the stack cannot be mapped.
  static Fiber Create(void (*entry)(void*), void* argument, size_t stack_size);
  // Runs `fiber` until something switches back; null or the running fiber returns at once.
  static void Switch(Fiber fiber);
  // The fiber running now; the thread's own record when no made fiber runs.
  static Fiber Current();
  // Frees a fiber made by Create (not while it runs). Null and thread records are left alone.
  static void Destroy(Fiber fiber);

  // The system page size, read once; a value below 1 counts as 16,384.
  static size_t PageSize();
  // The usable stack of a made fiber (0 for null or a thread's own record).
  static size_t StackSize(Fiber fiber);
  // The lowest address of the fiber's stack, above its guard page (null for a thread's record).
  static void* StackBase(Fiber fiber);
};

}  // namespace orvo::platform
