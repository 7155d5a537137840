// Instance property lists: the instance flags and the three arrays of per-instance values (flag
// properties, which hold angles in 16-bit units, floats and ints) that a placed instance, an
// instance template or a game object carries. A list is read from disc with its record and copied
// into the instance's property holder when the instance is built (props_holder.h). Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/virtual_call.h"
#include "game/loading/stream.h"
#include "game/platform/module.h"

struct InstancePropsList {
  static constexpr u32 kTableWord = 32;

  u32 header;          // byte 0 flag count, 1 float count, 2 int count (what the holder copy uses)
  u32 instance_flags;  // the instance's bit set, copied into the holder as a word
  u32 flags;           // s32 values in 16-bit angle units, 0 when flag_count is 0
  u32 flag_count;
  u32 floats;          // f32 values
  u32 float_count;
  u32 ints;            // 32-bit values
  u32 int_count;
  u32 table;           // class table
};
static_assert(offsetof(InstancePropsList, instance_flags) == 4);
static_assert(offsetof(InstancePropsList, flags) == 8);
static_assert(offsetof(InstancePropsList, floats) == 16);
static_assert(offsetof(InstancePropsList, ints) == 24);
static_assert(offsetof(InstancePropsList, table) == InstancePropsList::kTableWord);
static_assert(sizeof(InstancePropsList) == 36);

// Class-table slot (byte offset) of the list's destructor: (flags), bit 0 frees the list.
inline constexpr ClassSlot<8, void(u32)> kPropsListDestroySlot{};

// The header's counts of each kind.
inline u32 ListFlagCount(const InstancePropsList* list) { return list->header & 0xFF; }
inline u32 ListFloatCount(const InstancePropsList* list) { return (list->header >> 8) & 0xFF; }
inline u32 ListIntCount(const InstancePropsList* list) { return (list->header >> 16) & 0xFF; }

// An empty list (no arrays, counts 0, its class table) read from the stream.
InstancePropsList* InitInstanceProperties(InstancePropsList* list, Stream* stream);
// Reads the disc form (header, instance flags, then each array as a count and its values) into
// the list, freeing the arrays it had. A count that needs more bytes than the stream has left
// leaves that array and the ones after it empty and puts the stream at its end.
void ReadInstancePropertiesList(InstancePropsList* list, Stream* stream);
// The destructor: frees the three arrays, and the list itself when bit 0 of flags is set.
void FreeInstancePropsList_(InstancePropsList* list, u32 flags);

// Value i of an array; 0 for an index at or past the array's count.
u32 GetListFlagPropAtIndex(const InstancePropsList* list, u32 i);
f32 GetListFloatPropAtIndex(const InstancePropsList* list, u32 i);
s32 GetIntegerPropAtIndex(const InstancePropsList* list, u32 i);
