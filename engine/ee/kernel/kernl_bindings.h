#pragma once
// The kernel library bindings beyond boot and timer: file I/O and SIF RPC (which would need the
// I/O processor, so they stop the guest thread with a reason naming what is missing), sbrk on the
// guest's program-break word, libscf (BCD and the local time from the real-time clock) and libdev.
//
// Threading: the host functions run on the guest thread that holds the run token.

#include <cstdint>

#include "engine/ee/emotion_engine_state.h"

namespace orvo {
class DerivedClocks;
}

namespace orvo::ee {

class SdkBindingManifest;

class KernlFileIo {
 public:
  static void Register(SdkBindingManifest& manifest);
  [[noreturn]] static void ParkIopDependent(EmotionEngineState& state);  // bound by no row
};

class KernlSifRpc {
 public:
  static constexpr int kFunctions = 26;
  static const char* const kNames[kFunctions];
  static void Register(SdkBindingManifest& manifest);
  [[noreturn]] static void Park(EmotionEngineState& state);  // "sif_rpc_absent" at ra
};

class KernlSbrk {
 public:
  static void Register(SdkBindingManifest& manifest);  // rebinds the "sbrk" row of the SIF group
  // Moves the break by a0 rounded up to 16: v0 the old break, or -1 past 32 MiB or on a carry.
  static void Sbrk(EmotionEngineState& state);
  static uint64_t Calls();
  static void ResetForTest();
};

void RegisterLibscfBindings(SdkBindingManifest& manifest);
void RegisterLibdevBindings(SdkBindingManifest& manifest);
// The clocks sceScfGetLocalTimefromRTC reads; null: the fixed instant 2005-06-15 12:00:00.
void SetLibscfClocks(const DerivedClocks* clocks);
// The libscf host functions, for their callers and tests.
void ScfToBcd(EmotionEngineState& state);
void ScfFromBcd(EmotionEngineState& state);
void ScfLocalTimeFromRtc(EmotionEngineState& state);

}  // namespace orvo::ee
