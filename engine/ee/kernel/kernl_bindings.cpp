/*
 * Binds guest library names to host handlers in an SdkBindingManifest. The handlers are of three
 * sorts: those that park the calling thread through GuestPark with a reason word, ReturnZero,
 * which only puts 0 in v0, and a few that do real work, namely the heap break, BCD conversion and
 * the clock read. Sbrk and the clock read reach guest memory through RecompAbi::Memory. Sbrk also
 * needs BootEnv to hold the address of the break word before guest code calls it.
 */
#include "engine/ee/kernel/kernl_bindings.h"

#include <atomic>

#include "engine/ee/emu_domain.h"
#include "engine/ee/kernel/boot_env.h"
#include "engine/ee/kernel/guest_park.h"
#include "engine/ee/kernel/recomp_abi.h"
#include "engine/ee/kernel/sdk_binding_manifest.h"

namespace orvo::ee {
namespace {

using S = EmotionEngineState;

constexpr char kKernel[] = "libkernl.a";

std::atomic<uint64_t> g_sbrk_calls{0};
// Borrowed, not owned: the clocks must outlive their use here or be replaced through
// SetLibscfClocks first.
std::atomic<const DerivedClocks*> g_libscf_clocks{nullptr};

void ReturnZero(EmotionEngineState& state) { state.SetSigned(S::kV0, 0); }

[[noreturn]] void ParkOpen(EmotionEngineState& s) { GuestPark::Forever("iop_dependent", s.pc, "libkernl.a sceOpen"); }
[[noreturn]] void ParkClose(EmotionEngineState& s) { GuestPark::Forever("iop_dependent", s.pc, "libkernl.a sceClose"); }
[[noreturn]] void ParkWrite(EmotionEngineState& s) { GuestPark::Forever("iop_dependent", s.pc, "libkernl.a write"); }
[[noreturn]] void ParkGetIob(EmotionEngineState& s) { GuestPark::Forever("iop_dependent", s.pc, "libkernl.a get_iob"); }

}  // namespace

// The list must have exactly kFunctions entries: more do not compile, and fewer leave null
// pointers at the end, which Register would then pass on as names.
const char* const KernlSifRpc::kNames[kFunctions] = {
    "sceSifInitRpc", "sceSifInitCmd", "sceSifBindRpc", "sceSifCallRpc", "sceSifCheckStatRpc", "sceSifRegisterRpc",
    "sceSifSetRpcQueue", "sceSifGetNextRequest", "sceSifRpcLoop", "sceSifAddCmdHandler", "sceSifLoadModule",
    "_sceSifLoadModule", "_lf_bind", "sceSifInitIopHeap", "sceSifAllocIopHeap", "sceSifFreeIopHeap",
    "sceSifFreeSysMemory", "sceSifWriteBackDCache", "SetT2", "sbrk", "kFindAddress", "kCopy", "InitExecPS2",
    "PatchIsNeeded", "iGetTimerSystemTime", "SetNextComp",
};

void KernlFileIo::Register(SdkBindingManifest& manifest) {
  manifest.Register(kKernel, "sceOpen", &ParkOpen);
  manifest.Register(kKernel, "sceClose", &ParkClose);
  manifest.Register(kKernel, "write", &ParkWrite);
  manifest.Register(kKernel, "get_iob", &ParkGetIob);
  for (const char* name : {"sceFsInit", "sceFsReset", "_sceFsWaitS", "_sceFsSemInit", "_sceFsIobSemaMK",
                           "sceFsSifCallRpc"}) {
    manifest.Register(kKernel, name, &ReturnZero);
  }
}

// Gives the same reason word as the four named handlers, but no detail to tell which function was
// called.
void KernlFileIo::ParkIopDependent(EmotionEngineState& state) {
  GuestPark::Forever("iop_dependent", state.pc, nullptr);
}

void KernlSifRpc::Register(SdkBindingManifest& manifest) {
  for (const char* name : kNames) manifest.Register(kKernel, name, &KernlSifRpc::Park);
}

// One handler serves all the names, so it reports the return address: the record then shows where
// the guest made the call.
void KernlSifRpc::Park(EmotionEngineState& state) {
  GuestPark::Forever("sif_rpc_absent", state.Low(S::kRa), nullptr);
}

// sbrk is also in kNames, where it is bound to Park; Rebind puts the working handler in its place.
void KernlSbrk::Register(SdkBindingManifest& manifest) { manifest.Rebind(kKernel, "sbrk", &KernlSbrk::Sbrk); }

void KernlSbrk::Sbrk(EmotionEngineState& state) {
  g_sbrk_calls.fetch_add(1);
  const uint32_t break_word = BootEnv::Instance().break_word_address;
  if (break_word == 0) GuestPark::Forever("sbrk_no_break_word", state.Low(S::kRa), nullptr);
  // Rounds up to 16: 1 becomes 16, 20 becomes 32, and 0 stays 0, which just reads the current
  // break. An increment of -16 becomes 0xFFFFFFF0 and is refused below for any break of 16 or
  // more.
  const uint32_t increment = (state.Low(S::kA0) + 15u) & ~15u;
  FastMem* mem = RecompAbi::Memory();
  const uint32_t old = mem != nullptr ? mem->Read32(break_word) : 0;
  // Added in 64 bits so that a sum past 32 bits is caught and not wrapped to a low address. A
  // break exactly at kRamEnd is allowed; a refusal returns -1 and leaves the break word as it was.
  const uint64_t moved = uint64_t(old) + increment;
  if (moved > 0xFFFFFFFFull || moved > BootEnv::kRamEnd) {
    state.SetSigned(S::kV0, -1);
    return;
  }
  if (mem != nullptr) mem->Write32(break_word, uint32_t(moved));
  // The caller gets the old break, which is the start of the block it has just gained.
  state.SetLo64(S::kV0, old);
}

uint64_t KernlSbrk::Calls() { return g_sbrk_calls.load(); }
void KernlSbrk::ResetForTest() { g_sbrk_calls.store(0); }

void SetLibscfClocks(const DerivedClocks* clocks) { g_libscf_clocks.store(clocks); }

void ScfToBcd(EmotionEngineState& state) {
  // Only the last two decimal digits survive: 1234 gives 34, then 3 * 16 + 4 = 52, which is 0x34.
  const uint32_t low_digits = state.Low(S::kA0) % 100;
  state.SetSigned(S::kV0, int32_t((low_digits / 10) * 16 + low_digits % 10));
}

void ScfFromBcd(EmotionEngineState& state) {
  const uint32_t a0 = state.Low(S::kA0);
  // Uses the low eight bits and does not check the digits: 0x59 gives 59, and 0x1F gives 10 + 15 =
  // 25.
  state.SetSigned(S::kV0, int32_t(((a0 >> 4) & 15) * 10 + (a0 & 15)));
}

void ScfLocalTimeFromRtc(EmotionEngineState& state) {
  const uint32_t out = state.Low(S::kA0);
  // A null output address writes nothing, and the call still returns 0.
  if (out != 0) {
    const DerivedClocks* clocks = g_libscf_clocks.load();
    // With no clocks set, each call reports the same fixed moment, kRtcEpoch. The year byte below
    // works because 2048 is a multiple of 256: 2005 + 48 = 2053, which leaves 5.
    const CivilTime t = clocks != nullptr ? clocks->Rtc() : DerivedClocks::EpochToCivil(DerivedClocks::kRtcEpoch);
    // Plain numbers, not BCD; the year as years since 2000 for 2000 to 2255.
    const uint8_t bytes[6] = {uint8_t(t.second), uint8_t(t.minute), uint8_t(t.hour),
                              uint8_t(t.day),    uint8_t(t.month),  uint8_t((t.year + 48) % 256)};
    if (FastMem* mem = RecompAbi::Memory()) {
      for (uint32_t i = 0; i < 6; ++i) mem->Write8(out + i, bytes[i]);
    }
  }
  state.SetSigned(S::kV0, 0);
}

void RegisterLibscfBindings(SdkBindingManifest& manifest) {
  manifest.Register("libscf.a", "tobcd", &ScfToBcd);
  manifest.Register("libscf.a", "frombcd", &ScfFromBcd);
  // These answer 0 whatever their arguments are, and write nothing to guest memory.
  for (const char* name : {"IsT10K", "GetRomName", "AdjustTime", "sceScfGetSummerTime", "sceScfGetTimeZone"}) {
    manifest.Register("libscf.a", name, &ReturnZero);
  }
  manifest.Register("libscf.a", "sceScfGetLocalTimefromRTC", &ScfLocalTimeFromRtc);
}

void RegisterLibdevBindings(SdkBindingManifest& manifest) {
  // No VIF or VU state changes here: the guest is only told 0.
  for (const char* name : {"sceDevVif0Reset", "sceDevVif1Reset", "sceDevVu0Reset", "sceDevVu1Reset"}) {
    manifest.Register("libdev.a", name, &ReturnZero);
  }
}

}  // namespace orvo::ee
