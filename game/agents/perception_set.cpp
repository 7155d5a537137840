#include "game/agents/perception_set.h"

#include "game/core/math/angles.h"

u32 PerceptionCount(const PerceptionSet* set) {
  const u32 count = set->count & 15u;
  return count < kPerceptionEntries ? count : kPerceptionEntries;
}

s32 FindPerceptionKind(const PerceptionSet* set, u32 kind) {
  const u32 count = PerceptionCount(set);
  for (u32 i = 0; i < count; ++i) {
    const u32 entry = set->entries[i];
    if (entry != 0 && (*GuestPointer<u32>(entry) & 7u) == kind) return static_cast<s32>(i);
  }
  return -1;
}

bool SetPerceptionKindWeight(PerceptionSet* set, u32 kind, f32 weight) {
  const s32 i = FindPerceptionKind(set, kind);
  if (i < 0) return false;
  set->values[i] = ClampFloat(weight, 0.0f, 1.0f);
  return true;
}

void AddPerceptionKindWeight(PerceptionSet* set, u32 kind, f32 amount) {
  const s32 i = FindPerceptionKind(set, kind);
  if (i >= 0) set->values[i] = ClampFloat(set->values[i] + amount, 0.0f, 1.0f);
}

void DisablePerceptionKind(PerceptionSet* set, u32 kind) {
  const s32 i = FindPerceptionKind(set, kind);
  if (i >= 0) set->enabled[i] = 0;
}

void EnablePerceptionKind(PerceptionSet* set, u32 kind) {
  const s32 i = FindPerceptionKind(set, kind);
  if (i >= 0) set->enabled[i] = 1;
}
