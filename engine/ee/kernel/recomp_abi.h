#pragma once
// RecompAbi: the guest memory (FastMem) the kernel model reads and writes, bound once by the host
// that creates it, before any guest code runs; and the small interface recompiled code links
// against: hooks with fixed results and the process-wide globals built at start.
//
// The game program never binds it: the kernel model writes fixed low addresses of its memory
// (custom system-call vectors, the heap), which in the game module's memory belong to others.
// Until bound, every kernel access reads 0 and drops writes, and the C-library bindings decline.

#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <tuple>

#include "engine/ee/kernel/address_map.h"

namespace orvo::ee {

class RecompAbi {
 public:
  static void BindMemory(FastMem* memory);  // null unbinds
  static FastMem* Memory();                  // null before binding
  static bool HasMemory();
};

// Recompiled code may call these; they do nothing, return 0 and return null.
void call_census_enter(uint32_t site);
void call_census_exit();
uint32_t StreamPollCompleteMarker(uint32_t marker);
const void* GetPtcRecord(const char* name);

}  // namespace orvo::ee

// Globals of the recompiled-code interface, under plain names. Nothing in the framework reads or
// writes them.
extern "C" {
extern std::ofstream g_logFile;
extern std::map<uint32_t, std::tuple<uint32_t, uint32_t, uint32_t, uint64_t>> g_alloc_live;
extern std::mutex g_alloc_live_mutex;
extern uint64_t g_alloc_trace_seq;
extern uint32_t g_call_census_enabled;
extern uint32_t g_pose_wb_count;
extern uint32_t g_ring_watch_addr;
extern void* g_vu0;
extern void* g_vu1;
}
