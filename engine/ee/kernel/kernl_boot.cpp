/*
 * Sets up the guest's main thread and heap and supplies small boot-time library functions.
 * InitMainThread fills the thread record, sets sp and gp and presets the heap bounds; InitHeap,
 * called afterwards, may replace those bounds and hands the current sp to HeapLimit, so the order
 * matters. The two bounds are the state shared by both calls and read back through HeapBase and
 * HeapEnd.
 */
#include "engine/ee/kernel/kernl_boot.h"

#include <atomic>

#include "engine/ee/kernel/boot_env.h"
#include "engine/ee/kernel/recomp_abi.h"
#include "engine/ee/kernel/sdk_binding_manifest.h"
#include "engine/ee/kernel/syscall_table.h"
#include "engine/ee/kernel/thread_manager.h"

namespace orvo::ee {
namespace {

using S = EmotionEngineState;

// Zero means that no base has been chosen yet; InitHeap tests for it before taking the boot
// environment's default.
std::atomic<uint32_t> g_heap_base{0};
std::atomic<uint32_t> g_heap_end{0};

constexpr char kLibrary[] = "libkernl.a";

void ReturnZero(EmotionEngineState& state) { state.SetSigned(S::kV0, 0); }
void ReturnOne(EmotionEngineState& state) { state.SetSigned(S::kV0, 1); }

void EnableInterrupts(EmotionEngineState& state) {
  state.cop0[S::kStatus] |= 1u;
  state.SetSigned(S::kV0, 0);
}

void DisableInterrupts(EmotionEngineState& state) {
  // The old enable bit must be read before it is cleared. With a status of 0x10001 the guest gets
  // 1 and the status becomes 0x10000; a second call returns 0.
  state.SetSigned(S::kV0, int32_t(state.cop0[S::kStatus] & 1u));
  state.cop0[S::kStatus] &= ~1u;
}

// Goes through system call 34, so the library entry and the direct call share one implementation.
void StartThreadCall(EmotionEngineState& state) { SyscallTable::Instance().Dispatch(34, state); }

}  // namespace

uint32_t KernlBoot::InitMainThread(uint32_t gp, uint32_t stack, int32_t size, uint32_t args, int32_t,
                                   EmotionEngineState& state) {
  const uint32_t sp = BootEnv::MainThreadSp(stack, size);
  ThreadManager& threads = ThreadManager::Instance();
  ThreadRef record = threads.Current();
  if (!record) record = threads.AdoptCurrentThread(ThreadManager::kBootTid, 0);
  if (record) {
    std::lock_guard<std::mutex> lock(record->lock);
    record->status = ThreadInfo::kRun;
    record->entry = state.pc;
    record->stack = BootEnv::MainThreadStackBase(stack, size);
    record->stack_size = uint32_t(size);
    record->gp = gp;
    record->init_priority = record->priority = 0;
  }
  // Provisional bounds, from 0x400000 up to the new stack pointer, until InitHeap runs.
  g_heap_base.store(kDefaultHeapBase);
  g_heap_end.store(sp);
  state.SetLow(S::kGp, gp);
  state.SetLow(S::kSp, sp);
  if (args != 0 && args != 0xFFFFFFFFu) BootEnv::Instance().WriteArgv(args);
  return sp;
}

uint32_t KernlBoot::InitHeap(uint32_t base, int32_t size, EmotionEngineState& state) {
  const BootEnv& env = BootEnv::Instance();
  // A base of 0xFFFFFFFF keeps the one already stored, which is 0x400000 after InitMainThread.
  if (base != 0xFFFFFFFFu) {
    g_heap_base.store(base);
  } else if (g_heap_base.load() == 0) {
    g_heap_base.store(env.default_heap_base);
  }
  const uint32_t heap_base = g_heap_base.load();
  const uint32_t heap_end = env.HeapLimit(heap_base, size, state.Low(S::kSp));
  g_heap_end.store(heap_end);
  if (heap_end <= heap_base) return 0;
  // sbrk continues from this word, so it has to start at the heap base. An address of zero means
  // there is no word to seed.
  if (env.break_word_address != 0) {
    if (FastMem* mem = RecompAbi::Memory()) mem->Write32(env.break_word_address, heap_base);
  }
  return heap_end;
}

uint32_t KernlBoot::HeapBase() { return g_heap_base.load(); }
uint32_t KernlBoot::HeapEnd() { return g_heap_end.load(); }

void KernlBoot::ResetForTest() {
  g_heap_base.store(0);
  g_heap_end.store(0);
}

void KernlBoot::InitTLB(EmotionEngineState& state) { state.SetSigned(S::kV0, 0); }

void KernlBoot::ContextRestore(EmotionEngineState& state) {
  if (ThreadRef record = ThreadManager::Instance().Current()) {
    std::lock_guard<std::mutex> lock(record->lock);
    if (record->context != nullptr && record->context != &state) {
      state.gpr[S::kSp] = record->context->gpr[S::kSp];
      state.gpr[S::kRa] = record->context->gpr[S::kRa];
    }
  }
  // Read after the copy above, so control goes to the restored ra.
  state.pc = state.Low(S::kRa);
}

void KernlBoot::Register(SdkBindingManifest& manifest) {
  for (const char* name : {"InitTLB", "InitTLB32MB"}) manifest.Register(kLibrary, name, &KernlBoot::InitTLB);
  for (const char* name : {"InitTLBFunctions", "InitThread", "InitAlarm", "_InitSys", "InitSystemCallTableAddress",
                           "supplement_crt0", "_sceIDC", "sceSifInitRebootNotify"}) {
    manifest.Register(kLibrary, name, &ReturnZero);
  }
  manifest.Register(kLibrary, "EIntr", &EnableInterrupts);
  manifest.Register(kLibrary, "DIntr", &DisableInterrupts);
  manifest.Register(kLibrary, "StartThread", &StartThreadCall);
  for (const char* name : {"sceSifRebootIop", "sceSifSyncIop"}) manifest.Register(kLibrary, name, &ReturnOne);
}

}  // namespace orvo::ee
