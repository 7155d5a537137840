// Counted references: one 8-byte ReferenceRecord per referred object, shared by all its holders (a
// holder is a word pointing at the record, or null). The record's 24-bit count is its holders;
// with Owning set the last holder destroys the object, and an object destroyed first clears the
// record's target, so holders see null. Instance contexts (non-owning records) and event callers
// (owning records) are referred to so. Also the 32-holder ReferenceSet and the growable
// ReferenceArray. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct InstanceContext;

struct ReferenceRecord {
  void* target;     // null once the object is destroyed
  u32 count_flags;  // bits 0-23 holders, bit 24 Owning, bits 25-31 kept
};
static_assert(sizeof(ReferenceRecord) == 8);

inline constexpr u32 kReferenceCountMask = 0x00FFFFFFu;
inline constexpr u32 kReferenceOwning = 0x01000000u;

// The target of a holder's record, or null (no record, or the object is gone).
inline void* HolderTarget(ReferenceRecord* const* holder) {
  return *holder != nullptr ? (*holder)->target : nullptr;
}

// The record an object keeps in its word `record` (made on first use: target the object, count 0,
// not owning) with one more holder.
ReferenceRecord* AddRecordReference(ReferenceRecord** record, void* target);
// The context's record (made on first use: target the context, count 0, not owning) with one more
// holder; the caller stores it in its holder.
ReferenceRecord* AddReference(InstanceContext* context);
// Drops a holder's reference to an instance context; a null holder does nothing. The holder ends
// null when the record went, else keeps pointing at it (callers discard or overwrite it).
void RemoveReference(ReferenceRecord** holder);
// The same for a holder of an event caller (record in the caller's first word, its table at +16).
void ReleaseEventCaller(ReferenceRecord** holder);
// One more holder of `record` (none for null).
void CountReference(ReferenceRecord* record);
// Counted assignment of a context holder: counts `source`, releases what `holder` held, stores it.
void AssignReference(ReferenceRecord** holder, ReferenceRecord* source);

// 32 holders released together.
struct ReferenceSet {
  u32 count;
  ReferenceRecord* holders[32];

  // Retail 0x001F4BC0.
  static ReferenceSet* Construct(ReferenceSet* set, InstanceContext* instance);

  // Retail 0x001F5FA8.
  static void Sort(ReferenceSet* set);
};
static_assert(sizeof(ReferenceSet) == 132);

// RemoveReference on all 32 holders, from the last to the first, whatever the count says.
void ReleaseAll(ReferenceSet* set);
// An empty set (count 0, every holder null).
ReferenceSet* InitReferenceSet(ReferenceSet* set);
// ReleaseAll, then the set freed when bit 0 of `flags` is set.
void DestroyReferenceSet(ReferenceSet* set, u32 flags);
// The target's count becomes the source's (at most 32); each holder below it that differs takes a
// counted copy of the source's. Holders from the count on are left as they are.
ReferenceSet* AssignReferenceSet(ReferenceSet* target, const ReferenceSet* source);

// A growable array of context holders: an array block (16-byte header whose first word is the
// capacity) of `capacity` holders, `count` of them in use.
struct ReferenceArray {
  ReferenceRecord** elements;
  u32 count;
  u32 capacity;
  u32 grow_step;
};
static_assert(sizeof(ReferenceArray) == 16);

// Makes an empty array with room for `capacity` holders growing by `grow_step` (room for none when
// the heap is full).
void InitReferenceArray(ReferenceArray* array, u32 capacity, u32 grow_step);
// Appends a counted copy of the reference in `holder` (growing the block when full), then releases
// `holder` itself (the argument is passed by value); answers the new element's index. When the heap
// cannot grow the block, `holder` is released, nothing is appended and the answer is `count`.
u32 PushReference(ReferenceArray* array, ReferenceRecord** holder);

// Puts the context on the moved-contexts list once (guarded by its OnMovedList flag).
void CreateContextRef(InstanceContext* context);
