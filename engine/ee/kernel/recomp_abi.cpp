/*
 * Keeps the guest memory pointer used by the kernel model, and defines the fixed-result hooks and
 * globals for recompiled code.
 */
#include "engine/ee/kernel/recomp_abi.h"

#include <atomic>

namespace orvo::ee {
namespace {

std::atomic<FastMem*> g_memory{nullptr};

}  // namespace

// Pairs with the acquire load in Memory: a thread that sees the pointer also sees the set-up done
// before binding.
void RecompAbi::BindMemory(FastMem* memory) { g_memory.store(memory, std::memory_order_release); }

FastMem* RecompAbi::Memory() { return g_memory.load(std::memory_order_acquire); }

bool RecompAbi::HasMemory() { return Memory() != nullptr; }

void call_census_enter(uint32_t) {}
void call_census_exit() {}
uint32_t StreamPollCompleteMarker(uint32_t) { return 0; }
const void* GetPtcRecord(const char*) { return nullptr; }

}  // namespace orvo::ee

extern "C" {
std::ofstream g_logFile;
std::map<uint32_t, std::tuple<uint32_t, uint32_t, uint32_t, uint64_t>> g_alloc_live;
std::mutex g_alloc_live_mutex;
uint64_t g_alloc_trace_seq = 0;
uint32_t g_call_census_enabled = 0;
uint32_t g_pose_wb_count = 0;
uint32_t g_ring_watch_addr = 0;
void* g_vu0 = nullptr;
void* g_vu1 = nullptr;
}
