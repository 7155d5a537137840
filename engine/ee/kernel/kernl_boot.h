#pragma once
// KernlBoot: the main-thread and heap set-up the guest reaches through system calls 60 to 62, and
// the boot group of the kernel library bindings (TLB and system set-up with nothing to do on the
// host, the interrupt-enable pair, StartThread through the system call).
//
// Threading: called on the guest thread that holds the run token; the heap values have no lock.

#include <cstdint>

#include "engine/ee/emotion_engine_state.h"

namespace orvo::ee {

class SdkBindingManifest;

class KernlBoot {
 public:
  static constexpr uint32_t kDefaultHeapBase = 0x400000;
  static constexpr uint32_t kEndOfHeap = 0x2000000;

  // Adopts the calling host thread as guest thread 1 when it runs none, fills its record, sets
  // gp and sp, writes the argument block (unless args is 0 or 0xFFFFFFFF); the stack pointer.
  static uint32_t InitMainThread(uint32_t gp, uint32_t stack, int32_t size, uint32_t args, int32_t entry,
                                 EmotionEngineState& state);
  // The heap end, or 0 when it is not above the base (then the break word is left alone).
  static uint32_t InitHeap(uint32_t base, int32_t size, EmotionEngineState& state);
  static uint32_t EndOfHeap() { return kEndOfHeap; }
  static uint32_t HeapBase();
  static uint32_t HeapEnd();
  static void ResetForTest();

  static void Register(SdkBindingManifest& manifest);
  static void InitTLB(EmotionEngineState& state);  // v0 = 0
  // sp and ra (whole) from the current guest thread's live registers when they are another
  // record; then pc = ra.
  static void ContextRestore(EmotionEngineState& state);
};

}  // namespace orvo::ee
