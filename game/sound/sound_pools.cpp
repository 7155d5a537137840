// The two sound record pools and their iterators.
#include "game/sound/sound_pools.h"

#include "game/core/checked_alloc.h"
#include "game/guest_map.h"
#include "game/instances/reference.h"

namespace {
// The classes of the two pools and of their iterators (module data: no class table is called).
const u32 kInstanceSoundsClass[1] = {0};
const u32 kMusicEmittersClass[1] = {0};
const u32 kInstanceSoundIteratorClass[1] = {0};
const u32 kMusicEmitterIteratorClass[1] = {0};
const u32 kSoundIteratorBaseClass[1] = {0};
constexpr s32 kLargestCapacity = 0x7FFE;  // the capacity is an even s16
constexpr u32 kRecordBytes = 28;

using RecordCopy = void (*)(void* destination, const void* source);

s16* Links(const SoundRecordPool* pool) { return GuestPointer<s16>(pool->links); }
u8* Record(u32 records, s32 slot) { return GuestPointer<u8>(records + u32(slot) * kRecordBytes); }
s32 MakeEven(s32 n) { return (n & 1) != 0 ? n + 1 : n; }

// Chains the slots from first up to end in rising order: 4 to 8 gives 4, 5, 6, 7, then the end
// marker. Any in-use mark in that range is overwritten.
void LinkFreeSlots(SoundRecordPool* pool, s32 first, s32 end) {
  s16* links = Links(pool);
  for (s32 i = first; i < end; ++i) links[i] = s16(i + 1 < end ? i + 1 : kFreeListEnd);
}

// A record block of n records, every reference 0; answers record 0, or 0 when refused.
u32 NewRecordBlock(s32 n) {
  u8* block =
      static_cast<u8*>(QR_ALLOCATE2(u32(n) * kRecordBytes + kPoolBlockHeader, "SoundRecordPool"));
  // The count sits in the block's header so that FreeRecordBlock can walk the records without the
  // pool.
  if (block == nullptr) return 0;
  *reinterpret_cast<u32*>(block) = u32(n);
  const u32 records = GuestAddress(block) + kPoolBlockHeader;
  // The owner is the first word of both record kinds. It must be 0 before the first assignment,
  // which would otherwise take leftover bytes for an old reference. The other fields stay unset.
  for (s32 i = 0; i < n; ++i) *reinterpret_cast<u32*>(Record(records, i)) = 0;
  return records;
}

// Releases every record's reference, last to first, and frees the block.
void FreeRecordBlock(u32 records) {
  if (records == 0) return;
  u8* block = GuestPointer<u8>(records - kPoolBlockHeader);
  const u32 n = *reinterpret_cast<u32*>(block);
  // The test comes before the decrement, so the body sees n - 1 down to 0 and the unsigned index
  // ends the loop cleanly. Free slots are visited too, since Free leaves a record's owner in
  // place.
  for (u32 i = n; i-- > 0;)
    RemoveReference(reinterpret_cast<ReferenceRecord**>(Record(records, s32(i))));
  MemoryDeallocate2_(block);
}

SoundRecordPool* Construct(SoundRecordPool* pool, s32 n, const u32* table) {
  pool->table = GuestAddress(table);
  // Below 2 the free list's end marker would fall outside the link table.
  const s32 bounded = n < 2 ? 2 : (n > kLargestCapacity ? kLargestCapacity : n);
  // A request for 5 gives a capacity of 6 and, from 5 / 4 + 10 = 11, a growth step of 12.
  const s32 capacity = MakeEven(bounded);
  pool->step = s16(MakeEven(bounded / 4 + 10));
  pool->count = 0;
  pool->free_head = 0;
  void* links = QR_ALLOCATE2(u32(capacity) * 2, "SoundRecordPool");
  // The records are tried once the link table exists, so a records address of 0 stands for either
  // refusal.
  const u32 records = links != nullptr ? NewRecordBlock(capacity) : 0;
  if (records == 0) {
    if (links != nullptr) MemoryDeallocate2_(links);
    // The step set above survives the failure, which lets Grow start from a capacity of 0.
    pool->capacity = 0;
    pool->links = 0;
    pool->records = 0;
    return pool;
  }
  pool->capacity = s16(capacity);
  pool->links = GuestAddress(links);
  pool->records = records;
  LinkFreeSlots(pool, 0, capacity);
  return pool;
}

void Destroy(SoundRecordPool* pool, u32 flags, const u32* table) {
  pool->table = GuestAddress(table);
  if (pool->links != 0) MemoryDeallocate2_(GuestPointer<void>(pool->links));
  FreeRecordBlock(pool->records);
  // With both addresses 0, destroying a pool that was not freed a second time finds no blocks to
  // release.
  pool->links = 0;
  pool->records = 0;
  if ((flags & 1) != 0) MemoryDeallocate_(pool);
}

// Growth of a full pool: every old slot is in use and is copied to the same slot of the new block.
bool Grow(SoundRecordPool* pool, RecordCopy copy) {
  const s32 old_capacity = pool->capacity;
  pool->step = s16(MakeEven(pool->step));
  // A step of 0 or less counts as 2, so each successful growth raises the capacity and the loop in
  // Allocate moves on. Capacity 6 with step 12 becomes 18.
  const s32 capacity = MakeEven(old_capacity) + (pool->step > 0 ? pool->step : 2);
  if (capacity > kLargestCapacity) return false;
  // Both new blocks are obtained before the old ones are touched, so a refusal leaves records,
  // links and free list as they were.
  s16* links = static_cast<s16*>(QR_ALLOCATE2(u32(capacity) * 2, "GrowSoundRecordPool"));
  const u32 records = links != nullptr ? NewRecordBlock(capacity) : 0;
  if (records == 0) {
    if (links != nullptr) MemoryDeallocate2_(links);
    return false;
  }
  const u32 old_records = pool->records;
  s16* old_links = Links(pool);
  for (s32 i = 0; i < old_capacity; ++i) {
    if (old_links[i] == kSlotInUse) copy(Record(records, i), Record(old_records, i));
    links[i] = kSlotInUse;
  }
  // The old owners are released after the copies have been assigned, not before, because the
  // copying reads them from this block.
  FreeRecordBlock(old_records);
  if (old_links != nullptr) MemoryDeallocate2_(old_links);
  pool->records = records;
  pool->links = GuestAddress(links);
  // The new upper slots alone form the free list: growing from 6 to 18 links 6 to 17 and puts the
  // head at 6.
  LinkFreeSlots(pool, old_capacity, capacity);
  pool->free_head = s16(old_capacity);
  pool->capacity = s16(capacity);
  return true;
}

s32 Allocate(SoundRecordPool* pool, RecordCopy copy) {
  while (pool->count >= pool->capacity) {
    if (!Grow(pool, copy)) return kNoSlot;
  }
  // The head is a valid slot here because count is below capacity. Taking the last free slot
  // leaves the end marker in it, which is not used as an index: the next call grows first and sets
  // a new head.
  const s32 slot = pool->free_head;
  s16* links = Links(pool);
  // The next link has to be read before the in-use mark overwrites it. The record itself is not
  // cleared and may hold what its last user left.
  pool->free_head = links[slot];
  links[slot] = kSlotInUse;
  pool->count = s16(pool->count + 1);
  return slot;
}

void Free(SoundRecordPool* pool, s32 slot) {
  // A second free of the same slot finds a link instead of the mark and returns, so count drops
  // once per allocation.
  if (slot < 0 || slot >= pool->capacity || Links(pool)[slot] != kSlotInUse) return;
  // The slot freed last is the next one handed out.
  Links(pool)[slot] = pool->free_head;
  pool->free_head = s16(slot);
  pool->count = s16(pool->count - 1);
}

// Marks every slot free without touching the records, so their owners stay referenced until the
// slot is assigned again or the block is freed.
void Clear(SoundRecordPool* pool) {
  if (pool->capacity <= 0 || pool->count == 0) return;
  LinkFreeSlots(pool, 0, pool->capacity);
  pool->count = 0;
  pool->free_head = 0;
}

void ReplaceReference(ReferenceRecord** destination, ReferenceRecord* source) {
  // Assigning the reference already held is skipped.
  if (*destination != source) AssignReference(destination, source);
}

void CopyInstanceSound(void* destination, const void* source) {
  AssignInstanceSound(static_cast<InstanceSound*>(destination),
                      static_cast<const InstanceSound*>(source));
}

void CopyMusicEmitter(void* destination, const void* source) {
  auto* d = static_cast<MusicEmitter*>(destination);
  const auto* s = static_cast<const MusicEmitter*>(source);
  ReplaceReference(&d->owner, s->owner);
  constexpr u32 kCopied = 0x7FFFFu;  // the id and bits 16, 17, 18
  // Bits 19 and up keep the destination's values.
  d->id_word = (d->id_word & ~kCopied) | (s->id_word & kCopied);
  d->player = s->player;
  d->distance = s->distance;
  d->range = s->range;
  d->volume = s->volume;
  d->angle = s->angle;
}

const SoundRecordPool* PoolOf(const SoundPoolIterator* it) {
  return GuestPointer<SoundRecordPool>(it->pool);
}

// The first slot in use from `from` on, below `end`; `end` when none.
s32 NextInUse(const SoundRecordPool* pool, s32 from, s32 end) {
  // The bound is tested before the link is read, so a search from the end itself reads nothing.
  const s16* links = Links(pool);
  while (from < end && links[from] != kSlotInUse) ++from;
  return from;
}
}  // namespace

