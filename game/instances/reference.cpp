#include "game/instances/reference.h"

#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/libc/new.h"
#include "game/platform/ports.h"

namespace {

// Where a kind of referred object keeps its own record, and its class table word.
struct TargetKind {
  u32 record_word;
  u32 table_word;
};
constexpr TargetKind kContextTarget = {offsetof(InstanceContext, reference),
                                       offsetof(InstanceContext, table)};
constexpr TargetKind kEventTarget = {0, 16};

u32 Count(const ReferenceRecord* r) { return r->count_flags & kReferenceCountMask; }
bool Owning(const ReferenceRecord* r) { return (r->count_flags & kReferenceOwning) != 0; }
void SetCount(ReferenceRecord* r, u32 n) {
  r->count_flags = (r->count_flags & ~kReferenceCountMask) | (n & kReferenceCountMask);
}
ReferenceRecord*& RecordOf(void* object, const TargetKind& kind) {
  return *GuestPointer<ReferenceRecord*>(GuestAddress(object) + kind.record_word);
}
// The deleting destructor (slot 1) with flag 3.
void DestroyTarget(void* object, const TargetKind& kind) {
  CallClassTableAt(object, kind.table_word, kDestructorSlot, 3u);
}

void Release(ReferenceRecord** holder, const TargetKind& kind) {
  ReferenceRecord* record = *holder;
  if (record == nullptr) return;
  u32 n = (Count(record) - 1) & kReferenceCountMask;
  SetCount(record, n);
  if (Owning(record) && n == 0) {
    if (record->target != nullptr) {
      DestroyTarget(record->target, kind);
      n = Count(record);  // the destructor may have taken or dropped references to itself
    }
    record->target = nullptr;
  }
  if (n != 0) return;
  record = *holder;
  if (record->target != nullptr) {
    // A record without Owning whose object lives on: the object loses its record.
    void* object = record->target;
    ReferenceRecord* own = RecordOf(object, kind);
    if (own != nullptr) {
      bool destroyed = false;
      if (Owning(own) && own->target != nullptr) {
        void* target = own->target;
        own->target = nullptr;
        DestroyTarget(target, kind);
        destroyed = true;
      }
      if (!destroyed) RecordOf(object, kind) = nullptr;
      if (own != record) MemoryDeallocate2_(own);
    }
  }
  MemoryDeallocate2_(record);
  *holder = nullptr;
}

}  // namespace

ReferenceRecord* AddRecordReference(ReferenceRecord** record, void* target) {
  if (*record == nullptr) {
    *record = QR_NEW(ReferenceRecord, "AddRecordReference");
    if (*record == nullptr) return nullptr;  // no reference: holders of null hold nothing
    (*record)->target = target;
    (*record)->count_flags = 0;
  }
  CountReference(*record);
  return *record;
}

ReferenceRecord* AddReference(InstanceContext* context) {
  return AddRecordReference(&context->reference, context);
}

void RemoveReference(ReferenceRecord** holder) { Release(holder, kContextTarget); }

void ReleaseEventCaller(ReferenceRecord** holder) { Release(holder, kEventTarget); }

void CountReference(ReferenceRecord* record) {
  if (record != nullptr) SetCount(record, Count(record) + 1);
}

void AssignReference(ReferenceRecord** holder, ReferenceRecord* source) {
  CountReference(source);  // first, so that assigning a holder its own record keeps it
  RemoveReference(holder);
  *holder = source;
}

void ReleaseAll(ReferenceSet* set) {
  for (u32 i = 32; i-- > 0;) RemoveReference(&set->holders[i]);
}

ReferenceSet* InitReferenceSet(ReferenceSet* set) {
  set->count = 0;
  for (ReferenceRecord*& h : set->holders) h = nullptr;
  return set;
}

void DestroyReferenceSet(ReferenceSet* set, u32 flags) {
  ReleaseAll(set);
  if ((flags & 1u) != 0) MemoryDeallocate2_(set);
}

// A count past the 32 holders (a damaged set) copies only the holders there are.
ReferenceSet* AssignReferenceSet(ReferenceSet* target, const ReferenceSet* source) {
  target->count = source->count;
  const u32 n = source->count < 32 ? source->count : 32;
  for (u32 i = 0; i < n; ++i) {
    if (target->holders[i] != source->holders[i])
      AssignReference(&target->holders[i], source->holders[i]);
  }
  return target;
}

namespace {

// An array block of `capacity` zeroed holders behind a 16-byte header naming the capacity.
ReferenceRecord** NewHolderBlock(u32 capacity) {
  u8* block = static_cast<u8*>(QR_ALLOCATE2(16 + 4 * capacity, "NewHolderBlock"));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<u32*>(block) = capacity;
  ReferenceRecord** holders = reinterpret_cast<ReferenceRecord**>(block + 16);
  for (u32 i = 0; i < capacity; ++i) holders[i] = nullptr;
  return holders;
}

// False when the heap has no room for the larger block (the array is left as it was).
[[nodiscard]] bool Grow(ReferenceArray* array) {
  // A step of 0 would make no room: such an array grows by one.
  const u32 capacity = array->count + (array->grow_step != 0 ? array->grow_step : 1);
  ReferenceRecord** fresh = NewHolderBlock(capacity);
  if (fresh == nullptr) return false;
  for (u32 i = 0; i < array->count; ++i) AssignReference(&fresh[i], array->elements[i]);
  if (array->elements != nullptr) {
    for (u32 i = array->capacity; i-- > 0;) RemoveReference(&array->elements[i]);
    MemoryDeallocate_(reinterpret_cast<u8*>(array->elements) - 16);
  }
  array->elements = fresh;
  array->capacity = capacity;
  return true;
}

}  // namespace

void InitReferenceArray(ReferenceArray* array, u32 capacity, u32 grow_step) {
  array->elements = NewHolderBlock(capacity);
  array->count = 0;
  array->capacity = array->elements != nullptr ? capacity : 0;
  array->grow_step = grow_step;
}

u32 PushReference(ReferenceArray* array, ReferenceRecord** holder) {
  if (array->count >= array->capacity && !Grow(array)) {
    RemoveReference(holder);
    return array->count;  // not appended: the index past the last element
  }
  const u32 index = array->count;
  array->count += 1;
  AssignReference(&array->elements[index], *holder);
  RemoveReference(holder);
  return index;
}

void CreateContextRef(InstanceContext* context) {
  if ((context->flags & kContextOnMovedList) != 0) return;
  context->flags |= kContextOnMovedList;
  ReferenceRecord* holder = AddReference(context);
  PushReference(reinterpret_cast<ReferenceArray*>(qr::guest::MovedContexts()), &holder);
}

QR_RETAIL_PORT(0x0011C088, RemoveReference);
QR_RETAIL_PORT(0x001977D8, CreateContextRef);
QR_RETAIL_PORT(0x001F5E58, DestroyReferenceSet);
QR_RETAIL_PORT(0x001F5ED8, AssignReferenceSet);
QR_RETAIL_PORT(0x001F5FA0, InitReferenceSet);
