// Names and 16-bit id arrays in chunk records and archives, read from a Stream, and the release
// callbacks that resource tables take. Names and ids come from discs and mods: a length or count
// that needs more bytes than the stream has left reads nothing more (an empty name or array, the
// stream at its end) and allocates nothing. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/loading/stream.h"

// On disc: count, capacity and growth step (32 bits each), then count u16 ids.
struct IdArray {
  u32 ids;       // guest address of room for capacity ids, 0 when the count is 0
  s32 count;
  s32 capacity;
  s32 step;
};
static_assert(sizeof(IdArray) == 16);

// On disc: a u32 count, then count u16 ids. The ids lie 16 bytes into a block whose first word
// repeats the count.
template <typename T>
struct ObjectArray {
  u32 items;  // guest address of the first element, 0 when the count is 0
  u32 count;
};
static_assert(sizeof(ObjectArray<u16>) == 8);
inline constexpr u32 kObjectArrayHeader = 16;

// The most ids an IdArray is given room for beyond its count (a capacity from disc is a hint).
inline constexpr s32 kMostIdRoom = 0x10000;
// The most spare ids an instance template's id list is given beyond its count: nothing reads or
// adds to a template's ids after loading, so the spare room is only kept for the capacity a stored
// list gives (its growth step's worth); a larger claim would let a small damaged file fill the game
// heap with room nothing uses.
inline constexpr s32 kMostTemplateIdSpare = 64;

// Frees the old text, then reads an i32 length and that many bytes; the text gets a 0 byte after
// them and a capacity of the length rounded down to 32, plus 32. A length of 0 or less (or one the
// stream cannot give) leaves an empty string with no text.
void GetGameResourceName_(GameString* s, Stream* stream);
// Frees the old ids; reads count, capacity and step, then the ids into room for the capacity (the
// count when the capacity is smaller, at most kMostIdRoom beyond the count).
void ReadIds(IdArray* array, Stream* stream);
// Room for `room` ids, every one 0xFFFF, behind a 16-byte header whose first word is `room` (freed
// at the ids' address less 16); null when the heap refuses it.
u16* NewPresetIds(u32 room);
// The form of instance templates: frees the old ids (and their header); reads count, capacity and
// step, then the ids into room for the capacity behind a 16-byte header whose first word is that
// room, every entry preset to 0xFFFF. A capacity more than kMostTemplateIdSpare beyond the count is
// refused with one line, and the list gets room for its count. A count of 0 leaves no ids (address
// 0) and reads nothing more.
void ReadTemplateIds(IdArray* array, Stream* stream);
// Frees the old block; reads the count and the ids into a block with every id preset to 0xFFFF.
void ReadIds(ObjectArray<u16>* array, Stream* stream);

// Release callbacks of resource tables: the object's deleting destructor with 3 (nothing for 0).
void ReleaseCodeModel(void* model);
void ReleaseSound(void* sound);