SoundRecordPool* InstanceSoundPool() {
  return reinterpret_cast<SoundRecordPool*>(qr::guest::InstanceSounds());
}
SoundRecordPool* MusicEmitterPool() {
  return reinterpret_cast<SoundRecordPool*>(qr::guest::MusicEmitters());
}

SoundRecordPool* ConstructInstanceSounds(SoundRecordPool* pool, s32 capacity) {
  return Construct(pool, capacity, kInstanceSoundsClass);
}
SoundRecordPool* ConstructMusicEmitters(SoundRecordPool* pool, s32 capacity) {
  return Construct(pool, capacity, kMusicEmittersClass);
}
void DestroyInstanceSounds(SoundRecordPool* pool, u32 flags) {
  Destroy(pool, flags, kInstanceSoundsClass);
}
void DestroyMusicEmitters(SoundRecordPool* pool, u32 flags) {
  Destroy(pool, flags, kMusicEmittersClass);
}
s32 AllocateInstanceSound(SoundRecordPool* pool) { return Allocate(pool, CopyInstanceSound); }
s32 AllocateMusicEmitter(SoundRecordPool* pool) { return Allocate(pool, CopyMusicEmitter); }
void FreeInstanceSound(SoundRecordPool* pool, s32 slot) { Free(pool, slot); }
void FreeMusicEmitter(SoundRecordPool* pool, s32 slot) { Free(pool, slot); }
void ClearInstanceSounds(SoundRecordPool* pool) { Clear(pool); }
void ClearMusicEmitters(SoundRecordPool* pool) { Clear(pool); }
bool GrowInstanceSounds(SoundRecordPool* pool) { return Grow(pool, CopyInstanceSound); }
bool GrowMusicEmitters(SoundRecordPool* pool) { return Grow(pool, CopyMusicEmitter); }

