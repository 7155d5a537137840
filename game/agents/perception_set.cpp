/*
 * Keeps an agent's perceptions as parallel arrays that share one index, where an append stores the
 * descriptor's guest address and a search by kind reads the kind back through it. The weight and
 * switch operations go through that same search, and because an append refuses a kind already
 * present, the first match is the only one it can have made. AddPerception makes the agent's set
 * on demand, and FreePerceptions releases it and leaves the agent ready for a new one.
 */
#include "game/agents/perception_set.h"

#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/core/math/angles.h"
#include "game/instances/instance_node.h"
#include "game/libc/string.h"
#include "game/platform/ports.h"

u32 PerceptionCount(const PerceptionSet* set) {
  // Four bits can hold up to 15, so a word reading 12 is cut to 8 and the loops stay inside the
  // arrays.
  const u32 count = set->count & 15u;
  return count < kPerceptionEntries ? count : kPerceptionEntries;
}

s32 FindPerceptionKind(const PerceptionSet* set, u32 kind) {
  const u32 count = PerceptionCount(set);
  for (u32 i = 0; i < count; ++i) {
    const u32 entry = set->entries[i];
    // The zero test must come first, as the kind is read through the address.
    if (entry != 0 && (*GuestPointer<u32>(entry) & 7u) == kind) return static_cast<s32>(i);
  }
  return -1;
}

u32 HasPerceptionKind(const PerceptionSet* set, u32 kind) {
  return FindPerceptionKind(set, kind) >= 0 ? 1 : 0;
}

u32 PerceptionSlotOfKind(const PerceptionSet* set, u32 kind, s32* slot) {
  const s32 i = FindPerceptionKind(set, kind);
  if (i < 0) return 0;
  *slot = i;
  return 1;
}

u32 PerceptionKindWeight(const PerceptionSet* set, u32 kind, f32* weight) {
  const s32 i = FindPerceptionKind(set, kind);
  if (i < 0) return 0;
  *weight = set->values[i];
  return 1;
}

bool SetPerceptionKindWeight(PerceptionSet* set, u32 kind, f32 weight) {
  const s32 i = FindPerceptionKind(set, kind);
  if (i < 0) return false;
  set->values[i] = ClampFloat(weight, 0.0f, 1.0f);
  return true;
}

bool AddPerceptionKindWeight(PerceptionSet* set, u32 kind, f32 amount) {
  const s32 i = FindPerceptionKind(set, kind);
  if (i < 0) return false;
  // The sum is clamped, not the amount: 0.75 plus 0.5 stores 1, and 0.25 minus 0.5 stores 0.
  set->values[i] = ClampFloat(set->values[i] + amount, 0.0f, 1.0f);
  return true;
}

void DisablePerceptionKind(PerceptionSet* set, u32 kind) {
  const s32 i = FindPerceptionKind(set, kind);
  if (i >= 0) set->enabled[i] = 0;
}

void EnablePerceptionKind(PerceptionSet* set, u32 kind) {
  const s32 i = FindPerceptionKind(set, kind);
  if (i >= 0) set->enabled[i] = 1;
}

void InitPerceptionSet(PerceptionSet* set) {
  memset(set, 0, sizeof(PerceptionSet));
  // The memset has switched the entries off, and StepPerception would skip them.
  for (u8& on : set->enabled) on = 1;
  set->direction.w = 1.0f;
}

u32 AppendPerception(PerceptionSet* set, const u32* descriptor) {
  constexpr u32 kNotAdded = 255;
  const u32 count = PerceptionCount(set);
  if (count >= kPerceptionEntries || FindPerceptionKind(set, *descriptor & 7u) >= 0)
    return kNotAdded;
  // Only the address is kept; the entry's weight and update time stay as they were, 0 in a fresh
  // set.
  set->entries[count] = GuestAddress(descriptor);
  // Bits 4 and up are preserved. The count is at most 7 here, so adding 1 cannot carry out of the
  // low four bits.
  set->count = (set->count & ~15u) | (count + 1);
  return count + 1;
}

void AddPerception(InstanceNodeType0* agent, const u32* descriptor) {
  auto* set = GuestPointer<PerceptionSet>(agent->perception_set);
  if (set == nullptr) {
    set = static_cast<PerceptionSet*>(QR_ALLOCATE(sizeof(PerceptionSet), "AddPerception"));
    if (set == nullptr) return;
    InitPerceptionSet(set);
    agent->perception_set = GuestAddress(set);
  }
  AppendPerception(set, descriptor);
}
QR_RETAIL_PORT(0x0023e178, AddPerception);

void FreePerceptions(InstanceNodeType0* agent) {
  if (auto* set = GuestPointer<PerceptionSet>(agent->perception_set)) MemoryDeallocate_(set);
  agent->perception_set = 0;
}
QR_RETAIL_PORT(0x0023E238, FreePerceptions);
QR_RETAIL_PORT(0x0023FEA8, InitPerceptionSet);
QR_RETAIL_PORT(0x0023FE08, AppendPerception);
QR_RETAIL_PORT(0x002400F8, HasPerceptionKind);
QR_RETAIL_PORT(0x002400A0, PerceptionSlotOfKind);
QR_RETAIL_PORT(0x0023FFB0, PerceptionKindWeight);
QR_RETAIL_PORT(0x0023FF38, SetPerceptionKindWeight);
QR_RETAIL_PORT(0x00240010, AddPerceptionKindWeight);
QR_RETAIL_PORT(0x00240150, DisablePerceptionKind);
QR_RETAIL_PORT(0x002401C8, EnablePerceptionKind);
