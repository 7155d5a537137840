/*
 * Reads length-prefixed names and counted lists of 16-bit ids out of a Stream, replacing what the
 * target held before. Each reader frees the old block, reads the stored sizes, checks them against
 * the bytes left, and stores a new address only once the allocation has succeeded. Two block
 * layouts must not be mixed: an IdArray filled by ReadIds points at the start of its block, while
 * lists from NewPresetIds start 16 bytes in and are freed at the lower address.
 */
#include "game/loading/chunk_strings.h"

#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/objects/code_model.h"
#include "game/platform/say.h"
#include "game/sound/sound_item.h"

namespace {

// Whether `count` 16-bit values are still in the stream; when not, the stream is put at its end.
bool IdsLeft(Stream* stream, u32 count) {
  // The count is widened first because doubling 0x80000000 in 32 bits would give 0 and pass. A
  // negative count from disc arrives here as at least 2^31, so it asks for 4 GiB or more.
  if (u64{count} * 2 <= StreamBytesLeft(stream)) return true;
  StreamSetEOF(stream);
  return false;
}

void ReadShorts(Stream* stream, u16* ids, u32 count) {
  for (u32 i = 0; i < count; ++i) StreamReadShort(stream, &ids[i]);
}

// The ids an array read from disc is given room for: its capacity, never less than its count, and
// at most kMostIdRoom beyond it.
u32 IdRoom(s32 count, s32 capacity) {
  s32 room = capacity > count ? capacity : count;
  // The limit applies to the total: count 10 with capacity 70,000 gets 65,536, while count 70,000
  // with capacity 80,000 gets 70,000.
  if (room > count && room > kMostIdRoom) room = count > kMostIdRoom ? count : kMostIdRoom;
  return static_cast<u32>(room);
}

}  // namespace

u16* NewPresetIds(u32 room) {
  u32* block = static_cast<u32*>(QR_ALLOCATE2(room * 2 + kObjectArrayHeader, "NewPresetIds"));
  if (block == nullptr) return nullptr;
  block[0] = room;
  u16* ids = GuestPointer<u16>(GuestAddress(block) + kObjectArrayHeader);
  for (u32 i = 0; i < room; ++i) ids[i] = 0xFFFF;
  return ids;
}

void GetGameResourceName_(GameString* s, Stream* stream) {
  StringDelete(s);
  u32 length = 0;  // stays 0 when the stream has no length left
  StreamReadUInt(stream, &length);
  s->length = 0;
  if (static_cast<s32>(length) <= 0) return;
  if (length > StreamBytesLeft(stream)) {
    StreamSetEOF(stream);
    return;
  }
  // The capacity always exceeds the length, which leaves a byte for the terminator: length 31
  // gives 32, length 32 gives 64.
  const s32 capacity = GameStringCapacity(static_cast<s32>(length));
  char* text = static_cast<char*>(QR_ALLOCATE2(static_cast<u32>(capacity), "GetGameResourceName_"));
  if (text == nullptr) return;
  StreamReadBytes(stream, text, length, 1);
  text[length] = 0;
  s->text = GuestAddress(text);
  s->length = static_cast<s32>(length);
  s->capacity = capacity;
}

void ReadIds(IdArray* array, Stream* stream) {
  if (array->ids != 0) MemoryDeallocate_(GuestPointer<void>(array->ids));
  array->ids = 0;
  array->count = 0;
  array->capacity = 0;
  array->step = 0;
  StreamReadInt(stream, &array->count);
  StreamReadInt(stream, &array->capacity);
  StreamReadInt(stream, &array->step);
  const u32 count = static_cast<u32>(array->count);
  if (count == 0) return;
  if (!IdsLeft(stream, count)) {
    array->count = 0;
    return;
  }
  const s32 room = static_cast<s32>(IdRoom(array->count, array->capacity));
  u16* ids = static_cast<u16*>(QR_ALLOCATE2(static_cast<u32>(room) * 2, "ReadIds"));
  if (ids == nullptr) {
    array->count = 0;
    return;
  }
  array->capacity = room;
  array->ids = GuestAddress(ids);
  ReadShorts(stream, ids, count);
}

void ReadTemplateIds(IdArray* array, Stream* stream) {
  if (array->ids != 0) MemoryDeallocate_(GuestPointer<void>(array->ids - kObjectArrayHeader));
  array->ids = 0;
  StreamReadInt(stream, &array->count);
  StreamReadInt(stream, &array->capacity);
  StreamReadInt(stream, &array->step);
  const u32 count = static_cast<u32>(array->count);
  if (count == 0) return;
  if (!IdsLeft(stream, count)) {
    array->count = 0;
    return;
  }
  u32 room = IdRoom(array->count, array->capacity);
  // IdRoom never answers less than the count, so this unsigned subtraction cannot wrap. Count 10
  // with capacity 74 is kept; capacity 75 drops to room 10.
  if (room - count > static_cast<u32>(kMostTemplateIdSpare)) {
    SayLine()
        .Text("[quillrun] instance templates: an id list of ")
        .Decimal(count)
        .Text(" claims room for ")
        .Decimal(room)
        .Text(" ids; it gets room for its own")
        .Say();
    room = count;
  }
  u16* ids = NewPresetIds(room);
  if (ids == nullptr) {
    array->count = 0;
    return;
  }
  ReadShorts(stream, ids, count);
  array->capacity = static_cast<s32>(room);
  array->ids = GuestAddress(ids);
}

void ReadIds(ObjectArray<u16>* array, Stream* stream) {
  if (array->items != 0) MemoryDeallocate_(GuestPointer<void>(array->items - kObjectArrayHeader));
  array->items = 0;
  s32 read = 0;
  StreamReadInt(stream, &read);
  const u32 count = static_cast<u32>(read);
  // The count read stays in a local until the ids are in place, so every early return leaves
  // address and count both 0.
  array->count = 0;
  if (count == 0 || !IdsLeft(stream, count)) return;
  u16* ids = NewPresetIds(count);
  if (ids == nullptr) return;
  ReadShorts(stream, ids, count);
  array->items = GuestAddress(ids);
  array->count = count;
}

void ReleaseCodeModel(void* model) {
  if (model != nullptr) DestroyCodeModel(static_cast<CodeModel*>(model), 3);
}

void ReleaseSound(void* sound) {
  if (sound != nullptr) GameSoundDestroy(static_cast<SoundItem*>(sound), 3);
}