void AssignInstanceSound(InstanceSound* destination, const InstanceSound* source) {
  ReplaceReference(&destination->owner, source->owner);
  destination->voice = source->voice;
  destination->sound = source->sound;
  destination->volume = source->volume;
  destination->pitch_factor = source->pitch_factor;
  constexpr u32 kCopied = 0x1FFFu;  // loop, group, voice kind, state, unplaced
  // Bits 0 to 12 come from the source; the destination keeps its bits from 13 up.
  destination->flags = (destination->flags & ~kCopied) | (source->flags & kCopied);
  destination->frames = source->frames;
}

// The pool's links must already describe the slots in use and its records must be the new block,
// as both are read here.
void CopyMusicEmitters(SoundRecordPool* pool, u32 old_records) {
  const s16* links = Links(pool);
  for (s32 i = 0; i < pool->capacity; ++i) {
    if (links[i] == kSlotInUse) CopyMusicEmitter(Record(pool->records, i), Record(old_records, i));
  }
}

void SoundPoolIteratorFirst(SoundPoolIterator* it) {
  const SoundRecordPool* pool = PoolOf(it);
  it->position = 0;
  // The search stops at the last slot without testing it: with capacity 4 and slot 3 alone in use,
  // it ends on 3. An empty pool lands there too, but Done already answers 1 because position and
  // count are both 0.
  it->index = s16(pool->capacity > 0 ? NextInUse(pool, 0, pool->capacity - 1) : 0);
}

void SoundPoolIteratorNext(SoundPoolIterator* it) {
  const SoundRecordPool* pool = PoolOf(it);
  // With a count of 3, positions 0 and 1 move on to another record; position 2 is the last, and
  // the walk ends by setting position to 3.
  if (it->position < pool->count - 1) {
    const s32 next = NextInUse(pool, it->index + 1, pool->capacity);
    if (next < pool->capacity) {
      it->index = s16(next);
      it->position = s16(it->position + 1);
      return;
    }
  }
  it->position = pool->count;  // a pool changed under the walk ends it too
}

// Compares with the pool's present count, so allocating or freeing during a walk shifts where it
// ends.
s32 SoundPoolIteratorDone(const SoundPoolIterator* it) {
  return it->position == PoolOf(it)->count ? 1 : 0;
}
u32 SoundPoolIteratorCurrent(const SoundPoolIterator* it) {
  // The slot is not checked for use, so the address means a record in use just while Done answers
  // 0.
  return PoolOf(it)->records + u32(s32(it->index)) * kRecordBytes;
}
s32 SoundPoolIteratorIndex(const SoundPoolIterator* it) { return it->index; }
s32 SoundPoolIteratorCount(const SoundPoolIterator* it) { return PoolOf(it)->count; }

SoundPoolIterator* SoundPoolIteratorAssign(SoundPoolIterator* it, const SoundPoolIterator* other) {
  // The class word is not copied, so the iterator keeps its own kind.
  it->index = other->index;
  it->position = other->position;
  it->pool = other->pool;
  return it;
}

void SoundPoolIteratorDestroy(SoundPoolIterator* it, u32 flags) {
  it->table = GuestAddress(kSoundIteratorBaseClass);
  if ((flags & 1) != 0) MemoryDeallocate_(it);
}

// Index 0 is a placeholder that may be a free slot; First must run before Current is read.
SoundPoolIterator* InstanceSoundIterator(SoundPoolIterator* it, SoundRecordPool* pool) {
  *it = SoundPoolIterator{GuestAddress(kInstanceSoundIteratorClass), 0, 0, GuestAddress(pool)};
  return it;
}
SoundPoolIterator* MusicEmitterIterator(SoundPoolIterator* it, SoundRecordPool* pool) {
  *it = SoundPoolIterator{GuestAddress(kMusicEmitterIteratorClass), 0, 0, GuestAddress(pool)};
  return it;
}
