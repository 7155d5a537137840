// The two pools of 28-byte records that track playing sounds (InstanceSounds) and music-emitting
// objects (MusicEmitters), their iterators, and the sound module's static initialisation. A pool
// hands out slot indices; it grows while full and never shrinks. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/slot_links.h"
#include "game/platform/module.h"

struct ReferenceRecord;

// One sound that follows an object (its fields are the positional sounds' own).
struct InstanceSound {
  ReferenceRecord* owner;
  u32 voice;  // SoundVoice address, 0 while it has none
  u32 sound;  // GameSound address
  f32 volume;
  f32 pitch_factor;
  u32 flags;  // bit 0 loop, 1-3 group, 4-8 voice kind, 9-11 state, 12 unplaced
  s32 frames;
};
static_assert(sizeof(InstanceSound) == 28);

// InstanceSound flags.
inline constexpr u32 kTrackedLoop = 1u;
inline constexpr u32 kTrackedGroupShift = 1;
inline constexpr u32 kTrackedGroup = 7u << kTrackedGroupShift;
inline constexpr u32 kTrackedKindShift = 4;
inline constexpr u32 kTrackedKind = 31u << kTrackedKindShift;
inline constexpr u32 kTrackedStateShift = 9;  // 1 sounding, 2 waiting for a voice, 3 finished
inline constexpr u32 kTrackedState = 7u << kTrackedStateShift;
inline constexpr u32 kTrackedUnplaced = 1u << 12;  // not placed: plays where it started
inline constexpr u32 kTrackedSounding = 1, kTrackedWaiting = 2, kTrackedFinished = 3;

struct MusicEmitter {
  ReferenceRecord* owner;
  u32 id_word;  // bits 0-15 music id, 16 has a player, 17 loop, 18 stereo
  u32 player;   // MusicPlayer address, 0 none
  f32 distance;
  f32 range;
  f32 volume;
  f32 angle;
};
static_assert(sizeof(MusicEmitter) == 28);

inline constexpr s32 kNoSlot = -1;           // an allocation the game heap refused
inline constexpr u32 kPoolBlockHeader = 16;  // the record block's header: its first word the count

struct SoundRecordPool {
  s16 capacity;   // even
  s16 step;       // growth step
  s16 count;      // slots in use
  s16 free_head;  // first free slot
  u32 links;      // s16 per slot: next free slot, kFreeListEnd, or kSlotInUse
  u32 records;    // address of record 0 (the block starts 16 bytes before it)
  u32 table;      // class
};
static_assert(offsetof(SoundRecordPool, links) == 8);
static_assert(sizeof(SoundRecordPool) == 20);

struct SoundPoolIterator {
  u32 table;     // class
  s16 index;     // current slot
  s16 position;  // records in use passed
  u32 pool;      // SoundRecordPool address
};
static_assert(sizeof(SoundPoolIterator) == 12);

// G_InstanceSounds and G_MusicEmitters.
SoundRecordPool* InstanceSoundPool();
SoundRecordPool* MusicEmitterPool();

// Slot `i` (0 <= i < capacity) holds a record in use.
inline bool SlotInUse(const SoundRecordPool* pool, s32 i) {
  return GuestPointer<s16>(pool->links)[i] == kSlotInUse;
}
// A handle from a caller's stored byte: true only for a slot inside the pool that is in use.
inline bool HandleInUse(const SoundRecordPool* pool, u32 handle) {
  return handle < u32(pool->capacity < 0 ? 0 : pool->capacity) && SlotInUse(pool, s32(handle));
}
inline InstanceSound* InstanceSoundAt(const SoundRecordPool* pool, s32 i) {
  return GuestPointer<InstanceSound>(pool->records) + i;
}
inline u32 TrackedStateOf(const InstanceSound* r) {
  return (r->flags & kTrackedState) >> kTrackedStateShift;
}
inline void SetTrackedState(InstanceSound* r, u32 state) {
  r->flags = (r->flags & ~kTrackedState) | (state << kTrackedStateShift);
}

// A pool of capacity n (below 2 taken as 2, odd made even). When the game heap refuses a block
// the pool is left empty (capacity 0) and grows at its first allocation.
SoundRecordPool* ConstructInstanceSounds(SoundRecordPool* pool, s32 capacity);
SoundRecordPool* ConstructMusicEmitters(SoundRecordPool* pool, s32 capacity);
void DestroyInstanceSounds(SoundRecordPool* pool, u32 flags);
void DestroyMusicEmitters(SoundRecordPool* pool, u32 flags);
// A slot in use, after growing while full; kNoSlot when the heap refuses the growth or the pool
// is at its largest.
s32 AllocateInstanceSound(SoundRecordPool* pool);
s32 AllocateMusicEmitter(SoundRecordPool* pool);
// The slot back at the head of the free list; a slot outside the pool or not in use is ignored.
void FreeInstanceSound(SoundRecordPool* pool, s32 slot);
void FreeMusicEmitter(SoundRecordPool* pool, s32 slot);
void ClearInstanceSounds(SoundRecordPool* pool);
void ClearMusicEmitters(SoundRecordPool* pool);
// Capacity raised by the growth step; false (the pool unchanged) when the heap refuses.
[[nodiscard]] bool GrowInstanceSounds(SoundRecordPool* pool);
[[nodiscard]] bool GrowMusicEmitters(SoundRecordPool* pool);
void AssignInstanceSound(InstanceSound* destination, const InstanceSound* source);
// The records in use copied from `old_records` (record 0 of the old block) into the pool's block.
void CopyMusicEmitters(SoundRecordPool* pool, u32 old_records);

// Iterators over the records in use. Both iterator classes share these: InstanceSoundIteratorFirst
// and MusicEmitterIteratorFirst are SoundPoolIteratorFirst, and so on for Next, Done, Current,
// Index, Count, Assign and Destroy (InstanceSoundIteratorDestroy, ...BaseDestroy).
void SoundPoolIteratorFirst(SoundPoolIterator* it);
void SoundPoolIteratorNext(SoundPoolIterator* it);
s32 SoundPoolIteratorDone(const SoundPoolIterator* it);
u32 SoundPoolIteratorCurrent(const SoundPoolIterator* it);
s32 SoundPoolIteratorIndex(const SoundPoolIterator* it);
s32 SoundPoolIteratorCount(const SoundPoolIterator* it);
SoundPoolIterator* SoundPoolIteratorAssign(SoundPoolIterator* it, const SoundPoolIterator* other);
// The iterator back to the iterators' base class; freed when bit 0 of `flags` is set.
void SoundPoolIteratorDestroy(SoundPoolIterator* it, u32 flags);
// An iterator over `pool` of the InstanceSounds or MusicEmitters kind, on no record yet.
SoundPoolIterator* InstanceSoundIterator(SoundPoolIterator* it, SoundRecordPool* pool);
SoundPoolIterator* MusicEmitterIterator(SoundPoolIterator* it, SoundRecordPool* pool);

// The cores, both pools, the listener and the two stream banks set up (flag 1, priority 0xFFFF).
void InitSoundStatics(s32 initialise, s32 priority);
void SoundStaticInit();
